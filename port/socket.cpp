#include "port/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

namespace port {

namespace detail {

// The descriptor and everything close() needs to release waiters safely. `wake` is an
// eventfd that becomes readable (and stays so) once close() began; every wait polls it.
struct SocketCore {
  std::mutex mutex;
  std::condition_variable changed;
  int fd = -1;
  int wake = -1;
  int users = 0;  // calls currently inside the descriptor
  bool closing = false;
  std::uint16_t local_port = 0;
  Endpoint peer;

  ~SocketCore() { shut(); }

  // Takes ownership of new_fd; the core must be closed. False (and new_fd closed) when the
  // wake-up descriptor cannot be made.
  bool adopt(int new_fd, std::string* err) {
    int w = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (w < 0) {
      int e = errno;
      ::close(new_fd);
      if (err) *err = "eventfd: " + std::generic_category().message(e);
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    fd = new_fd;
    wake = w;
    local_port = 0;
    peer = {};
    return true;
  }

  void shut() {
    std::unique_lock<std::mutex> lock(mutex);
    if (fd < 0) return;
    if (closing) {  // another thread is closing: wait until it is done
      changed.wait(lock, [this] { return fd < 0; });
      return;
    }
    closing = true;
    std::uint64_t one = 1;
    while (::write(wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
    changed.wait(lock, [this] { return users == 0; });
    ::close(fd);
    ::close(wake);
    fd = -1;
    wake = -1;
    closing = false;
    local_port = 0;
    peer = {};
    changed.notify_all();
  }

  bool is_open() {
    std::lock_guard<std::mutex> lock(mutex);
    return fd >= 0 && !closing;
  }
};

}  // namespace detail

namespace {

using detail::SocketCore;
using Clock = std::chrono::steady_clock;

std::string errno_text(const char* what, int e) {
  return std::string(what) + ": " + std::generic_category().message(e);
}

void set_err(std::string* err, std::string text) {
  if (err) *err = std::move(text);
}

// Holds the descriptor open for the duration of one call; empty when the socket is closed
// or closing.
class Use {
 public:
  explicit Use(SocketCore* core) {
    if (!core) return;
    std::lock_guard<std::mutex> lock(core->mutex);
    if (core->fd < 0 || core->closing) return;
    ++core->users;
    core_ = core;
    fd_ = core->fd;
    wake_ = core->wake;
  }
  ~Use() {
    if (!core_) return;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (--core_->users == 0) core_->changed.notify_all();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  explicit operator bool() const { return core_ != nullptr; }
  int fd() const { return fd_; }
  int wake() const { return wake_; }

 private:
  SocketCore* core_ = nullptr;
  int fd_ = -1;
  int wake_ = -1;
};

std::optional<Clock::time_point> deadline_of(std::chrono::milliseconds timeout) {
  if (timeout.count() < 0) return std::nullopt;
  return Clock::now() + timeout;
}

// Waits until the descriptor is ready for `events`, the deadline passes or close() begins.
// Readiness includes errors and hang-ups: the caller's next call reports them.
IoStatus wait_ready(const Use& use, short events, const std::optional<Clock::time_point>& deadline,
                    std::string* err) {
  for (;;) {
    int ms = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      ms = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    pollfd fds[2] = {{use.fd(), events, 0}, {use.wake(), POLLIN, 0}};
    int n = ::poll(fds, 2, ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      set_err(err, errno_text("poll", errno));
      return IoStatus::kError;
    }
    if (fds[1].revents != 0) {
      set_err(err, "socket closed");
      return IoStatus::kClosed;
    }
    if (fds[0].revents != 0) return IoStatus::kOk;
    if (n == 0 && deadline && Clock::now() >= *deadline) {
      set_err(err, "timed out");
      return IoStatus::kTimeout;
    }
  }
}

sockaddr_in to_sockaddr(const Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(e.address);
  sa.sin_port = htons(e.port);
  return sa;
}

Endpoint from_sockaddr(const sockaddr_in& sa) {
  return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

std::string endpoint_text(const Endpoint& e) {
  return e.address_text() + ":" + std::to_string(e.port);
}

std::uint16_t bound_port(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

// A fresh non-blocking socket bound to host:port, installed in *core.
bool open_bound(std::unique_ptr<SocketCore>& core, int type, const std::string& host,
                std::uint16_t port, bool reuse, std::string* err) {
  if (!core) core = std::make_unique<SocketCore>();
  core->shut();
  Endpoint local;
  if (!resolve_endpoint(host, port, &local, err)) return false;
  int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    set_err(err, errno_text("socket", errno));
    return false;
  }
  int on = 1;
  if (reuse && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    set_err(err, errno_text("setsockopt(SO_REUSEADDR)", errno));
    ::close(fd);
    return false;
  }
  sockaddr_in sa = to_sockaddr(local);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    set_err(err, errno_text(("bind " + endpoint_text(local)).c_str(), errno));
    ::close(fd);
    return false;
  }
  if (!core->adopt(fd, err)) return false;
  std::lock_guard<std::mutex> lock(core->mutex);
  core->local_port = bound_port(core->fd);
  return true;
}

std::uint16_t local_port_of(const std::unique_ptr<SocketCore>& core) {
  if (!core) return 0;
  std::lock_guard<std::mutex> lock(core->mutex);
  return core->closing ? 0 : core->local_port;
}

void shut(const std::unique_ptr<SocketCore>& core) {
  if (core) core->shut();
}

bool is_open(const std::unique_ptr<SocketCore>& core) {
  return core && core->is_open();
}

IoStatus closed_status(std::string* err) {
  set_err(err, "socket closed");
  return IoStatus::kClosed;
}

// Waits for room to send, without limit: a stalled peer is released by close().
bool wait_writable(const Use& use, std::string* err) {
  return wait_ready(use, POLLOUT, std::nullopt, err) == IoStatus::kOk;
}

}  // namespace

std::string Endpoint::address_text() const {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool port_number_parse(std::string_view text, std::uint16_t* out) {
  constexpr std::size_t kMaxDigits = 5;  // 65535
  if (text.empty() || text.size() > kMaxDigits) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > 0xFFFF) return false;
  *out = static_cast<std::uint16_t>(value);
  return true;
}

bool resolve_endpoint(const std::string& host, std::uint16_t port, Endpoint* out, std::string* err) {
  Endpoint e;
  e.port = port;
  if (!host.empty()) {
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) == 1) {
      e.address = ntohl(a.s_addr);
    } else {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_DGRAM;
      addrinfo* list = nullptr;
      int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
      if (rc != 0 || !list) {
        set_err(err, "unknown host " + host + ": " +
                         (rc == EAI_SYSTEM ? std::generic_category().message(errno)
                                           : std::string(::gai_strerror(rc))));
        if (list) ::freeaddrinfo(list);
        return false;
      }
      e.address = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
      ::freeaddrinfo(list);
    }
  }
  if (out) *out = e;
  return true;
}

// ---- UdpSocket

UdpSocket::UdpSocket() : core_(std::make_unique<SocketCore>()) {}
UdpSocket::~UdpSocket() = default;
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;

bool UdpSocket::open(const std::string& host, std::uint16_t port, std::string* err) {
  return open_bound(core_, SOCK_DGRAM, host, port, false, err);
}

bool UdpSocket::is_open() const { return port::is_open(core_); }
std::uint16_t UdpSocket::local_port() const { return local_port_of(core_); }
void UdpSocket::close() { shut(core_); }

bool UdpSocket::send_to(const Endpoint& to, std::span<const std::uint8_t> bytes, std::string* err) {
  Use use(core_.get());
  if (!use) {
    closed_status(err);
    return false;
  }
  sockaddr_in sa = to_sockaddr(to);
  for (;;) {
    ssize_t n = ::sendto(use.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n >= 0) {
      if (static_cast<std::size_t>(n) == bytes.size()) return true;
      set_err(err, "sendto " + endpoint_text(to) + ": datagram cut short");
      return false;
    }
    int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN || e == EWOULDBLOCK) {
      if (!wait_writable(use, err)) return false;
      continue;
    }
    set_err(err, errno_text(("sendto " + endpoint_text(to)).c_str(), e));
    return false;
  }
}

IoStatus UdpSocket::receive_from(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                                 std::size_t* size, Endpoint* from, bool* truncated,
                                 std::string* err) {
  if (size) *size = 0;
  if (truncated) *truncated = false;
  Use use(core_.get());
  if (!use) return closed_status(err);
  auto deadline = deadline_of(timeout);
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC makes the result the datagram's real length even when the buffer is shorter.
    ssize_t n = ::recvfrom(use.fd(), buffer.data(), buffer.size(), MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&sa), &len);
    if (n >= 0) {
      auto real = static_cast<std::size_t>(n);
      if (size) *size = std::min(real, buffer.size());
      if (truncated) *truncated = real > buffer.size();
      if (from) *from = from_sockaddr(sa);
      return IoStatus::kOk;
    }
    int e = errno;
    // ECONNREFUSED: a late ICMP report about an earlier send; it says nothing about receiving.
    if (e == EINTR || e == ECONNREFUSED) continue;
    if (e == EAGAIN || e == EWOULDBLOCK) {
      IoStatus st = wait_ready(use, POLLIN, deadline, err);
      if (st != IoStatus::kOk) return st;
      continue;
    }
    set_err(err, errno_text("recvfrom", e));
    return IoStatus::kError;
  }
}

