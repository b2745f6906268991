#include "gfx3d/effects/ss3d.h"

#include <algorithm>
#include <cstring>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/effects/text_effect.h"
#include "gfx3d/scene/c3d_gl_renderer.h"
#include "host/services/esim_trace.h"
#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/gfx/gfx_text.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"

namespace {

struct Saver {
  bool running = false;
  std::uint8_t kind = 0;
  std::uint8_t* lcd = nullptr;
  std::uint8_t* frame = nullptr;
  std::uint16_t* depth = nullptr;
  std::uint8_t* context = nullptr;
  bool gl_up = false;
  bool c3d_up = false;
  std::uint16_t scene_time = 0;
  C3dSceneInfo info{};
  std::uint16_t* text = nullptr;
  bool effect_up = false;
};

// The text effects' frame: 96 x 65, of which the dither reads rows 0-63.
std::array<std::uint8_t, SS3D_WIDTH * SS3D_TEXT_ROWS> g_text_frame;

Saver s;
Ss3dServices svc;

void* take(std::size_t n) { return svc.alloc ? svc.alloc(n) : os_mem_alloc(n); }
void give(void* p) {
  if (!p) return;
  if (svc.free) svc.free(p);
  else os_mem_free(p);
}
void trace(const char* text) {
  if (svc.trace) svc.trace(text);
  else EsimTrace("%s", text);
}
void timer_start() {
  if (svc.timer_start) svc.timer_start(SS3D_TIMER, SS3D_TIMER_TICKS);
  else os_timer_start(SS3D_TIMER, SS3D_TIMER_TICKS);
}
std::uint16_t timer_remaining() { return svc.timer_remaining ? svc.timer_remaining(SS3D_TIMER) : os_timer_remaining(SS3D_TIMER); }
void timer_stop() {
  if (svc.timer_stop) svc.timer_stop(SS3D_TIMER);
  else os_timer_stop(SS3D_TIMER);
}

// Everything start took, in reverse: used by stop and by a start that fails.
void release_scene_parts() {
  if (s.c3d_up) {
    trace("Clean up: c3dDeleteScene.\n");
    if (c3d_scene_exists()) c3dDeleteScene();
    trace("Clean up: c3dExit.\n");
    c3dExit();
    c3dGetError();
    s.c3d_up = false;
  }
  if (s.gl_up) {
    glTargetRelease();
    glContextRelease();
    s.gl_up = false;
  }
  give(s.frame);
  give(s.depth);
  give(s.context);
  s.frame = nullptr;
  s.depth = nullptr;
  s.context = nullptr;
}

void release_text_parts() {
  if (s.effect_up) text_effect_end();
  s.effect_up = false;
  give(s.text);
  s.text = nullptr;
}

void release_all() {
  release_scene_parts();
  release_text_parts();
  give(s.lcd);
  s.lcd = nullptr;
  s.running = false;
}

bool start_scene(const Saver3dItem& item) {
  s.frame = static_cast<std::uint8_t*>(take(SS3D_WIDTH * SS3D_HEIGHT));
  s.depth = static_cast<std::uint16_t*>(take(SS3D_WIDTH * SS3D_HEIGHT * 2));
  s.context = static_cast<std::uint8_t*>(take(kContextMemoryMinimum));
  if (!s.frame || !s.depth || !s.context) return false;
  std::memset(s.frame, 0, SS3D_WIDTH * SS3D_HEIGHT);
  glContextInit(s.context, kContextMemoryMinimum);
  s.gl_up = true;
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, s.frame, SS3D_WIDTH);
  glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, s.depth, 2 * SS3D_WIDTH);
  glTargetSize(GL_LUMINANCE8, SS3D_WIDTH, SS3D_HEIGHT);
  if (!c3dInit(C3D_MEM_HEAP, SS3D_SCENE_MEMORY, nullptr)) return false;
  s.c3d_up = true;
  trace("Set renderer.\n");
  c3dSetRenderer(c3dGLRenderer);
  s.info = {};
  if (!item.data || item.length == 0) return false;
  c3dLoadScene(item.data, item.length, &s.info);
  if (c3dGetError() != 0) return false;
  glClearColor(s.info.background[0], s.info.background[1], s.info.background[2], 0);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glViewport(0, 0, SS3D_WIDTH, SS3D_HEIGHT);
  return true;
}

const FontRecord* large_bold() {
  const FontRecord* font = nullptr;
  gfx_font_find("large", "bold", &font);
  return font;
}

}  // namespace

bool ss3d_glyph_metrics(std::uint16_t ch, TextEffectGlyphMetrics* out) {
  const FontRecord* font = large_bold();
  GlyphInfo glyph{};
  if (!font) return false;
  gfx_glyph_find(font, &glyph, ch);
  *out = {glyph.width, glyph.height, glyph.ascent};
  return true;
}

