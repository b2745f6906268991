#include "objui/layouts/zone_tables.h"

#include <array>

namespace {

#define Z(x0, y0, x1, y1, id) Zone{x0, y0, x1, y1, id}
constexpr Zone kEnd = {0, 0, 0, 0, ZONE_TABLE_END};

// --- the default list ---------------------------------------------------------------------------
constexpr Zone kSet1[] = {Z(0, 0, 95, 64, ZONE_SCREEN), kEnd};
// Three text rows (the toolkit's own test screens).
constexpr Zone kSet2[] = {Z(0, 0, 95, 21, 30), Z(0, 26, 95, 35, 31), Z(0, 40, 95, 49, 32), kEnd};
constexpr Zone kSet4[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                          Z(0, 9, 6, 38, ZONE_SIGNAL_BAR),    Z(77, 9, 83, 38, ZONE_BATTERY_BAR),
                          Z(0, 0, 86, 7, ZONE_TITLE),         Z(7, 9, 88, 24, 18),
                          Z(7, 25, 88, 53, 19),               kEnd};
constexpr Zone kSet7[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                          Z(0, 0, 86, 7, ZONE_TITLE),         Z(0, 9, 91, 53, 24),
                          Z(93, 0, 95, 53, ZONE_SCROLLBAR),   kEnd};
constexpr Zone kSet8[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                          Z(0, 0, 86, 7, ZONE_TITLE),         Z(0, 9, 91, 53, ZONE_CONTENT),
                          Z(93, 0, 95, 53, ZONE_SCROLLBAR),   kEnd};
constexpr Zone kSet26[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                           Z(0, 0, 95, 7, ZONE_TITLE), Z(0, 10, 95, 19, 45), Z(0, 21, 95, 53, 44), kEnd};
// Set 26 with a two-line upper text.
constexpr Zone kSet27[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                           Z(0, 0, 95, 7, ZONE_TITLE), Z(0, 10, 95, 29, 45), Z(0, 31, 95, 53, 44), kEnd};
constexpr Zone kSet43[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                           Z(0, 0, 86, 7, ZONE_TITLE), Z(14, 11, 95, 50, 20), Z(0, 11, 13, 20, 21), kEnd};
constexpr Zone kSet89[] = {Z(0, 0, 95, 8, ZONE_TITLE), Z(0, 9, 95, 52, 115), Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT),
                           Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT), kEnd};
// The layout selector's variant sets. 24: an upper text and a scrolled lower text; 28: one
// text under the title; 29/30: an icon beside an upper text of one or two lines; 31: a
// scrolled text; 32: a picture with the soft keys; 91: a picture under the title; 108: a
// header row above a scrolled list.
constexpr Zone kSet24[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                           Z(0, 0, 95, 7, ZONE_TITLE), Z(0, 10, 95, 19, 45), Z(0, 21, 91, 53, 44),
                           Z(93, 21, 95, 53, ZONE_SCROLLBAR), kEnd};
constexpr Zone kSet28[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                           Z(0, 0, 95, 7, ZONE_TITLE), Z(0, 10, 95, 53, 44), kEnd};
constexpr Zone kSet29[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                           Z(0, 0, 95, 7, ZONE_TITLE), Z(0, 10, 13, 19, 21), Z(16, 10, 95, 19, 45),
                           Z(0, 21, 95, 53, 44), kEnd};
constexpr Zone kSet30[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                           Z(0, 0, 95, 7, ZONE_TITLE), Z(0, 10, 13, 29, 21), Z(16, 10, 95, 29, 45),
                           Z(0, 31, 95, 53, 44), kEnd};
constexpr Zone kSet31[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                           Z(0, 0, 86, 7, ZONE_TITLE), Z(0, 9, 91, 53, 44), Z(93, 0, 95, 53, ZONE_SCROLLBAR), kEnd};
constexpr Zone kSet32[] = {Z(0, 0, 95, 55, 115), Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT),
                           Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT), kEnd};
constexpr Zone kSet91[] = {Z(0, 0, 95, 8, ZONE_TITLE), Z(0, 9, 95, 55, 115), Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT),
                           Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT), kEnd};
constexpr Zone kSet108[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                            Z(0, 0, 86, 7, ZONE_TITLE), Z(0, 9, 91, 17, 45), Z(0, 19, 91, 53, ZONE_CONTENT),
                            Z(93, 0, 95, 53, ZONE_SCROLLBAR), kEnd};
constexpr GridSize kGrid103 = {1, 9}, kGrid104 = {9, 4}, kGrid106 = {4, 1};

constexpr ZoneSet kDefault[] = {
    {kSet1, nullptr, 1},   {kSet2, nullptr, 2},   {kSet4, nullptr, 4},   {kSet7, nullptr, 7},
    {kSet8, nullptr, 8},   {kSet24, nullptr, 24}, {kSet26, nullptr, 26}, {kSet27, nullptr, 27},
    {kSet28, nullptr, 28}, {kSet29, nullptr, 29}, {kSet30, nullptr, 30}, {kSet31, nullptr, 31},
    {kSet32, nullptr, 32}, {kSet43, nullptr, 43}, {kSet89, nullptr, 89}, {kSet91, nullptr, 91},
    {kSet108, nullptr, 108},
    {nullptr, &kGrid103, 103}, {nullptr, &kGrid104, 104}, {nullptr, &kGrid106, 106}, {nullptr, nullptr, 0},
};

