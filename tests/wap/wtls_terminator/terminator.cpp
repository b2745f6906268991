/*
 * Relays UDP datagrams between WTLS clients and a plaintext gateway on one background thread.
 * start() binds the ports and launches run(), which picks a Peer by listener and client address,
 * feeds its connection the datagram, and sends decrypted payloads out of that peer's own backend
 * socket. An answer arriving on that socket therefore identifies the client to protect it for.
 * Once the thread runs, only it touches the peers, while the log and the handshake lists are
 * shared with callers under mutex_.
 */
#include "tests/wap/wtls_terminator/terminator.h"

#include <chrono>

namespace wtls_terminator {
namespace {

std::string hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

// A new connection starts with an unprotected handshake record carrying a client hello.
bool starts_client_hello(const Bytes& d) {
  if (d.empty() || (d[0] & 0x2F) != 0x03) return false;
  // The content follows the header byte and the optional two-byte sequence and length fields, so
  // 0x83 puts the handshake type at index 3 and 0xC3 at index 5.
  std::size_t p = 1 + ((d[0] & 0x40) ? 2 : 0) + ((d[0] & 0x80) ? 2 : 0);
  return p < d.size() && d[p] == 1;
}

}  // namespace

bool Terminator::start(std::string* err, int wait_ms) {
  for (int i = 0; i < 2; ++i) {
    std::string e;
    // Each port gets its own deadline, so start() can wait up to twice wait_ms. The bind is tried
    // before the clock is checked, so even a wait of 0 makes one attempt.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (!listeners_[i].open("127.0.0.1", kSecurePorts[i], &e)) {
      if (std::chrono::steady_clock::now() >= end) {
        *err = "UDP 127.0.0.1:" + std::to_string(kSecurePorts[i]) + " stayed held: " + e;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  // Must be set before the thread starts, or run() could see false and return at once.
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void Terminator::stop() {
  running_ = false;
  // The joinable check lets stop() run before start() or twice, as happens when the destructor
  // follows an explicit call.
  if (thread_.joinable()) thread_.join();
}

// Takes mutex_, which is not recursive, so it must not be called with the lock held; run() appends
// to log_ directly where it already holds it.
void Terminator::note(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(line);
}

std::vector<std::string> Terminator::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::vector<std::vector<std::uint8_t>> Terminator::handshakes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_handshakes_;
}

Terminator::Peer& Terminator::peer_for(int listener, const port::Endpoint& from, const Bytes& datagram) {
  for (auto& p : peers_) {
    if (p->listener != listener || !(p->client == from)) continue;
    // A failed connection is replaced on the next datagram, a connected one only by a new client
    // hello. A hello repeated in mid-handshake stays with the current connection. The backend
    // socket is kept either way.
    bool over = p->connection->state == ServerConnection::State::failed ||
                (p->connection->state == ServerConnection::State::connected && starts_client_hello(datagram));
    if (over) {
      p->connection = std::make_unique<ServerConnection>(*key_, cache_, options_);
      p->logged_master = false;
    }
    return *p;
  }
  auto p = std::make_unique<Peer>();
  p->listener = listener;
  p->client = from;
  p->connection = std::make_unique<ServerConnection>(*key_, cache_, options_);
  p->backend = std::make_unique<port::UdpSocket>();
  std::string e;
  if (!p->backend->open("127.0.0.1", 0, &e)) note("backend socket: " + e);
  peers_.push_back(std::move(p));
  // Peers are held by pointer, so this reference stays valid when the vector grows.
  return *peers_.back();
}

void Terminator::run() {
  std::uint8_t buffer[65536];
  while (running_) {
    for (int i = 0; i < 2; ++i) {
      std::size_t n = 0;
      port::Endpoint from;
      bool truncated = false;
      std::string e;
      // The short wait lets both listeners and all backends take turns, and bounds how long stop()
      // waits for an idle loop.
      if (listeners_[i].receive_from(buffer, std::chrono::milliseconds(2), &n, &from, &truncated, &e) !=
          port::IoStatus::kOk) {
        continue;
      }
      Bytes datagram(buffer, buffer + n);
      Peer& peer = peer_for(i, from, datagram);
      std::vector<Bytes> received;
      auto before = peer.connection->state;
      Bytes reply = peer.connection->handle(datagram, &received);
      if (!peer.connection->error.empty() && peer.connection->state == ServerConnection::State::failed) {
        note("connection from " + from.address_text() + ":" + std::to_string(from.port) + " failed: " +
             peer.connection->error);
      }
      if (!reply.empty()) listeners_[i].send_to(from, reply, &e);
      // Comparing with the state before handle() records each connection once, on the datagram
      // that completes its handshake.
      if (peer.connection->state == ServerConnection::State::connected && before != ServerConnection::State::connected) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_handshakes_.push_back(peer.connection->handshake_types_sent);
        log_.push_back(std::string(peer.connection->resumed ? "resumed" : "new") + " session, master " +
                       hex(peer.connection->records.master_secret));
      }
      for (const Bytes& payload : received) {
        // The listener index pairs the ports: what came in on 9202 goes to 9200, and 9203 to 9201.
        peer.backend->send_to(port::Endpoint{gateway_, kPlainPorts[i]}, payload, &e);
      }
    }
    for (auto& p : peers_) {
      std::size_t n = 0;
      port::Endpoint from;
      bool truncated = false;
      std::string e;
      if (p->backend->receive_from(buffer, std::chrono::milliseconds(0), &n, &from, &truncated, &e) !=
          port::IoStatus::kOk) {
        continue;
      }
      // The answer has already been taken off the socket here, so one that arrives while a new
      // handshake is under way is dropped, not queued.
      if (p->connection->state != ServerConnection::State::connected) continue;
      Bytes answer = p->connection->protect(Bytes(buffer, buffer + n));
      listeners_[p->listener].send_to(p->client, answer, &e);
    }
  }
}

}  // namespace wtls_terminator
