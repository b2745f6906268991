// A stand-in for the WSP server when there is no gateway: it answers session set-up and method
// requests from a table of URL -> status, headers and body, records every primitive it was
// sent, and can be told to answer with an error or an abort instead. Answers wait in a queue
// until pump() hands them on, as the real server's would arrive on later rounds. UI task only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "browser/loader/http_adapter.h"

struct FakeWspPage {
  std::uint8_t status = HTTP_STATUS_OK;
  ByteBuffer headers;  // the content type first
  ByteBuffer body;
  // When set, a request without an Authorization header is refused with a Basic challenge.
  std::string realm;
};

// A push the fake service delivers as WSPPushInd.
struct FakeWspPush {
  ByteBuffer headers;  // the content type
  ByteBuffer body;
  std::string originator;  // its sender; empty: unknown
};

class FakeWspService : public WspLink {
 public:
  void set_target(HttpAdapter* adapter) { adapter_ = adapter; }
  void serve(const std::string& url, FakeWspPage page) { pages_[url] = std::move(page); }
  // The next method request is answered with WSPErrorInd, or aborted with reason.
  void fail_next(std::uint8_t code1, std::uint8_t code2) { fail_ = {true, code1, code2}; }
  void abort_next(std::uint8_t reason) { abort_ = {true, reason, 0}; }
  // Pages from a folder: NAME for the body, NAME.hdr for "status N" and "type T" lines.
  bool serve_folder(const std::string& folder);

  // The pushes waiting in the folder's "push" sub-folder, in name order: NAME for the body,
  // NAME.hdr for a "type T" line (without one, a service indication, 0x2E) and a "from S"
  // line, the push's sender (a number or an address, one word).
  std::vector<FakeWspPush> folder_pushes() const;

  void wsp_send(const WspPrimitive& primitive) override;
  // Hands every queued answer to the adapter; false when none was waiting.
  bool pump();

  const std::vector<WspPrimitive>& sent() const { return sent_; }
  std::vector<WspPrimitive> requests() const;  // method primitives only

 private:
  struct Inject {
    bool on = false;
    std::uint8_t a = 0, b = 0;
  };
  HttpAdapter* adapter_ = nullptr;
  std::map<std::string, FakeWspPage> pages_;
  std::string folder_;
  std::vector<WspPrimitive> sent_;
  std::deque<WspEvent> queue_;
  Inject fail_, abort_;
};
