#include "mmi/framework/win/layout_tags.h"

#include <cstdio>
#include <cstring>

#include "mmi/framework/task/ui_words.h"

// Tag string, display-mode mask, font; every string starts with a byte the parser skips.
const std::array<LayoutTagRow, LAYOUT_TAG_ROWS> LayoutTagTable = {{
    {"\xFF" "", 0xFF, 0},
    {"\xFF" "<ALL><ALB><FS1><TR1>", 0xFF, 0},
    {"\xFF" "<ALR><ALB><FS1><TR1>", 0xFF, 0},
    {"\xFF" "<FS1><TJR><ALB><ML1><MR1>", 0xFF, 0},
    {"\xFF" "<AR><FS1>", 0xFF, 0},
    {"\xFF" "<ML1><ALR><ATX>", 0xFF, 0},
    {"\xFF" "<ML2><ALR>", 0xFF, 0},
    {"\xFF" "<MR1><ML2><ALR>", 0xFF, 0},
    {"\xFF" "<FS2><TLH12>", 0x10, 0},
    {"\xFF" "<FS2><MT2>", 0xFF, 0},
    {"\xFF" "<ALCH><ALB><MB1>", 0x56, 0},
    {"\xFF" "<FS0><ALCH><ALB><MB1><MR8>", 0xFF, 0},
    {"\xFF" "<FS2><TLH13><ALCH><TR1>", 0x10, 0},
    {"\xFF" "<FS0><ALCH><TR1><MT3>", 0xFF, 0},
    {"\xFF" "<FS1><ALL><ALB><MT1><ML1><TW-><TR1><TT+>", 0x28, 0},
    {"\xFF" "<FS1><ALR><ALB><MT1><MR4><TW-><TR1><TT+>", 0xFF, 0},
    {"\xFF" "<FS2><TR1><TLS1><ML1><MR1><MT1><TW-><TT+><TLH13>", 0x02, 5},
    {"\xFF" "<FS2><TR1><ML1><MR1><MT1><TW-><TT+><TLH13>", 0x02, 0},
    {"\xFF" "<FS2><TR1><ML1><MR1><MT1><TW-><TT+><TLH13>", 0x54, 0},
    {"\xFF" "<FS2><TR1><TLS1><ML1><MR1><MT2><MB2><TW-><TT+><TLH13>", 0xFF, 5},
    {"\xFF" "<FS2><TR1><ML1><MR1><MT2><MB2><TW-><TT+>", 0xFF, 0},
    {"\xFF" "<ALR><MR2><MT5>", 0x56, 0},
    {"\xFF" "<ALR><MR2><MB2><MT3>", 0xFF, 0},
    {"\xFF" "<ALFV><ALL><MR2>", 0x28, 0},
    {"\xFF" "<ALFV><MR2>", 0xFF, 0},
    {"\xFF" "<ALL><ALFV><MT1>", 0x28, 0},
    {"\xFF" "<ALFV>", 0xFF, 0},
    {"\xFF" "7<FS2><TLH13><EV><MT3><TLS2><TS+>", 0x54, 0},
    {"\xFF" "7<FS0><EV><MT3><TLS2><TS+>", 0xFF, 0},
    {"\xFF" "7<FS2><TLH13><EV><MT3><TLS2><TS+>", 0x10, 0},
    {"\xFF" "7<FS2><EV><MT3><TLS2><TS+>", 0xFF, 0},
    {"\xFF" "7<ALL><ALT>", 0x28, 0},
    {"\xFF" "7<ALR><ALT>", 0xFF, 0},
    {"\xFF" "7<FS2>", 0xFF, 0},
    {"\xFF" "7<B3><MB3><ALL><ML2>", 0xFF, 0},
    {"\xFF" "7<ALL><ML2><ALT>", 0xFF, 0},
    {"\xFF" "7<MB3><ALL><ML2>", 0xFF, 0},
    {"\xFF" "7<MB3><ALR><MR2>", 0x28, 0},
    {"\xFF" "7<ALL><ML2><ALT>", 0xFF, 0},
    {"\xFF" "7<ALR><MR2><ALT>", 0x28, 0},
    {"\xFF" "7<FS2><EV><TLS2><TS+>", 0xFF, 0},
    {"\xFF" "<ALT><ALCH>", 0xFF, 0},
    {"\xFF" "<FS2><MT1>", 0xFF, 0},
    {"\xFF" "7<FS2>", 0xFF, 0},
    {"\xFF" "7<FS2><ML1><MT1><MB1><TLS2>", 0xFF, 0},
    {"\xFF" "", 0xFF, 0},
    {"\xFF" "<FS2><TT+><TR1><ML1><MR1><MT1><TW->", 0x56, 0},
    {"\xFF" "<FS2><TT+><TR1><ML1><MR1><MT2><MB2><TW->", 0xFF, 0},
    {"\xFF" "<FS2><TT+><TR1><ML1><MR1><MT1><TW-><TJR>", 0x56, 0},
    {"\xFF" "<FS2><TT+><TR1><ML1><MR1><MT2><MB2><TW-><TJR>", 0xFF, 0},
    {"\xFF" "<FS2><TT+><TR1><TW->", 0x56, 0},
    {"\xFF" "<FS2>", 0xFF, 0},
    {"\xFF" "<FS2><TJR><ALB>", 0xFF, 0},
    {"\xFF" "<FS1><ALR><ALB><MT1><MR6><TW-><TR1><TT+>", 0x40, 0},
    {"\xFF" "<FS2><TJR><ALB>", 0xFF, 0},
    {"\xFF" "<ML1><FS0><TLS2>", 0xFF, 0},
    {"\xFF" "<TJR><ALB><FS2><FD+><ML1><MT2>", 0x56, 4},
    {"\xFF" "<TJR><ALB><FS0><FD+><ML1><MR1><MT1>", 0x56, 0},
    {"\xFF" "<TJR><ALB><FS2><FD+><ML1><MT2>", 0xFF, 4},
    {"\xFF" "<TJR><ALB><FS0><FD+><ML1><MR1><MT2><TLS2>", 0xFF, 0},
    {"\xFF" "<FS2><TLS2>", 0x56, 0},
    {"\xFF" "<FS2><TLS2><MT1>", 0xFF, 0},
    {"\xFF" "<FS1><TJR><ALB>", 0xFF, 0},
    {"\xFF" "<FS1>", 0xFF, 0},
    {"\xFF" "<ALT><MT1><ATB>", 0xFF, 0},
    {"\xFF" "<ALB><ALR><MT1><MB1><TR1><TW-><TT+>", 0xFF, 0},
    {"\xFF" "<MT1><MB1><TR1><TW-><TT+>", 0x56, 0},
    {"\xFF" "<MT1><MB1><MR18>", 0xFF, 0},
    {"\xFF" "<MT1><MB1><TR1><TW-><TT+>", 0x56, 0},
    {"\xFF" "<MT1><MB1><MR18>", 0xFF, 0},
    {"\xFF" "<MT1><MB1><TR1><TW-><TT+>", 0x56, 0},
    {"\xFF" "<MT1><MB1>", 0xFF, 0},
    {"\xFF" "<MT1><MB1><TR1><TW-><TT+>", 0x56, 0},
    {"\xFF" "<MT1><MB1>", 0xFF, 0},
    {"\xFF" "<ALB><MT1><MB1><TR1><TW-><TT+>", 0xFF, 0},
    {"\xFF" "<FS2><MB1>", 0xFF, 0},
    {"\xFF" "<FS2><MT1><ATB>", 0xFF, 0},
    {"\xFF" "<ALB><ML18><MR7><FS2>", 0xFF, 0},
    {"\xFF" "7<FS1><TR1><TW-><MB1>", 0xFF, 0},
    {"\xFF" "<ALL><FS0><TR2>", 0xFF, 0},
    {"\xFF" "<ALL><FS0><TR2>", 0xFF, 0},
    {"\xFF" "<ML2><MR2><ATB>", 0xFF, 0},
    {"\xFF" "<ML2><MR2><ATB>", 0xFF, 0},
    {"\xFF" "7<FS2><FD+><B0>", 0xFF, 0},
    {"\xFF" "", 0xFF, 0},
    {"\xFF" "<TJR>", 0xFF, 0},
    {"\xFF" "<FS1><ML1>", 0xFF, 0},
    {"\xFF" "<FS2><B1><FD+><ML1>", 0xFF, 4},
    {"\xFF" "<FS0><B1><FD+><ML1>", 0xFF, 0},
    {"\xFF" "<TJR><ALB><FS2><B1><FD+><ML1>", 0xFF, 4},
    {"\xFF" "<TJR><ALB><FS0><B1><FD+><ML1>", 0xFF, 0},
    {"\xFF" "<TJR><ALB><FS2><B1><FD+><ML1>", 0xFF, 4},
    {"\xFF" "<TJR><ALB><FS0><B1><FD+><ML1>", 0xFF, 0},
    {"\xFF" "<TJR><ALB><FS2><B1><FD+><ML1>", 0xFF, 4},
    {"\xFF" "<TJR><ALB><FS0><B1><FD+><ML1>", 0xFF, 0},
    {"\xFF" "<ALB><FS2><TR1>", 0xFF, 0},
    {"\xFF" "<FS1><MB1><TR1>", 0x56, 0},
    {"\xFF" "<FS1><MB1><TR2>", 0xFF, 0},
    {"\xFF" "<FS0><EV><MB1><MT4>", 0xFF, 0},
    {"\xFF" "<FS0><EV><MT2><TLS2>", 0xFF, 0},
    {"\xFF" "<ALR><ALT>", 0xFF, 0},
    {"\xFF" "<ALT><ML1><MT1><MB1><FS2><FD+>", 0xFF, 4},
    {"\xFF" "<ALT><ML1><MT1><MB1><FS0><FD+>", 0xFF, 0},
    {"\xFF" "<FS2><FD+><TDL>", 0x28, 4},
    {"\xFF" "<FS0><FD+><TDL>", 0x28, 0},
    {"\xFF" "<FS2><FD+>", 0xFF, 4},
    {"\xFF" "<FS0><FD+>", 0xFF, 0},
    {"\xFF" "<TJR><ALB><FS2><FD+>", 0xFF, 4},
    {"\xFF" "<TJR><ALB><FS0><FD+>", 0xFF, 0},
    {"\xFF" "<FS9><MT2><ALCH>", 0xFF, 0},
    {"\xFF" "<FS12><ALCH><MT4>", 0xFF, 0},
    {"\xFF" "<ALCH>", 0xFF, 0},
    {"\xFF" "<FS2><FD+>", 0x10, 0},
    {"\xFF" "<FS2><FD+>", 0xFF, 4},
    {"\xFF" "<FD+><MR7>", 0xFF, 0},
    {"\xFF" "<FS2><ALT><MT8><ALL><TDL>", 0x28, 0},
    {"\xFF" "", 0xFF, 0},
    {"\xFF" "<TJR><ALB>", 0xFF, 0},
    {"\xFF" "<ALT><ML1><MT7><TLS2><FS2><FD+><ALL><TDL>", 0x28, 4},
    {"\xFF" "<ALT><ML1><MT7><MB11><TLS2><FS0><FD+><ALL><TDL>", 0x28, 0},
    {"\xFF" "<ALT><ML1><MT7><TLS2><FS2><FD+>", 0xFF, 4},
    {"\xFF" "<ALT><ML1><MT7><MB11><TLS2><FS0><FD+>", 0xFF, 0},
    {"\xFF" "<ALB>", 0xFF, 0},
    {"\xFF" "<ALL><ALB>", 0x28, 0},
    {"\xFF" "<TJR><ALR><ALB>", 0xFF, 0},
    {"\xFF" "7<FS2><EV>", 0xFF, 0},
    {"\xFF" "7<FS2><EV><ALCH>", 0xFF, 0},
    {"\xFF" "7<ALR><ALT>", 0xFF, 0},
    {"\xFF" "<ALCH><ALB><MB1>", 0xFF, 0},
    {"\xFF" "<MT30><ML72>", 0xFF, 0},
    {"\xFF" "<TR1><MB1><ALB><ALCH><FS2><TW-><TT+>", 0x56, 0},
    {"\xFF" "<TR1><MB2><ALB><ALCH><FS2><TW-><TT+>", 0xFF, 1},
    {"\xFF" "<TR2><TLS2><MB1><ALB><ALCH><FS2><TW-><TT+>", 0xFF, 0},
    {"\xFF" "<TR1><MB1><ALB><ALCH><FS2>", 0x56, 0},
    {"\xFF" "<TR1><MB2><ALB><ALCH><FS2>", 0xFF, 1},
    {"\xFF" "<TR1><MT1><ALCV><ALCH><FS2>", 0xFF, 0},
    {"\xFF" "<TR1><MB1><ALB><ALCH>", 0x56, 0},
    {"\xFF" "<TR1><MB2><ALB><ALCH><FS2>", 0xFF, 1},
    {"\xFF" "<TR1><MT1><ALCV><ALCH><FS2>", 0xFF, 0},
    {"\xFF" "<TR1><MB1><ALB>", 0x56, 3},
    {"\xFF" "<TR1><MB1><ALB><ALCH><FS2>", 0x56, 0},
    {"\xFF" "<TR1><MB2><ALB><ALCH><FS2>", 0xFF, 1},
    {"\xFF" "<TR1><MB1><ALB><ALCH><FS2>", 0xFF, 2},
    {"\xFF" "<TR1><MB1><ALB>", 0xFF, 3},
    {"\xFF" "<MB2><ALB><ALCH>", 0x56, 0},
    {"\xFF" "<MB3><ALB><ALCH>", 0xFF, 1},
    {"\xFF" "<ALCV><ALCH>", 0xFF, 0},
    {"\xFF" "<TR1><ML2><ALCH><FS2>", 0xFF, 0},
    {"\xFF" "<ALCH>", 0xFF, 0},
    {"\xFF" "<TR1><ALCH><FS2><MT1>", 0xFF, 0},
    {"\xFF" "<TR1><MB14><ALB>", 0x56, 0},
    {"\xFF" "<TR2><TLS2><MB4><MT4><ALCV>", 0xFF, 0},
    {"\xFF" "<TR1><ALB><MB1><TW-><TT+>", 0xFF, 0},
    {"\xFF" "<TR1><MT1>", 0x56, 0},
    {"\xFF" "<TR2><TLS2><MT1><ALT>", 0xFF, 0},
    {"\xFF" "<TR1><MT1>", 0x56, 0},
    {"\xFF" "<TR2><TLS2><MT1>", 0xFF, 0},
    {"\xFF" "<TR1><ALT><MT1><TW-><TT+>", 0xFF, 0},
    {"\xFF" "<TR1><ALB><MB1><TW-><TT+>", 0x56, 0},
    {"\xFF" "<TR1><ALCV><TW-><TT+>", 0xFF, 0},
    {"\xFF" "<TR1><ALB><MB1><TW-><TT+>", 0xFF, 0},
    {"\xFF" "<ML2><ALFV>", 0x28, 0},
    {"\xFF" "<MR2><ALFV>", 0xFF, 0},
    {"\xFF" "<TR1><MB1><ALCH><ALB><FS2>", 0x56, 0},
    {"\xFF" "<TR1><MB2><ALCH><ALB><FS2>", 0xFF, 1},
    {"\xFF" "<TR1><MB1><ALCH><ALB><FS2>", 0xFF, 0},
    {"\xFF" "<ALT><FS4>", 0xFF, 0},
    {"\xFF" "<FS0><MR3><MT4><ALCV>", 0x28, 0},
    {"\xFF" "<FS2><ALB><ML3><MB3>", 0x56, 0},
    {"\xFF" "<FS2><ML3><ALCV><MT3>", 0xFF, 0},
    {"\xFF" "<ALR><MR4><MT3><FS0>", 0x02, 0},
    {"\xFF" "<MT2><MR3><FS0>", 0x28, 0},
    {"\xFF" "<MT3><ML3><FS0>", 0x54, 0},
    {"\xFF" "<MT2><ML3><FS0>", 0xFF, 0},
    {"\xFF" "<ALR><MT2><MR4><ATX>", 0x02, 0},
    {"\xFF" "<MT1><MR3><ATX>", 0x28, 0},
    {"\xFF" "<MT2><ML2><ATX>", 0x54, 0},
    {"\xFF" "<MT1><ML2><ATX>", 0xFF, 0},
    {"\xFF" "<FS0><MR3><MT2>", 0x28, 0},
    {"\xFF" "<FS0><ALR><MR1><MT3><MB1>", 0x02, 0},
    {"\xFF" "<FS0><ML3><MT3><MB1>", 0x44, 0},
    {"\xFF" "<FS2><TLH13><ML3><MT2><MB1>", 0x10, 0},
    {"\xFF" "<FS0><ML3><MT2>", 0xFF, 0},
    {"\xFF" "<FS2><ALB><MR3><MB3>", 0x28, 0},
    {"\xFF" "<FS2><ML3><MT7>", 0x02, 0},
    {"\xFF" "<FS2><ALR><MR3><MT7>", 0x54, 0},
    {"\xFF" "<FS2><ALB><ML3><MB3>", 0xFF, 0},
    {"\xFF" "<ALL><ALB><ML6><MB3>", 0x28, 0},
    {"\xFF" "<ALR><ALB><MR6><MB3>", 0xFF, 0},
    {"\xFF" "<ALL><ALB><MB3>", 0x28, 0},
    {"\xFF" "<ALR><ALB><MB3>", 0xFF, 0},
    {"\xFF" "<MR1><ALL>", 0x28, 0},
    {"\xFF" "<MR1>", 0xFF, 0},
    {"\xFF" "<EV><TW+><TLS2><MT1>", 0xFF, 0},
    {"\xFF" "7<ALB><ML3><ALL><MB13>", 0x28, 0},
    {"\xFF" "7<ALB><ML3><MB13>", 0xFF, 0},
    {"\xFF" "7<ML5><FS2>", 0xFF, 0},
    {"\xFF" "7<ALB><MB13><ML3><ALL>", 0x28, 0},
    {"\xFF" "7<ALB><ML3><MB13>", 0xFF, 0},
    {"\xFF" "7<FS1>", 0xFF, 0},
    {"\xFF" "<FS2><TR1><MT1><TW-><TJR>", 0x56, 0},
    {"\xFF" "<FS2><TR1><MT1><MB1><TW-><TJR>", 0xFF, 0},
    {"\xFF" "7<ML5><FS2>", 0xFF, 0},
    {"\xFF" "<TR1><MB1><ALB><ALCH><FS2>", 0x56, 0},
    {"\xFF" "<TR1><MB2><ALB><ALCH><FS2>", 0xFF, 1},
    {"\xFF" "<TR2><TLS2><MB1><ALB><ALCH><FS2>", 0xFF, 0},
    {"\xFF" "<FS5><ALB><ALL><ML1>", 0xFF, 0},
    {"\xFF" "<FS1><ALB><ML1><MB1><B1>", 0xFF, 0},
    {"\xFF" "<FS3><ALB><ML1><MB2><B1>", 0xFF, 0},
    {"\xFF" "<FS5><ALB><ML0><MR5><B1>", 0xFF, 0},
    {"\xFF" "<MR2><MB2><ALR><ALB>", 0xFF, 0},
    {"\xFF" "<MR2><MB7><ALR><ALB>", 0xFF, 0},
    {"\xFF" "<TR1><ALB><ALCH><MB1>", 0xFF, 0},
}};

