// The browser settings' download page: the address the Java menu's download entry opens
// (application 139 with kind 6). It is the user's setting ("DownloadPage" in the shell's
// settings file); none is set by default, and the entry then says so.
#pragma once

#include <string>

#include "platform/lib/ucs2.h"

// The longest address kept; a longer setting counts as none (cut, it would open another page).
inline constexpr std::size_t BROWSER_DOWNLOAD_PAGE_MAX_CHARS = 254;

// Start-up, before the UI task runs.
void browser_download_page_set(const std::u16string& address);
// A new UCS-2 copy on the phone heap (the caller frees it), or null when none is set or the
// heap is out of room. UI task.
Ucs2Char* browser_download_page_get();
