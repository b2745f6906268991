#include "gfx3d/scene/packed_mesh.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

class LsbReader {
 public:
  LsbReader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  // False once a field needs a byte at or past the end.
  bool read(int bits, std::uint32_t& out) {
    out = 0;
    if (static_cast<std::uint64_t>(bits) > bits_left()) {
      ok_ = false;
      pos_ = std::uint64_t{n_} * 8;
      return false;
    }
    for (int i = 0; i < bits; ++i, ++pos_) out |= static_cast<std::uint32_t>((p_[pos_ >> 3] >> (pos_ & 7)) & 1) << i;
    return true;
  }
  std::uint32_t get(int bits) {
    std::uint32_t v;
    read(bits, v);
    return v;
  }
  std::int32_t get_signed(int bits) {
    const std::uint32_t v = get(bits);
    if (bits == 0) return 0;
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((v ^ sign) - sign);
  }
  float get_float() { return std::bit_cast<float>(get(32)); }
  std::uint64_t bits_left() const { return std::uint64_t{n_} * 8 - pos_; }
  bool ok() const { return ok_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::uint64_t pos_ = 0;
  bool ok_ = true;
};

enum : std::uint32_t { ATTR_POSITIONS = 1, ATTR_NORMALS = 2, ATTR_TEXCOORDS = 4, ATTR_COLOURS = 8 };
enum : std::uint32_t { TYPE_U8 = 0, TYPE_S8, TYPE_U16, TYPE_S16 };

struct Descriptor {
  std::uint32_t components = 0, type = 0;
  float scale = 0, bias = 0;
};

struct Header {
  std::uint32_t strips = 0, vertices = 0, length_width = 0, indices = 0, wide = 0, attributes = 0;
  std::array<Descriptor, 4> desc{};
};

bool read_header(LsbReader& r, Header& h) {
  if (r.get(5) != 13 || r.get(5) != 7 || r.get(5) != 23) return false;
  if (r.get(8) != 0) return false;
  h.strips = r.get(16);
  h.vertices = r.get(16);
  h.length_width = r.get(5) + 1;
  h.indices = r.get(16);
  h.wide = r.get(1);
  h.attributes = r.get(4);
  for (int a = 0; a < 4; ++a) {
    if (!(h.attributes & (1u << a))) continue;
    Descriptor& d = h.desc[static_cast<std::size_t>(a)];
    d.components = r.get(2);
    d.type = r.get(2);
    d.scale = r.get_float();
    d.bias = r.get_float();
  }
  if (r.get(1)) {
    for (int i = 0; i < 4; ++i) r.get(32);
    r.get(8);
    r.get(16);
  }
  if (!r.ok() || !(h.attributes & ATTR_POSITIONS)) return false;
  static constexpr std::array<std::uint32_t, 4> kComponents = {3, 3, 2, 1};
  for (int a = 0; a < 4; ++a)
    if ((h.attributes & (1u << a)) && h.desc[static_cast<std::size_t>(a)].components != kComponents[static_cast<std::size_t>(a)]) return false;
  if ((h.attributes & ATTR_NORMALS) && h.desc[1].type != TYPE_S8) return false;
  if ((h.attributes & ATTR_COLOURS) && h.desc[3].type != TYPE_U8) return false;
  // Every strip length, index and vertex component takes at least one bit: counts the rest of
  // the block cannot hold are refused before anything is allocated.
  std::uint64_t least = std::uint64_t{h.strips} * h.length_width + h.indices;
  for (int a = 0; a < 4; ++a)
    if (h.attributes & (1u << a)) least += 3 + std::uint64_t{h.vertices} * h.desc[static_cast<std::size_t>(a)].components;
  return least <= r.bits_left();
}

struct Cache {
  std::array<std::uint32_t, PACKED_CACHE_SLOTS> slot{};
  std::uint32_t counter = 0;
  Cache() {
    for (std::uint32_t i = 0; i < PACKED_CACHE_SLOTS; ++i) slot[i] = i;
  }
  void insert(std::uint32_t v) {
    for (auto s : slot)
      if (s == v) return;
    ++counter;
    slot[counter % PACKED_CACHE_SLOTS] = v;
  }
};

bool read_indices(LsbReader& r, const Header& h, C3dMesh& m) {
  Cache cache;
  std::uint32_t next = 0, total = 0;
  const std::uint32_t limit = h.wide ? 65535 : 255;
  for (std::uint32_t s = 0; s < h.strips; ++s) {
    const std::uint32_t length = r.get(static_cast<int>(h.length_width));
    if (!r.ok() || std::uint64_t{total} + length > h.indices) return false;
    m.strips[2 * s] = static_cast<std::uint16_t>(total);
    m.strips[2 * s + 1] = static_cast<std::uint16_t>(length);
    for (std::uint32_t k = 0; k < length; ++k) {
      std::int64_t index;
      if (r.get(1) == 0) {
        index = next;
        cache.insert(next);
        ++next;
      } else if (r.get(1) == 1) {
        index = cache.slot[r.get(5)];
      } else {
        const int width = (next == 0 ? 0 : std::bit_width(next) - 1) + 1;
        index = std::int64_t{next} - r.get(width);
        if (index < 0) return false;
        cache.insert(static_cast<std::uint32_t>(index));
      }
      if (!r.ok() || index > limit || index >= h.vertices) return false;
      m.indices[total++] = static_cast<std::uint16_t>(index);
    }
  }
  m.index_count = total;
  return true;
}

template <typename T>
T clamp_to(float h) {
  constexpr float lo = static_cast<float>(std::numeric_limits<T>::min()), hi = static_cast<float>(std::numeric_limits<T>::max());
  if (!(h >= lo)) return std::isnan(h) ? T{0} : std::numeric_limits<T>::min();
  if (h > hi) return std::numeric_limits<T>::max();
  return static_cast<T>(std::trunc(h));
}

bool read_attribute(LsbReader& r, const Header& h, int a, C3dMesh& m) {
  const Descriptor& d = h.desc[static_cast<std::size_t>(a)];
  const int residual = static_cast<int>(r.get(3)) + 2;
  std::array<std::int32_t, 3> previous{};
  static constexpr std::array<float, 4> kFactor = {32767, 127, 256, 255};
  const float factor = kFactor[static_cast<std::size_t>(a)];
  for (std::uint32_t v = 0; v < h.vertices; ++v)
    for (std::uint32_t c = 0; c < d.components; ++c) {
      std::int32_t delta = 0;
      if (r.get(1)) delta = r.get(1) ? r.get_signed(residual) : r.get_signed(3);
      if (!r.ok()) return false;
      std::int32_t x = previous[c] + delta;
      switch (d.type) {
        case TYPE_U8: x = static_cast<std::uint8_t>(x); break;
        case TYPE_S8: x = static_cast<std::int8_t>(x); break;
        case TYPE_U16: x = static_cast<std::uint16_t>(x); break;
        default: x = static_cast<std::int16_t>(x); break;
      }
      previous[c] = x;
      const float value = factor * (static_cast<float>(x) * d.scale + d.bias);
      const std::size_t i = std::size_t{v} * d.components + c;
      switch (a) {
        case 0: m.positions[i] = clamp_to<std::int16_t>(value); break;
        case 1: m.normals[i] = clamp_to<std::int8_t>(value); break;
        case 2: m.texcoords[i] = clamp_to<std::int16_t>(value); break;
        default: m.colours[i] = clamp_to<std::uint8_t>(value); break;
      }
    }
  return true;
}

}  // namespace

C3dMesh* packed_mesh_decode(const std::uint8_t* block, std::size_t length, std::uint32_t frames) {
  if (!block || length == 0) return nullptr;
  LsbReader r(block, length);
  Header h;
  if (!read_header(r, h)) return nullptr;
  std::uint16_t attributes = 0;
  if (h.attributes & ATTR_NORMALS) attributes |= C3D_MESH_NORMALS;
  if (h.attributes & ATTR_TEXCOORDS) attributes |= C3D_MESH_TEXCOORDS;
  if (h.attributes & ATTR_COLOURS) attributes |= C3D_MESH_COLOURS;
  C3dMesh* m = c3d_create_mesh(h.vertices, h.indices, h.strips, frames, attributes);
  if (!m) return nullptr;
  if (!read_indices(r, h, *m)) return nullptr;
  for (int a = 0; a < 4; ++a)
    if ((h.attributes & (1u << a)) && !read_attribute(r, h, a, *m)) return nullptr;
  return m;
}
