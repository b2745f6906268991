#include "java/vm/jar.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace jvm {
namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct MemSource {
  const uint8_t* p;
  uint32_t left;
};
int mem_read(void* ctx, uint8_t* buf, int n) {
  auto* s = static_cast<MemSource*>(ctx);
  uint32_t k = std::min<uint32_t>(s->left, static_cast<uint32_t>(n));
  std::memcpy(buf, s->p, k);
  s->p += k;
  s->left -= k;
  return static_cast<int>(k);
}

}  // namespace

bool vm_inflate(int (*read)(void* ctx, uint8_t* buf, int n), void* ctx, uint32_t in_len,
                uint8_t* out, uint32_t out_size, bool stop_when_full) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  uint8_t buf[4096];
  z.next_out = out;
  z.avail_out = out_size;
  int rc = Z_OK;
  uint8_t dummy = 0;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && in_len > 0) {
      int n = read(ctx, buf, static_cast<int>(std::min<uint32_t>(in_len, sizeof buf)));
      if (n <= 0) break;
      in_len -= static_cast<uint32_t>(n);
      z.next_in = buf;
      z.avail_in = static_cast<uInt>(n);
    }
    if (z.avail_out == 0 && stop_when_full) {
      inflateEnd(&z);
      return true;
    }
    if (z.avail_out == 0) {
      // Room for one more byte tells a stream that ends here from one that goes on.
      z.next_out = &dummy;
      z.avail_out = 1;
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_STREAM_END || z.avail_out == 0) rc = Z_DATA_ERROR;
      break;
    }
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && in_len == 0) break;
    if (rc != Z_OK && rc != Z_STREAM_END) break;
  }
  bool ok = rc == Z_STREAM_END && z.total_out == out_size;
  inflateEnd(&z);
  return ok;
}

bool Jar::open_path(const std::string& path) {
  close();
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  data_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return parse();
}

bool Jar::open_memory(const uint8_t* data, std::size_t size) {
  close();
  data_.assign(data, data + size);
  return parse();
}

void Jar::close() {
  data_.clear();
  entries_.clear();
  open_ = false;
}

bool Jar::parse() {
  const std::size_t n = data_.size();
  if (n < 22) return false;
  // The end record sits in the last 64 KiB + 22 bytes (its comment is at most 65535).
  std::size_t lo = n > 65557 ? n - 65557 : 0;
  std::size_t eocd = SIZE_MAX;
  for (std::size_t i = n - 22 + 1; i-- > lo;) {
    if (le32(&data_[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd == SIZE_MAX) return false;
  const uint8_t* e = &data_[eocd];
  uint32_t count = le16(e + 10), cd_size = le32(e + 12), cd_off = le32(e + 16);
  if (cd_off > n || cd_size > n - cd_off) return false;
  std::size_t p = cd_off, end = cd_off + static_cast<std::size_t>(cd_size);
  for (uint32_t i = 0; i < count; i++) {
    if (end - p < 46) return false;
    const uint8_t* c = &data_[p];
    if (le32(c) != 0x02014b50) return false;
    uint32_t nlen = le16(c + 28), xlen = le16(c + 30), clen = le16(c + 32);
    if (end - p - 46 < static_cast<std::size_t>(nlen) + xlen + clen) return false;
    Entry en{static_cast<uint16_t>(le16(c + 10)), le32(c + 20), le32(c + 24), le32(c + 42)};
    if (!(le16(c + 8) & 1)) {  // encrypted entries are unreadable
      entries_.emplace(std::string(reinterpret_cast<const char*>(c + 46), nlen), en);
    }
    p += 46 + nlen + xlen + clen;
  }
  open_ = true;
  return true;
}

bool Jar::read(const std::string& name, std::vector<uint8_t>* out) const {
  uint32_t len = 0;
  uint8_t* b = read_block(name, &len);
  if (!b) return false;
  out->assign(b + kSpare, b + kSpare + len);
  delete[] b;
  return true;
}

uint8_t* Jar::read_block(const std::string& name, uint32_t* len) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return nullptr;
  const Entry& en = it->second;
  const std::size_t n = data_.size();
  if (en.local > n || n - en.local < 30) return nullptr;
  const uint8_t* l = &data_[en.local];
  if (le32(l) != 0x04034b50) return nullptr;
  std::size_t start = en.local + 30 + le16(l + 26) + le16(l + 28);
  if (start > n || n - start < en.csize) return nullptr;
  if (en.usize > kMaxEntry) return nullptr;
  auto* block = new uint8_t[kSpare + en.usize + 1];
  bool ok = false;
  if (en.method == 0) {
    ok = en.csize == en.usize;
    if (ok) std::memcpy(block + kSpare, &data_[start], en.usize);
  } else if (en.method == 8) {
    MemSource src{&data_[start], en.csize};
    ok = vm_inflate(mem_read, &src, en.csize, block + kSpare, en.usize);
  }
  if (!ok) {
    delete[] block;
    return nullptr;
  }
  *len = en.usize;
  return block;
}

std::vector<std::string> Jar::names() const {
  std::vector<std::string> v;
  for (auto& [k, e] : entries_) v.push_back(k);
  return v;
}

}  // namespace jvm
