// c3dLoadScene: the scene file, a bit stream read most significant bit first whose field
// widths are set by its header. Every count from the file is checked against the bits left
// before anything is allocated for it; the allocations themselves answer to the memory mode.
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx3d/scene/c3d.h"
#include "gfx3d/scene/c3d_state.h"
#include "gfx3d/scene/packed_mesh.h"

namespace {

enum Status : int { ST_ERROR = 0, ST_OK = 1, ST_END = 2 };

class MsbReader {
 public:
  MsbReader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  std::uint32_t get(std::uint64_t bits) {
    std::uint32_t v = 0;
    for (std::uint64_t i = 0; i < bits; ++i) {
      if (pos_ >= std::uint64_t{n_} * 8) {
        end_ = true;
        return 0;
      }
      v = (v << 1) | ((p_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
      ++pos_;
    }
    return v;
  }
  std::int32_t get_signed(std::uint32_t bits) {
    const std::uint32_t v = get(bits);
    if (bits == 0) return 0;
    if (bits >= 32) return static_cast<std::int32_t>(v);
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((v ^ sign) - sign);
  }
  float get_float() { return std::bit_cast<float>(get(32)); }
  void align() { pos_ = (pos_ + 7) & ~std::uint64_t{7}; }
  // Whole bytes not yet touched.
  std::uint64_t bytes_left() const { return n_ - ((pos_ + 7) >> 3); }
  std::uint64_t bits_left() const { return std::uint64_t{n_} * 8 - pos_; }
  bool skip_bytes(std::uint64_t n) {
    if (n * 8 > bits_left()) {
      pos_ = std::uint64_t{n_} * 8;
      end_ = true;
      return false;
    }
    pos_ += n * 8;
    return true;
  }
  const std::uint8_t* here() const { return p_ + (pos_ >> 3); }
  bool at_end() const { return end_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::uint64_t pos_ = 0;
  bool end_ = false;
};

std::int32_t rescale(std::int32_t v, int to, int n) {
  if (n <= 1) return v >= 0 ? static_cast<std::int32_t>((std::int64_t{1} << to) - 1) : static_cast<std::int32_t>(-(std::int64_t{1} << to));
  if (n >= to) return v >> (n - to);
  std::int64_t c = std::abs(std::int64_t{v}) << (to - n);
  for (int k = n - 1; k < to - 1; k *= 2) c += c >> k;
  return static_cast<std::int32_t>(v < 0 ? -c : c);
}

// Float to integer with saturation; a NaN from a hostile scale becomes 0.
std::int32_t to_int(double v, std::int32_t lo, std::int32_t hi) {
  if (!(v == v)) return 0;
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<std::int32_t>(v);
}
std::int16_t to_i16(double v) { return static_cast<std::int16_t>(to_int(v, -32768, 32767)); }

struct Predictor {
  std::uint32_t order = 0, warmup = 0, base = 0, width_a = 0, width_b = 0, zero = 0;
  std::uint32_t level = 0;
  std::array<std::array<std::uint32_t, 4>, 4> history{};

  void read(MsbReader& r) {
    order = r.get(2);
    warmup = r.get(2);
    base = r.get(5);
    width_a = r.get(4);
    width_b = r.get(4);
    zero = r.get(1);
  }
  void sample(MsbReader& r, int n, std::array<std::int32_t, 3>& out) {
    for (int c = 0; c < n; ++c) {
      std::int32_t v;
      if (level < warmup) {
        v = r.get_signed(level + base);
      } else if (zero && r.get(1) == 0) {
        v = 0;
      } else {
        const std::uint32_t width = width_a != width_b ? (r.get(1) ? width_a : width_b) : width_b;
        v = r.get_signed(width);
        if (v >= 0) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + zero);
      }
      history[level][static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(v);
    }
    for (std::uint32_t l = level; l >= 1; --l)
      for (int c = 0; c < n; ++c) history[l - 1][static_cast<std::size_t>(c)] += history[l][static_cast<std::size_t>(c)];
    if (level < order) ++level;
    for (int c = 0; c < n; ++c) out[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(history[0][static_cast<std::size_t>(c)]);
  }
};

struct Table {
  std::vector<void*> items;
  std::size_t capacity = 0;
};

class Loader {
 public:
  Loader(const std::uint8_t* data, std::size_t length, C3dSceneInfo* info) : r_(data, length), info_(info) {}
  bool header();
  void run();

 private:
  Status record();
  Status scene_record();
  Status node(std::int32_t* created);
  Status geometry(C3dMesh** out);
  Status texture(C3dTexture** out);
  Status material(C3dMaterial** out);
  Status animation(std::int32_t node);
  Status track(std::int32_t property, C3dTrack** out);
  C3dColour colour(int form);
  bool enter(int table, void* item) {
    Table& t = tables_[static_cast<std::size_t>(table)];
    if (t.items.size() >= t.capacity) return false;
    t.items.push_back(item);
    return true;
  }
  void* ref(int table, std::uint32_t bits, bool* ok) {
    const std::uint32_t i = r_.get(bits);
    Table& t = tables_[static_cast<std::size_t>(table)];
    if (i >= t.items.size()) {
      *ok = false;
      return nullptr;
    }
    return t.items[i];
  }
  Status status() const { return r_.at_end() ? ST_END : ST_OK; }

  MsbReader r_;
  C3dSceneInfo* info_;
  std::uint32_t version_ = 0, F_ = 0;
  std::array<std::uint32_t, 8> N_{};
  std::array<std::uint32_t, 7> M_{};
  std::uint32_t P0_ = 0, P1_ = 0;
  float scale_ = 1, k_ = 32767;
  bool scene_seen_ = false;
  std::array<Table, 5> tables_;
};

bool Loader::header() {
  const std::uint32_t magic = r_.get(12);
  version_ = r_.get(16);
  F_ = r_.get(1);
  for (auto& n : N_) n = r_.get(4);
  for (int i = 0; i < 5; ++i) M_[static_cast<std::size_t>(i)] = r_.get(4);
  M_[5] = r_.get(5);
  M_[6] = r_.get(5);
  P0_ = r_.get(5);
  P1_ = r_.get(4);
  scale_ = r_.get_float();
  k_ = 32767.0f / scale_;
  if (r_.at_end() || magic != 0x777 || version_ < 21 || version_ > 23) return false;
  tables_[0].capacity = std::size_t{1} << N_[4];
  tables_[1].capacity = std::size_t{1} << N_[5];
  tables_[2].capacity = std::size_t{1} << N_[7];
  tables_[3].capacity = std::size_t{1} << N_[6];
  tables_[4].capacity = std::size_t{1} << M_[0];
  return true;
}

C3dColour Loader::colour(int form) {
  const int c = static_cast<int>(P1_);
  auto comp = [&]() -> std::uint8_t {
    if (c == 0) return 255;
    return static_cast<std::uint8_t>(rescale(static_cast<std::int32_t>(r_.get(static_cast<std::uint32_t>(c))), 9, c + 1));
  };
  C3dColour out{255, 255, 255, 255};
  switch (form) {
    case 1: out[0] = out[1] = out[2] = comp(); break;
    case 2: out[0] = out[1] = out[2] = comp(); out[3] = comp(); break;
    case 3: out[0] = comp(); out[1] = comp(); out[2] = comp(); break;
    default: out[0] = comp(); out[1] = comp(); out[2] = comp(); out[3] = comp(); break;
  }
  return out;
}

Status Loader::scene_record() {
  const std::int32_t capacity = static_cast<std::int32_t>(r_.get(16));
  const std::uint32_t mode = r_.get(3), flag = r_.get(1);
  const C3dColour bg = colour(F_ ? 3 : 1), second = colour(F_ ? 3 : 1);
  if (r_.at_end()) return ST_END;
  c3d_create_scene(capacity);
  if (c3d_state().error) return ST_ERROR;
  c3d_start_build();
  if (c3d_state().error) return ST_ERROR;
  info_->background_mode = mode;
  info_->background = bg;
  info_->second = second;
  info_->flag = static_cast<std::uint8_t>(flag);
  scene_seen_ = true;
  return ST_OK;
}

Status Loader::track(std::int32_t property, C3dTrack** out) {
  const std::uint32_t shift = r_.get(4);
  const float b = r_.get_float();
  const std::int32_t keys = static_cast<std::int32_t>(r_.get(M_[3]));
  int n;
  switch (property) {
    case C3D_PROP_ROTATION: case C3D_PROP_TRANSLATION: case C3D_PROP_SCALE: n = 3; break;
    case C3D_PROP_UNIFORM_SCALE: case C3D_PROP_MORPH_FRAME: case C3D_PROP_LIGHT_INTENSITY: case C3D_PROP_CAMERA_ZOOM: n = 1; break;
    default: return ST_ERROR;
  }
  if (r_.at_end()) return ST_END;
  C3dTrack* t = c3d_create_track(property, keys);
  if (!t || !enter(4, t)) return ST_ERROR;
  Predictor times, values;
  times.read(r_);
  values.read(r_);
  for (std::int32_t i = 0; i < keys; ++i) {
    std::array<std::int32_t, 3> tv{}, v{};
    times.sample(r_, 1, tv);
    values.sample(r_, n, v);
    std::array<std::int16_t, 4> iv{};
    std::array<float, 3> fv{};
    switch (property) {
      case C3D_PROP_ROTATION: {
        for (int c = 0; c < 3; ++c) iv[static_cast<std::size_t>(c)] = to_i16(static_cast<double>(static_cast<float>(v[static_cast<std::size_t>(c)]) * 16384.0f * b));
        const std::int64_t s = std::int64_t{iv[0]} * iv[0] + std::int64_t{iv[1]} * iv[1] + std::int64_t{iv[2]} * iv[2];
        if (s > INT32_MAX) return ST_ERROR;
        if (s <= (1 << 28)) {
          iv[3] = static_cast<std::int16_t>(c3d_isqrt(static_cast<std::uint32_t>((1 << 28) - s)));
        } else {
          iv[3] = 0;
          const C3dQuat q = quat_normalise({iv[0], iv[1], iv[2], 0});
          iv = {q[0], q[1], q[2], q[3]};
        }
        if (r_.get(1)) iv[3] = static_cast<std::int16_t>(-iv[3]);
        break;
      }
      case C3D_PROP_UNIFORM_SCALE: case C3D_PROP_SCALE:
        for (int c = 0; c < n; ++c) fv[static_cast<std::size_t>(c)] = static_cast<float>(v[static_cast<std::size_t>(c)]) * b;
        break;
      case C3D_PROP_TRANSLATION:
        for (int c = 0; c < 3; ++c) iv[static_cast<std::size_t>(c)] = to_i16(static_cast<double>(static_cast<float>(v[static_cast<std::size_t>(c)]) * k_ * b));
        break;
      case C3D_PROP_MORPH_FRAME: iv[0] = static_cast<std::int16_t>(v[0]); break;
      default: iv[0] = to_i16(static_cast<double>(static_cast<float>(v[0]) * 256.0f * b)); break;
    }
    if (r_.at_end()) return ST_END;
    const std::uint64_t duration = static_cast<std::uint64_t>(static_cast<std::uint32_t>(tv[0])) << shift;
    c3d_set_key(t, i, duration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(duration), iv.data(), fv.data());
    if (c3d_state().error) return ST_ERROR;
  }
  *out = t;
  return ST_OK;
}

Status Loader::animation(std::int32_t node) {
  const std::int32_t property = static_cast<std::int32_t>(r_.get(N_[2] + 3));
  const std::int32_t mode = static_cast<std::int32_t>(r_.get(2));
  const bool by_ref = r_.get(1);
  if (r_.at_end()) return ST_END;
  if (mode == 3) return ST_ERROR;
  C3dTrack* t = nullptr;
  if (by_ref) {
    bool ok = true;
    t = static_cast<C3dTrack*>(ref(4, M_[0], &ok));
    if (r_.at_end()) return ST_END;
    if (!ok) return ST_ERROR;
  } else {
    const Status s = track(property, &t);
    if (s != ST_OK) return s;
  }
  c3d_bind(node, t, mode);
  return c3d_state().error ? ST_ERROR : ST_OK;
}

Status Loader::geometry(C3dMesh** out) {
  const std::uint32_t type = r_.get(N_[3] + 3);
  const bool has_scale = r_.get(1);
  const float g = has_scale ? r_.get_float() : 1.0f;
  C3dMesh* mesh = nullptr;
  auto s9 = [&]() { return static_cast<std::int16_t>(rescale(r_.get_signed(9), 16, 9)); };
  switch (type) {
    case 0: {
      const std::uint32_t frames = r_.get(M_[4]);
      const std::uint32_t length = r_.get(M_[5]);
      r_.align();
      if (r_.at_end()) return ST_END;
      if (std::uint64_t{length} * 8 > r_.bits_left()) return ST_ERROR;
      const std::uint8_t* block = r_.here();
      r_.skip_bytes(length);
      // Each morph frame carries at least its amplitude and one decoder.
      if (std::uint64_t{frames} * 34 > r_.bits_left()) return ST_ERROR;
      mesh = packed_mesh_decode(block, length, frames ? frames + 1 : 0);
      if (!mesh) return ST_ERROR;
      const std::size_t vn = std::size_t{mesh->vertex_count} * 3;
      for (std::uint32_t f = 1; f <= frames; ++f) {
        const std::int64_t amplitude = r_.get(16);
        Predictor d;
        d.read(r_);
        std::int16_t* base = mesh->positions;
        std::int16_t* pos = mesh->positions + f * vn;
        for (std::size_t v = 0; v < mesh->vertex_count; ++v) {
          std::array<std::int32_t, 3> s{};
          d.sample(r_, 3, s);
          for (int c = 0; c < 3; ++c) {
            const std::int64_t value = rescale(s[static_cast<std::size_t>(c)], 16, static_cast<int>(d.base));
            pos[3 * v + c] = to_i16(static_cast<double>(base[3 * v + c] + ((amplitude * value) >> 15)));
          }
        }
        if (mesh->normals) {
          Predictor dn;
          dn.read(r_);
          std::int8_t* nb = mesh->normals;
          std::int8_t* nf = mesh->normals + f * vn;
          for (std::size_t v = 0; v < mesh->vertex_count; ++v) {
            std::array<std::int32_t, 3> s{};
            dn.sample(r_, 3, s);
            for (int c = 0; c < 3; ++c) {
              const std::int64_t value = std::int64_t{nb[3 * v + c]} + rescale(s[static_cast<std::size_t>(c)], 8, static_cast<int>(dn.base));
              nf[3 * v + c] = static_cast<std::int8_t>(value > 127 ? 127 : value < -128 ? -128 : value);
            }
          }
        }
        if (r_.at_end()) return ST_END;
      }
      break;
    }
    case 1: {
      const auto x = s9(), y = s9(), z = s9();
      if (r_.at_end()) return ST_END;
      mesh = c3d_box(x, y, z);
      break;
    }
    case 2: {
      const auto radius = s9();
      const std::uint32_t s = r_.get(2);
      if (r_.at_end()) return ST_END;
      mesh = c3d_sphere(radius, static_cast<std::int32_t>((2u << s) + 2), static_cast<std::int32_t>((1u << s) + 1));
      break;
    }
    case 3: {
      const auto h = s9(), radius = s9();
      const std::uint32_t s = r_.get(2);
      if (r_.at_end()) return ST_END;
      mesh = c3d_cylinder(h, radius, static_cast<std::int32_t>(4u << s));
      break;
    }
    case 4: {
      const auto x = s9(), z = s9(), h = s9();
      if (r_.at_end()) return ST_END;
      mesh = c3d_pyramid(x, z, h);
      break;
    }
    default:
      return ST_ERROR;
  }
  if (c3d_state().error) return ST_ERROR;
  if (has_scale && mesh) c3d_mesh_set_scale(mesh, g * k_);
  if (!enter(1, mesh)) return ST_ERROR;
  *out = mesh;
  return ST_OK;
}

Status Loader::texture(C3dTexture** out) {
  const std::uint32_t type = r_.get(3);
  const bool mip = r_.get(1);
  std::uint32_t length = 0;
  if (version_ >= 22 && type != 0) length = r_.get(M_[5]);
  C3dTexture* t = nullptr;
  if (type == 0) {
    const std::uint32_t format = r_.get(2), lw = r_.get(4), lh = r_.get(4), g = r_.get(3) + 1;
    if (r_.at_end()) return ST_END;
    if (format > 1) return ST_ERROR;
    const std::uint64_t texels = (std::uint64_t{1} << lw) << lh;
    if (texels * g * (format + 1) > r_.bits_left()) return ST_ERROR;
    t = c3d_create_texture(1 << lw, 1 << lh, static_cast<std::int32_t>(format + 1), mip);
    if (!t) return ST_ERROR;
    for (std::uint64_t i = 0; i < texels; ++i) {
      if (format == 0) {
        t->texels[i] = static_cast<std::uint8_t>(rescale(static_cast<std::int32_t>(r_.get(g)), 9, static_cast<int>(g) + 1));
      } else {
        const std::int32_t lum = rescale(static_cast<std::int32_t>(r_.get(g)), 5, static_cast<int>(g) + 1);
        const std::int32_t alpha = rescale(static_cast<std::int32_t>(r_.get(g)), 5, static_cast<int>(g) + 1);
        t->texels[i] = static_cast<std::uint8_t>(((lum & 15) << 4) | (alpha & 15));
      }
    }
  } else if (type <= 3) {
    // Version 21 gives no length to pass the embedded image over: the record cannot be read.
    if (version_ < 22) return ST_ERROR;
    r_.align();
    if (!r_.skip_bytes(length)) return ST_END;
    t = c3d_create_texture(1, 1, 1, false);
    if (!t) return ST_ERROR;
    t->texels[0] = 255;
  } else {
    return ST_ERROR;
  }
  if (r_.at_end()) return ST_END;
  if (mip) c3d_build_mipmaps(t);
  if (!enter(2, t)) return ST_ERROR;
  *out = t;
  return ST_OK;
}

Status Loader::material(C3dMaterial** out) {
  const C3dColour diffuse = colour(F_ ? 4 : 2);
  const C3dColour specular = colour(F_ ? 3 : 1), ambient = colour(F_ ? 3 : 1), emission = colour(F_ ? 3 : 1);
  const std::int32_t shininess = 1 << r_.get(3);
  const std::uint32_t blend = r_.get(2), flat = r_.get(1), two_sided = r_.get(1);
  if (version_ >= 22) r_.get(1);
  const bool textured = r_.get(1);
  std::uint32_t env = 0;
  C3dTexture* tex = nullptr;
  if (textured) {
    env = r_.get(2);
    if (r_.get(1)) {
      bool ok = true;
      tex = static_cast<C3dTexture*>(ref(2, N_[7], &ok));
      if (r_.at_end()) return ST_END;
      if (!ok) return ST_ERROR;
    } else {
      const Status s = texture(&tex);
      if (s != ST_OK) return s;
    }
  }
  if (r_.at_end()) return ST_END;
  C3dMaterial* m = c3d_create_material(diffuse, specular, ambient, emission, shininess, tex,
                                       blend | (env << C3D_MAT_ENV_SHIFT) | (flat ? std::uint32_t{C3D_MAT_FLAT} : 0u) | (two_sided ? std::uint32_t{C3D_MAT_TWO_SIDED} : 0u));
  if (!m || !enter(3, m)) return ST_ERROR;
  *out = m;
  return ST_OK;
}

Status Loader::node(std::int32_t* created) {
  const std::uint32_t kind = r_.get(N_[1] + 3);
  const bool has_t = r_.get(1), has_r = r_.get(1), has_s = r_.get(1);
  std::array<std::int32_t, 3> tv{};
  std::array<std::int32_t, 4> rv{};
  std::array<float, 3> sv{1, 1, 1};
  if (has_t)
    for (auto& v : tv) v = r_.get_signed(P0_ + 8);
  if (has_r)
    for (auto& v : rv) v = r_.get_signed(M_[6] + 4);
  if (has_s) {
    const bool non_uniform = r_.get(1);
    sv[0] = r_.get_float();
    if (non_uniform) {
      sv[1] = r_.get_float();
      sv[2] = r_.get_float();
    } else {
      sv[1] = sv[2] = sv[0];
    }
  }
  const std::uint32_t animations = r_.get(M_[2]);
  if (r_.at_end()) return ST_END;
  std::int32_t index = 0;
  switch (kind) {
    case 0: {
      const std::uint32_t children = r_.get(M_[1]);
      if (r_.at_end()) return ST_END;
      index = c3d_begin_group();
      if (c3d_state().error) return ST_ERROR;
      if (!enter(0, nullptr)) return ST_ERROR;
      for (std::uint64_t i = 0; i < std::uint64_t{children} + 1; ++i) {
        const Status s = node(nullptr);
        if (s != ST_OK) return s;
      }
      c3d_end_group();
      if (c3d_state().error) return ST_ERROR;
      break;
    }
    case 1: {
      const bool by_ref = r_.get(1);
      C3dMesh* mesh = nullptr;
      bool ok = true;
      if (by_ref) mesh = static_cast<C3dMesh*>(ref(1, N_[5], &ok));
      const bool mirrored = r_.get(1), has_material = r_.get(1);
      bool material_ref = false;
      C3dMaterial* mat = nullptr;
      if (has_material) {
        material_ref = r_.get(1);
        if (material_ref) mat = static_cast<C3dMaterial*>(ref(3, N_[6], &ok));
      }
      if (r_.at_end()) return ST_END;
      if (!ok) return ST_ERROR;
      if (!by_ref) {
        const Status s = geometry(&mesh);
        if (s != ST_OK) return s;
      }
      if (has_material && !material_ref) {
        const Status s = material(&mat);
        if (s != ST_OK) return s;
      }
      index = c3d_add_mesh_node(mesh, mat, mirrored);
      break;
    }
    case 2: {
      const double near_raw = r_.get(17), far_raw = r_.get(17), width = r_.get(12), height = r_.get(12);
      if (r_.at_end()) return ST_END;
      const float n = static_cast<float>(near_raw) * scale_ / 65536.0f * k_;
      const float f = static_cast<float>(far_raw) * scale_ / 65536.0f * k_;
      if (!(n > 0) || !(f > n)) return ST_ERROR;
      index = c3d_add_camera(to_int(width * n / 256, INT32_MIN, INT32_MAX), to_int(height * n / 256, INT32_MIN, INT32_MAX),
                             to_int(n, INT32_MIN, INT32_MAX), to_int(f, INT32_MIN, INT32_MAX));
      break;
    }
    case 3: {
      const C3dColour c = colour(F_ ? 3 : 1);
      const std::uint32_t intensity = r_.get(16);
      if (r_.at_end()) return ST_END;
      index = c3d_add_light(c, intensity);
      break;
    }
    default:
      return ST_ERROR;
  }
  if (c3d_state().error) return ST_ERROR;
  if (kind != 0 && !enter(0, nullptr)) return ST_ERROR;
  std::array<std::int16_t, 3> t16{};
  C3dQuat q{};
  for (int i = 0; i < 3; ++i) t16[static_cast<std::size_t>(i)] = to_i16(rescale(tv[static_cast<std::size_t>(i)], 16, static_cast<int>(P0_) + 8));
  for (int i = 0; i < 4; ++i) q[static_cast<std::size_t>(i)] = to_i16(rescale(rv[static_cast<std::size_t>(i)], 15, static_cast<int>(M_[6]) + 4));
  c3d_set_transform(index, has_t ? &t16 : nullptr, has_r ? &q : nullptr, has_s ? &sv : nullptr);
  for (std::uint32_t i = 0; i < animations; ++i) {
    const Status s = animation(index);
    if (s != ST_OK) return s;
  }
  if (created) *created = index;
  return c3d_state().error ? ST_ERROR : ST_OK;
}

Status Loader::record() {
  const std::uint32_t type = r_.get(N_[0] + 3);
  if (r_.at_end()) return ST_END;
  switch (type) {
    case 0: return ST_END;
    case 1: return scene_record();
    case 2: return node(nullptr);
    case 3: {
      C3dMesh* m = nullptr;
      return geometry(&m);
    }
    case 4: {
      C3dTexture* t = nullptr;
      return texture(&t);
    }
    case 5: {
      C3dMaterial* m = nullptr;
      return material(&m);
    }
    case 6: {
      const std::uint32_t n = r_.get(M_[5]);
      if (r_.at_end()) return ST_END;
      return r_.skip_bytes(n) ? ST_OK : ST_END;
    }
    default:
      return ST_ERROR;
  }
}

void Loader::run() {
  C3dState& g = c3d_state();
  while (r_.bytes_left() > 0) {
    const Status s = record();
    // A record cut short by the end of the file is as broken as one that fails.
    const bool failed = s == ST_ERROR || g.error != 0 || (s == ST_END && r_.at_end());
    if (failed) {
      c3dGetError();
      c3dSetError(C3D_ERR_BAD_ARGUMENT);
      break;
    }
    if (s == ST_END) break;
  }
  if (g.depth > 0 && (g.flags & C3D_BUILDING)) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    while (g.depth > 0) {
      const auto& level = g.levels[static_cast<std::size_t>(g.depth)];
      g.nodes[level.node].child_count = static_cast<std::int16_t>(level.count > 32767 ? 32767 : level.count);
      --g.depth;
    }
  }
  if (scene_seen_) c3d_finish_build();
}

}  // namespace

void c3dLoadScene(const std::uint8_t* data, std::int32_t length, C3dSceneInfo* info) {
  if (!data || length <= 0 || !info || (c3d_state().flags & C3D_BUILDING)) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return;
  }
  if (c3d_state().marker != C3D_MARKER) {
    c3dSetError(C3D_ERR_STATE);
    return;
  }
  info->background_mode = 0;
  Loader loader(data, static_cast<std::size_t>(length), info);
  if (!loader.header()) return;
  loader.run();
}
