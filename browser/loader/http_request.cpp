/*
 * Allocates, copies and frees the request and reply records on the phone heap, each record owning
 * the buffers it points to.
 */
#include "browser/loader/http_request.h"

#include <cstring>

#include "platform/kernel/os_mem.h"

namespace {

// Null means either an empty source or a failed allocation, and `ok` tells them apart. It is only
// ever cleared, so one flag can cover several copies.
std::uint8_t* copy_bytes(const std::uint8_t* from, std::uint16_t n, bool* ok) {
  if (!from || n == 0) return nullptr;
  auto* to = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (!to) {
    *ok = false;
    return nullptr;
  }
  std::memcpy(to, from, n);
  return to;
}

}  // namespace

HttpRequest* http_request_new(std::uint32_t no_cache, std::uint8_t method) {
  auto* r = static_cast<HttpRequest*>(os_mem_alloc(sizeof(HttpRequest)));
  if (!r) return nullptr;
  *r = HttpRequest{no_cache, nullptr, nullptr, 0, 0, method};
  return r;
}

HttpRequest* http_request_copy(const HttpRequest* request) {
  if (!request) return nullptr;
  HttpRequest* r = http_request_new(request->no_cache, request->method);
  if (!r) return nullptr;
  bool ok = true;
  r->headers = copy_bytes(request->headers, request->header_length, &ok);
  // A length is kept only with its buffer: a null block with a length of 5 is copied as null and
  // 0.
  r->header_length = r->headers ? request->header_length : 0;
  r->body = copy_bytes(request->body, request->body_length, &ok);
  r->body_length = r->body ? request->body_length : 0;
  if (!ok) {
    // One buffer may have been copied before the other failed, so the whole record is released.
    post_data_free(r);
    return nullptr;
  }
  return r;
}

void post_data_free(HttpRequest* request) {
  if (!request) return;
  os_mem_free(request->headers);
  os_mem_free(request->body);
  os_mem_free(request);
}

void http_reply_free(HttpReply* reply) {
  if (!reply) return;
  os_mem_free(reply->headers);
  os_mem_free(reply->body);
  os_mem_free(reply->final_url);
  os_mem_free(reply);
}
