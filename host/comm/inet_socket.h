// Stream and datagram sockets with the exception texts their users report. The comm manager
// and the WAP stack use them; both catch what they raise close to the call.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "port/socket.h"

class IOException : public std::runtime_error {
 public:
  // detail: the socket layer's own account (which call, which address, the system's reason).
  explicit IOException(const std::string& what, std::string detail = "")
      : std::runtime_error(what), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

class UnknownHostException : public IOException {
 public:
  UnknownHostException() : IOException("Unknown host") {}
};

class InetAddress {
 public:
  // Resolves host (the local host when empty); raises UnknownHostException.
  InetAddress(const std::string& host, std::uint16_t port);
  const port::Endpoint& endpoint() const { return endpoint_; }

 private:
  port::Endpoint endpoint_;
};

class DatagramPacket {
 public:
  explicit DatagramPacket(std::size_t capacity) : data_(capacity) {}
  DatagramPacket(const std::uint8_t* bytes, std::size_t length, const std::string& host, std::uint16_t port)
      : data_(bytes, bytes + length), length_(length), host_(host), port_(port), has_destination_(true) {}

  std::vector<std::uint8_t>& data() { return data_; }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::size_t length() const { return length_; }
  void set_length(std::size_t n) { length_ = n; }
  const port::Endpoint& sender() const { return sender_; }
  void set_sender(const port::Endpoint& e) { sender_ = e; }
  bool has_destination() const { return has_destination_; }
  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t length_ = 0;
  std::string host_;
  std::uint16_t port_ = 0;
  bool has_destination_ = false;
  port::Endpoint sender_;
};

class DatagramSocket {
 public:
  // Binds to host:port (port 0: any); raises IOException "Error binding socket", whose
  // detail names the address and the reason.
  DatagramSocket(const std::string& host, std::uint16_t port);
  // Blocks until a datagram arrives; its length and sender land in the packet. Raises
  // IOException "Error receiving from socket", also when closed from another thread.
  std::size_t receive(DatagramPacket& packet);
  void send(const DatagramPacket& packet);
  std::uint16_t local_port() const { return socket_.local_port(); }
  // Any thread: releases a blocked receive.
  void close() { socket_.close(); }

 private:
  port::UdpSocket socket_;
};

class Socket {
 public:
  // Connects to host (the local host when empty) with keep-alive; raises IOException
  // ("Error creating socket", "Unable to connect") or UnknownHostException.
  Socket(const std::string& host, std::uint16_t port);
  void send(const std::uint8_t* bytes, std::size_t length);
  void close() { socket_.close(); }

 private:
  port::TcpSocket socket_;
};
