// The MIDlets' HTTP connections: the natives of the "socket" protocol, a byte pipe the Java
// HTTP classes write a whole request into and read a whole response from. The bytes go
// through the Direct HTTP relay, or with that off through the browser's URL loader
// (java_loader.h). One connection at a time; Java task only (the machine's fiber), except the
// relay's completion, which only queues a resume record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The request buffer: grown in 512-byte steps, never past 4096 bytes.
inline constexpr std::size_t JAVA_NET_BUFFER_STEP = 512;
inline constexpr std::size_t JAVA_NET_BUFFER_MAX = 4096;

// In its own namespace: the browser has a ByteBuffer of its own.
namespace java_net {
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();
  // False (nothing appended) when the bytes do not fit the limit or memory runs out.
  bool append(const std::uint8_t* bytes, std::size_t n);
  // Copies up to n bytes from the read position and advances it; the count.
  std::size_t read(std::uint8_t* out, std::size_t n);
  void clear();
  std::size_t length() const { return length_; }
  std::size_t capacity() const { return capacity_; }
  const std::uint8_t* data() const { return data_; }

 private:
  std::size_t length_ = 0;
  std::size_t position_ = 0;
  std::size_t capacity_ = 0;
  std::uint8_t* data_ = nullptr;
};
}  // namespace java_net

// What the natives decide; the native layer turns these into results and exceptions.
enum class JavaNetStatus {
  Ok,
  Ask,         // the user must be asked first (the connection waits for the answer)
  Refused,     // network access refused for this run
  BadHost,     // not a host with an optional port
  Busy,        // a thread still waits on an earlier connection, or the relay is busy
  NoPath,      // Direct HTTP is off and the browser-stack loader could not be made
  TooLong,     // the request would pass the buffer's limit
  Failed,      // the exchange failed
};

// "host" or "host:port" after an optional "//": letters, digits, '-' and '.', a port of
// 1 to 65535.
bool java_net_host_valid(const std::string& host);

// The written bytes start with a request line: an upper-case method, a target from "/" and
// an optional "HTTP/x.y", ended by CR LF.
bool java_net_request_line_valid(const std::uint8_t* bytes, std::size_t n);

// The suite's network access (0 allowed, 1 ask, 2 refused), read and changed by the natives.
void java_net_access_cell_set(int* cell);

// The core of the natives, without the machine (tests drive these directly).
JavaNetStatus java_net_open(const std::string& name);
// After Ask: the user's answer (1 yes) changes the access for the rest of the run.
void java_net_answer(int accepted);
JavaNetStatus java_net_write(const std::uint8_t* bytes, std::size_t n);
// Bytes read; 0 while nothing is ready (the completion callback follows), -1 at the end;
// *status Failed when the exchange failed.
int java_net_read(std::uint8_t* out, int n, JavaNetStatus* status);
int java_net_available();
void java_net_close();
// What the completion routine does besides resuming a waiting thread; tests watch it.
void java_net_completion_hook_set(void (*hook)(std::int32_t failed));

// The run's loader of connections without Direct HTTP, null before the first one (tests).
struct JavaLoader;
JavaLoader* java_net_loader();

// Closes the connection at the end of a run.
void java_net_close_all();
void java_net_natives_register();
