// Packets and the proxy connection of the debugger agent.
#include "java/vm/kdwp_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace jvm::kdwp {

bool Reader::need(std::size_t n) {
  if (bad_ || left() < n) {
    bad_ = true;
    return false;
  }
  return true;
}

uint8_t Reader::u1() { return need(1) ? *p_++ : 0; }

uint16_t Reader::u2() {
  if (!need(2)) return 0;
  uint16_t v = static_cast<uint16_t>((p_[0] << 8) | p_[1]);
  p_ += 2;
  return v;
}

uint32_t Reader::u4() {
  if (!need(4)) return 0;
  uint32_t v = (static_cast<uint32_t>(p_[0]) << 24) | (static_cast<uint32_t>(p_[1]) << 16) |
               (static_cast<uint32_t>(p_[2]) << 8) | p_[3];
  p_ += 4;
  return v;
}

uint64_t Reader::u8() {
  uint64_t hi = u4();
  return (hi << 32) | u4();
}

std::string Reader::str() {
  uint32_t n = u4();
  if (!need(n)) return {};
  std::string s(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return s;
}

void Writer::u2(uint16_t v) {
  b_.push_back(static_cast<uint8_t>(v >> 8));
  b_.push_back(static_cast<uint8_t>(v));
}

void Writer::u4(uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b_.push_back(static_cast<uint8_t>(v >> s));
}

void Writer::u8(uint64_t v) {
  u4(static_cast<uint32_t>(v >> 32));
  u4(static_cast<uint32_t>(v));
}

void Writer::str(const std::string& s) {
  u4(static_cast<uint32_t>(s.size()));
  bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void Writer::patch4(std::size_t at, uint32_t v) {
  if (at + 4 > b_.size()) return;
  for (int i = 0; i < 4; i++) b_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

namespace {

std::vector<uint8_t> header(uint32_t len, uint32_t id, uint8_t flags) {
  Writer w;
  w.u4(len);
  w.u4(id);
  w.u1(flags);
  return w.data();
}

}  // namespace

std::vector<uint8_t> encode_command(uint32_t id, uint8_t set, uint8_t cmd, const Writer& body) {
  std::vector<uint8_t> p = header(static_cast<uint32_t>(kHeaderSize + body.size()), id, 0);
  p.push_back(set);
  p.push_back(cmd);
  p.insert(p.end(), body.data().begin(), body.data().end());
  return p;
}

std::vector<uint8_t> encode_reply(uint32_t id, uint16_t error, const Writer& body) {
  std::vector<uint8_t> p = header(static_cast<uint32_t>(kHeaderSize + body.size()), id, kFlagReply);
  p.push_back(static_cast<uint8_t>(error >> 8));
  p.push_back(static_cast<uint8_t>(error));
  p.insert(p.end(), body.data().begin(), body.data().end());
  return p;
}

int take_packet(std::vector<uint8_t>* buf, Packet* out) {
  if (buf->size() < 4) return 0;
  Reader r(buf->data(), buf->size());
  uint32_t len = r.u4();
  if (len < kHeaderSize || len > kMaxPacket) return -1;
  if (buf->size() < len) return 0;
  out->id = r.u4();
  out->flags = r.u1();
  if (out->flags & kFlagReply) {
    out->error = r.u2();
    out->set = out->cmd = 0;
  } else {
    out->set = r.u1();
    out->cmd = r.u1();
    out->error = 0;
  }
  out->data.assign(buf->begin() + kHeaderSize, buf->begin() + len);
  buf->erase(buf->begin(), buf->begin() + len);
  return 1;
}

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  // Rounded up: the wait ends at the deadline, not a fraction of a millisecond before it.
  auto d = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return d < 0 ? 0 : static_cast<int>(d);
}

// How often a cancellable wait asks whether to go on.
constexpr int kCancelPollMs = 50;

// Reads exactly n bytes before the deadline (or until cancelled answers true).
bool read_exact(int fd, uint8_t* p, std::size_t n, Clock::time_point deadline, bool (*cancelled)()) {
  while (n) {
    if (cancelled && cancelled()) return false;
    pollfd pf{fd, POLLIN, 0};
    const int left = ms_left(deadline);
    int rc = ::poll(&pf, 1, cancelled ? std::min(left, kCancelPollMs) : left);
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0 && cancelled && left > kCancelPollMs) continue;  // only a slice of the wait has passed
    if (rc <= 0) return false;
    ssize_t got = ::recv(fd, p, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

int connect_proxy(uint16_t port, unsigned wait_ms, bool (*cancelled)()) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the proxy runs on this machine only
  for (;;) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // A peer that stops reading must not stall the machine for ever.
      timeval tv{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      uint8_t hs[kHandshakeSize];
      // The proxy gets at least a moment for its greeting even when the wait is short.
      Clock::time_point hs_deadline = std::max(deadline, Clock::now() + std::chrono::milliseconds(1000));
      if (read_exact(fd, hs, sizeof hs, hs_deadline, cancelled) && std::memcmp(hs, kHandshake, sizeof hs) == 0 &&
          send_all(fd, std::vector<uint8_t>(kHandshake, kHandshake + kHandshakeSize)))
        return fd;
      ::close(fd);
      return -1;
    }
    ::close(fd);
    if (ms_left(deadline) == 0 || (cancelled && cancelled())) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, std::max(1, ms_left(deadline)))));
  }
}

bool send_all(int fd, const std::vector<uint8_t>& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

int receive(int fd, int wait_ms, std::vector<uint8_t>* buf) {
  pollfd pf{fd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&pf, 1, wait_ms < 0 ? 0 : wait_ms);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  uint8_t tmp[16384];
  ssize_t n;
  do {
    n = ::recv(fd, tmp, sizeof tmp, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return -1;
  if (buf->size() + static_cast<std::size_t>(n) > kMaxPacket + kHeaderSize + sizeof tmp) return -1;
  buf->insert(buf->end(), tmp, tmp + n);
  return 1;
}

void close_socket(int fd) {
  if (fd >= 0) ::close(fd);
}

void interrupt_socket(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace jvm::kdwp
