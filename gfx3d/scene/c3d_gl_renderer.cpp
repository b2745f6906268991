#include "gfx3d/scene/c3d_gl_renderer.h"

#include <memory>
#include <vector>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/raster/gl_draw.h"

namespace {

// A texture's handle in the scene is its index in this table plus one, so 0 stays "none".
std::vector<std::unique_ptr<TextureObject>> g_textures;
int g_lights = 0;

void front_face(std::int32_t mirrored) { glFrontFace(mirrored ? GL_CW : GL_CCW); }

void upload(std::int32_t handle, const C3dTextureUpload& up) {
  TextureObject* record = nullptr;
  std::uint32_t index = 0;
  if (handle > 0 && static_cast<std::size_t>(handle) <= g_textures.size()) {
    index = static_cast<std::uint32_t>(handle);
    record = g_textures[index - 1].get();
  } else {
    auto fresh = std::make_unique<TextureObject>();
    record = fresh.get();
    g_textures.push_back(std::move(fresh));
    index = static_cast<std::uint32_t>(g_textures.size());
  }
  *up.handle = index;
  TextureObject* list[] = {record};
  glGenTextures(1, list);
  glBindTexture(GL_TEXTURE_2D, record);
  const GLenum format = up.kind == 1 ? GL_LUMINANCE8 : up.kind == 2 ? GL_LUMINANCE4_ALPHA4 : GL_RGBA8;
  glTexImageLevels(GL_TEXTURE_2D, up.level_count, format, up.width, up.height, reinterpret_cast<const void* const*>(up.levels), nullptr);
  const GLfixed min = up.level_count > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST, mag = GL_NEAREST;
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
}

void material(const C3dMaterial& m) {
  auto colour = [](const C3dColour& c) {
    return std::array<GLfixed, 4>{c[0] * 257, c[1] * 257, c[2] * 257, c[3] * 257};
  };
  glMaterialxv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour(m.diffuse).data());
  glMaterialxv(GL_FRONT_AND_BACK, GL_SPECULAR, colour(m.specular).data());
  glMaterialxv(GL_FRONT_AND_BACK, GL_AMBIENT, colour(m.ambient).data());
  glMaterialxv(GL_FRONT_AND_BACK, GL_EMISSION, colour(m.emission).data());
  glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, m.shininess);
  glColor4ub(m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]);
  if (m.handle > 0 && m.handle <= g_textures.size()) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g_textures[m.handle - 1].get());
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    static constexpr GLfixed kEnv[] = {GL_MODULATE, GL_REPLACE, GL_DECAL, GL_BLEND};
    glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kEnv[(m.flags >> C3D_MAT_ENV_SHIFT) & 3]);
  } else {
    glDisable(GL_TEXTURE_2D);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  }
  switch (m.flags & 0xF) {
    case 0: glDisable(GL_BLEND); break;
    case 1: glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE); break;
    case 2: glEnable(GL_BLEND); glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR); break;
    case 3: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    default: break;
  }
  glShadeModel(m.flags & C3D_MAT_FLAT ? GL_FLAT : GL_SMOOTH);
  if (m.flags & C3D_MAT_TWO_SIDED) {
    glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glDisable(GL_CULL_FACE);
  } else {
    glLightModelx(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glEnable(GL_CULL_FACE);
  }
  if (m.flags & C3D_MAT_NO_DEPTH) glDisable(GL_DEPTH_TEST);
  else glEnable(GL_DEPTH_TEST);
  if (m.flags & C3D_MAT_ALPHA_TEST) glEnable(GL_ALPHA_TEST);
  else glDisable(GL_ALPHA_TEST);
}

void client_array(GLenum array, bool on) {
  if (on) glEnableClientState(array);
  else glDisableClientState(array);
}

}  // namespace

std::size_t c3d_gl_texture_count() { return g_textures.size(); }

