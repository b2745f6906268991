// What the WAP stack's header code asks of the browser: the loaders' clock, the server time
// offset and the scheme of a URL. Installed once at start-up (or by a test with its own clock).
#pragma once

#include <cstdint>

void loader_wsp_hooks_install(std::int64_t (*now)() = nullptr);
// 0 http, 1 https, negative for anything else.
int loader_scheme_index(const char* url);
