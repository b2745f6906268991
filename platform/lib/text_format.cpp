#include "platform/lib/text_format.h"

#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"

namespace {

constexpr Ucs2Char kFullWidthOffset = 0xFEE0;  // '0' + this = U+FF10
constexpr std::size_t kLast = TEXT_FORMAT_CHARS - 1;  // room for the terminator

struct FormatBuffer {
  std::uint8_t mark[2];
  Ucs2Char text[TEXT_FORMAT_CHARS];
};
FormatBuffer g_out{{kTextRefMark, kTextRefInline}, {}};

bool is_digit(Ucs2Char c) { return c >= '0' && c <= '9'; }

// Appends within the buffer's bound. The text is built aside and copied at the end, since an
// argument may point into the format buffer itself.
struct Writer {
  Ucs2Char text[TEXT_FORMAT_CHARS];
  std::size_t n = 0;
  void put(Ucs2Char c) {
    if (n < kLast) text[n++] = c;
  }
};

void put_number(Writer& w, std::uint16_t value, unsigned width, bool full_width) {
  char digits[6];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value = static_cast<std::uint16_t>(value / 10);
  } while (value != 0);
  for (unsigned pad = static_cast<unsigned>(count); pad < width; ++pad) w.put(' ');
  while (count > 0) {
    const Ucs2Char c = static_cast<Ucs2Char>(digits[--count]);
    w.put(full_width ? static_cast<Ucs2Char>(c + kFullWidthOffset) : c);
  }
}

}  // namespace

const std::uint8_t* text_format(const std::uint8_t* ref, std::initializer_list<TextFormatArg> args) {
  // The source may be the previous result: it is copied out first.
  Ucs2Char source[TEXT_FORMAT_CHARS] = {};
  const auto* resolved = static_cast<const Ucs2Char*>(text_resolve(ref, text_language(), true));
  if (resolved)
    for (std::size_t i = 0; i < kLast && resolved[i]; ++i) source[i] = resolved[i];

  const TextFormatArg* argv = args.begin();
  const std::size_t argc = args.size();
  Writer w;
  for (std::size_t i = 0; source[i];) {
    const Ucs2Char c = source[i++];
    if (c != '%') {
      w.put(c);
      continue;
    }
    if (source[i] == '%') {
      w.put('%');
      ++i;
      continue;
    }
    unsigned index = 0;
    if (is_digit(source[i])) index = source[i++] - '0';
    const Ucs2Char kind = source[i];
    if (!kind) break;
    ++i;
    const bool have = index < argc;
    const std::uintptr_t word = have ? argv[index].word : 0;
    switch (kind) {
      case 'N':
      case 'C': {
        unsigned width = index;
        if (is_digit(source[i])) width = source[i++] - '0';
        if (have) put_number(w, static_cast<std::uint16_t>(word), width, kind == 'C');
        break;
      }
      case 'S':
        if (have && word) {
          Ucs2Char wide[TEXT_FORMAT_CHARS];
          local_to_ucs2_n(wide, reinterpret_cast<const std::uint8_t*>(word), static_cast<std::uint16_t>(kLast));
          for (const Ucs2Char* s = wide; *s; ++s) w.put(*s);
        }
        break;
      case 'U':
        if (have && word) {
          for (const auto* s = reinterpret_cast<const Ucs2Char*>(word); *s; ++s) w.put(*s);
        }
        break;
      default: break;
    }
  }
  for (std::size_t i = 0; i < w.n; ++i) g_out.text[i] = w.text[i];
  g_out.text[w.n] = 0;
  return g_out.mark;
}

const Ucs2Char* text_format_result() { return g_out.text; }
