/*
 * Converts text between UTF-8 or 8-bit strings and UCS-2, and reaches the phone's file store with
 * UCS-2 paths. The conversions hold no state. Both file helpers pass the path through u16_path and
 * ask pmm_stat first, so an entry without the file attribute is turned away before it is opened.
 */
#include "java/suite/suite_text.h"

#include "platform/fs/pmm_file.h"

std::u16string utf8_to_u16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    unsigned need = 0;
    char32_t v = 0;
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) need = 1, v = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) need = 2, v = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) need = 3, v = c & 0x07;
    else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (unsigned k = 0; k < need; ++k, ++j) {
      if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      v = v << 6 | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    // The smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    const char32_t min = need == 1 ? 0x80 : need == 2 ? 0x800 : 0x10000;
    if (!ok || v < min || v > 0xFFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // A complete but refused sequence is skipped whole and gives one U+FFFD. A broken one
      // advances by a single byte, so C3 41 gives U+FFFD and then 'A'.
      i = ok ? j : i + 1;
      continue;
    }
    out.push_back(static_cast<char16_t>(v));
    i = j;
  }
  return out;
}

std::string u16_to_utf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string latin1_to_u16(const std::string& s) {
  std::u16string out;
  for (char c : s) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// The pointer refers to the string's own buffer, so s must outlive its use unchanged.
const std::uint16_t* u16_path(const std::u16string& s) { return reinterpret_cast<const std::uint16_t*>(s.c_str()); }

bool pmm_file_exists(const std::u16string& path) {
  PmmStat st{};
  return pmm_stat(u16_path(path), &st) == 0 && (st.attributes & PMM_ATTR_FILE) != 0;
}

bool pmm_read_file(const std::u16string& path, std::vector<std::uint8_t>* out, std::size_t max) {
  PmmStat st{};
  if (pmm_stat(u16_path(path), &st) != 0 || (st.attributes & PMM_ATTR_FILE) == 0 || st.size > max) return false;
  PmmFile* f = pmm_fopen(u16_path(path), "rb");
  if (f == nullptr) return false;
  out->assign(st.size, 0);
  // An empty file skips the read and still succeeds, as 0 equals its size.
  const std::uint32_t got = st.size ? pmm_fread(out->data(), 1, st.size, f) : 0;
  pmm_fclose(f);
  return got == st.size;
}
