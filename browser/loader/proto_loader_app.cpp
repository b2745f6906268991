/*
 * Sits between a URL loader and the installed protocol callbacks, as one static object driven by
 * messages. Requests are passed down to the embedded loader, and its results come back through the
 * same message map. Content goes to a callback or to a handler chosen by content type, while
 * errors go to the error callback. Whoever finally takes a result owns its URL and body; what
 * nobody takes is freed here. The busy flag set by a request is cleared by PROTOLOADER_RESET,
 * which also uninstalls the callbacks.
 */
#include "browser/loader/proto_loader_app.h"

#include <array>

#include "browser/app/error_texts.h"
#include "browser/loader/load_result.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"

namespace {

ProtoContentHandlers g_handlers;
ProtoLoaderApp g_app{};

enum class Group { kGameData, kDownload, kDescriptor, kArchive };
struct ContentRow {
  std::uint16_t code;
  Group group;
};
inline constexpr std::size_t kContentRows = 15;
constexpr std::array<ContentRow, kContentRows> kContentTable = {{
    {257, Group::kGameData},
    {35, Group::kDownload},
    {12, Group::kDownload},
    {29, Group::kDownload},
    {33, Group::kDownload},
    {267, Group::kDownload},
    {268, Group::kDownload},
    {269, Group::kDownload},
    {270, Group::kDownload},
    {271, Group::kDownload},
    {262, Group::kDownload},
    {259, Group::kDescriptor},
    {260, Group::kArchive},
    {261, Group::kArchive},
    {264, Group::kArchive},
}};

ProtoLoaderApp* self_of(Object* o) { return obj_cast<ProtoLoaderApp>(o); }

bool is_http(const Ucs2Char* url) {
  const int scheme = url ? url_scheme_id(url) : -1;
  return scheme == URL_SCHEME_HTTP || scheme == URL_SCHEME_HTTPS;
}
// WSP packs HTTP statuses into one byte: 0x40 to 0x4F holds the 4xx codes and 0x60 to 0x6F the 5xx
// ones. So 0x44 (404) and 0x60 (500) are errors, while 0x20 (200) is not.
bool is_error_status(std::uint8_t status) { return (status >= 0x40 && status <= 0x4F) || (status >= 0x60 && status <= 0x6F); }

std::uint16_t status_text(std::uint8_t status) { return text_ref_id(http_status_text(status)); }

ObjWord on_load(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ProtoLoaderApp* p = self_of(o);
  p->busy = 1;
  Object_Send(&p->loader.head, URLLOADER_LOAD, a, 0, b);
  return 0;
}

ObjWord on_request(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  ProtoLoaderApp* p = self_of(o);
  p->busy = 1;
  Object_Send(&p->loader.head, URLLOADER_HTTP_REQUEST, a, b, c);
  return 0;
}

// A nonzero argument asks for a reset once the cancel is confirmed; on_cancelled carries it out.
// Zero leaves an earlier request for a reset standing.
ObjWord on_abort(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ProtoLoaderApp* p = self_of(o);
  if (a) p->reset_after_cancel = 1;
  Object_Send(&p->loader.head, URLLOADER_ABORT, 0, a, 0);
  return 0;
}

ObjWord on_reset(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ProtoLoaderApp* p = self_of(o);
  p->busy = 0;
  p->reset_after_cancel = 0;
  protoloader_reset();
  return 0;
}

ObjWord on_cache_clear(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Object_Send(&self_of(o)->loader.head, URLLOADER_CACHE_CLEAR, 0, 3, 1);
  return 0;
}

ObjWord on_recv(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* payload = word_ptr<std::uint8_t>(b);
  // The high bits of c, above its low byte, carry the resource; messages from other resources are
  // dropped, but their payload is still freed below.
  if (payload && (c >> 8) == LOADER_RESOURCE)
    Object_Send(&self_of(o)->loader.head, URLLOADER_SERVER_MESSAGE, a, b, payload[1]);
  ComMgr_FreeMessage(payload);
  return 0;
}

// Takes over the URL and the load result. The order of the tests decides who receives the content:
// the all-to-load flag beats a registered handler, and a handler beats the unknown-to-load flag.
// For example, type 259 with no descriptor handler goes to load when flag 0x2 is set, and
// otherwise to the error callback.
ObjWord on_content(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* url = word_ptr<Ucs2Char>(a);
  auto* r = word_ptr<LoadResult>(b);
  if (!r) {
    os_mem_free(url);
    return 0;
  }
  const ProtoCallbacks& cb = protoloader_callbacks();
  // The status counts as an error for http and https URLs alone; with another scheme, a result
  // with status 0x44 is still delivered as content.
  const bool error = is_http(url) && is_error_status(r->status);
  ProtoContentFn handler = error ? nullptr : protoloader_content_handler(r->content_type);
  if (!error && (cb.flags & PROTO_FLAG_ALL_TO_LOAD)) {
    cb.load(url, r->status, r->content_type, r->body, r->length);
  } else if (handler) {
    handler(url, r->content_type, r->body, r->length);
  } else if (!error && (cb.flags & PROTO_FLAG_UNKNOWN_TO_LOAD)) {
    cb.load(url, r->status, r->content_type, r->body, r->length);
  } else {
    cb.error(0, r->status, status_text(r->status));
    os_mem_free(r->body);
    // The result may hold the very pointer that came with the message, so the comparison prevents
    // a double free.
    if (r->url != url) os_mem_free(r->url);
    os_mem_free(url);
    os_mem_free(r);
    return 0;
  }
  // The URL and the data are the receiver's now.
  if (r->url != url) os_mem_free(r->url);
  os_mem_free(r);
  return 0;
}

ObjWord on_reply(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* url = word_ptr<Ucs2Char>(a);
  auto* reply = word_ptr<HttpReply>(b);
  // Nobody else takes a reply: an error goes to the error function, and each one is freed here.
  if (reply && is_error_status(reply->status))
    protoloader_callbacks().error(0, reply->status, status_text(reply->status));
  http_reply_free(reply);
  os_mem_free(url);
  return 0;
}

// With a URL, b is an abort reason and the URL is freed here. Without one, c is needed together
// with b to pick the text.
ObjWord on_failed(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  const auto code = static_cast<std::uint8_t>(b);
  if (a) {
    protoloader_callbacks().error(0, code, text_ref_id(abort_reason_text(code)));
    os_mem_free(word_ptr<Ucs2Char>(a));
    return 0;
  }
  protoloader_callbacks().error(0, code, text_ref_id(error_ind_text(static_cast<std::uint8_t>(c), code)));
  return 0;
}

ObjWord on_cancelled(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  protoloader_callbacks().cancel();
  // The cancel callback has to run first, because the reset replaces the installed record with the
  // defaults. The reset also clears the flag, so it happens once per request.
  if (self_of(o)->reset_after_cancel) Object_Send0(o, PROTOLOADER_RESET);
  return 0;
}

ObjWord on_cache_done(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  protoloader_callbacks().cache_delete(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                       static_cast<std::uint32_t>(c));
  return 0;
}

ObjWord on_dispose(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Object_Send0(&self_of(o)->loader.head, OBJ_DISPOSE);
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {PROTOLOADER_LOAD, on_load},         {PROTOLOADER_REQUEST, on_request},
    {PROTOLOADER_ABORT, on_abort},       {PROTOLOADER_RESET, on_reset},
    {PROTOLOADER_CACHE_CLEAR, on_cache_clear}, {CL_RECV_MESSAGE, on_recv},
    {LOADER_CONTENT, on_content},        {LOADER_REPLY, on_reply},
    {LOADER_FAILED, on_failed},          {LOADER_CANCELLED, on_cancelled},
    {LOADER_CACHE_DONE, on_cache_done},  {OBJ_DISPOSE, on_dispose},
    {0, nullptr}};

}  // namespace