const std::array<std::uint8_t, LAYOUT_TAG_INDEXES + 1> LayoutTagStart = {{
    0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 21, 23, 25, 27, 29, 31, 33, 34, 35, 36, 38, 40, 41, 42, 43, 44, 45, 46, 48, 50, 52, 53, 55, 56, 60, 62, 63, 64, 65, 66, 68, 70, 72, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 89, 91, 93, 95, 96, 98, 99, 100, 101, 103, 107, 109, 110, 111, 112, 115, 117, 118, 122, 123, 125, 126, 127, 128, 129, 130, 133, 136, 139, 144, 147, 148, 149, 150, 152, 153, 155, 157, 158, 160, 161, 163, 166, 167, 170, 174, 178, 183, 187, 189, 191, 193, 194, 196, 197, 199, 200, 202, 203, 206, 207, 208, 209, 210, 211, 212, 213
}};

namespace {

void (*g_report)(const char*) = nullptr;

std::uint8_t display_mode() { return static_cast<std::uint8_t>(ui_word(UI_WORD_DISPLAY_MODE) & 0xFF); }

// The decimal number after a tag's letters; false when anything else follows.
bool number(const char* s, unsigned* out) {
  unsigned v = 0;
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + static_cast<unsigned>(*s - '0');
    if (v > 0xFFFF) v = 0xFFFF;  // the fields are narrower still; only the digits matter
  }
  *out = v;
  return true;
}

