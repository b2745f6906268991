// The whole WAP stack in-process, for the gateway tests and the benchmark: WSP, WTP, WDP with
// its circuit-data bearer and the UDP socket bearer in the message network of the calling
// thread (which plays the UI task), a browser double and a push-application double in place
// of the browser's objects, and a UDP relay between the stack and the gateway that keeps
// every datagram for a capture. The socket receive threads' events are handed over by pump().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objects_test_support.h"
#include "port/byte_order.h"
#include "port/socket.h"
#include "wap/wdp/sckt_server.h"
#include "wap/wdp/sockets/socket_test_support.h"
#include "wap/wdp/wdp_csd.h"
#include "wap/wdp/wdp_server.h"
#include "wap/wsp/wsp_browser.h"
#include "wap/wsp/wsp_cl.h"
#include "wap/wsp/wsp_co.h"
#include "wap/wsp/wsp_hdr.h"
#include "wap/wsp/wsp_server.h"
#include "wap/wtp/wtp_server.h"
#include "wap/wtls/wtls_server.h"

namespace wap_stack {

using Bytes = std::vector<std::uint8_t>;
inline constexpr std::uint32_t kRelayAddress = 0x7F000002;  // 127.0.0.2: the gateway the stack sees
inline constexpr std::uint16_t kGatewayPort = 9200;
inline constexpr std::uint8_t kBrowserId = 70, kSecondBrowserId = 71, kPushId = 72, kBrowserResource = 0x50;

// An answer a double received.
struct Answer {
  std::uint8_t to;
  std::uint16_t key;
  std::uint8_t transaction;
  std::uint8_t status;   // WSPHttpResp
  std::uint8_t reason;   // WSPHttpAbortInd; error class of WSPErrorInd
  Bytes headers, body;
  std::string originator;  // WSPPushInd: the push's source, empty when unknown
};

inline std::vector<Answer>& answers() {
  static std::vector<Answer> a;
  return a;
}

inline void on_answer(objects_test::Probe* self, Object*, std::uint8_t* payload, std::uint16_t key) {
  Answer a{self->cl.object_id, key, payload[0], 0, 0, {}, {}, {}};
  const std::uint8_t id = key & 0xFF;
  if ((key >> 8) == WSP_RESOURCE && id >= 7 && id <= 19 && (id & 1)) {
    WSPHttpResp r{};
    if (WSPHttpResp::UNPACK(payload, &r)) {
      a.status = r.status;
      if (r.headers) a.headers.assign(r.headers, r.headers + r.header_length);
      if (r.body) a.body.assign(r.body, r.body + r.body_length);
      WSPHttpResp::FREE(&r);
    }
  } else if (key == 0x2914) {
    WSPPushInd r{};
    if (WSPPushInd::UNPACK(payload, &r)) {
      if (r.headers) a.headers.assign(r.headers, r.headers + r.header_length);
      if (r.body) a.body.assign(r.body, r.body + r.body_length);
      if (r.originator) a.originator = r.originator;
      WSPPushInd::FREE(&r);
    }
  } else if (key == 0x2915) {
    WSPConfirmedPushCons r{};
    if (WSPConfirmedPushCons::UNPACK(payload, &r)) {
      if (r.headers) a.headers.assign(r.headers, r.headers + r.header_length);
      if (r.body) a.body.assign(r.body, r.body + r.body_length);
      WSPConfirmedPushCons::FREE(&r);
    }
  } else if (key == 0x2930) {
    a.status = payload[19];  // WSPUserAckCons: the certificate status
  } else if (key == 0x2918) {
    a.reason = payload[2];
  } else if (key == 0x291B) {
    WSPErrorInd r{};
    if (WSPErrorInd::UNPACK(payload, &r)) {
      a.reason = r.error_class;
      WSPErrorInd::FREE(&r);
    }
  }
  answers().push_back(std::move(a));
}

// A datagram as the stack saw it.
struct Captured {
  port::Endpoint from, to;
  Bytes bytes;
};

// Stands at 127.0.0.2:9200 and passes datagrams to the gateway and back; the leg on the
// stack's side is kept.
class Relay {
 public:
  // front_port: where the stack sends (9200 connectionless, 9201 connection-oriented).
  bool start(std::uint32_t gateway, std::uint16_t gateway_port, std::string* err, std::uint16_t front_port = kGatewayPort) {
    gateway_ = port::Endpoint{gateway, gateway_port};
    front_port_ = front_port;
    if (!front_.open("127.0.0.2", front_port, err)) return false;
    if (!back_.open("127.0.0.1", 0, err)) return false;
    running_ = true;
    up_ = std::thread([this] { run(front_, true); });
    down_ = std::thread([this] { run(back_, false); });
    return true;
  }
  void stop() {
    running_ = false;
    if (up_.joinable()) up_.join();
    if (down_.joinable()) down_.join();
    front_.close();
    back_.close();
  }
  ~Relay() { stop(); }
  std::vector<Captured> captured() {
    std::lock_guard<std::mutex> lock(mutex_);
    return captured_;
  }
  // Sends from the gateway's address to the stack, as the gateway would.
  bool send_to_stack(std::uint16_t port, const Bytes& b) {
    std::string e;
    keep({port::Endpoint{kRelayAddress, front_port_}, port::Endpoint{0x7F000001, port}, b});
    return front_.send_to(port::Endpoint{0x7F000001, port}, b, &e);
  }
  std::atomic<bool> hold_replies{false};   // replies from the gateway are kept back while set
  std::atomic<bool> hold_requests{false};  // datagrams to the gateway are kept back while set
  std::size_t held_requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_requests_.size();
  }
  void release_requests() {
    std::vector<Bytes> h;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      h.swap(held_requests_);
    }
    std::string e;
    for (const Bytes& b : h) back_.send_to(gateway_, b, &e);
  }
  std::vector<Bytes> held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  void release_held_reversed() {
    std::vector<Bytes> h;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      h.swap(held_);
    }
    for (auto it = h.rbegin(); it != h.rend(); ++it) to_stack(*it);
  }

 private:
  void keep(Captured c) {
    std::lock_guard<std::mutex> lock(mutex_);
    captured_.push_back(std::move(c));
  }
  void to_stack(const Bytes& b) {
    port::Endpoint stack;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stack = stack_;
    }
    keep({port::Endpoint{kRelayAddress, front_port_}, stack, b});
    std::string e;
    front_.send_to(stack, b, &e);
  }
  void run(port::UdpSocket& s, bool from_stack) {
    std::vector<std::uint8_t> buffer(65536);
    while (running_) {
      std::size_t n = 0;
      port::Endpoint from;
      std::string e;
      if (s.receive_from(buffer, std::chrono::milliseconds(50), &n, &from, nullptr, &e) != port::IoStatus::kOk)
        continue;
      Bytes b(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (from_stack) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          stack_ = from;
        }
        keep({from, port::Endpoint{kRelayAddress, front_port_}, b});
        if (hold_requests) {
          std::lock_guard<std::mutex> lock(mutex_);
          held_requests_.push_back(std::move(b));
        } else {
          back_.send_to(gateway_, b, &e);
        }
      } else if (hold_replies) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(std::move(b));
      } else {
        to_stack(b);
      }
    }
  }
  port::UdpSocket front_, back_;
  port::Endpoint gateway_{}, stack_{};
  std::uint16_t front_port_ = kGatewayPort;
  std::atomic<bool> running_{false};
  std::thread up_, down_;
  std::mutex mutex_;
  std::vector<Captured> captured_;
  std::vector<Bytes> held_, held_requests_;
};

