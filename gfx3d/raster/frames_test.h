// A small scene both renderers draw: this engine and the software OpenGL of OSMesa.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kFrameWidth = 96, kFrameHeight = 64;

struct FrameScene {
  std::string name;
  std::vector<std::int16_t> positions;  // x, y, z
  std::vector<std::uint8_t> colours;    // r, g, b, a; empty: white
  std::vector<std::int16_t> normals;    // x, y, z in 1.15; empty: none
  std::vector<std::int16_t> texcoords;  // s, t; empty: none
  std::vector<std::uint16_t> indices;
  unsigned mode = 4;  // the standard's primitive numbers
  std::array<float, 16> projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 16> modelview{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 16> texture_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool depth_test = false, blend = false, alpha_test = false, fog = false, lighting = false, cull = false;
  bool nicest = false;
  // Light 0 as the scene sets it (the defaults of the standard otherwise), in the eye space of
  // the modelview in force; specular material and shininess.
  std::array<float, 4> light_position{0, 0, 1, 0};
  std::array<float, 3> spot_direction{0, 0, -1};
  float spot_cutoff = 180, spot_exponent = 0, linear_attenuation = 0;
  float specular = 0, shininess = 0;
  std::uint8_t alpha_ref = 0;  // alpha test GREATER this
  // A luminance texture, modulated; bilinear and repeating.
  int texture_size = 0;
  std::vector<std::uint8_t> texels;
  // Largest difference allowed inside the covered area.
  int tolerance = 0;
  // Inner edges (depth intersections, minified texels) may move by a pixel: a pixel may match
  // the reference at itself or at one of its eight neighbours.
  bool inner_edges = false;
};

// Renders the scene with OSMesa into a luminance frame (the red channel), row 0 at the top.
// False when OSMesa cannot make a context.
bool draw_with_osmesa(const FrameScene& scene, std::array<std::uint8_t, kFrameWidth * kFrameHeight>& frame);
