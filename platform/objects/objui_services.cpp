#include "platform/objects/objui_services.h"

namespace {
ObjUiServices g_services;
}

void objui_services_set(const ObjUiServices& services) { g_services = services; }
const ObjUiServices& objui_services() { return g_services; }
