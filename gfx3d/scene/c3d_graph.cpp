// Scene objects: tracks and their bindings, meshes and primitive shapes, textures, materials,
// the animation step and the drawing of one mesh node.
#include <cmath>
#include <cstring>

#include "gfx3d/scene/c3d.h"
#include "gfx3d/scene/c3d_state.h"

namespace {

bool need_marker() {
  if (c3d_state().marker == C3D_MARKER) return true;
  c3dSetError(C3D_ERR_STATE);
  return false;
}

int components_of(std::int32_t property) {
  switch (property) {
    case C3D_PROP_ROTATION: return 4;
    case C3D_PROP_TRANSLATION: case C3D_PROP_SCALE: return 3;
    default: return 1;
  }
}

bool is_float(std::int32_t property) { return property == C3D_PROP_UNIFORM_SCALE || property == C3D_PROP_SCALE; }

bool allowed(std::int32_t property, std::uint16_t kind) {
  switch (property) {
    case C3D_PROP_ROTATION: case C3D_PROP_UNIFORM_SCALE: case C3D_PROP_TRANSLATION: case C3D_PROP_SCALE: return true;
    case C3D_PROP_MORPH_FRAME: return kind == C3D_NODE_MESH;
    case C3D_PROP_LIGHT_INTENSITY: return kind == C3D_NODE_LIGHT;
    case C3D_PROP_CAMERA_ZOOM: return kind == C3D_NODE_CAMERA;
    default: return false;
  }
}

std::int32_t base_kind(std::int32_t property) {
  if (property == C3D_PROP_ROTATION) return 32;
  if (property == C3D_PROP_MORPH_FRAME) return 48;
  return 16;
}

std::int16_t clamp16(std::int64_t v) { return static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

std::int32_t wrap(const C3dTrack& t, std::int32_t k) { return ((k % t.key_count) + t.key_count) % t.key_count; }

// A duration ratio d0 / (d0 + d1) as a 1.15 fraction.
std::int64_t weight(std::uint32_t d0, std::uint32_t d1) {
  const std::uint64_t sum = std::uint64_t{d0} + d1;
  return sum ? static_cast<std::int64_t>((std::uint64_t{d0} << 15) / sum) : 16384;
}

C3dQuat quat_of(const C3dKey& k) { return {k.i[0], k.i[1], k.i[2], k.i[3]}; }

C3dQuat add(const C3dQuat& a, const C3dQuat& b) {
  return {clamp16(a[0] + b[0]), clamp16(a[1] + b[1]), clamp16(a[2] + b[2]), clamp16(a[3] + b[3])};
}
C3dQuat sub(const C3dQuat& a, const C3dQuat& b) {
  return {clamp16(a[0] - b[0]), clamp16(a[1] - b[1]), clamp16(a[2] - b[2]), clamp16(a[3] - b[3])};
}
C3dQuat scaled(const C3dQuat& a, std::int64_t w, int shift) {
  return {clamp16((a[0] * w) >> shift), clamp16((a[1] * w) >> shift), clamp16((a[2] * w) >> shift), clamp16((a[3] * w) >> shift)};
}

void apply(C3dNode& node, C3dAnimation& an) {
  const C3dTrack& tr = *an.track;
  const C3dKey& a = tr.keys[an.key];
  const C3dKey& b = tr.keys[wrap(tr, an.key + 1)];
  const bool odd = an.kind != 16 && an.kind != 32 && an.kind != 48;
  const std::int32_t t = odd && a.duration ? static_cast<std::int32_t>((std::uint64_t{an.time} << 16) / a.duration) : 0;
  const int n = components_of(tr.property);
  switch (tr.property) {
    case C3D_PROP_ROTATION: {
      const C3dQuat qa = quat_of(a);
      if (an.cached_key != an.key) {
        an.cache = quat_consistent(qa, quat_of(b));
        if (an.kind == 34) {
          const C3dKey& p = tr.keys[wrap(tr, an.key - 1)];
          const C3dKey& c = tr.keys[wrap(tr, an.key + 2)];
          const C3dQuat qp = quat_consistent(qa, quat_of(p));
          const C3dQuat qc = quat_consistent(an.cache, quat_of(c));
          const std::int64_t w0 = weight(a.duration, tr.keys[wrap(tr, an.key - 1)].duration);
          const std::int64_t w1 = weight(a.duration, b.duration);
          const C3dQuat lab = quat_log(quat_mul(quat_conjugate(qa), an.cache));
          const C3dQuat lpa = quat_log(quat_mul(quat_conjugate(qp), qa));
          const C3dQuat lbc = quat_log(quat_mul(quat_conjugate(an.cache), qc));
          const C3dQuat L = scaled(scaled(add(lpa, lab), 1, 1), 2 * w0, 15);
          const C3dQuat M = scaled(scaled(add(lab, lbc), 1, 1), 2 * w1, 15);
          an.control_a = quat_mul(qa, quat_exp(scaled(sub(L, lab), 1, 1)));
          an.control_b = quat_mul(an.cache, quat_exp(scaled(sub(lab, M), 1, 1)));
        }
        an.cached_key = an.key;
      }
      if (an.kind == 34) {
        const C3dQuat s1 = quat_slerp(qa, an.cache, t);
        const C3dQuat s2 = quat_slerp(an.control_a, an.control_b, t);
        const auto u = static_cast<std::int32_t>((2 * std::int64_t{t} * (65536 - t)) >> 16);
        node.rotation = quat_slerp(s1, s2, u);
      } else {
        node.rotation = quat_slerp(qa, an.cache, t);
      }
      return;
    }
    case C3D_PROP_MORPH_FRAME: {
      const std::uint32_t fa = static_cast<std::uint16_t>(a.i[0]) & C3D_MAX_FRAME;
      const std::uint32_t fb = static_cast<std::uint16_t>(b.i[0]) & C3D_MAX_FRAME;
      const std::uint32_t blend = static_cast<std::uint32_t>(t >> 8) & 0xFF;
      node.frame = (node.frame & C3D_FRAME_MIRRORED) | fa | (fb << 11) | (blend << 22);
      return;
    }
    default:
      break;
  }
  if (is_float(tr.property)) {
    for (int c = 0; c < n; ++c) {
      const float va = a.f[static_cast<std::size_t>(c)], vb = b.f[static_cast<std::size_t>(c)];
      node.scale[static_cast<std::size_t>(c)] = va + (static_cast<float>(t) / 65536.0f) * (vb - va);
    }
    return;
  }
  std::array<std::int16_t, 3> out{};
  for (int c = 0; c < n; ++c) {
    const std::int64_t va = a.i[static_cast<std::size_t>(c)], vb = b.i[static_cast<std::size_t>(c)];
    if (an.kind == 18) {
      const C3dKey& p = tr.keys[wrap(tr, an.key - 1)];
      const C3dKey& nx = tr.keys[wrap(tr, an.key + 2)];
      const std::int64_t w0 = weight(a.duration, p.duration), w1 = weight(a.duration, b.duration);
      const std::int64_t vp = p.i[static_cast<std::size_t>(c)] >> 1, vc = nx.i[static_cast<std::size_t>(c)] >> 1;
      const std::int64_t m0 = (((vb >> 1) - vp) * w0) >> 15, m1 = ((vc - (va >> 1)) * w1) >> 15;
      out[static_cast<std::size_t>(c)] = clamp16(std::int64_t{c3d_hermite(static_cast<std::int32_t>(va >> 1), static_cast<std::int32_t>(m0),
                                                                      static_cast<std::int32_t>(vb >> 1), static_cast<std::int32_t>(m1), t)} * 2);
    } else {
      out[static_cast<std::size_t>(c)] = clamp16((va * (65536 - t) + vb * t + 32768) >> 16);
    }
  }
  switch (tr.property) {
    case C3D_PROP_TRANSLATION: node.translation = out; break;
    case C3D_PROP_LIGHT_INTENSITY: node.intensity = static_cast<std::uint16_t>(out[0]); break;
    case C3D_PROP_CAMERA_ZOOM: node.zoom = out[0]; break;
    default: break;
  }
}

C3dMesh* new_static(std::uint32_t v, std::uint32_t indices, std::uint32_t strips) {
  return c3d_create_mesh(v, indices, strips, 0, C3D_MESH_NORMALS | C3D_MESH_TEXCOORDS);
}

std::int8_t to_normal(double v) { return static_cast<std::int8_t>(v > 127 ? 127 : v < -128 ? -128 : v); }

}  // namespace

C3dTrack* c3d_create_track(std::int32_t property, std::int32_t key_count) {
  if (!need_marker()) return nullptr;
  if (property < 0 || property > 8 || key_count <= 0) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  auto* t = static_cast<C3dTrack*>(c3d_alloc(sizeof(C3dTrack) + static_cast<std::uint64_t>(key_count) * sizeof(C3dKey)));
  if (!t) return nullptr;
  t->property = property;
  t->key_count = key_count;
  t->keys = reinterpret_cast<C3dKey*>(t + 1);
  return t;
}

void c3d_set_key(C3dTrack* track, std::int32_t index, std::uint32_t duration, const std::int16_t* ivalue, const float* fvalue) {
  if (!track || duration > 65535) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return;
  }
  if (index < 0 || index >= track->key_count) {
    c3dSetError(C3D_ERR_RANGE);
    return;
  }
  C3dKey& k = track->keys[index];
  k.duration = duration;
  const int n = components_of(track->property);
  if (is_float(track->property)) {
    for (int c = 0; c < n; ++c) k.f[static_cast<std::size_t>(c)] = fvalue ? fvalue[c] : 0.0f;
  } else if (track->property == C3D_PROP_CAMERA_ZOOM) {
    const std::int32_t v = ivalue ? ivalue[0] : 0;
    k.i[0] = static_cast<std::int16_t>(0x7FFF00 / (v > 256 ? v : 256));
  } else {
    for (int c = 0; c < n; ++c) k.i[static_cast<std::size_t>(c)] = ivalue ? ivalue[c] : 0;
  }
}

