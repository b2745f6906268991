#include "gfx3d/jit/program_cache.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {

bool g_forced = [] {
  const char* v = std::getenv("Z7K4_PIXEL_INTERPRETER");
  return v && v[0] == '1';
}();

class SystemCodeMemory final : public CodeMemory {
 public:
  void* map(std::size_t bytes) override {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  bool protect(void* area, std::size_t bytes, bool writable) override {
    return mprotect(area, bytes, writable ? PROT_READ | PROT_WRITE : PROT_READ | PROT_EXEC) == 0;
  }
  void unmap(void* area, std::size_t bytes) override { munmap(area, bytes); }
};

}  // namespace

CodeMemory& system_code_memory() {
  static SystemCodeMemory memory;
  return memory;
}

int pipeline_key_hash(std::uint32_t key1, std::uint32_t key2) {
  std::uint32_t x = key1 ^ key2;
  x ^= x >> 16;
  x ^= x >> 8;
  return static_cast<int>(((x >> 4) ^ x) & 15);
}

ProgramCache::~ProgramCache() { release(); }

void ProgramCache::release() {
  if (area_) memory_->unmap(area_, kProgramCacheBytes);
  area_ = nullptr;
  clear();
}

void ProgramCache::use_memory(CodeMemory& memory) {
  release();
  memory_ = &memory;
  failed_ = false;
}

bool ProgramCache::usable() {
  if (area_) return true;
  if (failed_) return false;
  void* p = memory_->map(kProgramCacheBytes);
  if (!p) {
    failed_ = true;
    return false;
  }
  area_ = static_cast<std::uint8_t*>(p);
  clear();
  return true;
}

bool ProgramCache::set_writable(bool writable) {
  if (!area_) return false;
  if (memory_->protect(area_, kProgramCacheBytes, writable)) return true;
  // Code that cannot be made executable again is never called: the cache gives up for good.
  release();
  failed_ = true;
  return false;
}

void ProgramCache::clear() {
  count_ = used_ = 0;
  clock_ = 0;
  buckets_.fill(-1);
}

const std::uint8_t* ProgramCache::lookup(std::uint32_t key1, std::uint32_t key2) {
  if (!area_) return nullptr;
  for (std::int32_t i = buckets_[static_cast<std::size_t>(pipeline_key_hash(key1, key2))]; i >= 0;) {
    ProgramCacheEntry& e = entries_[static_cast<std::size_t>(i)];
    if (e.key1 == key1 && e.key2 == key2) {
      e.stamp = clock_++;
      return area_ + e.offset;
    }
    i = e.next;
  }
  return nullptr;
}

const std::uint8_t* ProgramCache::insert(std::uint32_t key1, std::uint32_t key2, const std::uint8_t* code, int length) {
  if (length <= 0 || length > kEncoderBytes || !usable()) return nullptr;
  const int size = (length + 7) & ~7;
  while (kProgramCacheBytes - used_ < size || count_ == kProgramCacheEntries) evict_lru();
  if (!area_ || !set_writable(true)) return nullptr;
  std::uint8_t* at = area_ + used_;
  std::memcpy(at, code, static_cast<std::size_t>(length));
  // The padding traps, should anything ever run past a program's end.
  std::memset(at + length, 0xCC, static_cast<std::size_t>(size - length));
  if (!set_writable(false)) return nullptr;
  const int b = pipeline_key_hash(key1, key2);
  entries_[static_cast<std::size_t>(count_)] = {key1, key2, static_cast<std::uint32_t>(used_), static_cast<std::uint32_t>(size),
                                                clock_++, buckets_[static_cast<std::size_t>(b)]};
  buckets_[static_cast<std::size_t>(b)] = count_;
  ++count_;
  used_ += size;
  return at;
}

void ProgramCache::evict_lru() {
  if (count_ == 0) return;
  int victim = 0;
  for (int i = 1; i < count_; ++i)
    if (entries_[static_cast<std::size_t>(i)].stamp < entries_[static_cast<std::size_t>(victim)].stamp) victim = i;
  const ProgramCacheEntry gone = entries_[static_cast<std::size_t>(victim)];
  // The code holds no absolute addresses of itself, so moving it down keeps it correct.
  if (!set_writable(true)) return;
  std::memmove(area_ + gone.offset, area_ + gone.offset + gone.size, static_cast<std::size_t>(used_) - gone.offset - gone.size);
  if (!set_writable(false)) return;
  for (int i = victim; i + 1 < count_; ++i) {
    entries_[static_cast<std::size_t>(i)] = entries_[static_cast<std::size_t>(i) + 1];
    entries_[static_cast<std::size_t>(i)].offset -= gone.size;
  }
  --count_;
  used_ -= static_cast<int>(gone.size);
  rebuild_buckets();
}

void ProgramCache::rebuild_buckets() {
  buckets_.fill(-1);
  for (int i = 0; i < count_; ++i) {
    ProgramCacheEntry& e = entries_[static_cast<std::size_t>(i)];
    const auto b = static_cast<std::size_t>(pipeline_key_hash(e.key1, e.key2));
    e.next = buckets_[b];
    buckets_[b] = i;
  }
}

ProgramCache& program_cache() {
  static ProgramCache cache;
  return cache;
}

void force_pixel_interpreter(bool on) { g_forced = on; }
bool pixel_interpreter_forced() { return g_forced; }
