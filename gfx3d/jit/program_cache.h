// Compiled pixel programs kept by pipeline key in one small code area that the engine maps
// itself, with least-recently-used eviction. The area is never writable and executable at
// once: it is made writable only while an insertion or an eviction changes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Bytes of code the area holds, and the largest program it takes: programs beyond it run in
// the interpreter (the builder's largest compile to a little under this).
inline constexpr int kProgramCacheBytes = 4096;
inline constexpr int kEncoderBytes = 2500;
static_assert(kEncoderBytes + 8 <= kProgramCacheBytes, "any program the encoder accepts must fit the area");
inline constexpr int kProgramCacheBuckets = 16;
// The smallest entry is 8 bytes, so the area never holds more entries than this.
inline constexpr int kProgramCacheEntries = kProgramCacheBytes / 8;

struct ProgramCacheEntry {
  std::uint32_t key1, key2;
  std::uint32_t offset;   // of the code in the area
  std::uint32_t size;     // code length rounded up to a multiple of 8
  std::uint32_t stamp;    // use clock at the last hit or the insertion
  std::int32_t next;      // next entry index in the same bucket, or -1
};

// Where the cache's code area comes from: the system's memory mapping by default; a test
// refuses mappings or permission changes through its own.
class CodeMemory {
 public:
  virtual ~CodeMemory() = default;
  // A fresh read-and-execute area of bytes, or null.
  virtual void* map(std::size_t bytes) = 0;
  // Makes the area read-write, or read-and-execute again; false when refused.
  virtual bool protect(void* area, std::size_t bytes, bool writable) = 0;
  virtual void unmap(void* area, std::size_t bytes) = 0;
};
CodeMemory& system_code_memory();

// The compiled program's calling contract: the register file's address as the one argument.
using CompiledPixelProgram = void (*)(void* register_file);

// Runs on the caller's thread (the GL context's); not thread-safe.
class ProgramCache {
 public:
  explicit ProgramCache(CodeMemory& memory = system_code_memory()) : memory_(&memory) {}
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;
  ~ProgramCache();

  // Maps the area on first use; false when no executable memory can be had.
  bool usable();
  // The entry point for the key, or null; a hit refreshes the entry's stamp.
  const std::uint8_t* lookup(std::uint32_t key1, std::uint32_t key2);
  // Copies code in, evicting the least recently used entries until it fits; returns the entry
  // point of the stored copy, or null when the code is larger than kEncoderBytes or the area is
  // unusable. Earlier entry points are invalid afterwards: entries may have moved.
  const std::uint8_t* insert(std::uint32_t key1, std::uint32_t key2, const std::uint8_t* code, int length);
  void evict_lru();
  void clear();
  // Drops every program and the area, and takes later areas from memory.
  void use_memory(CodeMemory& memory);

  int count() const { return count_; }
  int bytes_used() const { return used_; }
  const std::uint8_t* area() const { return area_; }
  const ProgramCacheEntry& entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }

 private:
  bool set_writable(bool writable);
  void rebuild_buckets();

  void release();

  CodeMemory* memory_;
  std::uint8_t* area_ = nullptr;
  bool failed_ = false;
  int count_ = 0;
  int used_ = 0;
  std::uint32_t clock_ = 0;
  // Entries in address order, back to back from the start of the area.
  std::array<ProgramCacheEntry, kProgramCacheEntries> entries_{};
  std::array<std::int32_t, kProgramCacheBuckets> buckets_{};
};

int pipeline_key_hash(std::uint32_t key1, std::uint32_t key2);

// The process-wide cache of the GL context.
ProgramCache& program_cache();

// Every program runs in the interpreter while this is set; Z7K4_PIXEL_INTERPRETER=1 in the
// environment sets it at start.
void force_pixel_interpreter(bool on);
bool pixel_interpreter_forced();
