/*
 * Builds the edit controller an input method works through and paints carets without letting them
 * spill out of the method's area. im_engine_new pairs a text view with the line table that fits
 * it, while the run-based engine is made whole by its own constructor. The two caret paints hold
 * an OutsideKept object around the controller's paint call: it copies the screen planes first and
 * puts back every pixel outside the area afterwards.
 */
#include "objui/input/im_engine.h"

#include <array>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"

namespace {

constexpr std::uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Main, second and mask planes of the screen at most.
constexpr std::size_t kScreenPlaneBytes = static_cast<std::size_t>(GFX_SCREEN_WIDTH) * ((GFX_SCREEN_HEIGHT + 7) / 8);
constexpr std::size_t kMaxScreenBytes = 3 * kScreenPlaneBytes;

// The screen's planes as they were before a paint; on leaving, every pixel outside the area
// gets its old value back (in every plane, so a blinking caret leaves no blink either).
class OutsideKept {
 public:
  explicit OutsideKept(const ByteRect& area) : area_(area) {
    screen_ = gfx_screen_get();
    // A null screen_ is the mark for "nothing saved"; the destructor then returns at once and the
    // paint stays as the controller made it.
    if (!screen_ || screen_->width > GFX_SCREEN_WIDTH || screen_->height > GFX_SCREEN_HEIGHT) {
      screen_ = nullptr;  // not the screen this was sized for: paint unclipped
      return;
    }
    bytes_ = planes() * plane_bytes();
    // The plane size comes from row_bytes and height8, not from width and height, so a screen that
    // passed the size test above can still need more than the buffer holds.
    if (bytes_ > saved_.size()) {
      screen_ = nullptr;
      return;
    }
    // One copy takes all planes, which relies on the second and mask planes following the main one
    // without a gap, each plane_bytes() long.
    std::memcpy(saved_.data(), gfx_bitmap_main(screen_), bytes_);
  }
  ~OutsideKept() {
    if (!screen_) return;
    std::uint8_t* now = gfx_bitmap_main(screen_);
    const int pages = screen_->height8 / 8;
    for (std::size_t plane = 0; plane < planes(); ++plane) {
      for (int page = 0; page < pages; ++page) {
        // Each byte holds eight rows of one column, bit 0 being the top row. For an area with y 10
        // and h 4, page 1 (rows 8 to 15) gives bits 2 to 5, that is 0x3C.
        const std::uint8_t rows = rows_inside(page);
        const std::size_t base = plane * plane_bytes() + static_cast<std::size_t>(page) * screen_->row_bytes;
        for (int x = 0; x < screen_->width; ++x) {
          const std::uint8_t keep = x >= area_.x && x < area_.x + area_.w ? rows : 0;
          std::uint8_t& b = now[base + static_cast<std::size_t>(x)];
          // Bits set in keep stay as painted, the others come from the saved copy. Left or right
          // of the area keep is 0, so the whole byte is restored.
          b = static_cast<std::uint8_t>((b & keep) | (saved_[base + static_cast<std::size_t>(x)] & ~keep));
        }
      }
    }
  }
  OutsideKept(const OutsideKept&) = delete;
  OutsideKept& operator=(const OutsideKept&) = delete;

 private:
  std::size_t plane_bytes() const { return static_cast<std::size_t>(screen_->row_bytes) * (screen_->height8 / 8); }
  std::size_t planes() const { return 1 + (screen_->second_offset ? 1 : 0) + (screen_->mask_offset ? 1 : 0); }
  // The bits of page `page` whose rows lie inside the area.
  std::uint8_t rows_inside(int page) const {
    std::uint8_t bits = 0;
    for (int k = 0; k < 8; ++k) {
      const int y = page * 8 + k;
      if (y >= area_.y && y < area_.y + area_.h) bits = static_cast<std::uint8_t>(bits | (1u << k));
    }
    return bits;
  }

  ByteRect area_;
  GfxBitmap* screen_ = nullptr;
  std::size_t bytes_ = 0;
  std::array<std::uint8_t, kMaxScreenBytes> saved_{};
};

}  // namespace

const BarRecord kImBarCaret = {0, 0, SPAN_CARET, SPAN_SINGLE, 2, 0x45, 0x24, 0, 1, -1, 0, 0, -1, 0};
const SpanRecord kImSpanCaret = {nullptr, kSolid, SPAN_CARET, SPAN_CARET, 5, 1, 4, 1, 0, -1, -1, 1};
const BarRecord kImArabicCaret = {0, 0, SPAN_CARET, SPAN_SINGLE_STROKE, 4, 0x45, 0x22, 1, 1, -1, -1, -1, -1, 0};

EditController* im_engine_new(ImEngineFactory factory, const FontRecord* font, std::uint8_t line_gap,
                              TextBuffer* buffer, const ImEngineSize& size, std::uint8_t capacity,
                              const TemplateDescriptor* templ) {
  if (!font || !buffer) return nullptr;
  const LineSettings settings{size.rows, size.width};
  TextView* view = nullptr;
  // View and table must count lines the same way, so only the bottom-up case swaps the table. A
  // factory value outside the enum leaves view null and ends in a null result.
  const LineTableOps* table = &kLineTableOps;
  switch (factory) {
    case IM_ENGINE_PLAIN: view = text_view_new(&kPlainViewOps, font, line_gap, buffer); break;
    case IM_ENGINE_BOTTOM_UP:
      view = text_view_new(&kBottomUpViewOps, font, line_gap, buffer);
      table = &kBottomUpTableOps;
      break;
    case IM_ENGINE_MASKED: view = text_view_new(&kMaskedViewOps, font, line_gap, buffer); break;
    case IM_ENGINE_RUNS: return run_engine_new(font, line_gap, buffer, capacity, size.rect);
    case IM_ENGINE_TEMPLATE:
      if (!templ) return nullptr;
      view = template_view_new(font, line_gap, buffer, templ);
      break;
  }
  if (!view) return nullptr;
  return edit_engine_new(view, table, capacity, settings);
}

std::uint32_t im_caret_bars(EditController* c, const BarRecord& record, const ByteRect& area) {
  if (!c) return 0;
  // The object needs its name: it must live until the paint call in the return statement is done,
  // because its destructor does the restoring.
  const OutsideKept kept(area);
  return c->ops->paint_bars(c, &record);
}

std::uint32_t im_caret_span(EditController* c, const SpanRecord& record, const ByteRect& area) {
  if (!c) return 0;
  const OutsideKept kept(area);
  return c->ops->paint_span(c, &record);
}

const ByteRect* im_paint_area(ObjWord client, ObjWord paint) {
  // An empty paint rectangle counts as not given, so the caller then clips to the client
  // rectangle.
  const auto* p = word_ptr<const ByteRect>(paint);
  return p && !rect_empty(*p) ? p : word_ptr<const ByteRect>(client);
}
