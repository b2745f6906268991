#include "gfx3d/gl/gl_api.h"

namespace {

// log2 of a power of two up to 256, or -1.
int log2_size(GLsizei v) {
  if (v < 1 || v > (1 << kMaxTextureLog2) || (v & (v - 1))) return -1;
  return __builtin_ctz(static_cast<unsigned>(v));
}

}  // namespace

void glGenTextures(GLsizei count, TextureObject** objects) {
  if (count < 0 || !objects) return gl_set_error(GL_INVALID_VALUE);
  const GlContext& c = gl_context();
  for (GLsizei i = 0; i < count; ++i) {
    if (!objects[i]) return gl_set_error(GL_INVALID_VALUE);
    *objects[i] = c.default_texture;
    objects[i]->flags = TEX_SQUARE | TEX_CREATED;
  }
}

void glBindTexture(GLenum target, TextureObject* object) {
  GlContext& c = gl_context();
  if (target != GL_TEXTURE_2D) return gl_set_error(GL_INVALID_ENUM);
  if (!object) object = &c.default_texture;
  if (object->flags != c.texture->flags || object->format != c.texture->format) c.pipeline_changed = 1;
  c.texture = object;
}

void glTexImageLevels(GLenum target, GLint levels, GLenum internal_format, GLsizei width, GLsizei height,
                      const void* const* level_pointers, const void* palette) {
  GlContext& c = gl_context();
  PixelFormat f = pixel_format_index(internal_format);
  bool format_ok = f <= PF_LUMINANCE4_ALPHA4 || f == PF_PALETTE || f == PF_RGBA8;
  if (target != GL_TEXTURE_2D || !format_ok) return gl_set_error(GL_INVALID_ENUM);
  if (c.texture == &c.default_texture) return gl_set_error(GL_INVALID_OPERATION);
  int lw = log2_size(width), lh = log2_size(height);
  if (lw < 0 || lh < 0 || !level_pointers || levels < 1 || levels > kMaxTextureLevels ||
      reinterpret_cast<std::uintptr_t>(palette) % 4 != 0)
    return gl_set_error(GL_INVALID_VALUE);
  int bytes = pixel_format_bytes(f);
  for (int i = 0; i < levels; ++i) {
    if (!level_pointers[i] || reinterpret_cast<std::uintptr_t>(level_pointers[i]) % bytes != 0)
      return gl_set_error(GL_INVALID_VALUE);
  }
  TextureObject& t = *c.texture;
  t.format = f;
  t.log2_width = static_cast<std::uint8_t>(lw);
  t.log2_height = static_cast<std::uint8_t>(lh);
  t.level_count = static_cast<std::uint8_t>(std::min(levels, std::max(lw, lh) + 1));
  t.palette = palette ? static_cast<const std::uint8_t*>(palette) : c.default_texture.palette;
  t.flags = static_cast<std::uint8_t>((t.flags & ~TEX_SQUARE) | (lw == lh ? TEX_SQUARE : 0));
  t.levels = {};
  for (int i = 0; i < t.level_count; ++i) t.levels[i] = static_cast<const std::uint8_t*>(level_pointers[i]);
  c.pipeline_changed = 1;
}

void glTexParameterx(GLenum target, GLenum name, const GLfixed* value) {
  GlContext& c = gl_context();
  if (target != GL_TEXTURE_2D || !value) return gl_set_error(GL_INVALID_ENUM);
  TextureObject& t = *c.texture;
  std::uint8_t flags = t.flags;
  auto v = static_cast<GLenum>(*value);
  switch (name) {
    case GL_TEXTURE_MAG_FILTER:
      if (v != GL_NEAREST && v != GL_LINEAR) return gl_set_error(GL_INVALID_ENUM);
      flags = (flags & ~TEX_MAG_LINEAR) | (v == GL_LINEAR ? TEX_MAG_LINEAR : 0);
      break;
    case GL_TEXTURE_MIN_FILTER:
      if (v != GL_NEAREST && v != GL_LINEAR && v != GL_NEAREST_MIPMAP_NEAREST && v != GL_LINEAR_MIPMAP_NEAREST)
        return gl_set_error(GL_INVALID_ENUM);
      flags &= ~(TEX_MIN_LINEAR | TEX_MIPMAP);
      if (v == GL_LINEAR || v == GL_LINEAR_MIPMAP_NEAREST) flags |= TEX_MIN_LINEAR;
      if (v == GL_NEAREST_MIPMAP_NEAREST || v == GL_LINEAR_MIPMAP_NEAREST) flags |= TEX_MIPMAP;
      break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T: {
      if (v != GL_CLAMP && v != GL_REPEAT) return gl_set_error(GL_INVALID_ENUM);
      std::uint8_t bit = name == GL_TEXTURE_WRAP_S ? TEX_CLAMP_S : TEX_CLAMP_T;
      flags = (flags & ~bit) | (v == GL_CLAMP ? bit : 0);
      break;
    }
    default:
      return gl_set_error(GL_INVALID_ENUM);
  }
  if (flags != t.flags) c.pipeline_changed = 1;
  t.flags = flags;
}

void glTexEnvx(GLenum target, GLenum name, GLfixed value) {
  GlContext& c = gl_context();
  if (target != GL_TEXTURE_ENV || name != GL_TEXTURE_ENV_MODE) return gl_set_error(GL_INVALID_ENUM);
  std::uint8_t mode;
  switch (static_cast<GLenum>(value)) {
    case GL_MODULATE: mode = 0; break;
    case GL_DECAL: mode = 1; break;
    case GL_BLEND: mode = 2; break;
    case GL_REPLACE: mode = 3; break;
    default: return gl_set_error(GL_INVALID_ENUM);
  }
  if (mode != c.tex_env) c.pipeline_changed = 1;
  c.tex_env = mode;
}
