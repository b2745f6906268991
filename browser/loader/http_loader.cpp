/*
 * Moves each load, held as a Pending record under its key, from cache lookup to network, then
 * through reply, store and delivery. The steps are joined by callbacks that may run before the
 * call that caused them returns, and these can erase the record. So the code copies what it needs
 * before such a call, leaves soon after it, and finds the record again by key. Redirects,
 * revalidation and authentication send the same record round again, with its request headers
 * carried along and edited.
 */
#include "browser/loader/http_loader.h"

#include <cstring>

#include "browser/loader/http_static_header.h"
#include "browser/loader/loader_clock.h"
#include "browser/loader/loader_wsp_hooks.h"
#include "browser/loader/wsp_header_block.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"
#include "wap/wsp/wsp_hdr.h"

namespace {

constexpr std::uint8_t kAge = 0x85;
constexpr const char* kTimeOfDay = "X-WAP.TOD";

// The cast through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9.
std::vector<Ucs2Char> wide(const std::string& s) {
  std::vector<Ucs2Char> w;
  for (char c : s) w.push_back(static_cast<unsigned char>(c));
  w.push_back(0);
  return w;
}

// A phone-heap text of the URL library back to 8 bits (freed here).
std::string narrow_free(Ucs2Char* text) {
  // Null gives an empty string, which the redirect code takes as a sign that joining the URLs
  // failed.
  std::string s;
  if (!text) return s;
  for (const Ucs2Char* p = text; *p; ++p) s.push_back(static_cast<char>(*p & 0xFF));
  os_mem_free(text);
  return s;
}

// The header editor works on its own blocks: a temporary one over a copy of the bytes.
struct Block {
  WspHdrBlock b{};
  bool ok = false;
  // bytes is borrowed through from just for the copy. ok is false when either step fails, and
  // callers then leave their own headers unchanged.
  explicit Block(const ByteBuffer& bytes, std::uint8_t plain = 1) {
    ok = wsp_hdr_block_new(&b, plain) == WSP_HDR_OK;
    if (!ok) return;
    WspHdrBlock from{const_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                     static_cast<std::uint32_t>(bytes.size()), 0, WSP_HDR_NONE, plain};
    ok = wsp_hdr_copy(&from, &b) == WSP_HDR_OK;
  }
  ~Block() { wsp_hdr_block_free(&b, true, false); }
  ByteBuffer bytes() const { return ByteBuffer(b.buffer, b.buffer + b.used); }
};

void remove_header(ByteBuffer* headers, std::uint8_t code) {
  Block block(*headers);
  if (!block.ok) return;
  const std::uint8_t h[] = {code, 0x80};
  wsp_hdr_remove_same(&block.b, h, sizeof h);
  *headers = block.bytes();
}

bool is_http(const std::string& url) { return loader_scheme_index(url.c_str()) >= 0; }

// WSP packs a status into one byte, 200 being 0x20, so the range is the 2xx group. A 304 passes
// because its headers refresh the stored entry.
bool cacheable_status(std::uint8_t s) {
  return (s >= 0x20 && s <= 0x2F) || s == HTTP_STATUS_MOVED || s == HTTP_STATUS_NOT_MODIFIED;
}

}  // namespace

// A null now falls back to loader_now; cache_link_ starts at direct_ until set_cache_link replaces
// it.
HttpLoader::HttpLoader(HttpLoaderClient* client, WspLink* link, CacheServer* cache, std::int64_t (*now)(),
                       LoaderIdentity identity)
    : client_(client), direct_(this, cache), now_(now ? now : loader_now), identity_(identity), adapter_(this, link),
      auth_(this) {}

// The pointer holds until pending_ next changes. Null means the load has ended, which callbacks
// must expect since their answer can come late.
HttpLoader::Pending* HttpLoader::find(std::uint32_t key) {
  for (Pending& p : pending_)
    if (p.key == key) return &p;
  return nullptr;
}

void HttpLoader::remove(std::uint32_t key) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it)
    if (it->key == key) {
      // Erasing invalidates the iterator and references into pending_, hence the immediate return.
      pending_.erase(it);
      return;
    }
}

ByteBuffer HttpLoader::adapter_static_headers() {
  WspHdrBlock block{};
  const std::uint16_t language = identity_.ui_language ? identity_.ui_language() : 0;
  const char* agent = identity_.user_agent ? identity_.user_agent() : "";
  if (!http_static_header_build(&block, language, agent)) return {};
  ByteBuffer out(block.buffer, block.buffer + block.used);
  wsp_hdr_block_free(&block, true, false);
  return out;
}

