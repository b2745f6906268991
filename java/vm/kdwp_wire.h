// The debugger's wire: JDWP-style packets (an 11-byte header, big-endian fields) read and
// written byte by byte, and the TCP connection to the debug proxy on the loopback address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jvm::kdwp {

constexpr std::size_t kHeaderSize = 11;
// A longer packet is no debugger's: the connection is dropped.
constexpr uint32_t kMaxPacket = 1024 * 1024;
constexpr uint8_t kFlagReply = 0x80;
constexpr char kHandshake[] = "JDWP-Handshake";
constexpr std::size_t kHandshakeSize = sizeof(kHandshake) - 1;

// Command sets and error codes of the protocol.
enum CommandSet : uint8_t {
  CS_VIRTUAL_MACHINE = 1, CS_REFERENCE_TYPE = 2, CS_CLASS_TYPE = 3, CS_ARRAY_TYPE = 4,
  CS_INTERFACE_TYPE = 5, CS_METHOD = 6, CS_FIELD = 8, CS_OBJECT_REFERENCE = 9,
  CS_STRING_REFERENCE = 10, CS_THREAD_REFERENCE = 11, CS_THREAD_GROUP_REFERENCE = 12,
  CS_ARRAY_REFERENCE = 13, CS_CLASS_LOADER_REFERENCE = 14, CS_EVENT_REQUEST = 15,
  CS_STACK_FRAME = 16, CS_CLASS_OBJECT_REFERENCE = 17, CS_EVENT = 64,
};

enum Error : uint16_t {
  ERR_NONE = 0, ERR_INVALID_THREAD = 10, ERR_INVALID_THREAD_GROUP = 11,
  ERR_THREAD_NOT_SUSPENDED = 13, ERR_INVALID_OBJECT = 20, ERR_INVALID_CLASS = 21,
  ERR_CLASS_NOT_PREPARED = 22, ERR_INVALID_METHODID = 23, ERR_INVALID_LOCATION = 24,
  ERR_INVALID_FIELDID = 25, ERR_INVALID_FRAMEID = 30, ERR_TYPE_MISMATCH = 34,
  ERR_INVALID_SLOT = 35, ERR_NOT_IMPLEMENTED = 99, ERR_ABSENT_INFORMATION = 101,
  ERR_INVALID_EVENT_TYPE = 102, ERR_ILLEGAL_ARGUMENT = 103, ERR_VM_DEAD = 112,
  ERR_INVALID_LENGTH = 504, ERR_INVALID_INDEX = 503,
};

// Every ID (object, reference type, method, field, frame) is this many bytes.
constexpr int kIdSize = 8;

// Reads a packet's data; a read past the end yields 0 and marks the reader bad.
class Reader {
 public:
  Reader(const uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}
  uint8_t u1();
  uint16_t u2();
  uint32_t u4();
  uint64_t u8();
  uint64_t id() { return u8(); }
  std::string str();  // a 4-byte length, then UTF-8
  bool bad() const { return bad_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  bool need(std::size_t n);
  const uint8_t* p_;
  const uint8_t* end_;
  bool bad_ = false;
};

class Writer {
 public:
  void u1(uint8_t v) { b_.push_back(v); }
  void u2(uint16_t v);
  void u4(uint32_t v);
  void u8(uint64_t v);
  void id(uint64_t v) { u8(v); }
  void str(const std::string& s);
  void bytes(const uint8_t* p, std::size_t n) { b_.insert(b_.end(), p, p + n); }
  // Overwrites a 4-byte field written earlier (a count known only at the end).
  void patch4(std::size_t at, uint32_t v);
  std::size_t size() const { return b_.size(); }
  const std::vector<uint8_t>& data() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// A whole packet: header fields and its data.
struct Packet {
  uint32_t id = 0;
  uint8_t flags = 0;
  uint8_t set = 0, cmd = 0;  // commands
  uint16_t error = 0;        // replies
  std::vector<uint8_t> data;
};

std::vector<uint8_t> encode_command(uint32_t id, uint8_t set, uint8_t cmd, const Writer& body);
std::vector<uint8_t> encode_reply(uint32_t id, uint16_t error, const Writer& body);

// Takes the first whole packet off buf. 1: one was taken; 0: more bytes are needed;
// -1: the stream is broken (a length below the header or above kMaxPacket).
int take_packet(std::vector<uint8_t>* buf, Packet* out);

// Connects to 127.0.0.1:port, retrying until wait_ms have passed, and does the handshake
// (the proxy speaks first, we answer) within what is left of the wait. cancelled, when given,
// ends the wait early once it answers true. A connected socket, or -1.
int connect_proxy(uint16_t port, unsigned wait_ms, bool (*cancelled)() = nullptr);

// Sends all of data (a send that stalls for long ends it); false when the peer is gone.
bool send_all(int fd, const std::vector<uint8_t>& data);
// Waits up to wait_ms for bytes and appends what is there to buf (at most kMaxPacket + a
// header at a time). 1: bytes came; 0: none in time; -1: the peer closed or failed.
int receive(int fd, int wait_ms, std::vector<uint8_t>* buf);
void close_socket(int fd);
// Ends a blocked receive on fd from another thread (the socket is closed later by its owner).
void interrupt_socket(int fd);

}  // namespace jvm::kdwp