// ---- TcpSocket

TcpSocket::TcpSocket() : core_(std::make_unique<SocketCore>()) {}
TcpSocket::~TcpSocket() = default;
TcpSocket::TcpSocket(TcpSocket&&) noexcept = default;
TcpSocket& TcpSocket::operator=(TcpSocket&&) noexcept = default;

bool TcpSocket::is_open() const { return port::is_open(core_); }
void TcpSocket::close() { shut(core_); }

Endpoint TcpSocket::peer() const {
  if (!core_) return {};
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->closing ? Endpoint{} : core_->peer;
}

bool TcpSocket::connect(const Endpoint& to, std::chrono::milliseconds timeout, std::string* err) {
  if (!core_) core_ = std::make_unique<SocketCore>();
  core_->shut();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    set_err(err, errno_text("socket", errno));
    return false;
  }
  if (!core_->adopt(fd, err)) return false;
  const std::string what = "connect " + endpoint_text(to);
  bool ok = false;
  {
    Use use(core_.get());
    if (!use) {
      closed_status(err);
      return false;
    }
    sockaddr_in sa = to_sockaddr(to);
    if (::connect(use.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
      // The attempt goes on in the background either way; its outcome is in SO_ERROR.
      IoStatus st = wait_ready(use, POLLOUT, deadline_of(timeout), err);
      if (st == IoStatus::kOk) {
        int e = 0;
        socklen_t len = sizeof e;
        if (::getsockopt(use.fd(), SOL_SOCKET, SO_ERROR, &e, &len) != 0) e = errno;
        if (e == 0) {
          ok = true;
        } else {
          set_err(err, errno_text(what.c_str(), e));
        }
      } else if (st == IoStatus::kTimeout) {
        set_err(err, what + ": timed out");
      }
    } else {
      set_err(err, errno_text(what.c_str(), errno));
    }
  }
  if (!ok) {
    core_->shut();
    return false;
  }
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->peer = to;
  core_->local_port = bound_port(core_->fd);
  return true;
}