// Loads still pending are cancelled first, with flag 0 so that credentials are kept. Their keys
// are collected beforehand because cancelling can change pending_ during the loop.
void HttpLoader::start(std::uint32_t key, const std::string& url, LoaderRequest request, std::uint8_t mode) {
  mode_ = mode;
  std::vector<std::uint32_t> keys;
  for (const Pending& p : pending_) keys.push_back(p.key);
  for (std::uint32_t k : keys) cancel(k, 0);
  Pending p;
  p.key = key;
  p.url = url;
  p.current = url;
  p.request = std::move(request);
  pending_.push_back(std::move(p));
  Pending& added = pending_.back();
  // POST, PUT and requests with no_cache set go straight to the network; the rest ask the cache
  // first.
  if (added.request.method != HTTP_POST && added.request.method != HTTP_PUT && added.request.no_cache == 0) {
    lookup(added, false);
  } else {
    network(added);
  }
}

void HttpLoader::DirectCache::lookup(std::uint32_t key, const std::string& url, std::uint8_t mode,
                                     std::uint8_t flags) {
  // Without a storage this failure answer stands, so the load goes on to the network as after a
  // miss.
  CacheLookupAnswer a{CACHE_FAILED, CACHE_ERR_OPEN, 0, 0, nullptr, nullptr, 0};
  if (cache_) a = cache_->lookup(url.c_str(), mode, flags, loader_->now_());
  loader_->cache_lookup_done(key, a);
}

void HttpLoader::DirectCache::store(std::uint32_t key, const std::string& url, const CacheStoreRecord& record) {
  // stored runs with or without a storage, because delivery to the client waits for it.
  if (cache_) cache_->store(url.c_str(), record);
  loader_->stored(key);
}

void HttpLoader::lookup(Pending& p, bool stale_ok) {
  const std::uint8_t flags =
      static_cast<std::uint8_t>((is_http(p.current) ? CACHE_ROW_HTTP : 0) | (stale_ok ? CACHE_FLAG_STALE_OK : 0));
  // Key and URL are copied because the answer may arrive inside the call and erase the record p
  // refers to.
  const std::uint32_t key = p.key;
  const std::string url = p.current;
  cache_link_->lookup(key, url, mode_, flags);
}

void HttpLoader::cache_lookup_done(std::uint32_t key, CacheLookupAnswer a) {
  ByteBuffer headers, body;
  if (a.result == CACHE_DONE) {
    headers.assign(a.headers, a.headers + a.header_length);
    if (a.body) body.assign(a.body, a.body + a.body_length);
  }
  // The buffers are released before the key is looked up, so they are freed even when the load has
  // ended meanwhile.
  os_mem_free(a.headers);
  os_mem_free(a.body);
  Pending* q = find(key);
  if (!q) return;
  // An entry that is not stale, or a stale one that came with its body, answers the load. A stale
  // one without a body just supplies headers for revalidation below.
  if (a.result == CACHE_DONE && (a.status != CACHE_STATUS_STALE || !body.empty())) {
    q->from_cache = true;
    q->revalidating = false;
    LoaderReply r;
    r.headers = std::move(headers);
    r.body = std::move(body);
    r.status = a.status;
    if (!r.headers.empty())
      wsp_hdr_content_type_get(r.headers.data(), r.headers.size(), 0, &r.content_type, &r.charset);
    reply(key, std::move(r));
    return;
  }
  // When the merge yields nothing, the request goes out with the headers it had.
  if (a.result == CACHE_DONE) {
    q->from_cache = false;
    q->revalidating = true;
    WspHdrBlock* merged = wsp_hdr_merge(q->request.headers.data(), q->request.headers.size(), headers.data(),
                                        headers.size(), false);
    if (merged) {
      q->request.headers.assign(merged->buffer, merged->buffer + merged->used);
      wsp_hdr_block_free(merged, true, true);
    }
  }
  network(*q);
}

// Credentials are written into the record's own headers, so they stay there for later rounds; a
// redirect to another server has to take Authorization out again.
void HttpLoader::network(Pending& p) {
  Block block(p.request.headers);
  if (block.ok) {
    auth_.add_credentials(p.current.c_str(), &block.b);
    p.request.headers = block.bytes();
  }
  // Kept for the expiry calculation when the reply is stored.
  p.request_time = static_cast<std::uint32_t>(now_());
  const std::uint32_t key = p.key;
  const std::string url = p.current;
  const LoaderRequest request = p.request;
  adapter_.request(key, url, request);
}

