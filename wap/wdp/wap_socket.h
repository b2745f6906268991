// The socket classes of the WAP stack's UDP bearer, over the port layer's sockets: an IPv4
// address, a stream Socket, a DatagramSocket and a DatagramPacket. Every failure answers
// false and names its cause with one of the fixed texts below (the bearer reports them as
// "Winsock exception: %s\n"). A DatagramSocket may send on one thread while another blocks
// in receive; close() from any thread releases the receive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "port/socket.h"

inline constexpr const char* kSockUnknownHost = "Unknown host";
inline constexpr const char* kSockErrorCreating = "Error creating socket";
inline constexpr const char* kSockIllegal = "Illegal socket";
inline constexpr const char* kSockUnableToConnect = "Unable to connect";
inline constexpr const char* kSockErrorBinding = "Error binding socket";
inline constexpr const char* kSockErrorWriting = "Error writing to socket";
inline constexpr const char* kSockErrorClosing = "Error closing socket";
inline constexpr const char* kSockNoDestination = "No destination address specified";
inline constexpr const char* kSockErrorSending = "Error sendind to socket";
inline constexpr const char* kSockErrorReceiving = "Error receiving from socket";

// An IPv4 address and port in host order (127.0.0.1 is 0x7F000001).
struct InetAddress {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};
// A dotted quad needs no lookup; any other text is looked up by name (first address). Null
// or empty: the loopback address (never the address the local host name resolves to).
bool InetAddress_make(const char* host, std::uint16_t port, InetAddress* out, const char** err);
inline bool inet_is_loopback(std::uint32_t address) { return (address >> 24) == 127; }

// How many sockets are open now (the use count of the socket layer).
int socket_use_count();

class DatagramPacket {
 public:
  // For sending: data (not owned) to the destination.
  DatagramPacket(const std::uint8_t* data, std::size_t length, const InetAddress& to)
      : data_(const_cast<std::uint8_t*>(data)), length_(length), capacity_(length), address_(to), has_destination_(true) {}
  // For receiving: a buffer (not owned) of that capacity.
  DatagramPacket(std::uint8_t* buffer, std::size_t capacity) : data_(buffer), length_(capacity), capacity_(capacity) {}

  const InetAddress& getAddress() const { return address_; }
  void setAddress(const InetAddress& a) { address_ = a; }
  std::size_t getLength() const { return length_; }
  void setLength(std::size_t n) { length_ = n; }
  std::uint8_t* getData() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  bool hasDestination() const { return has_destination_; }

 private:
  std::uint8_t* data_;
  std::size_t length_;
  std::size_t capacity_;
  InetAddress address_{};
  bool has_destination_ = false;
};

// A stream socket to one peer.
class Socket {
 public:
  Socket() = default;
  virtual ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Looks the host up and connects.
  bool open(const char* host, std::uint16_t port, const char** err);
  bool send(const std::uint8_t* data, std::size_t length, std::size_t* sent, const char** err);
  // Nothing when not open.
  bool close(const char** err);

 protected:
  void count_open();
  bool counted_ = false;

 private:
  port::TcpSocket tcp_;
};

class DatagramSocket : public Socket {
 public:
  DatagramSocket() = default;
  ~DatagramSocket() override;

  // Binds to the local port (0: the system chooses) on the loopback address when the peer is
  // a loopback address, else on every address.
  bool bind(std::uint16_t port, std::uint32_t peer_address, const char** err);
  std::uint16_t localPort() const { return udp_.local_port(); }
  // Datagrams from any other sender are dropped (and counted) from then on.
  void connect(const InetAddress& peer);
  // Only the configured sender is accepted (0: any).
  void acceptOnlyFrom(std::uint32_t address) { only_from_.store(address); }
  bool send(const DatagramPacket& packet, const char** err);
  // Blocks for one datagram; a datagram larger than the packet's capacity is reported (its
  // bytes are lost), as is a receive released by close().
  bool receive(DatagramPacket* packet, const char** err, bool* truncated = nullptr);
  bool close(const char** err);
  std::uint32_t foreignDropped() const { return foreign_dropped_.load(); }

 private:
  port::UdpSocket udp_;
  // Set in the UI task while the receive thread reads them.
  std::atomic<std::uint32_t> peer_address_{0};
  std::atomic<std::uint16_t> peer_port_{0};
  std::atomic<bool> connected_{false};
  std::atomic<std::uint32_t> only_from_{0};
  std::atomic<std::uint32_t> foreign_dropped_{0};
};
