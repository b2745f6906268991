/*
 * Turns a client's load messages into messages to a loader server, and matches the server's
 * answers to the loads still pending. A load is checked, recorded under its URL without fragment,
 * and sent. The answer arrives as one message, is sent again to the loader under the id its code
 * gives, and takes the first record with that key. The record owns the request and any key copy
 * lent to the server, so it must last until an answer or disposal removes it. The client's URL
 * goes back with a result or named failure, and is freed here on cancellation or a general drop.
 */
#include "browser/loader/url_loader.h"

#include <cstring>

#include "browser/loader/load_result.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"

namespace {

URLLoader* self_of(Object* o) { return obj_cast<URLLoader>(o); }

// Keys are compared by text, not address, so two loads of one page with different fragments both
// match and the first in the list is taken. A null key matches nothing.
bool match_key(const void* item, const void* key) {
  const auto* p = static_cast<const PendingLoad*>(item);
  return key && ucs2_strcmp(p->key, static_cast<const Ucs2Char*>(key)) == 0;
}

// Frees the key just when it is a separate copy. The URL is left alone because it usually goes
// back to the client, so whoever drops a load unanswered must free it as well.
void pending_free(void* item) {
  auto* p = static_cast<PendingLoad*>(item);
  if (p->key != p->url) os_mem_free(p->key);
  post_data_free(p->request);
  os_mem_free(p);
}

// Status is written on refusal alone, so the caller's preset value stands otherwise. A URL of 538
// characters passes and one of 539 gives 78; length is tested first, so an overlong URL of another
// scheme also reports 78.
bool loadable(const Ucs2Char* url, std::uint8_t* status) {
  if (ucs2_strlen(url) > URLLOADER_URL_MAX) {
    *status = LOADER_STATUS_URL_TOO_LONG;
    return false;
  }
  const int scheme = url_scheme_id(url);
  if (scheme != URL_SCHEME_HTTP && scheme != URL_SCHEME_HTTPS) {
    *status = LOADER_STATUS_BAD_REQUEST;
    return false;
  }
  return true;
}

LoadResult* empty_result(Ucs2Char* url, std::uint8_t status) {
  auto* r = static_cast<LoadResult*>(os_mem_alloc(sizeof(LoadResult)));
  *r = LoadResult{0, nullptr, url, LOAD_CHARSET_UNKNOWN, 253, status};
  return r;
}

HttpReply* empty_reply(std::uint8_t status) {
  auto* r = static_cast<HttpReply*>(os_mem_alloc(sizeof(HttpReply)));
  *r = HttpReply{nullptr, nullptr, nullptr, 0, 0, 253, LOAD_CHARSET_UNKNOWN, status};
  return r;
}

// Adds a pending load; false (everything the caller's again) when memory ran out.
PendingLoad* add_pending(URLLoader* l, Ucs2Char* url, HttpRequest* request, std::int32_t kind) {
  auto* p = static_cast<PendingLoad*>(os_mem_alloc(sizeof(PendingLoad)));
  if (!p) return nullptr;
  p->url = url;
  p->key = url;
  if (ucs2_strchr(url, u'#')) p->key = url_strip_fragment(url);
  // If the copy could not be made, the full URL serves as key. The load is still found, because
  // the same text is what the server is given.
  if (!p->key) p->key = url;
  p->request = request;
  p->kind = kind;
  if (!callback_list_add(&l->pending, p)) {
    if (p->key != url) os_mem_free(p->key);
    os_mem_free(p);
    return nullptr;
  }
  return p;
}

// The first pending load of that key, unlinked (the record stays); null when none.
PendingLoad* take_pending(URLLoader* l, const Ucs2Char* key) {
  CallbackNode* n = callback_list_find(&l->pending, key);
  if (!n) return nullptr;
  auto* p = static_cast<PendingLoad*>(n->item);
  n->item = nullptr;
  // Removing a node frees its item through free_item. It is switched off for this one call so the
  // record survives for the caller, then put back because drop_all depends on it.
  const CallbackFree keep = l->pending.free_item;
  l->pending.free_item = nullptr;
  callback_list_remove_seq(&l->pending, n->seq);
  l->pending.free_item = keep;
  return p;
}

// Every pending load removed; the client's URLs freed too when free_urls.
void drop_all(URLLoader* l, bool free_urls) {
  callback_list_rewind(&l->pending);
  // The URLs must go first: clearing the list frees the records that point to them.
  if (free_urls)
    for (CallbackNode* n = l->pending.head; n; n = n->next) os_mem_free(static_cast<PendingLoad*>(n->item)->url);
  callback_list_clear(&l->pending);
}

// Looks the server up on the first send and keeps it until disposal. With 8-byte words the payload
// has the code at byte 1, the words at 2 and 10, the mode at 18 and the client at 19, 27 bytes in
// all.
void server_send(URLLoader* l, std::uintptr_t w1, std::uintptr_t w2, std::uint8_t request) {
  if (!l->server) l->server = ComMgr_GetObject(LOADER_RESOURCE);
  if (!l->server) return;
  std::uint8_t* m = ComMgr_AllocMessage(LOADER_MSG_REQUEST_SIZE);
  if (!m) return;
  std::memset(m, 0, LOADER_MSG_REQUEST_SIZE);
  m[1] = request;
  loader_msg_put_word(m, LOADER_MSG_WORD1, w1);
  loader_msg_put_word(m, LOADER_MSG_WORD2, w2);
  m[LOADER_MSG_MODE] = l->mode;
  loader_msg_put_word(m, LOADER_MSG_CLIENT, obj_word(l->client));
  Object_Send(l->server, CL_SEND_REQ, obj_word(l->client), obj_word(m), 0);
}

void to_client(URLLoader* l, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  if (l->client) Object_Send(l->client, id, a, b, c);
}

ObjWord on_set_client(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(o)->client = word_ptr<Object>(a);
  return 0;
}

ObjWord on_set_mode(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(o)->mode = static_cast<std::uint8_t>(a);
  return 0;
}

ObjWord on_set_kind(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  URLLoader* l = self_of(o);
  const std::int32_t previous = l->kind;
  // A kind of 2 or more sticks: later calls change nothing and just return it. Kinds 0 and 1 can
  // still be replaced.
  if (l->kind < 2) l->kind = static_cast<std::int32_t>(a);
  return static_cast<ObjWord>(previous);
}

// An accepted load is answered later by the server's message. A refused one is answered before
// this call returns, with the URL handed back and an empty result, so the client must be ready for
// LOADER_CONTENT while still sending.
ObjWord on_load(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  URLLoader* l = self_of(o);
  auto* url = word_ptr<Ucs2Char>(a);
  // This preset also covers a null URL and a request or record that could not be made.
  std::uint8_t status = LOADER_STATUS_BAD_REQUEST;
  if (url && loadable(url, &status)) {
    HttpRequest* request = http_request_new(static_cast<std::uint32_t>(c), HTTP_METHOD_GET);
    PendingLoad* p = request ? add_pending(l, url, request, 0) : nullptr;
    if (p) {
      server_send(l, obj_word(p->key), obj_word(request), LOADER_REQ_START);
      return 0;
    }
    post_data_free(request);
  }
  to_client(l, LOADER_CONTENT, a, obj_word(empty_result(nullptr, status)), 0);
  return 0;
}

ObjWord on_http_request(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  URLLoader* l = self_of(o);
  auto* url = word_ptr<Ucs2Char>(a);
  auto* request = word_ptr<HttpRequest>(b);
  std::uint8_t status = LOADER_STATUS_BAD_REQUEST;
  // Set on the client's request before it is copied, so the copy sent to the server carries it
  // too.
  if (request) request->no_cache = static_cast<std::uint32_t>(c);
  if (url && request && loadable(url, &status)) {
    HttpRequest* copy = http_request_copy(request);
    // The kind is fixed here for this load; a later URLLOADER_SET_KIND affects new requests and
    // not those pending.
    PendingLoad* p = copy ? add_pending(l, url, copy, l->kind) : nullptr;
    if (p) {
      server_send(l, obj_word(p->key), obj_word(copy), LOADER_REQ_START);
      return 0;
    }
    post_data_free(copy);
  }
  to_client(l, LOADER_REPLY, a, obj_word(empty_reply(status)), 0);
  return 0;
}

// Passes the wish on and leaves the record in the list; the server's later answer is what removes
// it. The key word stays 0 when no load is named or none matches.
ObjWord on_abort(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  URLLoader* l = self_of(o);
  std::uintptr_t key = 0;
  if (a) {
    CallbackNode* n = callback_list_find(&l->pending, word_ptr<Ucs2Char>(a));
    if (!n) {
      // The client may name the load by its full URL.
      Ucs2Char* stripped = url_strip_fragment(word_ptr<Ucs2Char>(a));
      n = stripped ? callback_list_find(&l->pending, stripped) : nullptr;
      os_mem_free(stripped);
    }
    // The record's own key goes out, the same pointer the start message carried, since the
    // stripped copy is already freed.
    if (n) key = obj_word(static_cast<PendingLoad*>(n->item)->key);
  }
  server_send(l, key, b, LOADER_REQ_ABORT);
  return 0;
}

ObjWord on_cache_clear(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  server_send(self_of(o), b, c, LOADER_REQ_CLEAR_CACHE);
  return 0;
}

ObjWord on_server_send(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  server_send(self_of(o), a, b, static_cast<std::uint8_t>(c));
  return 0;
}

ObjWord on_server_message(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  const auto* m = word_ptr<const std::uint8_t>(b);
  if (!m || ComMgr_MessageSize(m) < LOADER_MSG_ANSWER_SIZE) return 0;
  // The answer code is added to the base id: code 7 gives 0x5787, URLLOADER_RESULT, and code 12
  // gives 0x578c, URLLOADER_CACHE_DELETED. The codes and message ids must therefore keep the same
  // spacing.
  Object_Send(o, URLLOADER_SET_KIND + static_cast<std::uint32_t>(c), loader_msg_word(m, LOADER_MSG_WORD1),
              loader_msg_word(m, LOADER_MSG_WORD2), loader_msg_word(m, LOADER_MSG_WORD3));
  return 0;
}

ObjWord on_result(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  URLLoader* l = self_of(o);
  auto* reply = word_ptr<HttpReply>(b);
  PendingLoad* p = take_pending(l, word_ptr<Ucs2Char>(a));
  if (!p) {
    http_reply_free(reply);  // the load is gone: nobody takes the answer
    return 0;
  }
  Ucs2Char* url = p->url;
  const std::int32_t kind = p->kind;
  // URL and kind are read out first. The key in a may be the record's own and is gone after this,
  // so nothing below uses it.
  pending_free(p);
  if (!reply) reply = empty_reply(LOADER_STATUS_BAD_REQUEST);
  if (kind == 1) {
    to_client(l, LOADER_REPLY, obj_word(url), obj_word(reply), 0);
    return 0;
  }
  // A kind other than 0 or 1 has no answer form of its own: the reply is dropped and the client
  // gets an error result.
  if (kind != 0) {
    http_reply_free(reply);
    to_client(l, LOADER_CONTENT, obj_word(url), obj_word(empty_result(nullptr, LOADER_STATUS_BAD_REQUEST)), 0);
    return 0;
  }
  // The body moves from the reply to the result, so afterwards the headers and the reply itself
  // are freed singly; http_reply_free would be wrong here.
  auto* r = static_cast<LoadResult*>(os_mem_alloc(sizeof(LoadResult)));
  *r = LoadResult{reply->body_length, reply->body, url, reply->charset, reply->content_type, reply->status};
  if (reply->final_url) {
    // Without a final URL the result shares the client's pointer, so a client must compare the two
    // before freeing both. An overlong final URL changes just the status; address and body are
    // still delivered.
    r->url = reply->final_url;
    if (ucs2_strlen(reply->final_url) > URLLOADER_URL_MAX) r->status = LOADER_STATUS_URL_TOO_LONG;
  }
  os_mem_free(reply->headers);
  os_mem_free(reply);
  to_client(l, LOADER_CONTENT, obj_word(url), obj_word(r), 0);
  return 0;
}

ObjWord on_failed(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  URLLoader* l = self_of(o);
  // A named failure returns that load's URL and drops the second code. Without a name all loads
  // are dropped, their URLs freed, and both codes passed on.
  if (a) {
    PendingLoad* p = take_pending(l, word_ptr<Ucs2Char>(a));
    if (!p) return 0;
    Ucs2Char* url = p->url;
    pending_free(p);
    to_client(l, LOADER_FAILED, obj_word(url), b, 0);
    return 0;
  }
  drop_all(l, true);
  to_client(l, LOADER_FAILED, 0, b, c);
  return 0;
}

ObjWord on_cancelled(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  URLLoader* l = self_of(o);
  if (a) {
    PendingLoad* p = take_pending(l, word_ptr<Ucs2Char>(a));
    if (p) {
      os_mem_free(p->url);
      pending_free(p);
    }
  } else {
    drop_all(l, true);
  }
  // Sent even when no record matched, and without a URL, as that has been freed.
  to_client(l, LOADER_CANCELLED, 0, 0, 0);
  return 0;
}

ObjWord on_cache_deleted(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  to_client(self_of(o), LOADER_CACHE_DONE, a, b, c);
  return 0;
}

ObjWord on_dispose(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  URLLoader* l = self_of(o);
  // The abort goes out while the records still exist, because the server was given pointers to
  // their keys and requests.
  if (l->pending.count) server_send(l, 0, 0, LOADER_REQ_ABORT);
  drop_all(l, true);
  if (l->server) Object_Send0(l->server, CL_RELEASE_REF);
  l->server = nullptr;
  return 0;
}

// The class descriptor below states the number of rows, 14 without the end row; change both
// together.
constexpr MessageMapEntry kLoaderMap[] = {
    {URLLOADER_SET_CLIENT, on_set_client}, {URLLOADER_LOAD, on_load},
    {URLLOADER_SET_MODE, on_set_mode},     {URLLOADER_HTTP_REQUEST, on_http_request},
    {URLLOADER_ABORT, on_abort},           {URLLOADER_CACHE_CLEAR, on_cache_clear},
    {URLLOADER_SERVER_SEND, on_server_send}, {URLLOADER_SERVER_MESSAGE, on_server_message},
    {URLLOADER_SET_KIND, on_set_kind},     {URLLOADER_CANCELLED, on_cancelled},
    {URLLOADER_RESULT, on_result},         {URLLOADER_FAILED, on_failed},
    {URLLOADER_CACHE_DELETED, on_cache_deleted}, {OBJ_DISPOSE, on_dispose},
    {0, nullptr}};

}  // namespace

const ClassDescriptor URLLoader_Class = {&URLLoader_Class, &Object_Class, kLoaderMap, 14, sizeof(URLLoader), "URLLoader"};

std::uintptr_t loader_msg_word(const std::uint8_t* payload, std::size_t offset) {
  std::uintptr_t w;
  // Copied bytewise because the words start at offset 2 and are not aligned.
  std::memcpy(&w, payload + offset, sizeof w);
  return w;
}

void loader_msg_put_word(std::uint8_t* payload, std::size_t offset, std::uintptr_t word) {
  std::memcpy(payload + offset, &word, sizeof word);
}

void URLLoader_Construct(URLLoader* loader) {
  loader->head.cls = &URLLoader_Class;
  loader->client = nullptr;
  callback_list_init(&loader->pending, pending_free, nullptr, match_key, 0);
  loader->mode = 255;
  loader->server = nullptr;
  loader->kind = 0;
}
