// The HTTP loader's bridge to the WSP layer: the session is set up on demand with the static
// headers, each request goes as a method primitive with its transaction number, and results,
// aborts and errors come back as loader events. One request may wait while the session
// connects. UI task only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/loader/http_records.h"
#include "wap/primitives/wsp_primitives.h"
#include "wap/wsp/wsp_adapt.h"

// Primitive numbers are the WSP server's message ids (wsp_primitives.h); these have no name there.
inline constexpr std::uint8_t WSP_DEINIT_REQ = WSP_DE_INIT_REQ;
inline constexpr std::uint8_t WSP_SESSION_RELEASED = WSP_DE_INIT_OK_RESP;  // 50
inline constexpr std::uint8_t WSP_SESSION_FAILED = WSP_INIT_FAIL_IND;      // 51
inline constexpr std::uint8_t WSP_ABORT_USER = 0xEA;
inline constexpr std::uint8_t WSP_ACK_NONE = 51;
inline constexpr std::size_t WSP_USER_ACK_RECORD = 572;

// Failure codes the adapter gives the loader.
inline constexpr std::uint8_t ADAPTER_FAIL_BUSY = 2;       // with 193: a request already waits
inline constexpr std::uint8_t ADAPTER_FAIL_BUSY2 = 193;
inline constexpr std::uint8_t ADAPTER_FAIL_SETUP = 100;    // the session could not be set up
inline constexpr std::uint8_t ADAPTER_FAIL_METHOD = 1;     // a method WSP has no primitive for
inline constexpr std::uint8_t ADAPTER_FAIL_RESEND = 3;     // a request with a body lost with its session

// Session states.
inline constexpr std::uint8_t WSP_SESSION_NONE = 0;
inline constexpr std::uint8_t WSP_SESSION_CONNECTING = 1;
inline constexpr std::uint8_t WSP_SESSION_CONNECTED = 2;
inline constexpr std::uint8_t WSP_SESSION_DISCONNECTING = 3;

// One primitive to the WSP server; the server owns its copy.
struct WspPrimitive {
  std::uint8_t id = 0;
  std::string url;
  ByteBuffer headers;
  ByteBuffer body;
  std::uint8_t transaction = 0;
  std::uint8_t ack = 0;
};

// One message from the WSP server.
struct WspEvent {
  std::uint8_t id = 0;
  std::uint8_t transaction = 0;
  std::uint8_t status = 0;   // a result's status
  std::uint8_t reason = 0;   // an abort's reason, an icon's value
  std::uint8_t code1 = 0, code2 = 0;  // an error's codes
  ByteBuffer headers;
  ByteBuffer body;
};

class WspLink {
 public:
  virtual ~WspLink() = default;
  virtual void wsp_send(const WspPrimitive& primitive) = 0;
};

class HttpAdapterOwner {
 public:
  virtual ~HttpAdapterOwner() = default;
  virtual void adapter_reply(std::uint32_t key, LoaderReply reply) = 0;
  virtual void adapter_failed(std::uint32_t key, std::uint8_t code, std::uint8_t code2) = 0;
  virtual void adapter_cancelled(std::uint32_t key) = 0;
  virtual void adapter_session_icon(std::uint8_t value) = 0;
  virtual void adapter_user_ack(const ByteBuffer& record) = 0;
  // The static headers of a new session.
  virtual ByteBuffer adapter_static_headers() = 0;
};

class HttpAdapter {
 public:
  HttpAdapter(HttpAdapterOwner* owner, WspLink* link) : owner_(owner), link_(link) {}

  // ADAPTER_REQUEST: key 0 is never used.
  void request(std::uint32_t key, const std::string& url, const LoaderRequest& request);
  // ADAPTER_ABORT.
  void abort(std::uint32_t key, std::uint8_t flag);
  // ADAPTER_USER_ACK.
  void user_ack(bool accept);
  // A message from the WSP server.
  void receive(const WspEvent& event);

  std::uint8_t session() const { return session_; }
  std::size_t open_transactions() const { return transactions_.size(); }

 private:
  // An open transaction keeps its own copy of what was sent, freed when it ends.
  struct Transaction {
    std::uint32_t key;
    std::uint8_t number;
    std::string url;
    LoaderRequest request;
  };

  void send(std::uint32_t key, const std::string& url, const LoaderRequest& request);
  void released();
  Transaction* find(std::uint8_t number);
  void remove(std::uint8_t number);
  // Sends the abort of the oldest open transaction; false when none is left.
  bool abort_oldest();

  HttpAdapterOwner* owner_;
  WspLink* link_;
  std::vector<Transaction> transactions_;
  bool queued_ = false;
  std::uint32_t queued_key_ = 0;
  std::string queued_url_;
  LoaderRequest queued_request_;
  bool has_last_ = false;
  Transaction last_{};
  std::uint8_t ack_ = WSP_ACK_NONE;
  bool aborting_all_ = false;
  std::uint8_t session_ = WSP_SESSION_NONE;
  std::uint8_t counter_ = 0;
};
