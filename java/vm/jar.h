// The inflater (raw RFC 1951 through zlib) and the JAR reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jvm {

// Pulls in_len compressed bytes through read (which returns how many it gave, <= 0 at
// the end) and inflates them into out; true when the stream ended and produced exactly
// out_size bytes. With stop_when_full, true as soon as out is full (what the stream holds
// beyond is ignored), false when it ends before.
bool vm_inflate(int (*read)(void* ctx, uint8_t* buf, int n), void* ctx, uint32_t in_len,
                uint8_t* out, uint32_t out_size, bool stop_when_full = false);

// A JAR (zip) archive: the central directory is read at open; entries stored or
// deflated. Bounds are checked against the archive's size everywhere.
class Jar {
 public:
  // Spare bytes ahead of the data in a block from read_block.
  static constexpr std::size_t kSpare = 12;
  // Largest entry it will inflate, a guard against zip bombs.
  static constexpr uint32_t kMaxEntry = 16u * 1024 * 1024;

  bool open_path(const std::string& path);
  // The bytes are copied.
  bool open_memory(const uint8_t* data, std::size_t size);
  void close();
  bool is_open() const { return open_; }

  bool contains(const std::string& name) const { return entries_.count(name) != 0; }
  bool read(const std::string& name, std::vector<uint8_t>* out) const;
  // A new block (free with delete[]) of kSpare bytes and then the entry's data; null
  // when missing or broken.
  uint8_t* read_block(const std::string& name, uint32_t* len) const;
  std::vector<std::string> names() const;

 private:
  struct Entry {
    uint16_t method;
    uint32_t csize, usize, local;
  };
  bool parse();
  std::vector<uint8_t> data_;
  std::map<std::string, Entry> entries_;
  bool open_ = false;
};

}  // namespace jvm
