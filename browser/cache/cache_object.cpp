/*
 * Puts the cache's storage behind a ComMgr object. A received message goes from on_recv to
 * serve(), which unpacks it, calls the storage and builds the answer that on_recv sends back. The
 * single static object owns the storage from cache_server_create until disposal, and a non-null
 * storage pointer is what marks it as alive.
 */
#include "browser/cache/cache_object.h"

#include "browser/cache/cache_messages.h"
#include "browser/loader/loader_clock.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"

namespace {

// The connection layer comes first because the object is registered by its head and turned back
// into a CacheObject from that pointer.
struct CacheObject {
  ConnLayer cl;
  CacheServer* storage;
};
CacheObject g_cache{};

CacheObject* self_of(Object* o) { return obj_cast<CacheObject>(o); }

// What the message hands over is freed here once the storage has taken its copy.
std::uint8_t* serve(CacheServer& storage, const std::uint8_t* m) {
  const std::uint8_t transaction = m[0];
  switch (m[1]) {
    case CACHE_MSG_STORE: {
      CacheStoreMessage s{};
      // A message too short to read yields no pointers, so there is nothing to free and no answer
      // goes out.
      if (!cache_msg_read_store(m, &s)) return nullptr;
      const CacheAnswer a = s.url ? storage.store(s.url, s.record) : CacheAnswer{CACHE_FAILED, CACHE_ERR_STORAGE};
      os_mem_free(s.url);
      os_mem_free(const_cast<std::uint8_t*>(s.record.headers));
      os_mem_free(const_cast<std::uint8_t*>(s.record.body));
      return cache_msg_answer(CACHE_MSG_STORE_ANSWER, transaction, a);
    }
    case CACHE_MSG_LOOKUP: {
      CacheQueryMessage q{};
      if (!cache_msg_read_query(m, &q)) return nullptr;
      const CacheLookupAnswer a = q.url ? storage.lookup(q.url, q.mode, q.flags, loader_now())
                                        : CacheLookupAnswer{CACHE_FAILED, CACHE_ERR_NOT_FOUND, 0, 0, nullptr, nullptr, 0};
      os_mem_free(q.url);
      std::uint8_t* answer = cache_msg_lookup_answer(transaction, a);
      // A successful lookup's buffers pass to the receiver with the answer. If no message could be
      // made, nobody else knows of them, so they are freed here.
      if (!answer) {
        os_mem_free(a.headers);
        os_mem_free(a.body);
      }
      return answer;
    }
    case CACHE_MSG_DELETE: {
      CacheQueryMessage q{};
      if (!cache_msg_read_query(m, &q)) return nullptr;
      const CacheAnswer a = storage.remove(q.url, q.mode);
      os_mem_free(q.url);
      return cache_msg_answer(CACHE_MSG_DELETE_ANSWER, transaction, a);
    }
    default:
      return nullptr;
  }
}

// Frees the incoming message in every case where there is one, but only after serve() has read it.
// An answer goes to the sender, or is freed when there is none.
ObjWord on_recv(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* payload = word_ptr<std::uint8_t>(b);
  if (!payload) return 0;
  auto* sender = word_ptr<Object>(a);
  CacheObject* c = self_of(o);
  std::uint8_t* answer = c->storage ? serve(*c->storage, payload) : nullptr;
  if (answer && sender) Object_Send(sender, CL_SEND_RESP, obj_word(o), obj_word(answer), 0);
  else if (answer) ComMgr_FreeMessage(answer);
  ComMgr_FreeMessage(payload);
  return 0;
}

// Saves through dispose() before deleting. The object itself is static, so only the storage is
// deleted.
ObjWord on_dispose(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  CacheObject* c = self_of(o);
  if (c->storage) c->storage->dispose();
  delete c->storage;
  c->storage = nullptr;
  return 0;
}

constexpr MessageMapEntry kMap[] = {{CL_RECV_MESSAGE, on_recv}, {OBJ_DISPOSE, on_dispose}, {0, nullptr}};

}  // namespace

// The 2 matches the handlers in kMap before its closing zero entry; the two have to change
// together.
const ClassDescriptor CacheServer_Class = {&CacheServer_Class, &ConnLayer_Class, kMap, 2, sizeof(CacheObject),
                                           "CacheServer"};

// A repeated call while the storage exists keeps the cache's contents and only registers the
// object again.
int cache_server_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  if (!g_cache.storage) {
    g_cache = CacheObject{};
    g_cache.cl.head.cls = &CacheServer_Class;
    g_cache.storage = new CacheServer();
  }
  return ComMgr_RegisterObject(&g_cache.cl.head, object_id, resource);
}

void cache_server_destroy() {
  if (!g_cache.storage) return;
  // Unregistering comes first, so the object is no longer on offer by the time its storage is
  // deleted.
  ComMgr_UnregisterObject(&g_cache.cl.head);
  Object_Send0(&g_cache.cl.head, OBJ_DISPOSE);
  g_cache = CacheObject{};
}

CacheServer* cache_server_storage() { return g_cache.storage; }
