// A connection-set store kept in memory, in place of the browser's own store in persistent
// memory until that exists: five sets of settings texts and the active set, lost at exit.
// The shell's wiring plugs it into BrowserServices; tests of the shell use it as well.
#pragma once

#include "host/services/browser_services.h"

// Fills the store's entries of services (the page-opening ones stay as they are) and empties
// the store: sets named "Set 1" to "Set 5", no home page, set 0 active.
void browser_sets_memory_install(BrowserServices& services);