void c3d_bind(std::int32_t index, C3dTrack* track, std::int32_t mode) {
  if (!need_marker()) return;
  if (mode < 0 || mode > 2) {
    c3dSetError(C3D_ERR_BAD_MODE);
    return;
  }
  bool moves = false;
  if (track)
    for (std::int32_t k = 0; k < track->key_count; ++k) moves |= track->keys[k].duration != 0;
  if (!track || !moves) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return;
  }
  C3dNode* node = c3d_node(index);
  if (!node) {
    c3dSetError(C3D_ERR_RANGE);
    return;
  }
  if (!allowed(track->property, node->kind)) {
    c3dSetError(C3D_ERR_WRONG_KIND);
    return;
  }
  C3dAnimation* an = node->animations;
  while (an && an->track->property != track->property) an = an->next;
  if (!an) {
    an = static_cast<C3dAnimation*>(c3d_alloc(sizeof(C3dAnimation)));
    if (!an) return;
    an->next = node->animations;
    node->animations = an;
  }
  an->track = track;
  an->key = 0;
  an->time = 0;
  an->cached_key = -1;
  // Morph frames have no spline: mode 2 interpolates like mode 1.
  an->kind = base_kind(track->property) + (track->property == C3D_PROP_MORPH_FRAME && mode == 2 ? 1 : mode);
  switch (track->property) {
    case C3D_PROP_ROTATION: node->transform |= C3D_TF_ROTATION; break;
    case C3D_PROP_UNIFORM_SCALE: node->transform |= C3D_TF_UNIFORM | C3D_TF_SCALE; break;
    case C3D_PROP_TRANSLATION: node->transform |= C3D_TF_TRANSLATION; break;
    case C3D_PROP_SCALE:
      node->transform |= C3D_TF_SCALE;
      node->transform &= static_cast<std::uint8_t>(~C3D_TF_UNIFORM);
      break;
    default: break;
  }
}

