#include "host/comm/comm_manager.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "port/byte_order.h"

namespace {
using namespace std::chrono_literals;
constexpr auto kQueueWait = 50ms;
// A phone message waits for a receive thread this long at most, so nothing hangs when
// remote mode lost its sockets.
constexpr auto kReceiveThreadWait = 5s;
constexpr std::size_t kParentBytes = 100;

// The system's reason for a socket failure, without the call and the address in front.
std::string reason(const IOException& e) {
  const std::string& d = e.detail();
  const std::size_t at = d.rfind(": ");
  return d.empty() ? e.what() : at == std::string::npos ? d : d.substr(at + 2);
}

bool is_loopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "localhost"; }
}  // namespace

CCommManager& CCommManager::instance() {
  static CCommManager manager;
  return manager;
}

void ShellKeyEvent(std::uint8_t key, bool pressed, bool also_release) {
  CCommManager::instance().QueueKeyEvent(key, pressed, also_release);
}

void CCommManager::trace(const char* format, ...) {
  if (!trace_) return;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  trace_(text);
}

bool CCommManager::Start(const CommConfig& config, std::string* err) {
  config_ = config;
  if (!config_.remote) return true;
  if (config_.remote_address.size() > kMaxRemoteAddress) config_.remote_address = "127.0.0.1";
  // Stay on the loopback interface unless the peer lives elsewhere.
  const std::string bind = is_loopback(config_.remote_address) ? "127.0.0.1" : "";
  const std::string bind_text = bind.empty() ? "0.0.0.0" : bind;
  auto fail = [&](const std::string& text) {
    trace("CCommManager::Start(): %s\n", text.c_str());
    if (err) *err = text;
    ui_socket_.reset();
    second_socket_.reset();
    return false;
  };
  try {
    remote_ = InetAddress(config_.remote_address, config_.ui_port).endpoint();
  } catch (const IOException&) {
    return fail("Unknown remote address " + config_.remote_address);
  }
  // Without the UI port nothing reaches the peer and no key arrives: the start fails.
  try {
    ui_socket_ = std::make_unique<DatagramSocket>(bind, config_.ui_port);
  } catch (const IOException& e) {
    return fail("Cannot bind the UI port " + bind_text + ":" + std::to_string(config_.ui_port) + ": " + reason(e));
  }
  // The second port only wakes the peer's browser: the emulator runs on without it.
  try {
    second_socket_ = std::make_unique<DatagramSocket>(bind, config_.second_port);
  } catch (const IOException& e) {
    const std::string text = "Cannot bind the second port " + bind_text + ":" + std::to_string(config_.second_port) +
                             ": " + reason(e) + "; the emulator runs on without it";
    trace("CCommManager::Start(): %s\n", text.c_str());
    if (note_) note_(text.c_str());
  }
  return true;
}

void CCommManager::StartThreads() {
  stop_ = false;
  packet_thread_ = std::thread([this] { process_loop(); });
  if (!config_.remote) return;
  for (DatagramSocket* s : {second_socket_.get(), ui_socket_.get()})
    if (s) receive_threads_.emplace_back([this, s] { receive_loop(s); });
}

void CCommManager::Stop() {
  SendNodes(CUIManager::instance().LcdClear());
  if (config_.remote) SendPhoneMsg(PHMSG_SIM_STOPPED);
}

void CCommManager::PhoneUp() {
  // The page is asked for first, so a peer that answers 91 at once finds it on its way.
  if (config_.remote && !config_.url.empty()) {
    if (browser_) browser_->navigate_to(config_.url);
    config_.url.clear();
  }
  SendPhoneMsg(PHMSG_PHONE_UP);
}

void CCommManager::Close() {
  stop_ = true;
  for (auto* s : {ui_socket_.get(), second_socket_.get()})
    if (s) s->close();
  for (auto& t : receive_threads_)
    if (t.joinable()) t.join();
  receive_threads_.clear();
  if (packet_thread_.joinable()) {
    if (packet_thread_.get_id() == std::this_thread::get_id())
      packet_thread_.detach();  // closing from one of its own handlers
    else
      packet_thread_.join();
  }
  started_ = false;
}

