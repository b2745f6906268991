#include "objui/input/input_modes.h"

#include "objui/input/arab_im.h"
#include "objui/input/chinese_im.h"
#include "objui/input/form_im.h"
#include "objui/input/numeric_im.h"
#include "objui/input/roman_im.h"
#include "platform/lib/ucs2.h"

namespace {

constexpr ImOptionFlags flags_of(std::initializer_list<int> set) {
  ImOptionFlags f{};
  for (int n : set) f.flag[static_cast<std::size_t>(n - 1)] = 1;
  return f;
}

constexpr ImOptionFlags kNoFlags{};
constexpr ImOptionFlags kLatinFlags = flags_of({1});
constexpr ImOptionFlags kForeign10Flags = flags_of({2, 8, 9, 10});
constexpr ImOptionFlags kPinyinFlags = flags_of({5, 6, 7, 11, 12});
constexpr ImOptionFlags kStroke0Flags = flags_of({3, 6, 7, 11, 12});
constexpr ImOptionFlags kStroke1Flags = flags_of({4, 6, 7, 11, 12});
constexpr ImOptionFlags kCRoman8aFlags = flags_of({3, 5, 7, 11, 12});
constexpr ImOptionFlags kCRoman8bFlags = flags_of({4, 5, 7, 11, 12});
constexpr ImOptionFlags kCRoman9aFlags = flags_of({3, 5, 6, 11, 12});
constexpr ImOptionFlags kCRoman9bFlags = flags_of({4, 5, 6, 11, 12});
constexpr ImOptionFlags kCNumericAFlags = flags_of({3, 5, 6, 7, 12});
constexpr ImOptionFlags kCNumericBFlags = flags_of({4, 5, 6, 7, 12});

// Latin and form-constrained modes.
constexpr InputMode kMode1{1, 0, IM_KIND_ROMAN, 0, IM_COMP_ROMAN_FULL, &kLatinFlags};
constexpr InputMode kMode20{20, 0, IM_KIND_ROMAN, 1, IM_COMP_ROMAN, &kLatinFlags};
constexpr InputMode kMode22Form{22, 0, IM_KIND_FORM, 0, IM_COMP_ROMAN, &kLatinFlags};
// Numeric modes; the second mode 2 record is the one of the lists beside the foreign methods.
constexpr InputMode kMode2{2, 0, IM_KIND_TEXT_NUMERIC, 1, IM_COMP_TEXT_NUMERIC, &kNoFlags};
constexpr InputMode kMode19{19, 0, IM_KIND_TEXT_NUMERIC, 2, IM_COMP_TEXT_NUMERIC, &kNoFlags};
constexpr InputMode kMode21Numeric{21, 0, IM_KIND_TEXT_NUMERIC, 3, IM_COMP_TEXT_NUMERIC, &kNoFlags};
constexpr InputMode kMode2b{2, 0, IM_KIND_TEXT_NUMERIC, 9, IM_COMP_TEXT_NUMERIC, &kNoFlags};
constexpr InputMode kMode17{17, 0, IM_KIND_TEXT_NUMERIC, 8, IM_COMP_TEXT_NUMERIC, &kNoFlags};
constexpr InputMode kMode18{18, 0, IM_KIND_PURE_NUMERIC, 0, IM_COMP_PURE_NUMERIC, &kNoFlags};
constexpr InputMode kMode3{3, 0, IM_KIND_PURE_NUMERIC, 4, IM_COMP_PURE_NUMERIC, &kNoFlags};
constexpr InputMode kMode13{13, 0, IM_KIND_PURE_NUMERIC, 5, IM_COMP_PURE_NUMERIC, &kNoFlags};
constexpr InputMode kMode15{15, 0, IM_KIND_PURE_NUMERIC, 7, IM_COMP_PURE_NUMERIC, &kNoFlags};
// Methods outside this toolkit.
constexpr InputMode kMode10{10, 0, IM_KIND_FOREIGN, 0, IM_COMP_FOREIGN_10, &kForeign10Flags};
constexpr InputMode kMode11{11, 0, IM_KIND_FOREIGN, 0, IM_COMP_FOREIGN, &kNoFlags};
constexpr InputMode kMode12{12, 0, IM_KIND_FOREIGN, 1, IM_COMP_FOREIGN, &kNoFlags};
constexpr InputMode kMode16{16, 0, IM_KIND_FOREIGN, 2, IM_COMP_FOREIGN, &kNoFlags};
// Arabic-script modes.
constexpr InputMode kArab21{21, 0, IM_KIND_ARABIC, 2, IM_COMP_ARABIC, &kNoFlags};
constexpr InputMode kArab22{22, 0, IM_KIND_ARABIC, 1, IM_COMP_ARABIC, &kNoFlags};
constexpr InputMode kArab23{23, 0, IM_KIND_ARABIC, 3, IM_COMP_ARABIC, &kNoFlags};
constexpr InputMode kArab24{24, 0, IM_KIND_ARABIC, 5, IM_COMP_ARABIC, &kNoFlags};
constexpr InputMode kArab25{25, 0, IM_KIND_ARABIC, 4, IM_COMP_ARABIC, &kNoFlags};
constexpr InputMode kArab26{26, 0, IM_KIND_ARABIC, 6, IM_COMP_ARABIC, &kNoFlags};
// Chinese modes: the records of lists 8 and 9 ("a") and of lists 7 and 10 ("b").
constexpr InputMode kMode4{4, 1, IM_KIND_PINYIN, 0, IM_COMP_CHINESE, &kPinyinFlags};
constexpr InputMode kMode5{5, 1, IM_KIND_PINYIN, 1, IM_COMP_CHINESE, &kPinyinFlags};
constexpr InputMode kMode6a{6, 1, IM_KIND_STROKE, 0, IM_COMP_CHINESE, &kStroke0Flags};
constexpr InputMode kMode6b{6, 1, IM_KIND_STROKE, 1, IM_COMP_CHINESE, &kStroke1Flags};
constexpr InputMode kMode8a{8, 0, IM_KIND_CROMAN, 0, IM_COMP_CHINESE, &kCRoman8aFlags};
constexpr InputMode kMode8b{8, 0, IM_KIND_CROMAN, 0, IM_COMP_CHINESE, &kCRoman8bFlags};
constexpr InputMode kMode9a{9, 0, IM_KIND_CROMAN, 1, IM_COMP_CHINESE, &kCRoman9aFlags};
constexpr InputMode kMode9b{9, 0, IM_KIND_CROMAN, 1, IM_COMP_CHINESE, &kCRoman9bFlags};
constexpr InputMode kMode7a{7, 0, IM_KIND_CNUMERIC, 0, IM_COMP_CHINESE, &kCNumericAFlags};
constexpr InputMode kMode7b{7, 0, IM_KIND_CNUMERIC, 0, IM_COMP_CHINESE, &kCNumericBFlags};

constexpr LayoutDescriptor zone(std::uint32_t id) { return {nullptr, id}; }

#define IM_LIST(name, ...)                                   \
  constexpr const InputMode* name##_modes[] = {__VA_ARGS__}; \
  constexpr std::uint32_t name##_count = sizeof(name##_modes) / sizeof(name##_modes[0])

IM_LIST(k0, &kMode1, &kMode2);
constexpr LayoutDescriptor k0_zones[] = {zone(29), zone(26)};
IM_LIST(k1, &kMode10, &kMode11, &kMode12, &kMode16, &kMode2b);
constexpr LayoutDescriptor k1_zones[] = {zone(28), zone(29), zone(29), zone(29), zone(28)};
IM_LIST(k2, &kMode18);
constexpr LayoutDescriptor k2_zones[] = {zone(24)};
IM_LIST(k3, &kMode3);
constexpr LayoutDescriptor k3_zones[] = {zone(26)};
constexpr LayoutDescriptor k4_zones[] = {zone(28)};
IM_LIST(k5, &kMode1);
constexpr LayoutDescriptor k5_zones[] = {zone(29)};
IM_LIST(k6, &kMode2, &kMode3, &kMode1);
constexpr LayoutDescriptor k6_zones[] = {zone(26), zone(24), zone(29)};
IM_LIST(k7, &kMode5, &kMode6b, &kMode8b, &kMode9b, &kMode7b);
IM_LIST(k8, &kMode4, &kMode6a, &kMode8a, &kMode9a, &kMode7a);
constexpr LayoutDescriptor k91_zones[] = {zone(91), zone(91), zone(91), zone(91), zone(91)};
constexpr LayoutDescriptor k108_zones[] = {zone(108), zone(108), zone(108), zone(108), zone(108)};
constexpr LayoutDescriptor k11_zones[] = {zone(31), zone(28)};
IM_LIST(k12, &kMode15);
IM_LIST(k13, &kMode13, &kMode17);
constexpr LayoutDescriptor k13_zones[] = {zone(26), zone(26)};
IM_LIST(k14, &kMode17);
IM_LIST(k15, &kMode13);
IM_LIST(k16, &kMode20, &kMode19);
constexpr LayoutDescriptor k16_zones[] = {zone(29), zone(26)};
IM_LIST(k17, &kMode21Numeric);
IM_LIST(k18, &kMode22Form);
constexpr LayoutDescriptor k18_zones[] = {zone(29)};
IM_LIST(kArabFive, &kArab22, &kArab21, &kArab26, &kArab25, &kArab24);
IM_LIST(kArabFour, &kArab23, &kArab21, &kArab26, &kArab25);
constexpr LayoutDescriptor k32_zones[] = {zone(32), zone(32), zone(32), zone(32), zone(32)};
constexpr LayoutDescriptor k26_zones[] = {zone(26), zone(26), zone(26), zone(26), zone(26)};
constexpr LayoutDescriptor k25_zones[] = {zone(26), zone(29), zone(29), zone(29), zone(26)};

#undef IM_LIST

// In table order; languages 22 and 23 are the Chinese ones, 16 and 25 the right-to-left ones.
constexpr ModeSet kModeSets[] = {
    {5, IM_LANGUAGE_ANY, 0, 0, &kNoFlags},  {4, IM_LANGUAGE_ANY, 1, 0, &kNoFlags},
    {1, IM_LANGUAGE_ANY, 2, 0, &kNoFlags},  {2, IM_LANGUAGE_ANY, 3, 0, &kNoFlags},
    {3, IM_LANGUAGE_ANY, 4, 0, &kNoFlags},  {6, IM_LANGUAGE_ANY, 5, 0, &kNoFlags},
    {7, IM_LANGUAGE_ANY, 6, 0, &kNoFlags},  {4, 22, 1, 0, &kNoFlags},
    {5, 22, 9, 0, &kNoFlags},               {4, 23, 1, 0, &kNoFlags},
    {5, 23, 10, 0, &kNoFlags},              {6, 22, 9, 0, &kNoFlags},
    {6, 23, 10, 0, &kNoFlags},              {15, IM_LANGUAGE_ANY, 0, 0, &kNoFlags},
    {19, IM_LANGUAGE_ANY, 25, 0, &kNoFlags}, {8, IM_LANGUAGE_ANY, 11, 0, &kNoFlags},
    {8, 22, 8, 0, &kNoFlags},               {8, 23, 7, 0, &kNoFlags},
    {9, IM_LANGUAGE_ANY, 12, 0, &kNoFlags}, {14, IM_LANGUAGE_ANY, 13, 0, &kNoFlags},
    {12, IM_LANGUAGE_ANY, 14, 0, &kNoFlags}, {13, IM_LANGUAGE_ANY, 15, 0, &kNoFlags},
    {16, IM_LANGUAGE_ANY, 16, 0, &kNoFlags}, {17, IM_LANGUAGE_ANY, 17, 0, &kNoFlags},
    {18, IM_LANGUAGE_ANY, 18, 0, &kNoFlags}, {8, 16, 19, 0, &kNoFlags},
    {8, 25, 20, 0, &kNoFlags},              {5, 16, 21, 0, &kNoFlags},
    {5, 25, 22, 0, &kNoFlags},              {6, 16, 23, 0, &kNoFlags},
    {6, 25, 24, 0, &kNoFlags},
};

// The methods built so far; the others create nothing yet.
constexpr std::array<const ClassDescriptor*, IM_KIND_COUNT> kBuiltClasses = {
    &RomanIM_Class.base, &InpFormIM_Class.base, &TextNumericIM_Class.base, &PureNumericIM_Class.base,
    &ARABIM_Class.base,   &PinyinIM_Class.base,   &StrokeIM_Class.base,        &CRomanIM_Class.base,
    &CNumericIM_Class.base};
std::array<const ClassDescriptor*, IM_KIND_COUNT> g_classes = kBuiltClasses;

struct InlineText {
  std::uint8_t tag[2];
  Ucs2Char text[8];
};
constexpr InlineText kMissing{{4, 255}, {u'M', u'I', u'S', u'S', u'I', u'N', u'G', 0}};
constexpr std::uint8_t kText1600[] = {4, 1600 >> 8, 1600 & 0xFF};
constexpr std::uint8_t kText1599[] = {4, 1599 >> 8, 1599 & 0xFF};

}  // namespace