void c3d_advance(C3dNode& node, std::uint32_t elapsed) {
  for (C3dAnimation* an = node.animations; an; an = an->next) {
    const C3dTrack& tr = *an->track;
    std::uint64_t time = std::uint64_t{an->time} + elapsed;
    // Whole cycles are skipped at once, so a long pause costs no more than one cycle.
    std::uint64_t cycle = 0;
    for (std::int32_t k = 0; k < tr.key_count; ++k) cycle += tr.keys[k].duration;
    if (cycle == 0) continue;
    if (time >= cycle) time %= cycle;  // a whole cycle of keys brings the same key back
    while (time >= tr.keys[an->key].duration) {
      time -= tr.keys[an->key].duration;
      an->key = wrap(tr, an->key + 1);
    }
    an->time = static_cast<std::uint32_t>(time);
    apply(node, *an);
  }
}

C3dMesh* c3d_create_mesh(std::uint32_t vertices, std::uint64_t index_slots, std::uint32_t strips, std::uint32_t frames,
                         std::uint16_t attributes) {
  if (!need_marker()) return nullptr;
  if (vertices > 65535 || strips > 65535 || index_slots > 0xFFFFFFFFu || frames > C3D_MAX_FRAME + 1) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  const std::uint64_t nframes = frames == 0 ? 1 : frames;
  auto up = [](std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; };
  const std::uint64_t s_idx = up(index_slots * 2), s_strip = up(std::uint64_t{strips} * 4), s_pos = up(nframes * vertices * 6);
  const std::uint64_t s_col = (attributes & 0x7000) ? up(vertices) : 0;
  const std::uint64_t s_nrm = (attributes & C3D_MESH_NORMALS) ? up(nframes * vertices * 3) : 0;
  const std::uint64_t s_tex = (attributes & C3D_MESH_TEXCOORDS) ? up(std::uint64_t{vertices} * 4) : 0;
  auto* m = static_cast<C3dMesh*>(c3d_alloc(up(sizeof(C3dMesh)) + s_idx + s_strip + s_pos + s_col + s_nrm + s_tex));
  if (!m) return nullptr;
  auto* p = reinterpret_cast<std::uint8_t*>(m) + up(sizeof(C3dMesh));
  m->flags = frames == 0 ? C3D_MESH_STATIC : C3D_MESH_MORPH;
  m->scale = 1.0f;
  m->vertex_count = static_cast<std::uint16_t>(vertices);
  m->index_slots = static_cast<std::uint32_t>(index_slots);
  m->strip_count = static_cast<std::uint16_t>(strips);
  m->frame_count = static_cast<std::uint16_t>(nframes);
  m->attributes = attributes;
  m->colour_components = 1;
  m->indices = reinterpret_cast<std::uint16_t*>(p);
  p += s_idx;
  m->strips = reinterpret_cast<std::uint16_t*>(p);
  p += s_strip;
  m->positions = reinterpret_cast<std::int16_t*>(p);
  p += s_pos;
  if (s_col) m->colours = p;
  p += s_col;
  if (s_nrm) m->normals = reinterpret_cast<std::int8_t*>(p);
  p += s_nrm;
  if (s_tex) m->texcoords = reinterpret_cast<std::int16_t*>(p);
  return m;
}