void CCommManager::reset() {
  Close();
  ui_socket_.reset();
  second_socket_.reset();
  while (queue_.pop()) {
  }
  config_ = CommConfig{};
  key_writer_ = nullptr;
  trace_ = nullptr;
  error_ = nullptr;
  note_ = nullptr;
  browser_ = nullptr;
  shutdown_ = nullptr;
  process_exit_ = nullptr;
  exit_ = false;
  dropped_foreign_ = 0;
}

void CCommManager::QueueKeyEvent(std::uint8_t key, bool pressed, bool also_release) {
  if (also_release)
    queue_.push_pair(make_key_packet(key, pressed), make_key_packet(key, false));
  else
    queue_.push(make_key_packet(key, pressed));
}

void CCommManager::QueuePacket(Packet packet) { queue_.push(std::move(packet)); }

// Packet thread: a node is unlinked under the queue's lock and handled after it is released,
// so a handler may queue packets itself and no producer waits behind a handler.
void CCommManager::process_loop() {
  while (!stop_) {
    queue_.wait(kQueueWait);
    while (auto node = queue_.pop()) {
      ProcessMessage(node->packet);
      if (exit_) {
        if (shutdown_) shutdown_();
        if (!process_exit_) std::exit(0);
        process_exit_(0);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
      }
    }
  }
}

// Receive threads; the packet thread may re-aim the sender meanwhile.
bool CCommManager::accepted_sender(const port::Endpoint& from) const {
  std::lock_guard<std::mutex> lock(send_mutex_);
  return from.address == remote_.address;
}

