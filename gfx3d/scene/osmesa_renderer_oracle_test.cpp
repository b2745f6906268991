// In a file of its own so OpenGL's C functions never meet this engine's functions of the same names.
#include <GL/osmesa.h>

#include <cstring>
#include <vector>

#include "gfx3d/scene/c3d.h"
#include "gfx3d/scene/osmesa_renderer_test.h"

namespace {

OSMesaContext g_ctx = nullptr;
std::vector<std::uint8_t> g_rgba;
std::vector<GLuint> g_names;
std::vector<std::vector<std::uint8_t>> g_expanded;
int g_lights = 0;

void front_face(std::int32_t mirrored) { glFrontFace(mirrored ? GL_CW : GL_CCW); }

void colour(GLenum name, const C3dColour& c) {
  const float v[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
  glMaterialfv(GL_FRONT_AND_BACK, name, v);
}

}  // namespace

bool osmesa_begin(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  g_ctx = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
  if (!g_ctx) return false;
  g_rgba.assign(4 * kSceneFrameWidth * kSceneFrameHeight, 0);
  if (!OSMesaMakeCurrent(g_ctx, g_rgba.data(), GL_UNSIGNED_BYTE, kSceneFrameWidth, kSceneFrameHeight)) return false;
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  glViewport(0, 0, kSceneFrameWidth, kSceneFrameHeight);
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 0);
  glDisable(GL_DITHER);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  g_names.clear();
  g_expanded.clear();
  return true;
}

void osmesa_end(SceneFrame& frame) {
  glFinish();
  for (int i = 0; i < kSceneFrameWidth * kSceneFrameHeight; ++i) frame[static_cast<std::size_t>(i)] = g_rgba[4 * static_cast<std::size_t>(i)];
  if (!g_names.empty()) glDeleteTextures(static_cast<GLsizei>(g_names.size()), g_names.data());
  OSMesaDestroyContext(g_ctx);
  g_ctx = nullptr;
}

std::int32_t osmesa_renderer(std::int32_t command, std::int32_t arg, void* ptr) {
  switch (command) {
    case C3D_CMD_SETUP:
      glEnable(GL_NORMALIZE);
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glScalef(1 / 256.0f, 1 / 256.0f, 1);
      glMatrixMode(GL_MODELVIEW);
      glAlphaFunc(GL_LESS, 128 / 255.0f);
      break;
    case C3D_CMD_TEXTURE: {
      const auto& up = *static_cast<const C3dTextureUpload*>(ptr);
      GLuint name = 0;
      glGenTextures(1, &name);
      g_names.push_back(name);
      *up.handle = name;
      glBindTexture(GL_TEXTURE_2D, name);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      for (int level = 0; level < up.level_count; ++level) {
        const int w = up.width >> level, h = up.height >> level;
        if (up.kind == 1) {
          glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, up.levels[level]);
        } else {
          std::vector<std::uint8_t> la;
          for (int i = 0; i < w * h; ++i) {
            la.push_back(static_cast<std::uint8_t>((up.levels[level][i] >> 4) * 17));
            la.push_back(static_cast<std::uint8_t>((up.levels[level][i] & 15) * 17));
          }
          glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, la.data());
        }
      }
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, up.level_count - 1);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, up.level_count > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      break;
    }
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
      const double w = (p.width >> 1) / 65536.0, h = (p.height >> 1) / 65536.0;
      glFrustum(-w, w, -h, h, p.near_plane / 65536.0, p.far_plane / 65536.0);
      glMatrixMode(GL_MODELVIEW);
      break;
    }
    case C3D_CMD_MATERIAL: {
      const auto& m = *static_cast<const C3dMaterial*>(ptr);
      colour(GL_DIFFUSE, m.diffuse);
      colour(GL_SPECULAR, m.specular);
      colour(GL_AMBIENT, m.ambient);
      colour(GL_EMISSION, m.emission);
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<float>(m.shininess));
      glColor4ub(m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]);
      if (m.handle) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.handle);
        static constexpr GLint kEnv[] = {GL_MODULATE, GL_REPLACE, GL_DECAL, GL_BLEND};
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kEnv[(m.flags >> C3D_MAT_ENV_SHIFT) & 3]);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
      } else {
        glDisable(GL_TEXTURE_2D);
      }
      switch (m.flags & 0xF) {
        case 0: glDisable(GL_BLEND); break;
        case 1: glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE); break;
        case 2: glEnable(GL_BLEND); glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR); break;
        case 3: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        default: break;
      }
      glShadeModel(m.flags & C3D_MAT_FLAT ? GL_FLAT : GL_SMOOTH);
      glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, (m.flags & C3D_MAT_TWO_SIDED) ? 1 : 0);
      if (m.flags & C3D_MAT_TWO_SIDED) glDisable(GL_CULL_FACE);
      else glEnable(GL_CULL_FACE);
      if (m.flags & C3D_MAT_NO_DEPTH) glDisable(GL_DEPTH_TEST);
      else glEnable(GL_DEPTH_TEST);
      break;
    }
    case C3D_CMD_MULT_MATRIX: {
      float m[16];
      for (int i = 0; i < 16; ++i) m[i] = static_cast<const std::int32_t*>(ptr)[i] / 65536.0f;
      glMultMatrixf(m);
      front_face(arg);
      break;
    }
    case C3D_CMD_SCALE: {
      const auto* v = static_cast<const float*>(ptr);
      glScalef(v[0], v[1], v[2]);
      front_face(arg);
      break;
    }
    case C3D_CMD_TRANSLATE: {
      const auto* v = static_cast<const std::int32_t*>(ptr);
      glTranslatef(v[0] / 65536.0f, v[1] / 65536.0f, v[2] / 65536.0f);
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
      if (g_lights >= 4) break;
      const GLenum light = GL_LIGHT0 + static_cast<GLenum>(g_lights++);
      glEnable(GL_LIGHTING);
      glEnable(light);
      const float position[4] = {0, 0, 1, 0};
      glLightfv(light, GL_POSITION, position);
      const auto* c = static_cast<const std::int32_t*>(ptr);
      const float v[4] = {c[0] / 65536.0f, c[1] / 65536.0f, c[2] / 65536.0f, c[3] / 65536.0f};
      glLightfv(light, GL_DIFFUSE, v);
      glLightfv(light, GL_SPECULAR, v);
      break;
    }
    case C3D_CMD_ARRAYS: {
      const auto& a = *static_cast<const C3dArrays*>(ptr);
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_SHORT, 0, a.positions);
      if (a.texcoords) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_SHORT, 0, a.texcoords);
      } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      glDisableClientState(GL_COLOR_ARRAY);  // a grey per vertex: not in the scenes drawn here
      if (a.normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_BYTE, 0, a.normals);
      } else {
        glDisableClientState(GL_NORMAL_ARRAY);
      }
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
