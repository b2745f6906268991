// A stand-in for the browser's two download requests: fetches over the port's HTTP client and
// hands each reply to the download table by its media type. Fetches wait in a queue until
// pump(), as the browser answers later, not inside the request.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "java/ota/ota_install.h"

class OtaTestLoader {
 public:
  // Loads url as the browser does for a link. As the browser, every handler gets an address
  // of its own, never the requester's.
  void load(const std::string& url);
  // OtaServices::open_url and ::http_post.
  void open_url(const Ucs2Char* address, OtaJarRequest* request);
  void http_post(const Ucs2Char* address, const OtaPostRecord* post);
  // Runs the queued fetches; false when one failed (err says why).
  bool pump(std::string* err);
  // The media type's content-type code, 0 for one the table does not name.
  static std::uint32_t code_of(const std::string& media_type);

 private:
  std::deque<std::string> queue_;
};
