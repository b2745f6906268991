#include "mmi/apps/phonebook/sim_alpha.h"

#include <algorithm>

#include "platform/lib/gsm_tables.h"

namespace {

constexpr Ucs2Char kBlank = 0x0020;
constexpr Ucs2Char kBlockMask = 0xFF80;
constexpr Ucs2Char kBase16From = 0x8000;  // blocks from here need the 16-bit base

const GsmSortedEntry* sorted_find(Ucs2Char c) {
  const auto* it = std::lower_bound(GsmSorted.begin(), GsmSorted.end(), c,
                                    [](const GsmSortedEntry& e, Ucs2Char v) { return e.ucs2 < v; });
  return it != GsmSorted.end() && it->ucs2 == c ? &*it : nullptr;
}

// In the 0x81 and 0x82 forms only these stay GSM codes; everything else is an offset.
bool plain_default(Ucs2Char c) { return gsm_char_lookup(c, false); }

std::size_t name_length(const Ucs2Char* name) {
  std::size_t n = 0;
  while (name[n] != 0 && n < SIM_ALPHA_MAX_CHARS) ++n;
  return n;
}

// The first character the UCS2 forms cannot write as a GSM code; 0 when there is none.
Ucs2Char first_offset_char(const Ucs2Char* name, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!plain_default(name[i])) return name[i];
  return 0;
}

std::size_t default_size(const Ucs2Char* name, std::size_t n) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) size += plain_default(name[i]) ? 1 : 2;
  return size;
}

std::size_t form_size(std::uint8_t form, const Ucs2Char* name, std::size_t n) {
  switch (form) {
    case SIM_ALPHA_DEFAULT:
      return default_size(name, n);
    case SIM_ALPHA_UCS2:
      return 2 * n + 1;
    case SIM_ALPHA_UCS2_BASE8:
      return n + 3;
    default:
      return n + 4;
  }
}

// One character of a 0x81 or 0x82 body: a GSM code, an escaped extension code or an offset.
// Returns the bytes taken (0 when the field ends the name).
std::size_t base_body_char(const std::uint8_t* p, std::size_t left, Ucs2Char base, Ucs2Char* out) {
  const std::uint8_t b = p[0];
  if (b & 0x80) {
    *out = static_cast<Ucs2Char>(base + (b & 0x7F));
    return 1;
  }
  if (b == GSM_ESCAPE) {
    if (left < 2 || p[1] == SIM_ALPHA_END) return 0;
    *out = gsm_char_to_ucs2(static_cast<std::uint16_t>(p[1] | GSM_EXTENSION_BIT));
    return 2;
  }
  *out = gsm_char_to_ucs2(b);
  return 1;
}

}  // namespace

bool gsm_char_lookup(Ucs2Char c, bool extension) {
  const GsmSortedEntry* e = sorted_find(c);
  return e != nullptr && (extension || (e->code & GSM_EXTENSION_BIT) == 0);
}

std::uint16_t gsm_code_of(Ucs2Char c) {
  const GsmSortedEntry* e = sorted_find(c);
  return e != nullptr ? e->code : GSM_NO_CODE;
}

bool gsm_char_put(Ucs2Char c, std::uint8_t* buffer, std::size_t* length, std::size_t capacity) {
  const std::uint16_t code = gsm_code_of(c);
  if (code == GSM_NO_CODE) return false;
  const bool extension = (code & GSM_EXTENSION_BIT) != 0;
  if (*length + (extension ? 2 : 1) > capacity) return false;
  if (extension) buffer[(*length)++] = GSM_ESCAPE;
  buffer[(*length)++] = static_cast<std::uint8_t>(code & 0x7F);
  return true;
}

Ucs2Char gsm_char_to_ucs2(std::uint16_t code) {
  if (code >= 2 * GSM_DEFAULT_CODES) return kBlank;
  if (code & GSM_EXTENSION_BIT) {
    const auto low = static_cast<std::uint8_t>(code & 0x7F);
    for (const GsmPair& p : GsmExtension)
      if (p.code == low) return p.ucs2;
    code = low;
  }
  const Ucs2Char c = GsmDefaultToUcs2[code];
  return c != 0 || code == 0 ? c : kBlank;  // the escape's own position is empty
}

std::uint8_t sim_alpha_coding_choose(const Ucs2Char* name) {
  if (name == nullptr) return SIM_ALPHA_DEFAULT;
  const std::size_t n = name_length(name);
  bool all_default = true;
  for (std::size_t i = 0; i < n && all_default; ++i) all_default = gsm_char_lookup(name[i], true);
  if (all_default) return SIM_ALPHA_DEFAULT;
  const Ucs2Char block = first_offset_char(name, n) & kBlockMask;
  for (std::size_t i = 0; i < n; ++i)
    if (!plain_default(name[i]) && (name[i] & kBlockMask) != block) return SIM_ALPHA_UCS2;
  return block < kBase16From ? SIM_ALPHA_UCS2_BASE8 : SIM_ALPHA_UCS2_BASE16;
}

bool sim_alpha_fits(std::size_t field_size, const Ucs2Char* name, std::size_t* remaining, std::uint8_t* form) {
  std::size_t left = 0;
  std::uint8_t chosen = SIM_ALPHA_DEFAULT;
  bool fits = false;
  if (name != nullptr) {
    chosen = sim_alpha_coding_choose(name);
    const std::size_t need = form_size(chosen, name, name_length(name));
    fits = need <= field_size;
    left = fits ? field_size - need : need - field_size;
  }
  if (remaining != nullptr) *remaining = left;
  if (form != nullptr) *form = chosen;
  return fits;
}