// Draws the character at pen 0, baseline 10 into a 16 x 16 bitmap and copies the glyph's
// pixels into its cell, its top row the cell's first; nothing outside the cell is written.
void ss3d_glyph_render(std::uint16_t ch, std::uint8_t* cell, int stride) {
  TextEffectGlyphMetrics m{};
  if (!ss3d_glyph_metrics(ch, &m)) return;
  for (int r = 0; r < m.height; ++r) std::memset(cell + r * stride, 0, static_cast<std::size_t>(m.width));
  GfxBitmap* bitmap = gfx_bitmap_create(SS3D_CELL_SIDE, SS3D_CELL_SIDE, 0);
  if (!bitmap) return;
  const std::uint16_t text[2] = {ch, 0};
  const TextPlacement place{large_bold(), text, 0, SS3D_CELL_BASELINE, 1, 1, 0, GFX_TEXT_OR, 0, 0};
  gfx_text_draw(bitmap, &place);
  GlyphInfo glyph{};
  gfx_glyph_find(large_bold(), &glyph, ch);
  const std::uint8_t* pages = gfx_bitmap_main(bitmap);
  const int top = SS3D_CELL_BASELINE - m.offset;
  for (int r = 0; r < m.height; ++r)
    for (int x = 0; x < m.width; ++x) {
      const int row = top + r, col = glyph.x_offset + x;
      if (row < 0 || row >= SS3D_CELL_SIDE || col >= SS3D_CELL_SIDE) continue;
      if (pages[(row / 8) * bitmap->row_bytes + col] & (1u << (row % 8))) cell[r * stride + x] = 1;
    }
  gfx_bitmap_free(bitmap);
}

namespace {

bool start_text(const Saver3dItem& item) {
  s.text = static_cast<std::uint16_t*>(take(SS3D_TEXT_BYTES));
  if (!s.text || !item.data || item.length == 0) return false;
  std::array<std::uint16_t, SS3D_TEXT_BYTES / 2> units{};
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<std::uint16_t>(item.name[2 * i] | item.name[2 * i + 1] << 8);
  // A leading 0xFF04 marks a text of 11 units after it.
  const std::size_t from = units[0] == SS3D_NAME_MARK ? 1 : 0;
  int length = 0;
  for (std::size_t i = from; i < units.size() && units[i] != 0; ++i) s.text[length++] = units[i];
  const int kind = s.kind;
  const int inverse = kind == 6 || kind >= 8 ? 1 : 0;
  const int font = kind >= 7 ? 1 : 0;
  if (text_effect_init(ss3d_glyph_metrics, ss3d_glyph_render) != TEXT_EFFECT_OK) return false;
  s.effect_up = true;
  // A failed effect keeps failing each frame, which leaves the frame as it was.
  text_effect_set_text(s.text, length);
  text_effect_set_effect(item.data[0]);
  text_effect_set_inverse(inverse);
  text_effect_set_font(font);
  g_text_frame.fill(0);
  return true;
}

bool begin(int kind) {
  if (s.running) ss3d_stop();
  s.lcd = static_cast<std::uint8_t*>(take(SS3D_LCD_BYTES));
  if (!s.lcd) return false;
  std::memset(s.lcd, 0, SS3D_LCD_BYTES);
  s.kind = static_cast<std::uint8_t>(kind);
  s.scene_time = 0;
  return true;
}

}  // namespace

void ss3d_services_set(const Ss3dServices& services) { svc = services; }

bool ss3d_start(int n) {
  if (n < 1 || n > 255 || !begin(n)) return false;
  Saver3dItem* item = svc.item_get ? svc.item_get(n - 1) : nullptr;
  const Saver3dItem* source = item ? item : ss3d_default_item(n - 1);
  bool ok = false;
  if (source) ok = n <= SS3D_SCENE_KINDS ? start_scene(*source) : start_text(*source);
  if (item && svc.item_free) svc.item_free(item);
  if (!ok) {
    release_all();
    return false;
  }
  timer_start();
  s.running = true;
  return true;
}

bool ss3d_start_content(const Saver3dItem& item) {
  if (!begin(1)) return false;
  if (!start_scene(item)) {
    release_all();
    return false;
  }
  timer_start();
  s.running = true;
  return true;
}

Ss3dImage ss3d_next_frame() {
  if (!s.running) return {nullptr, 0, SS3D_WIDTH, SS3D_HEIGHT};
  const std::uint16_t left = timer_remaining();
  const std::uint32_t ticks = left <= SS3D_TIMER_TICKS ? SS3D_TIMER_TICKS - left : 0;
  const std::uint32_t elapsed = ticks * SS3D_MS_PER_TICK;
  timer_start();
  if (s.kind > SS3D_SCENE_KINDS) {
    text_effect_frame(g_text_frame.data(), elapsed);
    glFrameToLcd(s.lcd, g_text_frame.data(), SS3D_WIDTH, SS3D_TEXT_ROWS, SS3D_WIDTH);
    return {s.lcd, 0, SS3D_WIDTH, SS3D_HEIGHT};
  }
  s.scene_time = static_cast<std::uint16_t>(s.scene_time + elapsed);
  c3dDrawScene(s.scene_time);
  c3dGetError();  // a file that made no scene draws nothing, step after step
  glFrameToLcd(s.lcd, s.frame, SS3D_WIDTH, SS3D_HEIGHT, SS3D_WIDTH);
  return {s.lcd, 0, SS3D_WIDTH, SS3D_HEIGHT};
}

void ss3d_stop() {
  if (!s.running) return;
  timer_stop();
  release_all();
}

bool ss3d_running() { return s.running; }
const std::uint8_t* ss3d_frame() { return s.kind > SS3D_SCENE_KINDS ? g_text_frame.data() : s.frame; }
