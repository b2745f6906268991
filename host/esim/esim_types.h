// The OS simulation's shared types: the status every call returns and the handles that name
// its objects.
#pragma once

#include <cstdint>

using EsimStatus = std::uint16_t;
constexpr EsimStatus ESIM_OK = 0;
constexpr EsimStatus ESIM_MBOX_FULL = 1;
constexpr EsimStatus ESIM_INVALID_HANDLE = 4;  // also: the simulation has stopped
constexpr EsimStatus ESIM_TIMEOUT = 7;
constexpr EsimStatus ESIM_NO_DATA = 20;

// An object's index in its kind's table plus the kind's base.
using EsimHandle = std::uint16_t;
constexpr EsimHandle kEsimTaskHandleBase = 2000;

// A function of the phone software that the simulation calls: a task's entry, an interrupt
// handler, the power-on entry. It takes one word.
using EsimFunction = void (*)(std::uintptr_t arg);

// A mailbox wait without time-out.
constexpr std::uint32_t kEsimInfinite = 0xFFFFFFFFu;