// A pcap file of raw IPv4 datagrams (link type 101), the UDP checksum left out.
inline bool write_pcap(const std::string& path, const std::vector<Captured>& datagrams) {
  std::ofstream out(path, std::ios::binary);
  auto le32 = [&](std::uint32_t v) {
    std::uint8_t b[4];
    store_le32(b, v);
    out.write(reinterpret_cast<const char*>(b), 4);
  };
  auto le16 = [&](std::uint16_t v) {
    std::uint8_t b[2];
    store_le16(b, v);
    out.write(reinterpret_cast<const char*>(b), 2);
  };
  le32(0xA1B2C3D4);
  le16(2);
  le16(4);
  le32(0);
  le32(0);
  le32(65535);
  le32(101);
  std::uint32_t second = 1;
  for (const Captured& c : datagrams) {
    const std::size_t total = 20 + 8 + c.bytes.size();
    Bytes p(28);
    p[0] = 0x45;
    store_be16(&p[2], static_cast<std::uint16_t>(total));
    p[8] = 64;
    p[9] = 17;
    store_be32(&p[12], c.from.address);
    store_be32(&p[16], c.to.address);
    std::uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum += load_be16(&p[static_cast<std::size_t>(i)]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    store_be16(&p[10], static_cast<std::uint16_t>(~sum));
    store_be16(&p[20], c.from.port);
    store_be16(&p[22], c.to.port);
    store_be16(&p[24], static_cast<std::uint16_t>(8 + c.bytes.size()));
    p.insert(p.end(), c.bytes.begin(), c.bytes.end());
    le32(second++);
    le32(0);
    le32(static_cast<std::uint32_t>(p.size()));
    le32(static_cast<std::uint32_t>(p.size()));
    out.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
  }
  return static_cast<bool>(out);
}

// WTP's message-service timers, run by pump() at their deadlines (24 ms a tick).
struct Timer {
  std::uint16_t id;
  std::uint8_t tag;
  Object* owner;
  bool running;
  std::chrono::steady_clock::time_point deadline;
};
inline std::vector<Timer>& timers() {
  static std::vector<Timer> t;
  return t;
}
inline void run_due_timers() {
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < timers().size(); ++i) {
    Timer& t = timers()[i];
    if (!t.running || t.deadline > now) continue;
    t.running = false;
    Object_Send(t.owner, TIMER_EXPIRED, t.id, t.tag, 0);
  }
}

