// The WTLS terminator in front of kannel: listens on loopback 9202 and 9203, runs the server
// side of WTLS with each client, forwards the cleartext payloads to kannel's 9200 and 9201 and
// protects the answers. One thread; every wait is bounded.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "port/socket.h"
#include "tests/wap/wtls_terminator/terminator_server.h"

namespace wtls_terminator {

inline constexpr std::uint16_t kSecurePorts[2] = {9202, 9203};
inline constexpr std::uint16_t kPlainPorts[2] = {9200, 9201};

class Terminator {
 public:
  explicit Terminator(ServerOptions options, std::uint32_t gateway_address = 0x7F000001)
      : options_(std::move(options)),
        gateway_(gateway_address),
        key_(options_.key_pem.empty() ? std::make_unique<ServerKey>() : std::make_unique<ServerKey>(options_.key_pem)) {}
  ~Terminator() { stop(); }
  Terminator(const Terminator&) = delete;
  Terminator& operator=(const Terminator&) = delete;

  // Binds both secure ports (waiting up to `wait_ms` for another user to free them).
  bool start(std::string* err, int wait_ms = 60000);
  void stop();
  // The terminator's own log: one line per event, with each session's master secret in hex
  // (the tests look for it elsewhere).
  std::vector<std::string> log() const;
  // Handshake message types sent to clients, per connection, oldest first.
  std::vector<std::vector<std::uint8_t>> handshakes() const;

 private:
  struct Peer {
    int listener = 0;
    port::Endpoint client;
    std::unique_ptr<ServerConnection> connection;
    std::unique_ptr<port::UdpSocket> backend;
    bool logged_master = false;
  };
  void run();
  void note(const std::string& line);
  Peer& peer_for(int listener, const port::Endpoint& from, const Bytes& datagram);

  ServerOptions options_;
  std::uint32_t gateway_;
  std::unique_ptr<ServerKey> key_;
  std::map<Bytes, CachedSession> cache_;
  port::UdpSocket listeners_[2];
  std::vector<std::unique_ptr<Peer>> peers_;
  std::vector<std::vector<std::uint8_t>> finished_handshakes_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};

}  // namespace wtls_terminator