bool is(const char* tag, const char* name) { return std::strcmp(tag, name) == 0; }

void set_bits(std::uint16_t& word, std::uint16_t set, std::uint16_t clear) {
  word = static_cast<std::uint16_t>((word & ~clear) | set);
}
void set_flag(std::uint8_t& flags, std::uint8_t bit, char sign) {
  flags = static_cast<std::uint8_t>(sign == '+' ? flags | bit : flags & ~bit);
}

// One tag; false when it is not one of the table's.
bool apply_tag(WinStyle* s, const char* tag, bool* aligned) {
  constexpr std::uint16_t L = WIN_STYLE_LEFT, R = WIN_STYLE_RIGHT, T = WIN_STYLE_TOP, B = WIN_STYLE_BOTTOM;
  unsigned n = 0;
  switch (tag[0]) {
    case 'A':
      if (tag[1] == 'L') {
        struct Align {
          const char* name;
          std::uint16_t set, clear;
          bool horizontal;
        };
        static constexpr Align kAlign[] = {{"ALL", L, R, true},      {"ALR", R, L, true},
                                           {"ALCH", 0, L | R, true}, {"ALFH", L | R, 0, true},
                                           {"ALT", T, B, false},     {"ALB", B, T, false},
                                           {"ALCV", 0, T | B, false}, {"ALFV", T | B, 0, false}};
        for (const Align& a : kAlign)
          if (is(tag, a.name)) {
            set_bits(s->word, a.set, a.clear);
            *aligned = *aligned || a.horizontal;
            return true;
          }
        return false;
      }
      if (is(tag, "ATA")) return set_bits(s->word, 0, LAYOUT_STYLE_ATTR_PAIR), true;
      if (is(tag, "ATB")) return set_bits(s->word, WIN_STYLE_SECOND_PLANE, 0), true;
      if (is(tag, "ATI")) return set_bits(s->word, WIN_STYLE_HIGHLIGHT, 0), true;
      if (is(tag, "ATN")) return set_bits(s->word, 0, 0x0070), true;
      if (is(tag, "ATU")) return set_bits(s->word, LAYOUT_STYLE_ATTR_PAIR, 0), true;
      if (is(tag, "ATX")) return s->extra = 4, true;
      return false;
    case 'B':
      if (!number(tag + 1, &n)) return false;
      set_bits(s->word, static_cast<std::uint16_t>(n & WIN_STYLE_BORDER_MASK), WIN_STYLE_BORDER_MASK);
      return true;
    case 'E':
      if (is(tag, "EV")) return set_bits(s->word, LAYOUT_STYLE_EV, 0), true;
      return false;
    case 'F':
      if (is(tag, "FD+")) return set_bits(s->word, LAYOUT_STYLE_FD, 0), true;
      if (is(tag, "FD-")) return set_bits(s->word, 0, LAYOUT_STYLE_FD), true;
      if (tag[1] == 'S' && number(tag + 2, &n)) return s->font = static_cast<std::uint8_t>(n), true;
      return false;
    case 'M': {
      std::uint8_t* margin = tag[1] == 'T'   ? &s->margin_top
                             : tag[1] == 'B' ? &s->margin_bottom
                             : tag[1] == 'L' ? &s->margin_left
                             : tag[1] == 'R' ? &s->margin_right
                                             : nullptr;
      if (margin == nullptr || !number(tag + 2, &n)) return false;
      *margin = static_cast<std::uint8_t>(n);
      return true;
    }
    case 'T':
      if (is(tag, "TDR")) return set_flag(s->flags, LAYOUT_FLAG_RTL, '+'), true;
      if (is(tag, "TDL")) return set_flag(s->flags, LAYOUT_FLAG_RTL, '-'), true;
      if (is(tag, "TJR")) {
        set_flag(s->flags, LAYOUT_FLAG_JUSTIFY_RIGHT, '+');
        set_bits(s->word, R, L);
        return true;
      }
      if (tag[1] == 'J' && tag[2] != '\0' && tag[3] == '\0') return set_flag(s->flags, LAYOUT_FLAG_JUSTIFY_RIGHT, '-'), true;
      if (tag[1] == 'L' && tag[2] == 'H' && number(tag + 3, &n))
        return s->line = static_cast<std::uint16_t>((s->line & ~0x001F) | (n & 0x1F)), true;
      if (tag[1] == 'L' && tag[2] == 'S' && number(tag + 3, &n))
        return s->line = static_cast<std::uint16_t>((s->line & ~0xE000) | (n & 7) << 13), true;
      if (tag[1] == 'R' && number(tag + 2, &n))
        return s->line = static_cast<std::uint16_t>((s->line & ~0x01E0) | (n & 0x0F) << 5), true;
      if ((tag[2] == '+' || tag[2] == '-') && tag[3] == '\0') {
        const std::uint8_t bit = tag[1] == 'S' ? LAYOUT_FLAG_TS : tag[1] == 'T' ? LAYOUT_FLAG_TT
                                 : tag[1] == 'W' ? LAYOUT_FLAG_WRAP : 0;
        if (bit == 0) return false;
        set_flag(s->flags, bit, tag[2]);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

void layout_report_set(void (*report)(const char* text)) { g_report = report; }

void layout_defaults_apply(WinStyle* s, const WinInstance* w) {
  const bool rtl = (display_mode() & LAYOUT_MODE_RTL) != 0;
  s->word = static_cast<std::uint16_t>((rtl ? WIN_STYLE_RIGHT : WIN_STYLE_LEFT) | WIN_STYLE_TOP | LAYOUT_STYLE_ATTR_PAIR);
  s->margin_top = s->margin_bottom = s->margin_left = s->margin_right = 0;
  s->extra = 1;
  if (w == nullptr || w->painter <= 1) {
    s->flags = static_cast<std::uint8_t>(LAYOUT_FLAG_WRAP | LAYOUT_FLAG_DEFAULT_ALIGN | (rtl ? LAYOUT_FLAG_RTL : 0));
    s->font = 2;
    s->line = static_cast<std::uint16_t>(1u << 13);
  }
}

const char* layout_tags_pick(const WinInstance* w) {
  const std::uint8_t index = w != nullptr && w->tag < LAYOUT_TAG_INDEXES ? w->tag : 0;
  const std::size_t first = LayoutTagStart[index], end = LayoutTagStart[index + 1u];
  const std::uint8_t mode = display_mode();
  const std::uint16_t font = w != nullptr ? static_cast<std::uint16_t>((w->def_flags & WIN_DEF_FONT_MASK) >> WIN_DEF_FONT_SHIFT) : 0;
  std::size_t r = first;
  while (r < end && (LayoutTagTable[r].mode_mask & mode) == 0) ++r;
  if (r == end) return LayoutTagTable[end - 1].tags;
  if (LayoutTagTable[r].font != 0) {
    while (r < end && LayoutTagTable[r].font != 0 && LayoutTagTable[r].font != font) ++r;
    if (r == end) r = end - 1;
  }
  return LayoutTagTable[r].tags;
}

int layout_tags_parse(WinStyle* s, const char* string) {
  if (string == nullptr || string[0] == '\0') return LAYOUT_PARSE_DONE;
  int result = LAYOUT_PARSE_DONE;
  bool aligned = false;
  for (const char* p = string + 1; *p != '\0'; ++p) {
    if (*p != '<') continue;
    char tag[LAYOUT_TAG_MAX + 1];
    std::size_t n = 0;
    for (++p; *p != '\0' && *p != '>'; ++p) {
      if (n == LAYOUT_TAG_MAX) return LAYOUT_PARSE_ERROR;
      tag[n++] = *p;
    }
    tag[n] = '\0';
    if (!apply_tag(s, tag, &aligned)) result = LAYOUT_PARSE_ERROR;
    if (*p == '\0') break;
  }
  return result == LAYOUT_PARSE_DONE && aligned ? LAYOUT_PARSE_ALIGNED : result;
}

void win_layout_apply(WinStyle* s, WinInstance* w) {
  layout_defaults_apply(s, w);
  const char* tags = layout_tags_pick(w);
  const int result = layout_tags_parse(s, tags);
  if (result == LAYOUT_PARSE_ERROR && g_report != nullptr) {
    char text[96];
    std::snprintf(text, sizeof text, "\nZUVO_PUTS(%s)\n", "bidi_win_drv.c: INTERPETE_EXTENDED_FORMAT_NOT_FOUND");
    g_report(text);
  }
  if (result == LAYOUT_PARSE_ALIGNED && w != nullptr && w->painter <= 1)
    s->flags = static_cast<std::uint8_t>(s->flags & ~LAYOUT_FLAG_DEFAULT_ALIGN);
  if (w != nullptr) w->state |= WIN_ST_STYLE_APPLIED;
}
