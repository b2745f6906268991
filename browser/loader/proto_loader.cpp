/*
 * Holds the single callback record through which load results leave the protocol loader. It starts
 * as a set of tracing defaults whose kind is PROTO_KIND_NONE. That kind marks the slot as free, so
 * an installed record stays until protoloader_reset puts the defaults back.
 */
#include "browser/loader/proto_loader.h"

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"

namespace {

void default_load(Ucs2Char* url, std::uint8_t, std::uint16_t, std::uint8_t* data, std::uint16_t) {
  EsimTrace("ProtocolLoader: WARNING - Default URLLoad Response function used\n");
  os_mem_free(url);
  os_mem_free(data);
}
void default_error(std::uint32_t, std::uint32_t, std::uint16_t) {
  EsimTrace("ProtocolLoader: WARNING - Default Error Response function used\n");
}
void default_cache_delete(std::uint32_t, std::uint32_t, std::uint32_t) {
  EsimTrace("ProtocolLoader: WARNING - Default CacheDelete Response function used\n");
}
void default_cancel() { EsimTrace("ProtocolLoader: WARNING - Default Cancel Response function used\n"); }

ProtoCallbacks defaults() {
  ProtoCallbacks c;
  c.load = default_load;
  c.error = default_error;
  c.cache_delete = default_cache_delete;
  c.cancel = default_cancel;
  return c;
}

ProtoCallbacks g_callbacks = defaults();

}  // namespace

bool ProtoLoader_SetCallbacks(const ProtoCallbacks* record) {
  if (!record || g_callbacks.kind != PROTO_KIND_NONE) return false;
  if (record->kind == PROTO_KIND_NONE || record->kind > PROTO_KIND_MAX) return false;
  ProtoCallbacks c = *record;
  const ProtoCallbacks d = defaults();
  // Gaps are filled before the record is stored, so callers can call its functions without a null
  // check.
  if (!c.load) c.load = d.load;
  if (!c.error) c.error = d.error;
  if (!c.cache_delete) c.cache_delete = d.cache_delete;
  if (!c.cancel) c.cancel = d.cancel;
  g_callbacks = c;
  return true;
}

void protoloader_reset() { g_callbacks = defaults(); }

const ProtoCallbacks& protoloader_callbacks() { return g_callbacks; }
