#include "port/private_heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <random>

#if defined(Z7K4_ASAN)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace port {

namespace {
constexpr std::size_t kGranule = PrivateHeap::kAlign;
// A free block keeps its list links in its first payload bytes, so no block is smaller.
constexpr std::uint32_t kMinBlockGranules = 2;
constexpr std::uint32_t kBusy = 1;
constexpr int kSlackShift = 4;  // bits 4..7 of flags: usable minus requested bytes
constexpr std::size_t kGrowStep = 64 * 1024;
constexpr std::size_t kDefaultReserve = std::size_t{256} << 20;
constexpr std::size_t kMaxBlockGranules = 0xFFFFFFFFu;

struct Links {
  std::uint64_t next;  // offset + 1 of the next free block in the bin, 0 = none
  std::uint64_t prev;
};
}  // namespace

struct PrivateHeap::Header {
  std::uint32_t size_g;  // whole block in granules, header included
  std::uint32_t prev_g;  // the block below, in granules; 0 for the first block
  std::uint32_t flags;
  std::uint32_t check;
};


PrivateHeap::PrivateHeap(std::size_t initial_bytes, std::size_t max_bytes) {
  static_assert(sizeof(Header) == kHeader);
  std::fill(std::begin(bins_), std::end(bins_), 0);
  std::size_t initial = std::max<std::size_t>(initial_bytes, kGrowStep);
  initial = (initial + kGranule - 1) / kGranule * kGranule;
  std::size_t reserve = max_bytes ? max_bytes : std::max(kDefaultReserve, initial * 4);
  reserve = std::max(reserve, initial);
  reserve = (reserve + kGrowStep - 1) / kGrowStep * kGrowStep;
  if (reserve / kGranule > kMaxBlockGranules) return;

  void* arena = mmap(nullptr, reserve, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (arena == MAP_FAILED) return;
  std::size_t granules = reserve / kGranule;
  bitmap_bytes_ = (granules + 63) / 64 * 8;
  void* bits = mmap(nullptr, bitmap_bytes_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (bits == MAP_FAILED) {
    munmap(arena, reserve);
    return;
  }
  base_ = static_cast<unsigned char*>(arena);
  bitmap_ = static_cast<std::uint64_t*>(bits);
  reserve_ = reserve;
  cookie_ = std::random_device{}() | (std::uint64_t{std::random_device{}()} << 32);

  top_ = initial;
  Header* h = header_at(0);
  h->size_g = static_cast<std::uint32_t>(initial / kGranule);
  h->prev_g = 0;
  h->flags = 0;
  seal(h, 0);
  mark(0, true);
  last_offset_ = 0;
  free_bytes_ = initial - kHeader;
  bin_insert(0);
}

PrivateHeap::~PrivateHeap() {
  if (!base_) return;
  HEAP_UNPOISON(base_, reserve_);
  munmap(base_, reserve_);
  munmap(bitmap_, bitmap_bytes_);
}

PrivateHeap::Header* PrivateHeap::header_at(std::size_t offset) const {
  return reinterpret_cast<Header*>(base_ + offset);
}

bool PrivateHeap::is_block_start(std::size_t offset) const {
  std::size_t g = offset / kGranule;
  return (bitmap_[g / 64] >> (g % 64)) & 1u;
}

void PrivateHeap::mark(std::size_t offset, bool on) {
  std::size_t g = offset / kGranule;
  std::uint64_t bit = std::uint64_t{1} << (g % 64);
  if (on)
    bitmap_[g / 64] |= bit;
  else
    bitmap_[g / 64] &= ~bit;
}

std::uint64_t PrivateHeap::check_word(std::size_t offset, std::uint64_t size_flags) const {
  // A keyed mix: a header copied elsewhere or scribbled over does not pass for a block.
  std::uint64_t x = size_flags ^ (offset * 0x9E3779B97F4A7C15ull) ^ cookie_;
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

void PrivateHeap::seal(Header* h, std::size_t offset) {
  std::uint64_t sf = (std::uint64_t{h->size_g} << 32) ^ (std::uint64_t{h->prev_g} << 8) ^ h->flags;
  h->check = static_cast<std::uint32_t>(check_word(offset, sf));
}

bool PrivateHeap::check(const Header* h, std::size_t offset) const {
  std::uint64_t sf = (std::uint64_t{h->size_g} << 32) ^ (std::uint64_t{h->prev_g} << 8) ^ h->flags;
  if (h->check != static_cast<std::uint32_t>(check_word(offset, sf))) return false;
  if (h->size_g < kMinBlockGranules) return false;
  if (offset + std::size_t{h->size_g} * kGranule > top_) return false;
  return true;
}

int PrivateHeap::bin_of(std::size_t size_g) {
  int b = 63 - __builtin_clzll(size_g);
  return std::min(b, kBins - 1);
}

void PrivateHeap::bin_insert(std::size_t offset) {
  Header* h = header_at(offset);
  int b = bin_of(h->size_g);
  auto* l = reinterpret_cast<Links*>(base_ + offset + kHeader);
  HEAP_UNPOISON(l, sizeof(Links));
  l->prev = 0;
  l->next = bins_[b];
  if (bins_[b]) reinterpret_cast<Links*>(base_ + bins_[b] - 1 + kHeader)->prev = offset + 1;
  bins_[b] = offset + 1;
  std::size_t payload = std::size_t{h->size_g} * kGranule - kHeader;
  HEAP_POISON(base_ + offset + kHeader + sizeof(Links), payload - sizeof(Links));
}

void PrivateHeap::bin_remove(std::size_t offset) {
  Header* h = header_at(offset);
  int b = bin_of(h->size_g);
  auto* l = reinterpret_cast<Links*>(base_ + offset + kHeader);
  if (l->prev)
    reinterpret_cast<Links*>(base_ + l->prev - 1 + kHeader)->next = l->next;
  else
    bins_[b] = l->next;
  if (l->next) reinterpret_cast<Links*>(base_ + l->next - 1 + kHeader)->prev = l->prev;
  HEAP_UNPOISON(base_ + offset + kHeader, std::size_t{h->size_g} * kGranule - kHeader);
}

std::size_t PrivateHeap::find_fit(std::size_t need) {
  int first = bin_of(need);
  // Only the first bin can hold blocks too small; any block of a higher bin fits.
  for (std::uint64_t o = bins_[first]; o; o = reinterpret_cast<Links*>(base_ + o - 1 + kHeader)->next)
    if (header_at(o - 1)->size_g >= need) return o;
  for (int b = first + 1; b < kBins; ++b)
    if (bins_[b]) return bins_[b];
  return 0;
}

bool PrivateHeap::grow(std::size_t need) {
  Header* last = header_at(last_offset_);
  bool last_free = !(last->flags & kBusy);
  std::size_t have = last_free ? std::size_t{last->size_g} : 0;
  std::size_t add = (need - have) * kGranule;
  add = std::max(add, std::max(kGrowStep, top_ / 4));
  add = (add + kGrowStep - 1) / kGrowStep * kGrowStep;
  if (add > reserve_ - top_) add = reserve_ - top_;
  if (add / kGranule + have < need) return false;

  std::size_t old_top = top_;
  top_ += add;
  if (last_free) {
    bin_remove(last_offset_);
    last->size_g += static_cast<std::uint32_t>(add / kGranule);
    seal(last, last_offset_);
    bin_insert(last_offset_);
  } else {
    HEAP_UNPOISON(base_ + old_top, kHeader);
    Header* h = header_at(old_top);
    h->size_g = static_cast<std::uint32_t>(add / kGranule);
    h->prev_g = last->size_g;
    h->flags = 0;
    seal(h, old_top);
    mark(old_top, true);
    last_offset_ = old_top;
    bin_insert(old_top);
  }
  free_bytes_ += add - (last_free ? 0 : kHeader);
  return true;
}

void* PrivateHeap::allocate(std::size_t n) {
  if (!base_) return nullptr;
  // Sizes are checked before any arithmetic that could wrap.
  if (n > reserve_ - kHeader) return nullptr;
  std::size_t usable = std::max<std::size_t>((n + kGranule - 1) / kGranule * kGranule, sizeof(Links));
  std::size_t need = usable / kGranule + 1;

  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t o1 = find_fit(need);
  if (!o1) {
    if (!grow(need)) return nullptr;
    o1 = find_fit(need);
    if (!o1) return nullptr;
  }
  std::size_t off = o1 - 1;
  Header* h = header_at(off);
  bin_remove(off);
  free_bytes_ -= std::size_t{h->size_g} * kGranule - kHeader;
  if (h->size_g - need >= kMinBlockGranules) {
    std::size_t rest = off + need * kGranule;
    Header* r = header_at(rest);
    r->size_g = h->size_g - static_cast<std::uint32_t>(need);
    r->prev_g = static_cast<std::uint32_t>(need);
    r->flags = 0;
    seal(r, rest);
    mark(rest, true);
    std::size_t after = rest + std::size_t{r->size_g} * kGranule;
    if (after < top_) {
      Header* a = header_at(after);
      a->prev_g = r->size_g;
      seal(a, after);
    } else {
      last_offset_ = rest;
    }
    h->size_g = static_cast<std::uint32_t>(need);
    free_bytes_ += std::size_t{r->size_g} * kGranule - kHeader;
    bin_insert(rest);
  }
  std::size_t slack = std::size_t{h->size_g} * kGranule - kHeader - n;
  h->flags = kBusy | static_cast<std::uint32_t>(std::min<std::size_t>(slack, 0xFFFFFF) << kSlackShift);
  seal(h, off);
  return base_ + off + kHeader;
}

const PrivateHeap::Header* PrivateHeap::live_header(const void* p, std::size_t* offset) const {
  auto addr = reinterpret_cast<std::uintptr_t>(p);
  auto lo = reinterpret_cast<std::uintptr_t>(base_);
  if (!base_ || addr < lo + kHeader || addr >= lo + top_) return nullptr;
  std::size_t off = addr - lo - kHeader;
  if (off % kGranule || !is_block_start(off)) return nullptr;
  const Header* h = header_at(off);
  if (!check(h, off) || !(h->flags & kBusy)) return nullptr;
  *offset = off;
  return h;
}

bool PrivateHeap::free(void* p) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t off;
  Header* h = const_cast<Header*>(live_header(p, &off));
  if (!h) return false;
  h->flags = 0;
  free_bytes_ += std::size_t{h->size_g} * kGranule - kHeader;

  std::size_t next = off + std::size_t{h->size_g} * kGranule;
  if (next < top_) {
    Header* nh = header_at(next);
    if (!(nh->flags & kBusy)) {
      bin_remove(next);
      mark(next, false);
      if (next == last_offset_) last_offset_ = off;
      h->size_g += nh->size_g;
      free_bytes_ += kHeader;
    }
  }
  if (h->prev_g) {
    std::size_t prev = off - std::size_t{h->prev_g} * kGranule;
    Header* ph = header_at(prev);
    if (!(ph->flags & kBusy)) {
      bin_remove(prev);
      mark(off, false);
      if (off == last_offset_) last_offset_ = prev;
      ph->size_g += h->size_g;
      free_bytes_ += kHeader;
      off = prev;
      h = ph;
    }
  }
  seal(h, off);
  std::size_t after = off + std::size_t{h->size_g} * kGranule;
  if (after < top_) {
    Header* a = header_at(after);
    a->prev_g = h->size_g;
    seal(a, after);
  }
  bin_insert(off);
  return true;
}

bool PrivateHeap::validate(const void* p) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t off;
  return live_header(p, &off) != nullptr;
}

std::size_t PrivateHeap::block_size(const void* p) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t off;
  const Header* h = live_header(p, &off);
  if (!h) return 0;
  return std::size_t{h->size_g} * kGranule - kHeader - (h->flags >> kSlackShift);
}

