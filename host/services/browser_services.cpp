#include "host/services/browser_services.h"

namespace {
BrowserServices g_services;
}

void browser_services_set(const BrowserServices& services) { g_services = services; }
const BrowserServices& browser_services() { return g_services; }