std::size_t sim_alpha_encode(const Ucs2Char* name, std::uint8_t* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  static constexpr Ucs2Char kEmpty[1] = {0};
  const Ucs2Char* text = name != nullptr ? name : kEmpty;
  const std::size_t n = name_length(text);
  const std::uint8_t form = sim_alpha_coding_choose(text);
  std::size_t len = 0;
  if (form == SIM_ALPHA_DEFAULT) {
    for (std::size_t i = 0; i < n; ++i)
      if (!gsm_char_put(text[i], out, &len, capacity)) break;
    if (len < capacity) out[len++] = SIM_ALPHA_END;
    return len;
  }
  if (form == SIM_ALPHA_UCS2) {
    out[len++] = SIM_ALPHA_UCS2;
    for (std::size_t i = 0; i < n && len + 2 <= capacity; ++i) {
      out[len++] = static_cast<std::uint8_t>(text[i] >> 8);
      out[len++] = static_cast<std::uint8_t>(text[i] & 0xFF);
    }
    for (int k = 0; k < 2 && len < capacity; ++k) out[len++] = SIM_ALPHA_END;
    return len;
  }
  const Ucs2Char first = first_offset_char(text, n);
  const std::size_t header = form == SIM_ALPHA_UCS2_BASE8 ? 3 : 4;
  if (capacity < header) return 0;
  out[0] = form;
  if (form == SIM_ALPHA_UCS2_BASE8) {
    out[2] = static_cast<std::uint8_t>(first >> 7);
  } else {
    const Ucs2Char base = first & kBlockMask;
    out[2] = static_cast<std::uint8_t>(base >> 8);
    out[3] = static_cast<std::uint8_t>(base & 0xFF);
  }
  len = header;
  std::size_t count = 0;
  for (; count < n && len < capacity; ++count) {
    const Ucs2Char c = text[count];
    out[len++] =
        plain_default(c) ? static_cast<std::uint8_t>(gsm_code_of(c)) : static_cast<std::uint8_t>((c & 0x7F) | 0x80);
  }
  out[1] = static_cast<std::uint8_t>(count);
  return len;
}

std::size_t sim_alpha_decode(const std::uint8_t* field, std::size_t length, Ucs2Char* out, std::size_t out_chars) {
  if (out == nullptr || out_chars == 0) return 0;
  std::size_t n = 0;
  auto put = [&](Ucs2Char c) {
    if (n + 1 >= out_chars) return false;
    out[n++] = c;
    return true;
  };
  if (field != nullptr && length > 0) {
    const std::uint8_t form = field[0];
    if (form == SIM_ALPHA_UCS2) {
      for (std::size_t i = 1; i + 1 < length; i += 2) {
        if (field[i] == SIM_ALPHA_END && field[i + 1] == SIM_ALPHA_END) break;
        if (!put(static_cast<Ucs2Char>(field[i] << 8 | field[i + 1]))) break;
      }
    } else if (form == SIM_ALPHA_UCS2_BASE8 || form == SIM_ALPHA_UCS2_BASE16) {
      const std::size_t header = form == SIM_ALPHA_UCS2_BASE8 ? 3 : 4;
      if (length > header) {
        const Ucs2Char base = form == SIM_ALPHA_UCS2_BASE8 ? static_cast<Ucs2Char>(field[2] << 7)
                                                           : static_cast<Ucs2Char>(field[2] << 8 | field[3]);
        const std::size_t count = field[1];
        std::size_t pos = header;
        for (std::size_t i = 0; i < count && pos < length; ++i) {
          Ucs2Char c = 0;
          const std::size_t used = base_body_char(field + pos, length - pos, base, &c);
          if (used == 0 || !put(c)) break;
          pos += used;
        }
      }
    } else if (form != SIM_ALPHA_END) {
      for (std::size_t i = 0; i < length && field[i] != SIM_ALPHA_END; ++i) {
        std::uint16_t code = field[i];
        if (code == GSM_ESCAPE) {
          if (i + 1 >= length || field[i + 1] == SIM_ALPHA_END) break;
          code = static_cast<std::uint16_t>(field[++i] | GSM_EXTENSION_BIT);
          if (field[i] & 0x80) code = GSM_NO_CODE;
        } else if (code & 0x80) {
          code = GSM_NO_CODE;  // no GSM code has bit 7
        }
        if (!put(gsm_char_to_ucs2(code))) break;
      }
    }
  }
  out[n] = 0;
  return n;
}

std::size_t sim_alpha_length(const std::uint8_t* field, std::size_t length) {
  if (field == nullptr || length == 0) return 0;
  switch (field[0]) {
    case SIM_ALPHA_UCS2: {
      std::size_t i = 1;
      while (i + 1 < length && !(field[i] == SIM_ALPHA_END && field[i + 1] == SIM_ALPHA_END)) i += 2;
      return std::min(i + 2, length);
    }
    case SIM_ALPHA_UCS2_BASE8:
      return length >= 2 ? field[1] + 3u : length;
    case SIM_ALPHA_UCS2_BASE16:
      return length >= 2 ? field[1] + 4u : length;
    case SIM_ALPHA_END:
      return 1;
    default: {
      std::size_t i = 0;
      while (i < length && field[i] != SIM_ALPHA_END) ++i;
      return i + 1;
    }
  }
}