void CCommManager::receive_loop(DatagramSocket* socket) {
  started_ = true;
  DatagramPacket packet(kMaxDatagram);
  while (!stop_) {
    std::size_t n;
    try {
      n = socket->receive(packet);
    } catch (const IOException& e) {
      if (!stop_) trace("CCommManager::ReceiveThread(): Winsock exception: %s\n", e.what());
      return;
    }
    if (n == 0) continue;
    if (!accepted_sender(packet.sender())) {
      ++dropped_foreign_;
      trace("Packet from %s dropped: not the remote user interface\n", packet.sender().address_text().c_str());
      continue;
    }
    trace("Packet received (%d): Length %d \n", packet.data()[0], static_cast<int>(n));
    QueuePacket(Packet(packet.data().begin(), packet.data().begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

void CCommManager::ProcessMessage(const Packet& p) {
  if (p.empty()) return;
  switch (p[0]) {
    case PCKT_KEY_EVENT:
      if (p.size() < kKeyPacketBytes) return;
      trace("PCKT_KEY_EVENT (%d): Key %d %s\n", p[0], p[1], p[2] ? "Pressed" : "Released");
      if (key_writer_) key_writer_(p[1], p[2] != 0);
      return;
    case PCKT_TIMER_EVENT:
      if (p.size() < kTimerPacketBytes) return;
      trace("PCKT_TIMER_EVENT (%d): TimeOut event on handle %d\n", p[0], load_le16(&p[1]));
      return;
    case PCKT_PHONE_MESSGE: {
      std::uint16_t type;
      std::string text;
      if (!parse_phone_message(p, &type, &text)) return;
      switch (type) {
        case PHMSG_SETTINGS_REQ:
          if (browser_) SendNodes(browser_->settings_request(p));
          return;
        case PHMSG_SETTINGS_SET:
          if (browser_) browser_->settings_set(p);
          return;
        case PHMSG_OPTION_SET:
          trace("PCKT_PHONE_MESSGE(%d): PHMSG_OPTION_SET(%d)\n", p[0], type);
          return;
        case NAVIGATE_HOME:
          if (browser_) browser_->navigate_home();
          return;
        case PHMSG_NAVIGATE_TO:
          if (browser_) browser_->navigate_to(text);
          SendLocal(config_.second_port);
          return;
        case PHMSG_SHUT_DOWN:
          trace("PCKT_PHONE_MESSGE(%d): PHMSG_SHUT_DOWN(%d) Bye bye...\n", p[0], type);
          exit_ = true;
          return;
        default:
          trace(" Unknown phone message received(%d)\n", type);
          return;
      }
    }
    case PCKT_LCD_REQUEST:
      trace("PCKT_LCD_REQUEST (%d)\n", p[0]);
      return;
    case PCKT_CHANGE_wUIPort: {
      std::istringstream fields(std::string(p.begin() + 1, p.end()));
      std::string port_text, address;
      fields >> port_text >> address;
      const std::string old_address = config_.remote_address;
      const std::uint16_t old_port = config_.ui_port;
      // A port that is no number would aim the frames at nowhere, and the peer could not
      // even ask again: the sender stays where it is.
      std::uint16_t port = 0;
      if (!port::port_number_parse(port_text, &port)) {
        trace("PCKT_CHANGE_wUIPort(%d): refused, the port \"%.16s\" is not a number from 1 to 65535\n", p[0],
              port_text.c_str());
        return;
      }
      config_.ui_port = port;
      if (address.size() > 5 && address.size() <= kMaxRemoteAddress) config_.remote_address = address;
      if (config_.remote) {
        try {
          const port::Endpoint to = InetAddress(config_.remote_address, config_.ui_port).endpoint();
          std::lock_guard<std::mutex> lock(send_mutex_);
          remote_ = to;
        } catch (const IOException&) {
          trace("PCKT_CHANGE_wUIPort(%d): refused, the address %s is unknown\n", p[0], config_.remote_address.c_str());
          config_.remote_address = old_address;
          config_.ui_port = old_port;
          return;
        }
      }
      trace("PCKT_CHANGE_wUIPort(%d): UI address changed from %s:%d to %s:%d\n", p[0], old_address.c_str(), old_port,
            config_.remote_address.c_str(), config_.ui_port);
      return;
    }
    case PCKT_WAKE_UP:
      return;
    default:
      trace("Unknown Packet message (%d)\n", p[0]);
      return;
  }
}

void CCommManager::SendPhoneMsg(std::uint16_t type, const std::string& t1, const std::string& t2, const std::string& t3) {
  if (!config_.remote || !ui_socket_) return;
  // Wait for a receive thread only when one was started.
  const auto deadline = std::chrono::steady_clock::now() + kReceiveThreadWait;
  while (!started_ && !receive_threads_.empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  trace("SendPhoneMsg %d\n", type);
  Packet packet = make_phone_message(type, t1, t2, t3);
  std::lock_guard<std::mutex> lock(send_mutex_);
  try {
    ui_socket_->send(DatagramPacket(packet.data(), packet.size(), remote_.address_text(), remote_.port));
  } catch (const IOException& e) {
    trace("** CCommUDP::TransmitData() Error: Winsock Exception: %s\n", e.what());
  }
}

void CCommManager::SendNodes(std::unique_ptr<UiResult> records) {
  for (UiResult* r = records.get(); r; r = r->next.get())
    if (r->type != kUiResultNone) SendPhoneMsg(static_cast<std::uint16_t>(r->type), r->texts[0], r->texts[1], r->texts[2]);
}

void CCommManager::SendLocal(std::uint16_t port) {
  try {
    DatagramSocket s("127.0.0.1", 0);
    Packet wake = make_wake_up();
    for (int i = 0; i < 2; ++i) s.send(DatagramPacket(wake.data(), wake.size(), "127.0.0.1", port));
  } catch (const IOException& e) {
    trace("SendLocal(): Winsock exception: %s\n", e.what());
  }
}

void CCommManager::JBSocket(bool repeat) {
  try {
    Socket s(config_.remote_address, config_.parent_port);
    std::vector<std::uint8_t> zeros(kParentBytes, 0);
    do {
      s.send(zeros.data(), zeros.size());
      if (repeat) std::this_thread::sleep_for(1000ms);
    } while (repeat && !stop_);
    s.close();
  } catch (const IOException&) {
    if (error_)
      error_("CCommManager::JBSocket(): Couldn't create socket\n");
    else
      std::fprintf(stderr, "Emulator error: CCommManager::JBSocket(): Couldn't create socket\n");
  }
}

void CCommManager::LcdFrame(const std::uint8_t* frame, float light) {
  SendNodes(CUIManager::instance().LcdFrame(frame, light));
}

void CCommManager::LcdSize(std::uint16_t width, std::uint16_t height) {
  SendNodes(CUIManager::instance().LcdSize(width, height));
}

void CCommManager::Vibra(int milliseconds) { CUIManager::instance().Vibra(milliseconds); }