bool TcpSocket::set_keep_alive(bool on, std::string* err) {
  Use use(core_.get());
  if (!use) {
    closed_status(err);
    return false;
  }
  int v = on ? 1 : 0;
  if (::setsockopt(use.fd(), SOL_SOCKET, SO_KEEPALIVE, &v, sizeof v) != 0) {
    set_err(err, errno_text("setsockopt(SO_KEEPALIVE)", errno));
    return false;
  }
  return true;
}

bool TcpSocket::send_all(std::span<const std::uint8_t> bytes, std::string* err) {
  Use use(core_.get());
  if (!use) {
    closed_status(err);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(use.fd(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    int e = n == 0 ? EPIPE : errno;
    if (e == EINTR) continue;
    if (e == EAGAIN || e == EWOULDBLOCK) {
      if (!wait_writable(use, err)) return false;
      continue;
    }
    set_err(err, errno_text("send", e));
    return false;
  }
  return true;
}

IoStatus TcpSocket::receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                            std::size_t* size, std::string* err) {
  if (size) *size = 0;
  Use use(core_.get());
  if (!use) return closed_status(err);
  if (buffer.empty()) return IoStatus::kOk;  // recv would report 0, which means the end
  auto deadline = deadline_of(timeout);
  for (;;) {
    ssize_t n = ::recv(use.fd(), buffer.data(), buffer.size(), 0);
    if (n > 0) {
      if (size) *size = static_cast<std::size_t>(n);
      return IoStatus::kOk;
    }
    if (n == 0) {
      set_err(err, "connection closed by peer");
      return IoStatus::kEnd;
    }
    int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN || e == EWOULDBLOCK) {
      IoStatus st = wait_ready(use, POLLIN, deadline, err);
      if (st != IoStatus::kOk) return st;
      continue;
    }
    set_err(err, errno_text("recv", e));
    return IoStatus::kError;
  }
}

