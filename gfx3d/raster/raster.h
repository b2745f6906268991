// The draw path below glDrawElements: primitive dispatch and clipping, triangle set-up and
// spans, and the vertex attributes. UI task only; works on the context's state.
#pragma once

#include <cstdint>

#include "gfx3d/gl/gl_context.h"

// The three vertices of a triangle as the application submitted it.
struct Submitted {
  RasterVertex* v[3];
};

// Primitive dispatch.
void draw_primitive(std::int32_t i0, std::int32_t i1, std::int32_t i2, int count);
RasterVertex* fetch_vertex(std::int32_t index);
void transform_vertex(RasterVertex& v);
// Clip coordinates of an object position given as array values of `type`.
void clip_position(const std::int32_t* object, GLenum type, RasterVertex& v);
std::uint32_t position_outcodes(const std::int32_t* object, GLenum type);
void compute_outcodes(RasterVertex& v);
void project_vertex(RasterVertex& v);
void draw_line(RasterVertex& a, RasterVertex& b, const Submitted& submitted);
void draw_point(RasterVertex& v, const Submitted& submitted);
// 0 draws nothing, 1 draws the triangle as it is, 2 splits it.
int split_test(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
// Invalidates the vertex cache (arrays or transforms changed).
void vertex_cache_clear();

// Triangle set-up; edge_flags -1 marks a quad made by line or point expansion.
void draw_triangle(RasterVertex& p0, RasterVertex& p1, RasterVertex& p2, const Submitted& submitted, bool clipped,
                   int edge_flags, int offset_kind);
void interpolate_clip_vertex_attributes(RasterVertex& v, const Submitted& submitted, int facing);

// Vertex attributes.
void compute_vertex_attributes(RasterVertex& v);
// Brings the lighting data in step with the state before a draw (materials, lights, transforms).
void prepare_lighting();
