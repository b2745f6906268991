// The connection-set half of BrowserServices over the store in persistent memory: what the
// host's browser manager reads and writes for a remote user interface. Its calls run on the
// comm manager's packet thread; the PMM's semaphore keeps them apart from the phone tasks.
#pragma once

#include "host/services/browser_services.h"

// Fills the store's entries of services; the page-opening ones stay as they are.
void browser_set_services_fill(BrowserServices& services);