// Sessions over WTLS to the secure ports (9202, 9203).
inline bool& secure_mode() {
  static bool s = false;
  return s;
}

// The connection set the browser double answers with.
inline WspBearerSettings& connection_set() {
  static WspBearerSettings s;
  return s;
}

// The stack, set up on construction and taken down on destruction (call from one thread).
class Stack {
 public:
  // gateway: the address the connection set names (the relay's by default).
  // connection_oriented: sessions to 9201 with WTP transactions and the session machines.
  explicit Stack(const char* gateway = "127.0.0.2", bool connection_oriented = false, bool secure = false) {
    co_mode() = connection_oriented;
    secure_mode() = secure;
    answers().clear();
    socket_test::posted_clear();
    sckt_poster() = socket_test::test_post;
    csd_timer_start() = [](std::uint16_t) {};
    timers().clear();
    WtpTimerService service;
    service.create = [](std::uint8_t tag, Object* owner) -> std::uint16_t {
      const auto id = static_cast<std::uint16_t>(500 + timers().size());
      timers().push_back({id, tag, owner, false, {}});
      return id;
    };
    service.start = [](std::uint16_t id, std::uint16_t ticks) {
      for (Timer& t : timers())
        if (t.id == id) {
          t.running = ticks != 0;
          t.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(24) * ticks;
        }
    };
    service.remove = [](std::uint16_t id) {
      for (Timer& t : timers())
        if (t.id == id) t.running = false;
    };
    wtp_timer_service() = service;
    wtls_timer_service() = WtlsTimerService{service.create, service.start, service.remove, service.remove};

    WspBearerSettings& set = connection_set();
    set = WspBearerSettings{};
    set.type = WSP_BEARER_TYPE_CSD;
    std::snprintf(set.address, sizeof set.address, "%s", gateway);
    std::strcpy(set.service_number, "+4412345");
    set.address_format = 1;
    WspBrowserServices b;
    b.session_mode_get = [] { return co_mode() ? 1 : 0; };
    b.security_get = [] { return secure_mode() ? 1 : 0; };
    b.bearer_changed = [](std::uint8_t, std::uint8_t* opened, std::uint8_t* changed) {
      *opened = 1;
      *changed = 0;
      return 0;
    };
    b.bearer_load = [](WspBearerSettings* out) {
      *out = connection_set();
      return 0;
    };
    wsp_browser() = b;
    wsp_protocol_machines() = WspProtocolMachines{};
    wtp_machines() = WtpMachines{};
    if (connection_oriented) {
      wsp_co_install();
      wtp_machines().initiator = wtp_mo_state_machine;
      wtp_machines().responder = wtp_no_state_machine;
    }
    wsp_cl_counts_reset();

    router_ = objects_test::CaptureRouter::router();
    ComMgr_SetRouter(&router_);
    ComMgr_Init(&reg_);
    for (objects_test::Probe* p : {&browser_, &second_browser_, &push_}) {
      *p = objects_test::make_probe();
      p->on_receive = on_answer;
    }
    ComMgr_RegisterObject(&browser_.cl.head, kBrowserId, kBrowserResource);
    ComMgr_RegisterObject(&second_browser_.cl.head, kSecondBrowserId, kBrowserResource);
    ComMgr_RegisterObject(&push_.cl.head, kPushId, kBrowserResource);
    ScktWSServer_Initialize(0, SCKT_OBJECT_ID, SCKT_RESOURCE);
    WDPServer_Initialize(0, WDP_OBJECT_ID, WDP_RESOURCE);
    wdp_bearers() = WdpBearers{};
    wdp_csd_install();
    if (secure) WTLSServer_Initialize(0, WTLS_SERVER_OBJECT_ID, WTLS_SERVER_RESOURCE);
    WTPServer_Initialize(0, 106, 40);
    WSPServer_Initialize(0, WSP_OBJECT_ID, WSP_RESOURCE);
  }
  ~Stack() {
    if (power_off_) WSPServer_PowerOff();
    else WSPServer_Reset();
    WTPServer_Reset();
    if (secure_mode()) WTLSServer_Reset();
    secure_mode() = false;
    wdp_csd_reset();
    WDPServer_Reset();
    ScktWSServer_Reset();
    socket_test::drain(std::chrono::milliseconds(0));
    socket_test::deliver();
    wdp_bearers() = WdpBearers{};
    objects_test::CaptureRouter::release_all();
    ComMgr_Exit();
    ComMgr_SetRouter(nullptr);
    wsp_browser() = WspBrowserServices{};
    wsp_protocol_machines() = WspProtocolMachines{};
    wtp_machines() = WtpMachines{};
    {
      std::lock_guard<std::mutex> lock(objects_test::log_mutex());
      objects_test::events().clear();
    }
  }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  // Hands the receive threads' events over until `done` holds or `limit` has passed.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      socket_test::deliver();
      run_due_timers();
      socket_test::deliver();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      socket_test::drain(std::chrono::milliseconds(5), 1);
    }
  }
  std::size_t count(std::uint8_t to, std::uint16_t key) const {
    std::size_t n = 0;
    for (const Answer& a : answers())
      if (a.to == to && a.key == key) ++n;
    return n;
  }

  // The browser's static headers: compiled WML and WMLScript accepted (so that the gateway
  // compiles what it fetches), and a user agent.
  static Bytes static_headers() {
    WspHdrBlock b{};
    wsp_hdr_block_new(&b, 1);
    WspHdrValue v;
    v.number = 20;  // application/vnd.wap.wmlc
    wsp_hdr_add(&b, WSP_HDR_ACCEPT, v);
    v.number = 21;  // application/vnd.wap.wmlscriptc
    wsp_hdr_add(&b, WSP_HDR_ACCEPT, v);
    WspHdrValue ua;
    ua.text = "Z7K4/1.0";
    wsp_hdr_add(&b, WSP_HDR_USER_AGENT, ua);
    Bytes out(b.buffer, b.buffer + b.used);
    wsp_hdr_block_free(&b, true, false);
    return out;
  }

  static bool& co_mode() {
    static bool co = false;
    return co;
  }
  Object* wsp() { return &wsp_server()->cl.head; }
  void send(objects_test::Probe* from, std::uint8_t* payload) {
    Object_Send(wsp(), CL_SEND_REQ, obj_word(&from->cl.head), obj_word(payload), 0);
    socket_test::deliver();
  }
  void init(objects_test::Probe* from, std::uint8_t flags, const Bytes& headers) {
    WSPInitReq r{};
    if (!headers.empty()) {
      r.length = static_cast<std::uint16_t>(headers.size());
      r.data = static_cast<std::uint8_t*>(os_mem_alloc(headers.size()));
      std::memcpy(r.data, headers.data(), headers.size());
    }
    r.flags = flags;
    send(from, WSPInitReq::PACK(WSP_INIT_REQ, &r));
  }
  // The browser's session; true once WSP answered it.
  bool open_session(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const std::size_t before = count(kBrowserId, 0x2902);
    init(&browser_, 0, static_headers());
    return pump([&] { return count(kBrowserId, 0x2902) > before; }, limit);
  }
  void register_push_application() { init(&push_, WSP_INIT_PUSH_CL, {}); }

  static std::uint8_t* copy(const std::string& s) {
    if (s.empty()) return nullptr;
    auto* p = static_cast<std::uint8_t*>(os_mem_alloc(s.size()));
    std::memcpy(p, s.data(), s.size());
    return p;
  }
  // From the browser double, or from another requester.
  void get(std::uint8_t number, const std::string& uri, objects_test::Probe* from = nullptr) {
    WSPHttpReq r{};
    r.transaction = number;
    r.uri_length = static_cast<std::uint16_t>(uri.size());
    r.uri = copy(uri);
    send(from ? from : &browser_, WSPHttpReq::PACK(WSP_HTTP_GET_REQ, &r));
  }
  // A Post with its content type and Content-Length in the request's own headers.
  void post(std::uint8_t number, const std::string& uri, const Bytes& body, std::uint32_t content_type = 18) {
    WspHdrBlock h{};
    wsp_hdr_block_new(&h, 0);
    WspHdrValue v;
    v.number = content_type;
    wsp_hdr_add(&h, WSP_HDR_CONTENT_TYPE, v);
    v.number = static_cast<std::uint32_t>(body.size());
    wsp_hdr_add(&h, WSP_HDR_CONTENT_LENGTH, v);
    WSPHttpExReq r{};
    r.transaction = number;
    r.uri_length = static_cast<std::uint16_t>(uri.size());
    r.uri = copy(uri);
    r.header_length = static_cast<std::uint16_t>(h.used);
    r.headers = h.buffer;  // now the request's
    r.body_length = static_cast<std::uint32_t>(body.size());
    if (!body.empty()) {
      r.body = static_cast<std::uint8_t*>(os_mem_alloc(body.size()));
      std::memcpy(r.body, body.data(), body.size());
    }
    send(&browser_, WSPHttpExReq::PACK(WSP_HTTP_POST_REQ, &r));
  }
  // The user's answer to the security information: the request to send next (47 commit, 0 none, 51 refuse).
  void user_ack(std::uint8_t next_request) {
    WSPUserAckInf r{0, next_request};
    send(&browser_, WSPUserAckInf::PACK(WSP_USER_ACK_INF, &r));
  }
  void abort(std::uint8_t number) {
    WSPHttpAbortReq r{number};
    send(&browser_, WSPHttpAbortReq::PACK(WSP_HTTP_ABORT_REQ, &r));
  }
  // The first WSPHttpResp for the request number, or null.
  static const Answer* response(std::uint8_t number) {
    for (const Answer& a : answers())
      if ((a.to == kBrowserId || a.to == kSecondBrowserId) && a.transaction == number && (a.key & 0xFF) >= 7 && (a.key & 0xFF) <= 19 &&
          (a.key & 1) && (a.key >> 8) == WSP_RESOURCE)
        return &a;
    return nullptr;
  }
  // Bounded generously: a loaded machine can hold the gateway for seconds.
  bool wait_response(std::uint8_t number, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return pump([&] { return response(number) != nullptr; }, limit);
  }
  // The local port of the stack's socket to the gateway (0 when none).
  static std::uint16_t socket_port() {
    for (const ScktRecord* r : sckt_records())
      if (r->remote_port == (co_mode() ? 9201 : kGatewayPort)) return r->local_port;
    return 0;
  }

  objects_test::Probe browser_{}, second_browser_{}, push_{};
  // Taken down as a handset that goes off: the sessions' persistent records stay.
  void power_off_on_destruction() { power_off_ = true; }

 private:
  bool power_off_ = false;
  ComMgrRouter router_;
  ComMgrRegistry reg_{COMMGR_MAX_ENTRIES, 100, nullptr};
};

}  // namespace wap_stack