std::int16_t* c3d_mesh_positions(C3dMesh* mesh, std::int32_t frame) {
  if (!mesh) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  if (frame < 0 || frame >= mesh->frame_count) {
    c3dSetError(C3D_ERR_RANGE);
    return nullptr;
  }
  return mesh->positions + static_cast<std::size_t>(frame) * mesh->vertex_count * 3;
}

std::int8_t* c3d_mesh_normals(C3dMesh* mesh, std::int32_t frame) {
  if (!mesh) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  if (frame < 0 || frame >= mesh->frame_count) {
    c3dSetError(C3D_ERR_RANGE);
    return nullptr;
  }
  return mesh->normals ? mesh->normals + static_cast<std::size_t>(frame) * mesh->vertex_count * 3 : nullptr;
}

void c3d_mesh_set_strip(C3dMesh* mesh, std::int32_t i, std::uint32_t start, std::uint32_t length) {
  if (!mesh) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return;
  }
  if (i < 0 || i >= mesh->strip_count || std::uint64_t{start} + length > mesh->index_slots || length > 65535 || start > 65535) {
    c3dSetError(C3D_ERR_RANGE);
    return;
  }
  mesh->strips[2 * i] = static_cast<std::uint16_t>(start);
  mesh->strips[2 * i + 1] = static_cast<std::uint16_t>(length);
}

