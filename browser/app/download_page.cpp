/*
 * Holds one address as a string and gives each caller its own terminated copy.
 */
#include "browser/app/download_page.h"

#include <cstring>

#include "platform/kernel/os_mem.h"

namespace {
std::u16string g_page;
}  // namespace

void browser_download_page_set(const std::u16string& address) {
  // An embedded null would end the copy early for its reader, leaving a shorter address, so it
  // counts as none.
  g_page = address.size() <= BROWSER_DOWNLOAD_PAGE_MAX_CHARS && address.find(u'\0') == std::u16string::npos
               ? address
               : std::u16string();
}

Ucs2Char* browser_download_page_get() {
  if (g_page.empty()) return nullptr;
  auto* copy = static_cast<Ucs2Char*>(os_mem_alloc((g_page.size() + 1) * sizeof(Ucs2Char)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, g_page.data(), g_page.size() * sizeof(Ucs2Char));
  copy[g_page.size()] = 0;
  return copy;
}