// The special time header wins whenever present; Date is used just while no offset is set. Date
// 1000 with Age 60 means the server is at 1060, so with a local clock of 1100 the offset becomes
// 40.
void HttpLoader::learn_time(const LoaderReply& reply) {
  WspHeaderBlock r;
  const auto length = static_cast<std::uint32_t>(reply.headers.size());
  wsp_hdr_reader_init(&r, reply.headers.data(), length, 0);
  std::int64_t server = -1;
  if (wsp_hdr_find_name(&r, kTimeOfDay, 0) != WSP_FIND_NONE) {
    server = wsp_hdr_int_value(&r);
  } else if (time_offset_get() == 0) {
    // The reader is set up afresh because the search before it has moved it.
    wsp_hdr_reader_init(&r, reply.headers.data(), length, 0);
    if (wsp_hdr_find(&r, WSP_HDR_DATE, 0) != WSP_FIND_NONE) {
      server = wsp_hdr_int_value(&r);
      wsp_hdr_reader_init(&r, reply.headers.data(), length, 0);
      if (wsp_hdr_find(&r, kAge, 0) != WSP_FIND_NONE) server += wsp_hdr_int_value(&r);
    }
  }
  // The offset is local minus server time, positive when the local clock is ahead. A server value
  // still at -1 leaves the offset alone.
  if (server >= 0) time_offset_set(static_cast<std::int32_t>(now_() - server));
}

// Statuses that end this round of the reply here; false lets the reply go on.
bool HttpLoader::handled(Pending& p, LoaderReply& r) {
  switch (r.status) {
    case HTTP_STATUS_MOVED:
      // Stays set for the rest of the load, and later makes the reply be stored under the URL
      // first asked for.
      p.moved = true;
      [[fallthrough]];
    case HTTP_STATUS_FOUND: {
      ++p.redirects;
      WspHeaderBlock h;
      wsp_hdr_reader_init(&h, r.headers.data(), static_cast<std::uint32_t>(r.headers.size()), 0);
      const char* location = wsp_hdr_find(&h, WSP_HDR_LOCATION, 0) != WSP_FIND_NONE ? wsp_hdr_text_value(&h) : nullptr;
      // The counter was raised above, so redirects 1 to 5 are followed and the sixth ends the
      // load. A missing Location ends it at once.
      if (p.redirects <= HTTP_REDIRECTS_MAX && location) {
        const std::vector<Ucs2Char> target = wide(location);
        std::string next = url_has_scheme_prefix(target.data())
                               ? std::string(location)
                               : narrow_free(url_append_relative(wide(p.current).data(), target.data()));
        if (next.empty()) next = location;
        // Credentials stay with the server they were given for.
        if (!HttpAuth::same_server_urls(p.current.c_str(), next.c_str()))
          remove_header(&p.request.headers, WSP_HDR_AUTHORIZATION);
        // Assigned after the server comparison, which needs the old URL.
        p.current = next;
        p.request_time = static_cast<std::uint32_t>(now_());
        // The target may itself be cached. p may be gone when this returns, so nothing may use it
        // afterwards.
        lookup(p, false);
        return true;
      }
      LoaderReply empty;
      empty.content_type = HTTP_CT_ABSENT;
      empty.charset = HTTP_CT_UNKNOWN;
      empty.status = location ? HTTP_STATUS_TOO_MANY_REDIRECTS : HTTP_STATUS_SERVER_ERROR;
      p.reply = std::move(empty);
      p.has_reply = true;
      deliver(p);
      return true;
    }
    case HTTP_STATUS_NOT_MODIFIED:
      // stored recognises a 304 by its empty body and then fetches the cached one.
      r.body.clear();
      return false;
    case HTTP_STATUS_UNAUTHORIZED:
    case HTTP_STATUS_PROXY_AUTH: {
      r.body.clear();
      // A temporary copy, since challenge leaves its request with the caller; it is freed on
      // leaving this case.
      Block request(p.request.headers);
      if (!request.ok) return false;
      const std::uint32_t key = p.key;
      // The key travels as a pointer value that is not dereferenced here; auth_result turns it
      // back into a number.
      const int taken = auth_.challenge(request.b, r.headers.data(), static_cast<std::uint32_t>(r.headers.size()), 0,
                                        p.current.c_str(), reinterpret_cast<const void*>(std::uintptr_t{key}));
      // The load may have been ended by a callback during challenge, and then p must not be
      // touched. Otherwise a challenge that was not taken lets the 401 or 407 go on to the client.
      return taken == AUTH_TAKEN || !find(key);
    }
    default:
      // The 0x60 group is 5xx: if the server fails while a stale entry is being checked, that
      // entry is asked for instead.
      if (r.status >= 0x60 && r.status <= 0x6F && p.revalidating) {
        lookup(p, true);
        return true;
      }
      return false;
  }
}