std::int32_t c3dGLRenderer(std::int32_t command, std::int32_t arg, void* ptr) {
  switch (command) {
    case C3D_CMD_SETUP:
      glEnable(GL_NORMALIZE);
      // The layer always releases before a set-up, so nothing of an earlier scene is left here.
      glBindTexture(GL_TEXTURE_2D, nullptr);
      g_textures.clear();
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glScalex(256, 256, 65536);  // 8.8 texture coordinates to 0..1
      glMatrixMode(GL_MODELVIEW);
      glAlphaFunc(GL_LESS, 128);
      break;
    case C3D_CMD_RELEASE:
      // The context must not keep a record about to be freed as its current texture.
      glBindTexture(GL_TEXTURE_2D, nullptr);
      g_textures.clear();
      break;
    case C3D_CMD_TEXTURE:
      if (ptr) upload(arg, *static_cast<const C3dTextureUpload*>(ptr));
      break;
    case C3D_CMD_BEGIN_FRAME:
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glDisable(GL_LIGHTING);
      g_lights = 0;
      glDisable(GL_TEXTURE_2D);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glFrontFace(GL_CCW);
      break;
    case C3D_CMD_PROJECTION: {
      const auto& p = *static_cast<const C3dProjection*>(ptr);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glFrustumx(-(p.width >> 1), p.width >> 1, -(p.height >> 1), p.height >> 1, p.near_plane, p.far_plane);
      glMatrixMode(GL_MODELVIEW);
      break;
    }
    case C3D_CMD_MATERIAL:
      material(*static_cast<const C3dMaterial*>(ptr));
      break;
    case C3D_CMD_MULT_MATRIX:
      glMultMatrixx(static_cast<const GLfixed*>(ptr));
      front_face(arg);
      break;
    case C3D_CMD_ROTATE: {
      const auto* v = static_cast<const std::int16_t*>(ptr);
      glRotatex(arg, v[0], v[1], v[2]);
      break;
    }
    case C3D_CMD_SCALE: {
      const auto* v = static_cast<const float*>(ptr);
      glScalef(v[0], v[1], v[2]);
      front_face(arg);
      break;
    }
    case C3D_CMD_TRANSLATE: {
      const auto* v = static_cast<const GLfixed*>(ptr);
      glTranslatex(v[0], v[1], v[2]);
      break;
    }
    case C3D_CMD_SAVE_MATRIX:
      glGetFloatv(GL_MODELVIEW_MATRIX, static_cast<float*>(ptr));
      break;
    case C3D_CMD_LOAD_MATRIX:
      glLoadMatrixf(static_cast<const float*>(ptr));
      front_face(arg);
      break;
    case C3D_CMD_PUSH:
      glPushMatrix();
      break;
    case C3D_CMD_POP:
      glPopMatrix();
      break;
    case C3D_CMD_LIGHT: {
      if (g_lights >= C3D_GL_MAX_LIGHTS) break;
      const GLenum light = GL_LIGHT0 + static_cast<GLenum>(g_lights++);
      glEnable(GL_LIGHTING);
      glEnable(light);
      static constexpr GLfixed kPosition[4] = {0, 0, 65536, 0};
      glLightxv(light, GL_POSITION, kPosition);
      glLightxv(light, GL_DIFFUSE, static_cast<const GLfixed*>(ptr));
      glLightxv(light, GL_SPECULAR, static_cast<const GLfixed*>(ptr));
      break;
    }
    case C3D_CMD_ARRAYS: {
      const auto& a = *static_cast<const C3dArrays*>(ptr);
      glVertexPointer(3, GL_SHORT, 0, a.positions);
      glEnableClientState(GL_VERTEX_ARRAY);
      if (a.texcoords) glTexCoordPointer(2, GL_SHORT, 0, a.texcoords);
      client_array(GL_TEXTURE_COORD_ARRAY, a.texcoords != nullptr);
      if (a.colours) glColorPointer(a.colour_components, GL_UNSIGNED_BYTE, 0, a.colours);
      client_array(GL_COLOR_ARRAY, a.colours != nullptr);
      if (a.normals) glNormalPointer(GL_BYTE, 0, a.normals);
      client_array(GL_NORMAL_ARRAY, a.normals != nullptr);
      break;
    }
    case C3D_CMD_DRAW_STRIP:
      glDrawElements(GL_TRIANGLE_STRIP, arg, GL_UNSIGNED_SHORT, ptr);
      break;
    case C3D_CMD_DRAW_TRIANGLES:
      glDrawElements(GL_TRIANGLES, arg, GL_UNSIGNED_SHORT, ptr);
      break;
    default:
      break;
  }
  return 0;
}