void c3d_mesh_set_scale(C3dMesh* mesh, float value) {
  if (mesh) mesh->scale = value / 32767.0f;
}

C3dMesh* c3d_box(std::int16_t x, std::int16_t y, std::int16_t z) {
  static constexpr std::array<std::array<int, 3>, 8> kCorner = {{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}};
  static constexpr std::array<std::array<int, 3>, 8> kNormal = {{{0, 127, 0}, {0, 0, 127}, {127, 0, 0}, {0, 0, -127}, {-127, 0, 0}, {0, -127, 0}, {127, -127, -127}, {-127, -127, -127}}};
  static constexpr std::array<std::uint16_t, 36> kIndex = {1, 2, 0, 2, 3, 0, 0, 4, 1, 4, 5, 1, 1, 5, 2, 5, 6, 2, 2, 6, 3, 6, 7, 3, 0, 3, 4, 3, 7, 4, 7, 6, 5, 4, 7, 5};
  C3dMesh* m = new_static(8, 36, 0);
  if (!m) return nullptr;
  const std::array<int, 3> e = {x, y, z};
  for (int v = 0; v < 8; ++v)
    for (int c = 0; c < 3; ++c) {
      m->positions[3 * v + c] = clamp16(kCorner[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)] * e[static_cast<std::size_t>(c)]);
      m->normals[3 * v + c] = static_cast<std::int8_t>(kNormal[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)]);
    }
  for (int v = 0; v < 8; ++v) {
    m->texcoords[2 * v] = static_cast<std::int16_t>((kCorner[static_cast<std::size_t>(v)][0] + 1) * 128);
    m->texcoords[2 * v + 1] = static_cast<std::int16_t>((kCorner[static_cast<std::size_t>(v)][1] + 1) * 128);
  }
  std::memcpy(m->indices, kIndex.data(), sizeof kIndex);
  m->index_count = 36;
  return m;
}

C3dMesh* c3d_pyramid(std::int16_t x, std::int16_t z, std::int16_t h) {
  static constexpr std::array<std::array<int, 2>, 4> kCorner = {{{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}};
  static constexpr std::array<std::array<int, 3>, 5> kNormal = {{{0, -127, 0}, {-127, 127, 127}, {127, 127, 127}, {127, 127, -127}, {-127, 127, -127}}};
  // The apex is vertex 4; a fifth triangle index of 5 would run past the vertices, so the
  // last side closes on the apex like the others.
  static constexpr std::array<std::uint16_t, 18> kIndex = {1, 2, 0, 2, 3, 0, 4, 0, 1, 1, 4, 2, 2, 4, 3, 3, 0, 4};
  C3dMesh* m = new_static(5, 18, 0);
  if (!m) return nullptr;
  for (int v = 0; v < 4; ++v) {
    m->positions[3 * v] = clamp16(kCorner[static_cast<std::size_t>(v)][0] * x);
    m->positions[3 * v + 1] = clamp16(-h);
    m->positions[3 * v + 2] = clamp16(kCorner[static_cast<std::size_t>(v)][1] * z);
  }
  m->positions[12] = 0;
  m->positions[13] = h;
  m->positions[14] = 0;
  for (int v = 0; v < 5; ++v) {
    for (int c = 0; c < 3; ++c) m->normals[3 * v + c] = static_cast<std::int8_t>(kNormal[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)]);
    m->texcoords[2 * v] = static_cast<std::int16_t>((m->positions[3 * v] >> 9) + 128);
    m->texcoords[2 * v + 1] = static_cast<std::int16_t>((m->positions[3 * v + 2] >> 9) + 128);
  }
  std::memcpy(m->indices, kIndex.data(), sizeof kIndex);
  m->index_count = 18;
  return m;
}

