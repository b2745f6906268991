// A connection-set store kept in memory: five sets of settings texts and the active set, lost
// at exit. The host's tests drive the browser manager with it; the emulator plugs in the
// browser's own store in persistent memory (browser/settings).
#pragma once

#include "host/services/browser_services.h"

// Fills the store's entries of services (the page-opening ones stay as they are) and empties
// the store: sets named "Set 1" to "Set 5", no home page, set 0 active.
void browser_sets_memory_install(BrowserServices& services);
