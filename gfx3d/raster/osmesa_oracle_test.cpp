// The reference renderer of the frame tests: OSMesa's software OpenGL, in a file of its own so
// its C functions never meet this engine's functions of the same names.
#include <GL/osmesa.h>

#include <vector>

#include "gfx3d/raster/frames_test.h"

bool draw_with_osmesa(const FrameScene& s, std::array<std::uint8_t, kFrameWidth * kFrameHeight>& frame) {
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
  if (!ctx) return false;
  std::vector<std::uint8_t> rgba(4 * kFrameWidth * kFrameHeight);
  if (!OSMesaMakeCurrent(ctx, rgba.data(), GL_UNSIGNED_BYTE, kFrameWidth, kFrameHeight)) {
    OSMesaDestroyContext(ctx);
    return false;
  }
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  glViewport(0, 0, kFrameWidth, kFrameHeight);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(s.projection.data());
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(s.texture_matrix.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.modelview.data());
  if (s.depth_test) glEnable(GL_DEPTH_TEST);
  if (s.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (s.alpha_test) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, s.alpha_ref / 255.0f);
  }
  if (s.fog) glEnable(GL_FOG);  // the defaults: exponential, density 1, black
  if (s.cull) glEnable(GL_CULL_FACE);
  if (s.nicest) glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glDisable(GL_DITHER);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_SHORT, 0, s.positions.data());
  if (!s.colours.empty()) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, s.colours.data());
  }
  if (s.lighting) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, s.light_position.data());
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, s.spot_direction.data());
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, s.spot_cutoff);
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, s.spot_exponent);
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, s.linear_attenuation);
    const float spec[4] = {s.specular, s.specular, s.specular, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, s.shininess);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_SHORT, 0, s.normals.data());
    if (!s.colours.empty()) glEnable(GL_COLOR_MATERIAL);
  }
  GLuint tex = 0;
  if (s.texture_size) {
    glEnable(GL_TEXTURE_2D);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, s.texture_size, s.texture_size, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 s.texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_SHORT, 0, s.texcoords.data());
  }
  glDrawElements(s.mode, static_cast<GLsizei>(s.indices.size()), GL_UNSIGNED_SHORT, s.indices.data());
  glFinish();
  for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) frame[i] = rgba[4 * i];
  if (tex) glDeleteTextures(1, &tex);
  OSMesaDestroyContext(ctx);
  return true;
}
