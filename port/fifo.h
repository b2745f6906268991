// The write end of a named FIFO, the channel to an external trace reader.
//
// The writer never waits for the reader: with no reader attached, or a full pipe, a write
// is dropped and counted. Each write tries to attach again when no reader was there, so a
// reader may come and go at any time. A reader that leaves never raises SIGPIPE.
// A write of up to PIPE_BUF (4096) bytes arrives whole or not at all; a longer one may be
// cut when the pipe fills, and counts as dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace port {

class Fifo {
 public:
  Fifo() = default;
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  // Creates the FIFO at path when missing (an existing path must be a FIFO) and attaches
  // to a reader if one is there. Having no reader yet is not a failure.
  bool open(const std::string& path, std::string* err);
  // Any thread. True when every byte went to the reader.
  bool write(std::span<const std::uint8_t> bytes);
  bool write(const std::string& text);
  void close();  // leaves the FIFO in the file system for the next run

  bool is_open() const;
  bool reader_attached() const;
  std::uint64_t dropped_writes() const;

 private:
  bool attach_locked();
  void detach_locked();

  mutable std::mutex mutex_;
  std::string path_;
  int fd_ = -1;
  bool open_ = false;
  std::uint64_t dropped_ = 0;
};

}  // namespace port