C3dMesh* c3d_sphere(std::int16_t r, std::int32_t n, std::int32_t rings) {
  if (n <= 0 || rings <= 0) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  const std::int32_t c = n + 1;
  C3dMesh* m = new_static(static_cast<std::uint32_t>(c * (rings + 1)), static_cast<std::uint64_t>(rings) * 2 * c, static_cast<std::uint32_t>(rings));
  if (!m) return nullptr;
  for (std::int32_t i = 0; i <= rings; ++i)
    for (std::int32_t j = 0; j <= n; ++j) {
      const double phi = i * M_PI / rings, theta = j * 2 * M_PI / n;
      const double p[3] = {r * std::sin(phi) * std::sin(theta), r * std::cos(phi), r * std::sin(phi) * std::cos(theta)};
      const std::int32_t v = i * c + j;
      for (int k = 0; k < 3; ++k) {
        const auto q = static_cast<std::int16_t>(std::trunc(p[k]));
        m->positions[3 * v + k] = q;
        m->normals[3 * v + k] = r ? to_normal(q * 127.0 / r) : 0;
      }
      m->texcoords[2 * v] = static_cast<std::int16_t>(256 * j / n);
      m->texcoords[2 * v + 1] = static_cast<std::int16_t>(256 * i / rings);
    }
  std::uint32_t k = 0;
  for (std::int32_t i = 0; i < rings; ++i) {
    c3d_mesh_set_strip(m, i, k, static_cast<std::uint32_t>(2 * c));
    for (std::int32_t j = 0; j <= n; ++j) {
      m->indices[k++] = static_cast<std::uint16_t>(c * i + j);
      m->indices[k++] = static_cast<std::uint16_t>(c * (i + 1) + j);
    }
  }
  m->index_count = k;
  return m;
}

C3dMesh* c3d_cylinder(std::int16_t h, std::int16_t r, std::int32_t n) {
  if (r == 0 || n <= 0) return nullptr;
  C3dMesh* m = new_static(static_cast<std::uint32_t>(2 * n + 2), static_cast<std::uint64_t>(2 * n + 2), 1);
  if (!m) return nullptr;
  for (std::int32_t i = 0; i <= n; ++i) {
    const double theta = i * 2 * M_PI / n;
    const auto x = static_cast<std::int16_t>(std::trunc(r * std::sin(theta)));
    const auto z = static_cast<std::int16_t>(std::trunc(r * std::cos(theta)));
    for (int side = 0; side < 2; ++side) {
      const std::int32_t v = 2 * i + side;
      m->positions[3 * v] = x;
      m->positions[3 * v + 1] = side ? clamp16(-h) : h;
      m->positions[3 * v + 2] = z;
      m->normals[3 * v] = to_normal(x * 127.0 / r);
      m->normals[3 * v + 1] = 0;
      m->normals[3 * v + 2] = to_normal(z * 127.0 / r);
      m->texcoords[2 * v] = static_cast<std::int16_t>(256 * i / n);
      m->texcoords[2 * v + 1] = side ? 0 : 256;
      m->indices[v] = static_cast<std::uint16_t>(v);
    }
  }
  m->index_count = static_cast<std::uint32_t>(2 * n + 2);
  c3d_mesh_set_strip(m, 0, 0, m->index_count);
  return m;
}

