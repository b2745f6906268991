#include "platform/pmm/app_services.h"

namespace {
AppServices g_services;
}

void app_services_set(const AppServices& services) { g_services = services; }
const AppServices& app_services() { return g_services; }