// --- the right-to-left list: side-by-side zones mirrored -----------------------------------------
constexpr Zone kSet43Rtl[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                              Z(9, 0, 95, 7, ZONE_TITLE), Z(0, 11, 81, 50, 20), Z(82, 11, 95, 20, 21), kEnd};
constexpr Zone kSet29Rtl[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                              Z(0, 0, 95, 7, ZONE_TITLE), Z(82, 10, 95, 19, 21), Z(0, 10, 79, 19, 45),
                              Z(0, 21, 95, 53, 44), kEnd};
constexpr Zone kSet30Rtl[] = {Z(0, 56, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 56, 95, 64, ZONE_SOFTKEY_RIGHT),
                              Z(0, 0, 95, 7, ZONE_TITLE), Z(82, 10, 95, 29, 21), Z(0, 10, 79, 29, 45),
                              Z(0, 31, 95, 53, 44), kEnd};
constexpr ZoneSet kRightToLeft[] = {
    {kSet1, nullptr, 1},      {kSet2, nullptr, 2},      {kSet4, nullptr, 4},   {kSet7, nullptr, 7},
    {kSet8, nullptr, 8},      {kSet24, nullptr, 24},    {kSet26, nullptr, 26}, {kSet27, nullptr, 27},
    {kSet28, nullptr, 28},    {kSet29Rtl, nullptr, 29}, {kSet30Rtl, nullptr, 30}, {kSet31, nullptr, 31},
    {kSet32, nullptr, 32},    {kSet43Rtl, nullptr, 43}, {kSet89, nullptr, 89}, {kSet91, nullptr, 91},
    {kSet108, nullptr, 108},
    {nullptr, &kGrid103, 103}, {nullptr, &kGrid104, 104}, {nullptr, &kGrid106, 106}, {nullptr, nullptr, 0},
};

// --- the large-font list: soft keys from row 53, taller titles -------------------------------------
constexpr Zone kSet4Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                               Z(0, 15, 6, 38, ZONE_SIGNAL_BAR),    Z(77, 15, 83, 38, ZONE_BATTERY_BAR),
                               Z(0, 0, 95, 14, ZONE_TITLE),         Z(7, 15, 88, 30, 18),
                               Z(7, 31, 88, 52, 19),                kEnd};
constexpr Zone kSet7Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                               Z(0, 0, 91, 14, ZONE_TITLE),         Z(0, 15, 91, 52, 24),
                               Z(93, 0, 95, 52, ZONE_SCROLLBAR),    kEnd};
constexpr Zone kSet8Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                               Z(0, 0, 91, 14, ZONE_TITLE),         Z(0, 15, 91, 52, ZONE_CONTENT),
                               Z(93, 0, 95, 52, ZONE_SCROLLBAR),    kEnd};
constexpr Zone kSet26Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 95, 27, 45), Z(0, 28, 95, 52, 44), kEnd};
constexpr Zone kSet27Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 95, 37, 45), Z(0, 38, 95, 52, 44), kEnd};
constexpr Zone kSet43Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                Z(0, 0, 95, 14, ZONE_TITLE), Z(14, 15, 95, 52, 20), Z(0, 15, 13, 28, 21), kEnd};
constexpr Zone kSet89Large[] = {Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 95, 52, 115),
                                Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT), kEnd};
constexpr Zone kSet24Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 95, 27, 45), Z(0, 28, 91, 52, 44),
                                Z(93, 28, 95, 52, ZONE_SCROLLBAR), kEnd};
constexpr Zone kSet28Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 95, 52, 44), kEnd};
constexpr Zone kSet29Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 13, 27, 21), Z(16, 15, 95, 27, 45),
                                Z(0, 28, 95, 52, 44), kEnd};
constexpr Zone kSet30Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 13, 39, 21), Z(16, 15, 95, 39, 45),
                                Z(0, 40, 95, 52, 44), kEnd};
constexpr Zone kSet31Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                Z(0, 0, 91, 14, ZONE_TITLE), Z(0, 15, 91, 52, 44), Z(93, 0, 95, 52, ZONE_SCROLLBAR),
                                kEnd};
constexpr Zone kSet32Large[] = {Z(0, 0, 95, 52, 115), Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT),
                                Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT), kEnd};
constexpr Zone kSet91Large[] = {Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 95, 52, 115),
                                Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT), kEnd};
constexpr Zone kSet108Large[] = {Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT),
                                 Z(0, 0, 91, 14, ZONE_TITLE), Z(0, 15, 91, 27, 45), Z(0, 28, 91, 52, ZONE_CONTENT),
                                 Z(93, 0, 95, 52, ZONE_SCROLLBAR), kEnd};
