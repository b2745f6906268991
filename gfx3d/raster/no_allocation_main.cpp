// Drawing allocates nothing: an executable of its own, since it replaces operator new for the
// whole process.
#include <cstdlib>
#include <new>

#include "gfx3d/raster/raster_test_context.h"

namespace {

bool g_counting = false;
int g_allocations = 0;

void* allocate(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Drawing = RasterTest;

TEST_F(Drawing, AllocatesNothing) {
  positions({8, 8, 0, 8, 120, 0, 200, 8, 0, 250, 100, 0});
  const std::uint8_t colours[] = {10, 10, 10, 255, 90, 90, 90, 255, 170, 170, 170, 255, 250, 250, 250, 255};
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FOG);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  const std::vector<std::uint8_t> idx = {0, 1, 2, 1, 3, 2};
  indices_ = idx;
  g_allocations = 0;
  g_counting = true;
  for (GLenum mode : {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES, GL_LINE_LOOP, GL_POINTS})
    glDrawElements(mode, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_BYTE, indices_.data());
  g_counting = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_GT(covered(), 0);
}

}  // namespace
