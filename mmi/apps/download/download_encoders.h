// A downloaded picture (the converted GIF or WBMP of a content download) re-encoded for the
// content descriptor's processing type: as an operator logo or as a picture message, in the
// forms their views read. UI task.
#pragma once

#include <cstdint>

#include "platform/objects/objui_services.h"

struct DownloadRecord;

// The record's data becomes the logo ({network 0, 0, 0, OTA bitmap}) or the picture message
// ({"0", the picture item}); false (the record unchanged) for a picture that is not whole.
bool download_logo_encode(DownloadRecord* record);
bool download_picture_message_encode(DownloadRecord* record);

