// A private heap over one arena: the phone software's memory.
//
// Blocks carry a header with their size and a check word, and a bitmap marks where block
// headers start, so validate() and block_size() are exact and safe on any pointer (foreign,
// freed or inside a block). The arena is reserved up front and grows on demand up to its
// reserve, like a growable Win32 heap. Every call is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace port {

class PrivateHeap {
 public:
  // Alignment of every block and granule of the arena.
  static constexpr std::size_t kAlign = 16;
  // Header bytes in front of every block.
  static constexpr std::size_t kHeader = 16;

  struct BlockInfo {
    void* data;         // first byte the caller may use
    std::size_t size;   // usable bytes
    bool busy;          // allocated (true) or free
  };

  // initial_bytes: the arena's size to start with. max_bytes: how far it may grow
  // (0: the larger of 256 MiB and four times the initial size).
  explicit PrivateHeap(std::size_t initial_bytes, std::size_t max_bytes = 0);
  ~PrivateHeap();
  PrivateHeap(const PrivateHeap&) = delete;
  PrivateHeap& operator=(const PrivateHeap&) = delete;

  // False when the arena could not be reserved.
  bool ok() const { return base_ != nullptr; }

  // A block of at least n bytes (not zeroed), or null when the request cannot be met; a
  // request whose rounded size would overflow is refused.
  void* allocate(std::size_t n);
  // False (and nothing changes) when p is not a live block.
  bool free(void* p);
  // True when p is the start of a live block of this heap.
  bool validate(const void* p) const;
  // Usable size of a live block; 0 for anything else.
  std::size_t block_size(const void* p) const;
  // Checks every header and the free lists; false on any corruption.
  bool validate_all() const;
  // Visits every block in address order; stops and returns false at a corrupted header.
  bool walk(const std::function<void(const BlockInfo&)>& visit) const;

  std::size_t committed_bytes() const;       // arena size in use
  std::size_t free_bytes() const;            // sum of free blocks' usable sizes
  std::size_t largest_free_block() const;    // largest free block's usable size
  // Address of the first block: no block lies at or below it minus the header.
  std::uintptr_t first_block() const;

 private:
  struct Header;
  Header* header_at(std::size_t offset) const;
  bool is_block_start(std::size_t offset) const;
  void mark(std::size_t offset, bool on);
  bool check(const Header* h, std::size_t offset) const;
  std::uint64_t check_word(std::size_t offset, std::uint64_t size_flags) const;
  void seal(Header* h, std::size_t offset);
  static int bin_of(std::size_t size);
  void bin_insert(std::size_t offset);
  void bin_remove(std::size_t offset);
  std::size_t find_fit(std::size_t need);
  bool grow(std::size_t need);
  const Header* live_header(const void* p, std::size_t* offset) const;

  static constexpr int kBins = 48;

  mutable std::mutex mutex_;
  unsigned char* base_ = nullptr;   // arena start
  std::size_t reserve_ = 0;         // bytes reserved
  std::size_t top_ = 0;             // bytes of the arena in use (blocks cover [0, top_))
  std::uint64_t* bitmap_ = nullptr; // one bit per granule: a block header starts here
  std::size_t bitmap_bytes_ = 0;
  std::uint64_t cookie_ = 0;
  std::size_t free_bytes_ = 0;
  std::size_t last_offset_ = 0;     // offset of the last block (the one ending at top_)
  std::size_t bins_[kBins];         // offset + 1 of each bin's first free block, 0 = empty
};

}  // namespace port