constexpr ZoneSet kLargeFont[] = {
    {kSet1, nullptr, 1},          {kSet2, nullptr, 2},          {kSet4Large, nullptr, 4},
    {kSet7Large, nullptr, 7},     {kSet8Large, nullptr, 8},     {kSet24Large, nullptr, 24},
    {kSet26Large, nullptr, 26},   {kSet27Large, nullptr, 27},   {kSet28Large, nullptr, 28},
    {kSet29Large, nullptr, 29},   {kSet30Large, nullptr, 30},   {kSet31Large, nullptr, 31},
    {kSet32Large, nullptr, 32},   {kSet43Large, nullptr, 43},   {kSet89Large, nullptr, 89},
    {kSet91Large, nullptr, 91},   {kSet108Large, nullptr, 108},
    {nullptr, &kGrid103, 103},  {nullptr, &kGrid104, 104},  {nullptr, &kGrid106, 106},  {nullptr, nullptr, 0},
};

// A title that needs two lines.
constexpr Zone kSet89Alternate[] = {Z(0, 0, 95, 14, ZONE_TITLE), Z(0, 15, 95, 52, 115),
                                    Z(0, 53, 47, 64, ZONE_SOFTKEY_LEFT), Z(48, 53, 95, 64, ZONE_SOFTKEY_RIGHT), kEnd};
constexpr ZoneSet kAlternates[] = {{kSet89Alternate, nullptr, 89}, {nullptr, nullptr, 0}};

#undef Z

constexpr std::array<ZoneLanguageRow, 9> kLanguages = {{
    {1, kDefault, 1, 1},
    {16, kRightToLeft, 0, 0},
    {25, kRightToLeft, 0, 0},
    {22, kLargeFont, 2, 2},
    {23, kLargeFont, 2, 2},
    {33, kLargeFont, 2, 2},
    {34, kLargeFont, 2, 2},
    {41, kLargeFont, 2, 2},
    {0, nullptr, 0, 0},
}};

// Every set of the default list is in every list, and no table has more zones than a pass
// can count.
constexpr bool has_set(const ZoneSet* list, std::uint8_t n) {
  for (; list->number != 0; ++list)
    if (list->number == n) return true;
  return false;
}
constexpr bool zones_fit(const ZoneSet* list) {
  for (; list->number != 0; ++list) {
    int n = 0;
    for (const Zone* z = list->zones; z && z->id != ZONE_TABLE_END; ++z) ++n;
    if (n > ZONE_TABLE_MAX) return false;
    if (!list->zones && !list->grid) return false;
  }
  return true;
}
constexpr bool has_zone(const Zone* table, std::uint32_t id) {
  for (; table && table->id != ZONE_TABLE_END; ++table)
    if (table->id == id) return true;
  return false;
}
// A screen written against one list finds a zone for each of its kinds in every other: the
// same ids in each set, whatever the geometry.
constexpr bool same_ids(const ZoneSet& a, const ZoneSet& b) {
  if ((a.zones == nullptr) != (b.zones == nullptr)) return false;
  for (const Zone* z = a.zones; z && z->id != ZONE_TABLE_END; ++z)
    if (!has_zone(b.zones, z->id)) return false;
  for (const Zone* z = b.zones; z && z->id != ZONE_TABLE_END; ++z)
    if (!has_zone(a.zones, z->id)) return false;
  return true;
}
constexpr const ZoneSet* find_in(const ZoneSet* list, std::uint8_t n) {
  for (; list->number != 0; ++list)
    if (list->number == n) return list;
  return nullptr;
}
constexpr bool lists_agree() {
  for (const ZoneLanguageRow& row : kLanguages) {
    if (!row.list) break;
    if (!zones_fit(row.list)) return false;
    for (const ZoneSet* s = kDefault; s->number != 0; ++s)
      if (!has_set(row.list, s->number) || !same_ids(*s, *find_in(row.list, s->number))) return false;
    for (const ZoneSet* s = row.list; s->number != 0; ++s)
      if (!has_set(kDefault, s->number)) return false;
  }
  for (const ZoneSet* s = kAlternates; s->number != 0; ++s)
    if (!has_set(kDefault, s->number) || !same_ids(*s, *find_in(kDefault, s->number))) return false;
  return true;
}
static_assert(lists_agree(),
              "every zone-set list must hold the same set numbers with the same zone ids, each within ZONE_TABLE_MAX zones");

}  // namespace

const ZoneLanguageRow& zone_language_row(std::uint16_t language) {
  for (const ZoneLanguageRow& r : kLanguages) {
    if (!r.list) break;
    if (r.language == language) return r;
  }
  return kLanguages[0];
}

const ZoneSet* zone_set_find(const ZoneSet* list, std::uint8_t number) {
  for (const ZoneSet* s = list; s && s->number != 0; ++s)
    if (s->number == number) return s;
  return nullptr;
}

const ZoneSet* zone_alternate_find(std::uint8_t number) { return zone_set_find(kAlternates, number); }
