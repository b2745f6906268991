#pragma once

#include "host/esim/esim_hw.h"

template <typename Take>
void call_frames_drain(EsimHandle port, Take take) {
  if (!port) return;
  for (;;) {
    std::array<std::uint8_t, 64> buffer{};
    std::uint16_t length = static_cast<std::uint16_t>(buffer.size());
    if (HWInput(port, &length, buffer.data()) != ESIM_OK) return;
    if (auto f = call_frame_decode(buffer.data(), length)) take(*f);
  }
}
