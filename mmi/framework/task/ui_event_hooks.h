// The UI event hook list: handlers that modules (the Java application) put in front of
// chosen stages of the event chain for chosen event codes. UI task only.
#pragma once
#include <cstdint>
#include <vector>

using UiHookFn = std::uint16_t (*)(std::uint16_t code);

// Stage mask bits.
inline constexpr std::uint16_t UI_HOOK_BEFORE_RULES = 1;   // the message's own event only
inline constexpr std::uint16_t UI_HOOK_BEFORE_APPL = 2;
inline constexpr std::uint16_t UI_HOOK_BEFORE_ROUTERS = 4;

// What callers hand to add and remove.
struct UiEventHookEntry {
  std::uint16_t code;
  std::uint16_t mask;
  UiHookFn handler;
};

struct UiEventHook {
  std::uint16_t code;
  std::uint16_t mask;
  UiHookFn handler;
  std::uint32_t serial;
};

inline constexpr std::uint16_t UI_HOOK_SENTINEL_FIRST = 0;
inline constexpr std::uint16_t UI_HOOK_SENTINEL_LAST = 0xFFF1;
inline constexpr std::uint16_t UI_HOOK_REMOVED = 0xFFF2;
inline constexpr std::size_t UI_HOOK_GROWTH = 50;

struct UiEventHookList {
  std::vector<UiEventHook> entries;  // sorted by code, then serial; capacity managed by hand
  std::size_t count = 0;             // live entries, the two sentinels included
  std::size_t capacity = 0;
  std::uint32_t serial = 0;
  std::uint16_t mask_union = 0;
};
extern UiEventHookList ui_event_hooks;

// The list with only its two sentinels.
void ui_event_hooks_init();
void ui_event_hooks_add(const UiEventHookEntry* entries, std::size_t n);
// Entries that are not registered are skipped: the count drops only by those found.
void ui_event_hooks_remove(const UiEventHookEntry* entries, std::size_t n);
void ui_event_hooks_sort();
std::uint16_t ui_event_hooks_run(std::uint16_t code, std::uint16_t stage_mask);