const std::array<ModeList, IM_MODE_LISTS> kImModeLists = {{
    {k0_count, k0_modes, k0_zones},
    {k1_count, k1_modes, k1_zones},
    {k2_count, k2_modes, k2_zones},
    {k3_count, k3_modes, k3_zones},
    {k3_count, k3_modes, k4_zones},
    {k5_count, k5_modes, k5_zones},
    {k6_count, k6_modes, k6_zones},
    {k7_count, k7_modes, k91_zones},
    {k8_count, k8_modes, k91_zones},
    {k8_count, k8_modes, k108_zones},
    {k7_count, k7_modes, k108_zones},
    {k0_count, k0_modes, k11_zones},
    {k12_count, k12_modes, k3_zones},
    {k13_count, k13_modes, k13_zones},
    {k14_count, k14_modes, k3_zones},
    {k15_count, k15_modes, k3_zones},
    {k16_count, k16_modes, k16_zones},
    {k17_count, k17_modes, k3_zones},
    {k18_count, k18_modes, k18_zones},
    {kArabFive_count, kArabFive_modes, k32_zones},
    {kArabFour_count, kArabFour_modes, k32_zones},
    {kArabFive_count, kArabFive_modes, k26_zones},
    {kArabFour_count, kArabFour_modes, k26_zones},
    {kArabFive_count, kArabFive_modes, k26_zones},
    {kArabFour_count, kArabFour_modes, k26_zones},
    {k1_count, k1_modes, k25_zones},
}};

const std::array<const std::uint8_t*, IM_OPTION_TEXTS> kImOptionTexts = {
    kMissing.tag, kText1600, kMissing.tag, kText1599, kMissing.tag, kMissing.tag,
    kMissing.tag, kMissing.tag, kMissing.tag, kMissing.tag, kMissing.tag};

const ModeSet* im_mode_set_find(std::uint16_t kind, std::uint16_t language) {
  const ModeSet* any = nullptr;
  for (const ModeSet& s : kModeSets) {
    if (s.kind != kind) continue;
    if (s.language == language) return &s;
    if (s.language == IM_LANGUAGE_ANY) any = &s;
  }
  return any;
}

const ModeList* im_mode_list(const ModeSet* set) {
  return set && set->list < kImModeLists.size() ? &kImModeLists[set->list] : nullptr;
}

const ClassDescriptor* im_class_of(ImKind kind) { return kind < IM_KIND_FOREIGN ? g_classes[kind] : nullptr; }

void im_class_set(ImKind kind, const ClassDescriptor* cls) {
  if (kind < IM_KIND_FOREIGN) g_classes[kind] = cls;
}

void im_classes_reset() { g_classes = kBuiltClasses; }
