// Start-up of the object UI toolkit: hands the MessageParser the root panel's class and
// record, the output device's class, the key records it fills for key events and the pixel
// reader of the toolkit's pictures. Before the UI task runs.
#pragma once

#include <cstdint>

#include "platform/objects/objui_services.h"

void objui_start();
// Non-zero when pixel (x, y) of a frame of a page-format picture is set; 0 outside it.
std::uint8_t objui_bitmap_frame_pixel(const ObjUiBitmap* bitmap, std::uint16_t frame, std::uint16_t x, std::uint16_t y);