// ---- TcpListener

TcpListener::TcpListener() : core_(std::make_unique<SocketCore>()) {}
TcpListener::~TcpListener() = default;
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;

bool TcpListener::is_open() const { return port::is_open(core_); }
std::uint16_t TcpListener::local_port() const { return local_port_of(core_); }
void TcpListener::close() { shut(core_); }

bool TcpListener::listen(const std::string& host, std::uint16_t port, std::string* err) {
  if (!open_bound(core_, SOCK_STREAM, host, port, true, err)) return false;
  {
    Use use(core_.get());
    if (use && ::listen(use.fd(), SOMAXCONN) == 0) return true;
    set_err(err, errno_text("listen", errno));
  }
  core_->shut();
  return false;
}

IoStatus TcpListener::accept(std::chrono::milliseconds timeout, TcpSocket* out, std::string* err) {
  Use use(core_.get());
  if (!use) return closed_status(err);
  auto deadline = deadline_of(timeout);
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd = ::accept4(use.fd(), reinterpret_cast<sockaddr*>(&sa), &len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      if (!out) {
        ::close(fd);
        return IoStatus::kOk;
      }
      if (!out->core_) out->core_ = std::make_unique<SocketCore>();
      out->core_->shut();
      if (!out->core_->adopt(fd, err)) return IoStatus::kError;
      std::lock_guard<std::mutex> lock(out->core_->mutex);
      out->core_->peer = from_sockaddr(sa);
      out->core_->local_port = bound_port(fd);
      return IoStatus::kOk;
    }
    int e = errno;
    // Errors of the one pending connection, not of the listener: try the next.
    if (e == EINTR || e == ECONNABORTED || e == EPROTO || e == ENETDOWN || e == ENOPROTOOPT ||
        e == EHOSTDOWN || e == ENONET || e == EHOSTUNREACH || e == ENETUNREACH)
      continue;
    if (e == EAGAIN || e == EWOULDBLOCK) {
      IoStatus st = wait_ready(use, POLLIN, deadline, err);
      if (st != IoStatus::kOk) return st;
      continue;
    }
    set_err(err, errno_text("accept", e));
    return IoStatus::kError;
  }
}

}  // namespace port
