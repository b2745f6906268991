// IPv4 sockets: UDP datagrams, TCP streams and a TCP listener, as RAII objects.
//
// Every wait (receive, accept, connect, a send into a full buffer) can be released from
// another thread by close(): the waiting call returns IoStatus::kClosed, and close() returns
// only once no call is still inside the socket, so the descriptor is never reused under a
// waiter. Sockets are non-blocking underneath and never raise SIGPIPE.
//
// Send and receive may run at the same time on different threads; two receives (or two
// sends) on one socket at the same time are not supported. Destroy a socket only after the
// threads that use it are done with it (close it, join them, then let it go).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace port {

// An IPv4 address and port, both in host byte order (127.0.0.1 is 0x7F000001).
struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;

  std::string address_text() const;  // "127.0.0.1"
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// A dotted address ("127.0.0.1") or a host name (resolved with getaddrinfo, IPv4 only).
// An empty host is the any-address 0.0.0.0. Any thread; a name lookup may block.
bool resolve_endpoint(const std::string& host, std::uint16_t port, Endpoint* out, std::string* err);

// A port number as a person or a peer writes it: decimal digits only, 1 to 65535. False for
// anything else (empty, a sign, blanks, trailing text, 0, a larger number); *out is then kept.
bool port_number_parse(std::string_view text, std::uint16_t* out);

enum class IoStatus {
  kOk,
  kTimeout,  // nothing arrived in time
  kEnd,      // the peer ended the stream (TCP only)
  kClosed,   // this socket is closed, or was closed by another thread during the wait
  kError,    // see the error text
};

// A negative time-out waits without limit.
inline constexpr std::chrono::milliseconds kWaitForever{-1};

namespace detail {
struct SocketCore;
}

class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(UdpSocket&&) noexcept;
  UdpSocket& operator=(UdpSocket&&) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Creates the socket and binds it; port 0 takes any free port, an empty host any address.
  // Closes a socket already open first.
  bool open(const std::string& host, std::uint16_t port, std::string* err);
  bool is_open() const;
  std::uint16_t local_port() const;  // 0 when closed

  // One datagram; false when it could not be sent whole (or the socket is closed).
  bool send_to(const Endpoint& to, std::span<const std::uint8_t> bytes, std::string* err);

  // Waits up to `timeout` for one datagram and copies it into `buffer`. *size is the number
  // of bytes copied; *truncated tells that the datagram was longer than the buffer (its tail
  // is lost). from, size and truncated may be null.
  IoStatus receive_from(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                        std::size_t* size, Endpoint* from, bool* truncated, std::string* err);

  // Any thread: releases a waiting receive or send and closes. Safe to call twice.
  void close();

 private:
  std::unique_ptr<detail::SocketCore> core_;
};

class TcpSocket {
 public:
  TcpSocket();
  ~TcpSocket();
  TcpSocket(TcpSocket&&) noexcept;
  TcpSocket& operator=(TcpSocket&&) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Connects to `to`, giving up after `timeout`. A refused connection is an error. Closes a
  // socket already open first.
  bool connect(const Endpoint& to, std::chrono::milliseconds timeout, std::string* err);
  bool is_open() const;
  Endpoint peer() const;  // zero when closed

  // Keep-alive probes on an idle connection.
  bool set_keep_alive(bool on, std::string* err);

  // Sends every byte, waiting while the peer's window is full; false on an error, a close
  // from another thread or a closed socket (some bytes may have gone out).
  bool send_all(std::span<const std::uint8_t> bytes, std::string* err);

  // Waits up to `timeout` for bytes and copies what has arrived, at most buffer.size();
  // *size is the count (only meaningful with kOk).
  IoStatus receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                   std::size_t* size, std::string* err);

  // Any thread: releases a waiting call and closes. Safe to call twice.
  void close();

 private:
  friend class TcpListener;
  std::unique_ptr<detail::SocketCore> core_;
};

class TcpListener {
 public:
  TcpListener();
  ~TcpListener();
  TcpListener(TcpListener&&) noexcept;
  TcpListener& operator=(TcpListener&&) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds (with SO_REUSEADDR, so a restart finds its port) and listens; port 0 takes any
  // free port.
  bool listen(const std::string& host, std::uint16_t port, std::string* err);
  bool is_open() const;
  std::uint16_t local_port() const;  // 0 when closed

  // Waits up to `timeout` for a connection; on kOk *out holds it (replacing what it held).
  IoStatus accept(std::chrono::milliseconds timeout, TcpSocket* out, std::string* err);

  // Any thread: releases a waiting accept and closes. Safe to call twice.
  void close();

 private:
  std::unique_ptr<detail::SocketCore> core_;
};

}  // namespace port
