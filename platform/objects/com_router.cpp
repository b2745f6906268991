/*
 * Keeps the router pointer from ever being null, so callers check only the function pointers
 * inside it.
 */
#include "platform/objects/com_router.h"

namespace {
const ComMgrRouter kNone{};
const ComMgrRouter* g_router = &kNone;
}  // namespace

void ComMgr_SetRouter(const ComMgrRouter* router) { g_router = router ? router : &kNone; }
const ComMgrRouter& com_router() { return *g_router; }
std::uint8_t com_own_device() { return g_router->own_device ? g_router->own_device() : 0; }
