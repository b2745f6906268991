/*
 * Draws an animated waiting picture on every tenth call until the MIDlet is reported as painted.
 * The calls share three variables: a painted flag that stops the drawing, a call counter that
 * spaces the pictures and a frame index that moves on with each picture. java_loading_reset has to
 * come before a new run, since nothing else clears the flag.
 */
#include "java/port/java_loading.h"

#include <array>

#include "mmi/framework/gfx/gfx_blit.h"
#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_text.h"
#include "mmi/framework/paint/ui_image.h"
#include "platform/drivers/device_task.h"
#include "platform/kernel/os_task.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kImageX = 3, kFrameX = 22, kImageY = 14;
constexpr std::uint8_t kTextTop = 30, kSecondLine = 11;
constexpr int kTextWidth = 94;
constexpr int kFrames = 4;
constexpr std::size_t kTextChars = 128;

bool g_painted = false;
int g_calls = 0;
int g_frame = 0;

const FontRecord* softkey_font() {
  const FontRecord* font = nullptr;
  gfx_font_find("small", "bold", &font);
  return font;
}

int advance(const FontRecord* font, std::uint16_t c) {
  GlyphInfo g{};
  gfx_glyph_find(font, &g, c);
  return g.width + g.extra_advance;
}

int text_width(const FontRecord* font, const std::uint16_t* text, std::size_t n) {
  int w = 0;
  for (std::size_t i = 0; i < n && text[i]; ++i) w += advance(font, text[i]);
  return w;
}

// The zeroed buffer and the i + 1 bound keep a terminator behind the copied part, so a piece from
// the middle of a text can be drawn. The baseline is top plus the ascent of 'A', whatever letters
// the line has.
void draw_line(const FontRecord* font, const std::uint16_t* text, std::size_t n, std::uint8_t top) {
  std::array<std::uint16_t, kTextChars> line{};
  for (std::size_t i = 0; i < n && i + 1 < line.size() && text[i]; ++i) line[i] = text[i];
  GlyphInfo g{};
  gfx_glyph_find(font, &g, 'A');
  TextPlacement p{font, line.data(), 0, static_cast<std::uint8_t>(top + g.ascent), 255, 1, 0, GFX_TEXT_REPLACE, 0, 0};
  scr_text_draw(&p);
}

void draw_image(std::uint16_t id, std::uint8_t x) {
  const GfxImage* image = ui_image_get(id);
  if (image == nullptr) return;
  const ImagePlacement p{image, x, kImageY, 0, 0, 0, 0, GFX_OP_SET};
  scr_image_draw(&p);
}

void draw_picture() {
  scr_clear();
  draw_image(JAVA_LOADING_IMAGE, kImageX);
  draw_image(static_cast<std::uint16_t>(JAVA_LOADING_FRAME_FIRST + g_frame), kFrameX);
  const std::uint8_t ref[3] = {4, JAVA_LOADING_TEXT >> 8, JAVA_LOADING_TEXT & 0xFF};
  const auto* text = static_cast<const std::uint16_t*>(text_resolve(ref, text_language(), true));
  const FontRecord* font = softkey_font();
  if (text != nullptr && font != nullptr) {
    std::size_t n = 0;
    while (text[n] && n < kTextChars - 1) ++n;
    if (text_width(font, text, n) <= kTextWidth) {
      draw_line(font, text, n, kTextTop);
    } else {
      // Two lines: after the first '-', else at the first space.
      std::size_t cut = n, rest = n;
      // The hyphen stays on the first line, while a space is dropped: "ab-cd" splits into "ab-"
      // and "cd", "ab cd" into "ab" and "cd". With neither, cut and rest stay at n and the whole
      // text goes on one line.
      for (std::size_t i = 0; i < n; ++i)
        if (text[i] == u'-') {
          cut = rest = i + 1;
          break;
        }
      if (cut == n)
        for (std::size_t i = 0; i < n; ++i)
          if (text[i] == u' ') {
            cut = i;
            rest = i + 1;
            break;
          }
      draw_line(font, text, cut, kTextTop);
      if (rest < n) draw_line(font, text + rest, n - rest, kTextTop + kSecondLine);
    }
  }
  dev_display_update_req();
  g_frame = (g_frame + 1) % kFrames;
}

}  // namespace

void java_loading_screen() {
  if (g_painted) return;
  os_int_lock();
  ++g_calls;
  // Comparing with 1 draws on the first call after a reset, then on the 11th, 21st and so on.
  if (g_calls % JAVA_LOADING_EVERY == 1) draw_picture();
  os_int_unlock();
}

void java_loading_reset() {
  g_painted = false;
  g_calls = 0;
  g_frame = 0;
}

void java_screen_painted_set() { g_painted = true; }
bool java_screen_painted() { return g_painted; }