void HttpLoader::reply(std::uint32_t key, LoaderReply r) {
  Pending* p = find(key);
  if (!p) return;
  r.final_url = p->current != p->url ? p->current : std::string();
  p->reply_time = static_cast<std::uint32_t>(now_());
  // After true the record may be erased, so p must not be used again.
  if (handled(*p, r)) return;
  if (!p->from_cache && !p->has_reply) learn_time(r);
  p->reply = std::move(r);
  p->has_reply = true;
  const LoaderReply& got = p->reply;
  // Replies that came from the cache are not written back.
  if ((!p->from_cache || p->revalidating) && cacheable_status(got.status)) {
    const ByteBuffer& h = got.headers;
    const bool allowed = !h.empty() && wsp_hdr_cacheable(h.data(), h.size(), 0);
    // A 304 is stored for its headers alone; other statuses need a body.
    if (allowed && (got.status == HTTP_STATUS_NOT_MODIFIED || !got.body.empty())) {
      CacheStoreRecord rec{};
      rec.body = got.body.data();
      rec.headers = h.data();
      rec.request_time = p->request_time;
      rec.reply_time = p->reply_time;
      rec.expiry = static_cast<std::uint32_t>(wsp_hdr_cache_expiry(h.data(), h.size(), 0, p->request_time, p->reply_time));
      rec.body_length = static_cast<std::uint16_t>(std::min<std::size_t>(got.body.size(), 0xFFFF));
      rec.header_length = static_cast<std::uint16_t>(std::min<std::size_t>(h.size(), 0xFFFF));
      rec.http_flag = is_http(p->url) ? CACHE_HTTP_FLAG : 0;
      rec.mode = mode_;
      rec.status = got.status;
      // After a 301 anywhere in the chain the reply goes under the first URL, so the next load of
      // it can be answered without the redirect. With 302 alone it goes under the final URL.
      const std::string& under = p->moved ? p->url : p->current;
      // The record's lengths are 16 bits wide. A body of 70000 bytes would be cut to 65535 above,
      // so it skips the store and is delivered whole.
      if (got.body.size() <= 0xFFFF && h.size() <= 0xFFFF) {
        const std::string url = under;
        cache_link_->store(key, url, rec);
      } else {
        stored(key);
      }
      // No delivery here: stored does it once the cache has answered.
      return;
    }
  }
  deliver(*p);
}

void HttpLoader::stored(std::uint32_t key) {
  Pending* p = find(key);
  // The load may have been cancelled while the store was under way.
  if (!p) return;
  if (!p->reply.body.empty() || p->reply.status != HTTP_STATUS_NOT_MODIFIED) {
    deliver(*p);
    return;
  }
  // A 304 has no body to deliver, so the cached entry is looked up, stale or not. Should that
  // miss, the request goes to the network without this condition.
  remove_header(&p->request.headers, WSP_HDR_IF_MODIFIED_SINCE);
  p->revalidating = false;
  lookup(*p, true);
}

void HttpLoader::deliver(Pending& p) {
  // Key and reply are taken out first because remove destroys the record p refers to. The client
  // is called last, so it can start a new load from within the callback.
  const std::uint32_t key = p.key;
  LoaderReply r = std::move(p.reply);
  remove(key);
  client_->loader_result(key, std::move(r));
}

void HttpLoader::auth_result(WspHdrBlock* block, int code, const void* key_ptr) {
  const auto key = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key_ptr));
  ByteBuffer headers;
  if (block) headers.assign(block->buffer, block->buffer + block->used);
  // Released before the lookup, so the block is freed even if the load has ended.
  wsp_hdr_block_free(block, true, true);
  Pending* p = find(key);
  if (!p) return;
  if (code != 0) {
    remove(key);
    client_->loader_cancelled(0);
    return;
  }
  // The block already holds the credentials, so the request goes directly to the adapter rather
  // than through network, which would add them.
  p->request.headers = std::move(headers);
  p->request_time = static_cast<std::uint32_t>(now_());
  const std::string url = p->current;
  const LoaderRequest request = p->request;
  adapter_.request(key, url, request);
}

// The record is not removed here; that happens when the adapter answers with adapter_cancelled.
void HttpLoader::cancel(std::uint32_t key, std::uint8_t flag) {
  adapter_.abort(key && find(key) ? key : 0, flag);
  if (flag == 1) auth_.forget();
}

void HttpLoader::adapter_cancelled(std::uint32_t key) {
  // An answer for a load that has already ended is not passed to the client.
  if (key && !find(key)) {
    adapter_.abort(0, 0);
    return;
  }
  if (key) remove(key);
  else pending_.clear();
  client_->loader_cancelled(key);
}

// The records go before the client is told, so it may start again at once; key 0 drops every
// pending load.
void HttpLoader::adapter_failed(std::uint32_t key, std::uint8_t code, std::uint8_t code2) {
  if (key) remove(key);
  else pending_.clear();
  client_->loader_failed(key, code, code2);
}