// The 12 counts the map's entries without the closing {0, nullptr} row, so it must change when a
// message is added or removed.
const ClassDescriptor ProtoLoaderApp_Class = {&ProtoLoaderApp_Class, &ConnLayer_Class, kMap, 12,
                                              sizeof(ProtoLoaderApp), "ProtoLoaderApp"};

void protoloader_content_handlers_set(const ProtoContentHandlers& handlers) { g_handlers = handlers; }

// Null has two causes: the code is not in the table, or its group has no handler set. on_content
// treats both alike.
ProtoContentFn protoloader_content_handler(std::uint16_t content_type) {
  for (const ContentRow& row : kContentTable) {
    if (row.code != content_type) continue;
    switch (row.group) {
      case Group::kGameData: return g_handlers.game_data;
      case Group::kDownload: return g_handlers.download;
      case Group::kDescriptor: return g_handlers.descriptor;
      case Group::kArchive: return g_handlers.archive;
    }
  }
  return nullptr;
}

int protoloader_app_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  // A nonzero class pointer means an earlier instance exists; its loader is disposed before the
  // assignment below wipes the object's state.
  if (g_app.cl.head.cls) Object_Send0(&g_app.cl.head, OBJ_DISPOSE);
  g_app = ProtoLoaderApp{};
  g_app.cl.head.cls = &ProtoLoaderApp_Class;
  URLLoader_Construct(&g_app.loader);
  // The loader is given this object as its client, which is how its answers reach the LOADER_
  // entries of kMap.
  g_app.loader.client = &g_app.cl.head;
  g_app.loader.mode = PROTOLOADER_MODE;
  return ComMgr_RegisterObject(&g_app.cl.head, object_id, resource);
}

ProtoLoaderApp* protoloader_app() { return g_app.cl.head.cls ? &g_app : nullptr; }