C3dTexture* c3d_create_texture(std::int32_t width, std::int32_t height, std::int32_t kind, bool mipmapped) {
  if (!need_marker()) return nullptr;
  auto pow2 = [](std::int32_t v) { return v > 0 && v <= 32768 && (v & (v - 1)) == 0; };
  if (!pow2(width) || !pow2(height)) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  if (kind != 1 && kind != 2) {
    c3dSetError(C3D_ERR_BAD_MODE);
    return nullptr;
  }
  std::int32_t levels = 1;
  if (mipmapped)
    for (std::int32_t s = width < height ? width : height; s > 1; s >>= 1) ++levels;
  std::uint64_t bytes = 0;
  for (std::int32_t i = 0; i < levels; ++i) bytes += std::uint64_t{static_cast<std::uint32_t>(width >> i)} * static_cast<std::uint32_t>(height >> i);
  auto* t = static_cast<C3dTexture*>(c3d_alloc(sizeof(C3dTexture) + bytes));
  if (!t) return nullptr;
  t->level_count = levels;
  t->texels = reinterpret_cast<std::uint8_t*>(t + 1);
  t->width = static_cast<std::uint16_t>(width);
  t->height = static_cast<std::uint16_t>(height);
  t->kind = static_cast<std::uint16_t>(kind);
  return t;
}

std::uint8_t* c3d_texture_level(C3dTexture* t, std::int32_t level, std::int32_t* bytes) {
  if (!t) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  if (level < 0 || level >= t->level_count) {
    c3dSetError(C3D_ERR_BAD_MODE);
    return nullptr;
  }
  std::uint8_t* p = t->texels;
  for (std::int32_t i = 0; i < level; ++i) p += static_cast<std::size_t>(t->width >> i) * (t->height >> i);
  if (bytes) *bytes = (t->width >> level) * (t->height >> level);
  return p;
}

void c3d_build_mipmaps(C3dTexture* t) {
  if (!t) return;
  for (std::int32_t i = 1; i < t->level_count; ++i) {
    const std::uint8_t* src = c3d_texture_level(t, i - 1, nullptr);
    std::uint8_t* dst = c3d_texture_level(t, i, nullptr);
    const int sw = t->width >> (i - 1), w = t->width >> i, h = t->height >> i;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t q[4] = {src[2 * y * sw + 2 * x], src[2 * y * sw + 2 * x + 1], src[(2 * y + 1) * sw + 2 * x], src[(2 * y + 1) * sw + 2 * x + 1]};
        if (t->kind == 1) {
          dst[y * w + x] = static_cast<std::uint8_t>((q[0] + q[1] + q[2] + q[3] + 2) >> 2);
        } else {
          int hi = 0, lo = 0;
          for (auto b : q) {
            hi += (b >> 4) * 17;
            lo += (b & 15) * 17;
          }
          dst[y * w + x] = static_cast<std::uint8_t>((((hi + 2) >> 2) & 0xF0) | (((lo + 2) >> 2) >> 4));
        }
      }
  }
}

C3dMaterial* c3d_create_material(const C3dColour& diffuse, const C3dColour& specular, const C3dColour& ambient,
                                 const C3dColour& emission, std::int32_t shininess, C3dTexture* texture, std::uint32_t flags) {
  if (!need_marker()) return nullptr;
  auto* m = static_cast<C3dMaterial*>(c3d_alloc(sizeof(C3dMaterial)));
  if (!m) return nullptr;
  m->diffuse = diffuse;
  m->specular = specular;
  m->ambient = ambient;
  m->emission = emission;
  m->shininess = shininess;
  m->texture = texture;
  m->flags = flags;
  return m;
}

