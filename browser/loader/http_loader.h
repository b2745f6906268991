// The HTTP loader behind every URL loader: each request runs through the cache, the stored
// credentials and the HTTP adapter; redirects are followed (at most five), stale entries are
// revalidated, the server's time of day is learnt from the first reply, 401 and 407 are
// answered with Basic credentials, and cacheable replies are stored. One request at a time.
// UI task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/cache/cache_server.h"
#include "browser/loader/http_adapter.h"
#include "browser/loader/http_auth.h"
#include "browser/loader/http_records.h"

inline constexpr std::uint8_t HTTP_REDIRECTS_MAX = 5;
inline constexpr std::uint8_t LOADER_MODE_NONE = 255;

class HttpLoaderClient {
 public:
  virtual ~HttpLoaderClient() = default;
  virtual void loader_result(std::uint32_t key, LoaderReply reply) = 0;            // answer 7
  virtual void loader_failed(std::uint32_t key, std::uint8_t code, std::uint8_t code2) = 0;  // answer 8
  virtual void loader_cancelled(std::uint32_t key) = 0;                          // answer 6
  // The Dialog's input question for a user name or password; the answer comes back through
  // HttpLoader::auth().dialog_result.
  virtual void loader_ask(const AuthQuestion& question) = 0;
  virtual void loader_session_icon(std::uint8_t) {}
  virtual void loader_user_ack(const ByteBuffer&) {}
};

// How the loader reaches the cache. Each answer comes back through HttpLoader's
// cache_lookup_done and cache_stored, perhaps before the call returns.
class CacheLink {
 public:
  virtual ~CacheLink() = default;
  virtual void lookup(std::uint32_t key, const std::string& url, std::uint8_t mode, std::uint8_t flags) = 0;
  // The record's buffers stay the caller's.
  virtual void store(std::uint32_t key, const std::string& url, const CacheStoreRecord& record) = 0;
};

// What the static headers are built from.
struct LoaderIdentity {
  std::uint16_t (*ui_language)() = nullptr;
  const char* (*user_agent)() = nullptr;
};

class HttpLoader : private HttpAdapterOwner, private HttpAuthOwner {
 public:
  HttpLoader(HttpLoaderClient* client, WspLink* link, CacheServer* cache, std::int64_t (*now)(),
             LoaderIdentity identity = {});

  // HTTPLOADER_START: key names the load in every answer; 0 is never used.
  void start(std::uint32_t key, const std::string& url, LoaderRequest request, std::uint8_t mode);
  // HTTPLOADER_CANCEL: key 0 for every load; flag 1 also ends the session and forgets credentials.
  void cancel(std::uint32_t key, std::uint8_t flag);

  // The cache is reached through link from now on, not through the storage given at creation.
  void set_cache_link(CacheLink* link) { cache_link_ = link ? link : &direct_; }
  // The cache's answers (a lookup's buffers become the loader's).
  void cache_lookup_done(std::uint32_t key, CacheLookupAnswer answer);
  void cache_stored(std::uint32_t key) { stored(key); }

  HttpAdapter& adapter() { return adapter_; }
  HttpAuth& auth() { return auth_; }
  std::size_t pending() const { return pending_.size(); }

 private:
  struct Pending {
    std::uint32_t key;
    std::string url, current;
    LoaderRequest request;
    LoaderReply reply;
    bool has_reply = false;
    std::uint32_t request_time = 0, reply_time = 0;
    std::uint8_t redirects = 0;
    bool moved = false, from_cache = false, revalidating = false;
  };

  Pending* find(std::uint32_t key);
  void remove(std::uint32_t key);
  void lookup(Pending& p, bool stale_ok);
  void network(Pending& p);
  void reply(std::uint32_t key, LoaderReply reply);
  bool handled(Pending& p, LoaderReply& reply);
  void learn_time(const LoaderReply& reply);
  void deliver(Pending& p);
  void stored(std::uint32_t key);

  // HttpAdapterOwner
  void adapter_reply(std::uint32_t key, LoaderReply reply) override { this->reply(key, std::move(reply)); }
  void adapter_failed(std::uint32_t key, std::uint8_t code, std::uint8_t code2) override;
  void adapter_cancelled(std::uint32_t key) override;
  void adapter_session_icon(std::uint8_t value) override { client_->loader_session_icon(value); }
  void adapter_user_ack(const ByteBuffer& record) override { client_->loader_user_ack(record); }
  ByteBuffer adapter_static_headers() override;
  // HttpAuthOwner
  void auth_result(WspHdrBlock* block, int code, const void* key) override;
  void auth_ask(const AuthQuestion& question) override { client_->loader_ask(question); }

  // The storage called at once.
  class DirectCache : public CacheLink {
   public:
    DirectCache(HttpLoader* loader, CacheServer* cache) : loader_(loader), cache_(cache) {}
    void lookup(std::uint32_t key, const std::string& url, std::uint8_t mode, std::uint8_t flags) override;
    void store(std::uint32_t key, const std::string& url, const CacheStoreRecord& record) override;

   private:
    HttpLoader* loader_;
    CacheServer* cache_;
  };

  HttpLoaderClient* client_;
  DirectCache direct_;
  CacheLink* cache_link_ = &direct_;
  std::int64_t (*now_)();
  LoaderIdentity identity_;
  HttpAdapter adapter_;
  HttpAuth auth_;
  std::vector<Pending> pending_;
  std::uint8_t mode_ = LOADER_MODE_NONE;
};
