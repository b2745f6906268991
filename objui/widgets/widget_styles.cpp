/*
 * Finds the property list for a widget kind in a zone set by a linear search of a constant table.
 * The lists nest: a language-set property holds the address of another list, which carries the
 * fonts for that set. The data is static, so the pointer returned stays valid and is not the
 * caller's to free.
 */
#include "objui/widgets/widget_styles.h"

#include <array>

namespace {

constexpr std::uint16_t kPropC010 = 0xC010;
constexpr std::uint16_t kProp300A = 0x300A;
constexpr std::uint16_t kProp300B = 0x300B;
constexpr std::uint16_t kProp300C = 0x300C;
constexpr std::uint16_t kProp3004 = 0x3004;

const char kSmall[] = "small", kMedium[] = "medium", kLarge[] = "large", kBold[] = "bold";

// FONT expands to four words, SET to two and NOT_33 to eight. A list's leading word counts its
// words, itself included, so kContent has 1 + 8 + 2 = 11; the count must be changed along with the
// list.
#define FONT(name) prop_wide(PROP_FONT_NAME), obj_word(name), prop_wide(PROP_FONT_STYLE), obj_word(kBold)
#define SET(id, list) prop_wide(id), obj_word(list)
// Every language set except that of 33, 34 and 41.
#define NOT_33(list) SET(PROP_LANG_SET_OTHER, list), SET(PROP_LANG_SET_16, list), SET(PROP_LANG_SET_22_23, list), \
                     SET(PROP_LANG_SET_25, list)

const PropWord kMediumBold1[] = {6, FONT(kMedium), prop_packed(kPropC010, 1)};
const PropWord kSmallBold[] = {5, FONT(kSmall)};
const PropWord kLargeBold[] = {5, FONT(kLarge)};
// Kinds 24, 27 and 12: medium bold with 0xC010 = 1, small bold for 33/34/41.
const PropWord kContent[] = {11, NOT_33(kMediumBold1), SET(PROP_LANG_SET_33_34_41, kSmallBold)};
const PropWord kKind25Common[] = {13, NOT_33(kMediumBold1), SET(PROP_LANG_SET_33_34_41, kSmallBold), prop_wide(kProp300A), 0};
const PropWord kKind25[] = {3, SET(PROP_COMMON_SET, kKind25Common)};
const PropWord kKind26[] = {3, SET(PROP_LANG_SET_OTHER, kSmallBold)};
const PropWord kKind13[] = {9, prop_packed(PROP_ALIGN, 4), FONT(kSmall), prop_packed(PROP_INSET_LEFT, 0), prop_wide(kProp300A), 0};
const PropWord kKind14[] = {9, prop_packed(PROP_ALIGN, 5), FONT(kSmall), prop_packed(PROP_INSET_RIGHT, 0), prop_wide(kProp300A), 0};
const PropWord kTitleOther[] = {3, prop_wide(kProp3004), 0};
const PropWord kTitle[] = {3, SET(PROP_LANG_SET_OTHER, kTitleOther)};
const PropWord kZone72Kind95[] = {7, prop_wide(kProp300C), 2, prop_wide(kProp300B), 2, prop_wide(kProp300A), 1};

#undef FONT
#undef SET
#undef NOT_33

constexpr std::size_t kStyleRows = 16;
// The first match wins, so a row for one zone set must stand above a STYLE_ANY row of the same
// kind. Kind 17 in zone set 36 gives kTitle; in zone set 1 the search reaches the closing row and
// gives null.
const std::array<StyleRow, kStyleRows> kStyles = {{
    {STYLE_ANY, 25, kKind25},
    {STYLE_ANY, 26, kKind26},
    {STYLE_ANY, 13, kKind13},
    {STYLE_ANY, 14, kKind14},
    {STYLE_ANY, 24, kContent},
    {STYLE_ANY, 45, kSmallBold},
    {STYLE_ANY, 27, kContent},
    {STYLE_ANY, 85, kKind26},
    {STYLE_ANY, 12, kContent},
    {7, 17, kTitle},
    {36, 17, kTitle},
    {71, 17, kTitle},
    {72, 95, kZone72Kind95},
    {15, 29, kLargeBold},
    {STYLE_ANY, 43, kLargeBold},
    {0, 0, nullptr},
}};

}  // namespace

const PropWord* widget_style_find(std::uint32_t zone_set, std::uint32_t kind) {
  for (const StyleRow& r : kStyles) {
    if (r.zone_set == 0) break;
    if ((r.zone_set == zone_set || r.zone_set == STYLE_ANY) && (r.kind == kind || r.kind == STYLE_ANY)) return r.list;
  }
  return nullptr;
}