void c3d_draw_mesh_node(C3dNode& node) {
  C3dState& g = c3d_state();
  auto send = [&](std::int32_t cmd, std::int32_t arg, void* ptr) { g.renderer(cmd, arg, ptr); };
  if (C3dMaterial* mat = node.material) {
    if (mat->texture && mat->handle == 0) {
      C3dTexture* tex = mat->texture;
      if (tex->handle == 0) {
        std::array<const std::uint8_t*, 16> levels{};
        for (std::int32_t i = 0; i < tex->level_count && i < 16; ++i) levels[static_cast<std::size_t>(i)] = c3d_texture_level(tex, i, nullptr);
        C3dTextureUpload up{tex->level_count, levels.data(), static_cast<std::int16_t>(tex->width), static_cast<std::int16_t>(tex->height),
                            &tex->handle, static_cast<std::int16_t>(tex->kind)};
        send(C3D_CMD_TEXTURE, static_cast<std::int32_t>(tex->handle), &up);
      }
      mat->handle = tex->handle;
    }
    send(C3D_CMD_MATERIAL, 0, mat);
  }
  C3dMesh* mesh = node.mesh;
  if (!mesh) return;
  std::array<float, 3> s = {mesh->scale, mesh->scale, mesh->scale};
  const std::int32_t mirrored = (node.frame & C3D_FRAME_MIRRORED) ? 1 : 0;
  send(C3D_CMD_SCALE, mirrored, s.data());
  const std::int32_t fa = static_cast<std::int32_t>(node.frame & C3D_MAX_FRAME);
  const std::int32_t fb = static_cast<std::int32_t>((node.frame >> 11) & C3D_MAX_FRAME);
  const std::int32_t blend = static_cast<std::int32_t>((node.frame >> 22) & 0xFF);
  // Frame A is checked even without a blend: a track may name any frame number.
  if (fa >= mesh->frame_count || (blend != 0 && fb >= mesh->frame_count)) {
    c3dSetError(C3D_ERR_RANGE);
    return;
  }
  const std::int16_t* positions = mesh->positions + static_cast<std::size_t>(fa) * mesh->vertex_count * 3;
  const std::int8_t* normals = mesh->normals ? mesh->normals + static_cast<std::size_t>(fa) * mesh->vertex_count * 3 : nullptr;
  if (blend != 0) {
    if (!g.vertex_scratch || mesh->vertex_count > g.largest_mesh) {
      c3dSetError(C3D_ERR_RANGE);
      return;
    }
    const std::int64_t t = blend * 256;
    const std::int16_t* pb = mesh->positions + static_cast<std::size_t>(fb) * mesh->vertex_count * 3;
    const std::size_t n = static_cast<std::size_t>(mesh->vertex_count) * 3;
    for (std::size_t i = 0; i < n; ++i) g.vertex_scratch[i] = static_cast<std::int16_t>((positions[i] * (65536 - t) + pb[i] * t + 32768) >> 16);
    if (normals) {
      const std::int8_t* nb = mesh->normals + static_cast<std::size_t>(fb) * mesh->vertex_count * 3;
      for (std::size_t i = 0; i < n; ++i) g.normal_scratch[i] = static_cast<std::int8_t>((normals[i] * (65536 - t) + nb[i] * t + 32768) >> 16);
      normals = g.normal_scratch;
    }
    positions = g.vertex_scratch;
  }
  C3dArrays arrays{positions, normals, mesh->colours, mesh->colour_components, mesh->texcoords};
  send(C3D_CMD_ARRAYS, 0, &arrays);
  if (mesh->strip_count) {
    for (int i = 0; i < mesh->strip_count; ++i)
      send(C3D_CMD_DRAW_STRIP, mesh->strips[2 * i + 1], mesh->indices + mesh->strips[2 * i]);
  } else if (mesh->index_count) {
    send(C3D_CMD_DRAW_TRIANGLES, static_cast<std::int32_t>(mesh->index_count), mesh->indices);
  }
}
