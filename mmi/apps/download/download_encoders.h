// A downloaded picture (the converted GIF or WBMP of a content download) re-encoded for the
// content descriptor's processing type: as an operator logo or as a picture message, in the
// forms their views read. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/objects/objui_services.h"

struct DownloadRecord;

// The record's data becomes the logo ({network 0, 0, 0, OTA bitmap}) or the picture message
// ({"0", the picture item}); false (the record unchanged) for a picture that is not whole.
bool download_logo_encode(DownloadRecord* record);
bool download_picture_message_encode(DownloadRecord* record);

// The browser's GIF and WBMP decoders in the form the download services call them.
bool download_gif_decode(const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t capacity,
                         std::uint32_t* width, std::uint32_t* height, std::uint32_t* info, std::uint32_t* frames);
bool download_wbmp_decode(const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t capacity,
                          std::uint32_t* width, std::uint32_t* height);

