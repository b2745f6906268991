#include "tests/ota/ota_test_loader.h"

#include <cstring>

#include "java/download/content_download.h"
#include "java/suite/suite_text.h"
#include "platform/kernel/os_mem.h"
#include "port/http_client.h"

namespace {

std::string utf8(const Ucs2Char* s) {
  std::u16string t;
  for (; s != nullptr && *s != 0; ++s) t.push_back(static_cast<char16_t>(*s));
  return u16_to_utf8(t);
}

}  // namespace

std::uint32_t OtaTestLoader::code_of(const std::string& media_type) {
  std::string m = media_type.substr(0, media_type.find(';'));
  while (!m.empty() && m.back() == ' ') m.pop_back();
  for (const ContentTypeName& t : ContentTypeNames)
    if (t.media_type != nullptr && m == t.media_type) return t.code;
  return 0;
}

void OtaTestLoader::load(const std::string& url) { queue_.push_back(url); }

void OtaTestLoader::open_url(const Ucs2Char* address, OtaJarRequest*) { queue_.push_back(utf8(address)); }

void OtaTestLoader::http_post(const Ucs2Char* address, const OtaPostRecord* post) {
  port::HttpRequest r;
  r.method = port::HttpMethod::kPost;
  r.url = utf8(address);
  r.timeout = std::chrono::milliseconds(10000);
  // The header block's one header: Content-Type, well-known type 3.
  if (post->headers_length == 2 && post->headers[0] == 0x91 && post->headers[1] == 0x83)
    r.headers.push_back({"Content-Type", "text/plain"});
  r.body.assign(post->body, post->body + post->body_length);
  port::HttpResponse response;
  std::string err;
  port::http_request(r, &response, &err);
}

bool OtaTestLoader::pump(std::string* err) {
  while (!queue_.empty()) {
    const std::string url = queue_.front();
    queue_.pop_front();
    port::HttpRequest r;
    r.url = url;
    r.timeout = std::chrono::milliseconds(10000);
    port::HttpResponse response;
    if (!port::http_request(r, &response, err)) return false;
    if (response.status != 200) {
      *err = url + ": " + response.status_line;
      return false;
    }
    const std::string* type = response.header("Content-Type");
    const std::uint32_t code = type != nullptr ? code_of(*type) : 0;
    const DownloadHandler handler = download_handler_of(code);
    if (handler == nullptr) {
      *err = url + ": no handler for " + (type != nullptr ? *type : std::string("no type"));
      return false;
    }
    auto* bytes = static_cast<std::uint8_t*>(os_mem_alloc(response.body.size() + 1));
    if (!response.body.empty()) std::memcpy(bytes, response.body.data(), response.body.size());
    std::u16string own = utf8_to_u16(url);
    std::vector<Ucs2Char> copy(own.begin(), own.end());
    copy.push_back(0);
    handler(copy.data(), code, bytes, static_cast<std::uint32_t>(response.body.size()));
  }
  return true;
}
