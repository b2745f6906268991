/*
 * Works out which saver kind follows another and where the scroll bar's thumb sits, from the
 * arguments alone. gallery_kind_step repeats gallery_kind_next, which wraps by mode, until
 * has_picture accepts a kind. The thumb is separate integer arithmetic.
 */
#include "mmi/apps/standby/gallery_steps.h"

#include <algorithm>

namespace {

constexpr int kThumbMin = 6;
constexpr int kKindsInOrder = 22;  // 0-7 and 14-27

std::uint8_t wrap_all(std::uint8_t kind, bool forward) {
  if (forward) {
    if (kind >= GALLERY_LAST) return 0;
    if (kind == GALLERY_STORED_LAST) return GALLERY_BUILTIN_FIRST;
    return static_cast<std::uint8_t>(kind + 1);
  }
  if (kind == 0) return GALLERY_LAST;
  if (kind == GALLERY_BUILTIN_FIRST) return GALLERY_STORED_LAST;
  return static_cast<std::uint8_t>(kind - 1);
}

std::uint8_t wrap_range(std::uint8_t kind, bool forward, std::uint8_t first, std::uint8_t last) {
  // A kind outside the range lands on first in either direction: 3 in the built-in-only mode gives
  // 20.
  if (kind < first || kind > last) return first;
  if (forward) return kind == last ? first : static_cast<std::uint8_t>(kind + 1);
  return kind == first ? last : static_cast<std::uint8_t>(kind - 1);
}

}  // namespace

std::uint8_t gallery_kind_next(std::uint8_t kind, bool forward, GalleryMode mode) {
  switch (mode) {
    case GalleryMode::kBuiltInOnly: return wrap_range(kind, forward, GALLERY_USER_FIRST, GALLERY_USER_LAST);
    case GalleryMode::kStoredOnly: return wrap_range(kind, forward, 0, GALLERY_STORED_LAST);
    case GalleryMode::kAll:
    default:
      // A kind the gallery never shows steps from the last stored one.
      if (kind > GALLERY_STORED_LAST && kind < GALLERY_BUILTIN_FIRST) kind = GALLERY_STORED_LAST;
      return wrap_all(kind, forward);
  }
}

std::uint8_t gallery_kind_step(std::uint8_t kind, bool forward, GalleryMode mode, bool (*has_picture)(std::uint8_t)) {
  std::uint8_t k = kind;
  // One full round of the longest order, 8 + 14 kinds. The bound ends the search when kind lies
  // outside the order and so never comes round again.
  for (int i = 0; i < kKindsInOrder; ++i) {
    k = gallery_kind_next(k, forward, mode);
    if (k == kind || has_picture == nullptr || has_picture(k)) return k;
  }
  return kind;
}

GalleryThumb gallery_thumb(int h, int total, int position) {
  if (total <= 0) return {0, std::max(0, h - 2)};
  const int height = std::max(kThumbMin, (h - 2) / total);
  const int p = std::clamp(position, 1, total);
  // For h 40, total 22, position 22: height 6, top 32 * 21 / 22 + 1 = 31.
  return {(h - height - 2) * (p - 1) / total + 1, height};
}