bool PrivateHeap::walk(const std::function<void(const BlockInfo&)>& visit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!base_) return false;
  std::uint32_t prev_g = 0;
  for (std::size_t off = 0; off < top_;) {
    const Header* h = header_at(off);
    if (!is_block_start(off) || !check(h, off) || h->prev_g != prev_g) return false;
    bool busy = h->flags & kBusy;
    std::size_t usable = std::size_t{h->size_g} * kGranule - kHeader;
    visit(BlockInfo{base_ + off + kHeader, busy ? usable - (h->flags >> kSlackShift) : usable, busy});
    prev_g = h->size_g;
    off += usable + kHeader;
  }
  return true;
}

bool PrivateHeap::validate_all() const {
  std::size_t blocks = 0, free_blocks = 0, free_sum = 0;
  bool ok = walk([&](const BlockInfo& b) {
    ++blocks;
    if (!b.busy) {
      ++free_blocks;
      free_sum += b.size;
    }
  });
  if (!ok) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Every free block must be on exactly the bin its size says, and nothing else may be.
  std::size_t listed = 0;
  for (int b = 0; b < kBins; ++b) {
    std::uint64_t prev = 0;
    for (std::uint64_t o = bins_[b]; o; o = reinterpret_cast<const Links*>(base_ + o - 1 + kHeader)->next) {
      std::size_t off = o - 1;
      if (off >= top_ || !is_block_start(off)) return false;
      const Header* h = header_at(off);
      if ((h->flags & kBusy) || bin_of(h->size_g) != b) return false;
      if (reinterpret_cast<const Links*>(base_ + off + kHeader)->prev != prev) return false;
      if (++listed > free_blocks) return false;
      prev = o;
    }
  }
  return listed == free_blocks && free_sum == free_bytes_;
}

std::size_t PrivateHeap::committed_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return top_;
}

std::size_t PrivateHeap::free_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return free_bytes_;
}

std::size_t PrivateHeap::largest_free_block() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int b = kBins - 1; b >= 0; --b) {
    if (!bins_[b]) continue;
    std::size_t best = 0;
    for (std::uint64_t o = bins_[b]; o; o = reinterpret_cast<const Links*>(base_ + o - 1 + kHeader)->next)
      best = std::max<std::size_t>(best, header_at(o - 1)->size_g);
    return best * kGranule - kHeader;
  }
  return 0;
}

std::uintptr_t PrivateHeap::first_block() const {
  return reinterpret_cast<std::uintptr_t>(base_) + kHeader;
}

}  // namespace port
