// Writes the handset's language package from the sources under data/: the UI texts by id, the
// 8-bit code page, the code page's pair with the GSM alphabet, and fonts converted from BDF
// bitmap fonts. Run by the build.
//
//   z7k4_langpack OUT TEXTS CODEPAGE FONT_LIST BDF_DIR GSM_ALPHABET [WORD_DATABASE [TONES [COLLATION [NETWORKS
//                 [CIIT_PINYIN CIIT_STROKE]]]]]
//
// The network names (data/networks.txt) go into a chunk tagged 'PLMN', one record of kind
// 'CNTR' per country: {1 (16 bits), 0 (16 bits), country code (3 ASCII and a zero), MCC bytes 0
// and 1 of the PLMN code (MNC digit 3 as 0xF), operator count, 0, then per operator: entry
// size, PLMN byte 2, short name length, name length, short name (UCS-2, little-endian), name}.
//
// A word database (tools/worddb) goes into a chunk tagged 'LDB\0' as one record of kind
// 'LDB\0' per language: {kind, length, UI language number, database length, database}.
//
// The ringing tones (data/tones.txt) go into a chunk tagged 'TONE', one record each:
// {kind 'TONE', length, record number (32 bits), 4 zero bytes, name length, name, tune}, the
// tune in the over-the-air ringing-tone stream written from the note text.
//
// The Chinese input methods' dictionaries (tools/ciit) go into two chunks tagged 'CIIT', the
// pinyin table first, each as one record of kind 'CIIT': {kind, length, 8 zero bytes, table},
// so the table starts 16 bytes into the record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kCommonLanguage = 51;
constexpr std::uint32_t kEnglish = 1;
constexpr int kCommonTexts = 36;      // text ids below this belong to the common language
constexpr int kLanguageTexts = 1966;  // texts of a language without the extended table
constexpr int kTextGroup = 32;        // texts per group of the offset table
constexpr int kMaxGlyphRows = 24;     // the text drawer's limit
constexpr std::size_t kPackageArea = 655360;  // the handset loads the package into this much

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "z7k4_langpack: %s\n", what.c_str());
  std::exit(1);
}

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_text(Bytes& b, const std::string& s, std::size_t width) {
  if (s.size() > width) fail("name too long: " + s);
  for (std::size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}
void pad4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}
constexpr std::uint32_t tag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A record: kind, length (with the head), data; padded to 4 bytes in its chunk.
Bytes record(std::uint32_t kind, const Bytes& data) {
  Bytes r;
  put32(r, kind);
  put32(r, static_cast<std::uint32_t>(8 + data.size()));
  r.insert(r.end(), data.begin(), data.end());
  pad4(r);
  return r;
}

Bytes chunk(std::uint32_t chunk_tag, const std::string& name, const std::vector<Bytes>& records) {
  Bytes c(4, 0);
  put32(c, 0);
  put32(c, chunk_tag);
  put_text(c, name, 8);
  for (const auto& r : records) c.insert(c.end(), r.begin(), r.end());
  put32(c, 0);  // end of records
  put32(c, 8);
  set32(c, 4, static_cast<std::uint32_t>(c.size()));
  std::uint32_t sum = 0;
  for (std::size_t i = 4; i < c.size(); i += 4)
    sum += std::uint32_t(c[i]) | (std::uint32_t(c[i + 1]) << 8) | (std::uint32_t(c[i + 2]) << 16) |
           (std::uint32_t(c[i + 3]) << 24);
  set32(c, 0, sum);
  return c;
}

// ---- code page ----

struct CodePage {
  std::array<std::uint16_t, 256> to_ucs2{};
  std::map<std::uint32_t, std::uint8_t> from_ucs2;
};

CodePage read_codepage(const std::string& path) {
  CodePage cp;
  std::array<bool, 256> seen{};
  for (const auto& line : read_lines(path)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned byte = 0, ucs = 0;
    if (std::sscanf(line.c_str(), "%x %x", &byte, &ucs) != 2 || byte > 255 || ucs > 0xFFFF)
      fail("bad code page line: " + line);
    cp.to_ucs2[byte] = static_cast<std::uint16_t>(ucs);
    seen[byte] = true;
    if (!cp.from_ucs2.count(ucs)) cp.from_ucs2[ucs] = static_cast<std::uint8_t>(byte);
  }
  if (std::count(seen.begin(), seen.end(), true) != 256) fail("the code page needs all 256 bytes");
  return cp;
}

// ---- the GSM character table ----

// The GSM codecs' code-page pair: 256 bytes code page to GSM, then 256 bytes GSM to code page.
// A character without a counterpart becomes a blank; the default alphabet comes first, then
// the national fallback's near characters.
Bytes gsm_table_data(const std::string& alphabet_path, const CodePage& cp) {
  std::array<std::uint16_t, 128> gsm{};
  std::vector<std::pair<std::uint8_t, std::uint16_t>> fallback;
  std::array<bool, 128> seen{};
  for (const auto& line : read_lines(alphabet_path)) {
    char kind = 0;
    unsigned code = 0, ucs = 0;
    if (line.empty() || line[0] == '#') continue;
    if (std::sscanf(line.c_str(), " %c %x %x", &kind, &code, &ucs) != 3 || code > 127 || ucs > 0xFFFF)
      fail("bad GSM alphabet line: " + line);
    if (kind == 'D') {
      gsm[code] = static_cast<std::uint16_t>(ucs);
      seen[code] = true;
    } else if (kind == 'F') {
      fallback.emplace_back(static_cast<std::uint8_t>(code), static_cast<std::uint16_t>(ucs));
    }
  }
  if (std::count(seen.begin(), seen.end(), true) != 128) fail("the GSM alphabet needs all 128 codes");
  constexpr unsigned kEscape = 0x1B;
  Bytes data(8, 0);
  std::memcpy(data.data(), "CP1252", 6);
  for (unsigned b = 0; b < 256; ++b) {
    const std::uint16_t u = cp.to_ucs2[b];
    int code = -1;
    for (unsigned g = 0; g < 128 && code < 0; ++g)
      if (g != kEscape && gsm[g] == u) code = static_cast<int>(g);
    for (const auto& [g, f] : fallback)
      if (code < 0 && f == u) code = g;
    data.push_back(code < 0 ? 0x20 : static_cast<std::uint8_t>(code));
  }
  for (unsigned g = 0; g < 256; ++g) {
    const auto it = g < 128 && g != kEscape ? cp.from_ucs2.find(gsm[g]) : cp.from_ucs2.end();
    data.push_back(it == cp.from_ucs2.end() ? 0x20 : it->second);
  }
  return data;
}

// ---- texts ----

std::vector<std::uint32_t> utf8_decode(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + extra >= s.size())) fail("bad UTF-8 in: " + s);
    std::uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

// Lines "ID TEXT": ids below 36 are the common language's, the others the language's own
// text ID - 36. "\n" and "\\" are escapes.
std::map<int, std::string> read_texts(const std::string& path) {
  std::map<int, std::string> texts;
  for (const auto& line : read_lines(path)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t space = line.find(' ');
    const std::string id_text = line.substr(0, space);
    char* end = nullptr;
    long id = std::strtol(id_text.c_str(), &end, 10);
    if (*end || id < 0 || id >= kCommonTexts + kLanguageTexts) fail("bad text id: " + line);
    std::string raw = space == std::string::npos ? "" : line.substr(space + 1), text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        char e = raw[++i];
        text += e == 'n' ? '\n' : e;
      } else {
        text += raw[i];
      }
    }
    if (texts.count(id)) fail("text id given twice: " + id_text);
    texts[static_cast<int>(id)] = text;
  }
  return texts;
}

// One language's table: 8-bit code-page text, groups of kTextGroup.
Bytes text_record(std::uint32_t language, const std::vector<std::string>& texts, const CodePage& cp) {
  const int n = static_cast<int>(texts.size());
  std::vector<Bytes> encoded;
  for (const auto& t : texts) {
    Bytes e;
    for (std::uint32_t c : utf8_decode(t)) {
      auto it = cp.from_ucs2.find(c);
      if (it == cp.from_ucs2.end() || c == 0) fail("character not in the code page in: " + t);
      e.push_back(it->second);
    }
    if (e.size() > 255) fail("text longer than 255 bytes: " + t);
    encoded.push_back(e);
  }
  Bytes data;
  put32(data, 0);     // record offsets 8-11, not read
  data.push_back(0);  // flags: 8-bit code-page text, plain table
  data.push_back(kTextGroup);
  data.push_back(0);
  data.push_back(0);
  Bytes lengths, body;
  std::vector<std::uint32_t> starts;
  for (int k = 0; k < n; ++k) {
    if (k % kTextGroup == 0 && k > 0) starts.push_back(static_cast<std::uint32_t>(body.size()));
    lengths.push_back(static_cast<std::uint8_t>(encoded[k].size()));
    body.insert(body.end(), encoded[k].begin(), encoded[k].end());
  }
  if (body.size() > 0xFFFF) fail("texts too long for 16-bit offsets");
  for (std::uint32_t s : starts) put16(data, s);
  data.insert(data.end(), lengths.begin(), lengths.end());
  data.insert(data.end(), body.begin(), body.end());
  return record(language, data);
}

// ---- fonts ----

struct Glyph {
  int width = 0, height = 0, xoff = 0, yoff = 0;
  std::vector<std::uint32_t> rows;  // top row first, bit 31 the leftmost column
};

struct BdfFont {
  int cell_width = 0, ascent = 0, descent = 0;
  std::map<std::uint32_t, Glyph> glyphs;
};

BdfFont read_bdf(const std::string& path) {
  BdfFont f;
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::string line;
  long code = -1;
  Glyph g;
  bool in_bitmap = false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (in_bitmap) {
      if (key == "ENDCHAR") {
        in_bitmap = false;
        if (code >= 0) f.glyphs[static_cast<std::uint32_t>(code)] = g;
        continue;
      }
      std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(key, nullptr, 16));
      bits <<= 32 - 4 * static_cast<int>(key.size());
      g.rows.push_back(bits);
    } else if (key == "FONTBOUNDINGBOX") {
      ls >> f.cell_width;
    } else if (key == "FONT_ASCENT") {
      ls >> f.ascent;
    } else if (key == "FONT_DESCENT") {
      ls >> f.descent;
    } else if (key == "STARTCHAR") {
      g = Glyph{};
      code = -1;
    } else if (key == "ENCODING") {
      ls >> code;
    } else if (key == "BBX") {
      ls >> g.width >> g.height >> g.xoff >> g.yoff;
    } else if (key == "BITMAP") {
      in_bitmap = true;
    }
  }
  if (f.cell_width <= 0 || f.cell_width > 32 || f.ascent + f.descent <= 0 || f.ascent + f.descent > kMaxGlyphRows)
    fail("unusable font " + path);
  return f;
}

// The glyph as cell columns, bit r of a column the cell's row r from the top.
std::vector<std::uint32_t> glyph_columns(const BdfFont& f, const Glyph& g, bool embolden) {
  const int h = f.ascent + f.descent;
  std::vector<std::uint32_t> cols(f.cell_width, 0);
  const int top = f.ascent - (g.yoff + g.height);
  for (int r = 0; r < static_cast<int>(g.rows.size()); ++r) {
    const int row = top + r;
    if (row < 0 || row >= h) continue;
    for (int c = 0; c < g.width; ++c) {
      if (!(g.rows[r] & (0x80000000u >> c))) continue;
      for (int k = 0; k <= (embolden ? 1 : 0); ++k) {
        const int col = g.xoff + c + k;
        if (col >= 0 && col < f.cell_width) cols[col] |= 1u << row;
      }
    }
  }
  return cols;
}

struct FontEntry {
  std::string name, style, source;
  bool embolden = false;
};

std::vector<FontEntry> read_font_list(const std::string& path) {
  std::vector<FontEntry> entries;
  for (const auto& line : read_lines(path)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    FontEntry s;
    std::string extra;
    ls >> s.name >> s.style >> s.source >> extra;
    if (s.source.empty() || s.name.size() > 10 || s.style.size() > 8) fail("bad font line: " + line);
    s.embolden = extra == "embolden";
    entries.push_back(s);
  }
  return entries;
}

struct BuiltFont {
  Bytes head;    // the 44-byte font record, offsets still relative to the tables' start
  Bytes tables;  // strip row, metric row, range rows, strip plane
};

constexpr std::size_t kFontRecordBytes = 44;

// One strip of all glyphs, one metric row for every character, one range row per run of
// consecutive characters.
Bytes font_tables(const BdfFont& f, const std::vector<std::uint32_t>& chars, bool embolden, Bytes& ranges,
                  std::uint16_t& last_range, std::uint16_t& default_range) {
  const int h = f.ascent + f.descent;
  const int total_rows = static_cast<int>(chars.size()) * h;
  const int pages = (total_rows + 7) / 8;
  Bytes plane(static_cast<std::size_t>(pages) * f.cell_width, 0);
  int row = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first char, first row
  std::vector<std::uint32_t> lasts;
  for (std::size_t i = 0; i < chars.size(); ++i, row += h) {
    const std::uint32_t c = chars[i];
    if (i == 0 || chars[i - 1] + 1 != c) {
      runs.push_back({c, static_cast<std::uint32_t>(row)});
      lasts.push_back(c);
    }
    lasts.back() = c;
    const auto cols = glyph_columns(f, f.glyphs.at(c), embolden);
    for (int x = 0; x < f.cell_width; ++x)
      for (int r = 0; r < h; ++r)
        if (cols[x] & (1u << r)) plane[((row + r) / 8) * f.cell_width + x] |= 1u << ((row + r) % 8);
  }
  if (total_rows >= (1 << 18) || runs.size() > 0xFFFF) fail("font too large");
  default_range = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    put16(ranges, runs[i].first);
    put16(ranges, lasts[i]);
    put32(ranges, runs[i].second | (0u << 18) | (std::uint32_t(h) << 22) | (std::uint32_t(f.ascent) << 27));
    if (runs[i].first <= '?' && '?' <= lasts[i]) default_range = static_cast<std::uint16_t>(i);
  }
  last_range = static_cast<std::uint16_t>(runs.size() - 1);
  // Strip row: plane offset from the strip row itself (flag bit 0).
  Bytes t;
  put32(t, 12 + 8 + static_cast<std::uint32_t>(ranges.size()));
  put16(t, 1);
  put16(t, static_cast<std::uint32_t>(f.cell_width));
  put16(t, static_cast<std::uint32_t>(total_rows));
  put16(t, 0);
  // Metric row: every character, no offset, no extra advance.
  put16(t, 0);
  put16(t, 0xFFFF);
  t.push_back(0);
  t.push_back(0);
  put16(t, 0);
  t.insert(t.end(), ranges.begin(), ranges.end());
  t.insert(t.end(), plane.begin(), plane.end());
  pad4(t);
  return t;
}

Bytes font_record(const std::vector<FontEntry>& entries, const std::string& bdf_dir, const CodePage& cp) {
  // Characters offered: the printable ones of the code page that the source font has.
  std::set<std::uint32_t> wanted;
  for (std::uint16_t u : cp.to_ucs2)
    if (u >= 0x20 && !(u >= 0x7F && u < 0xA0)) wanted.insert(u);

  std::vector<Bytes> heads, tables;
  for (const auto& s : entries) {
    const BdfFont f = read_bdf(bdf_dir + "/" + s.source + ".bdf");
    std::vector<std::uint32_t> chars;
    for (std::uint32_t c : wanted)
      if (f.glyphs.count(c)) chars.push_back(c);
    if (!f.glyphs.count('?') || chars.empty()) fail("font " + s.source + " lacks '?'");
    Bytes ranges;
    std::uint16_t last_range = 0, default_range = 0;
    tables.push_back(font_tables(f, chars, s.embolden, ranges, last_range, default_range));
    Bytes head;
    put32(head, 0);  // strip table, metric table, range table: offsets filled below
    put32(head, 0);
    put32(head, 0);
    put16(head, 0);  // last metric row
    put16(head, last_range);
    put16(head, default_range);
    put16(head, '?');
    head.push_back(0x07);  // all three tables as offsets from the font record
    head.push_back(0);
    head.push_back(0);
    head.push_back(0);
    put_text(head, s.name, 11);
    // The record keeps six bytes of the style, which is all a look-up compares.
    put_text(head, s.style.substr(0, 6), 6);
    head.push_back(0);  // no fallback
    head.push_back(0);
    head.push_back(0);
    heads.push_back(head);
  }

  Bytes data(8, 0);  // the 8 bytes of the record head that fonts do not read
  std::memcpy(data.data(), "FONTS", 5);
  put32(data, static_cast<std::uint32_t>(entries.size()));
  const std::size_t first_record = data.size();
  std::size_t table_at = first_record + kFontRecordBytes * entries.size();
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const std::size_t rec_at = first_record + kFontRecordBytes * i;
    const auto rel = static_cast<std::uint32_t>(table_at - rec_at);
    set32(heads[i], 0, rel);                                      // strip row
    set32(heads[i], 4, rel + 12);                                 // metric row
    set32(heads[i], 8, rel + 20);                                 // range rows
    data.insert(data.end(), heads[i].begin(), heads[i].end());
    table_at += tables[i].size();
  }
  for (const auto& t : tables) data.insert(data.end(), t.begin(), t.end());
  return record(1, data);
}

// The over-the-air stream of a note text, most significant bit first.
class OtaWriter {
 public:
  void put(unsigned value, unsigned width) {
    for (unsigned i = width; i-- > 0;) {
      if (bit_ == 0) bytes_.push_back(0);
      if (value >> i & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> bit_);
      bit_ = (bit_ + 1) % 8;
    }
  }
  Bytes finish() {
    bit_ = 0;  // the rest of the last byte stays zero
    bytes_.push_back(0);  // command end
    return bytes_;
  }

 private:
  Bytes bytes_;
  unsigned bit_ = 0;
};

Bytes ota_tune(const std::string& notes, unsigned tempo, const std::string& title) {
  std::vector<std::string> tokens;
  std::istringstream in(notes);
  for (std::string t; in >> t;) tokens.push_back(t);
  if (tokens.empty() || tokens.size() > 50) fail("a tone needs 1 to 50 notes: " + notes);
  if (tempo > 31) fail("tempo codes are 0-31: " + notes);
  if (title.size() > 15) fail("a tone's name has at most 15 characters: " + title);
  OtaWriter w;
  w.put(2, 8);
  w.put(37, 7);
  w.put(0, 1);
  w.put(29, 7);
  w.put(1, 3);
  w.put(static_cast<unsigned>(title.size()), 4);
  for (char c : title) w.put(static_cast<std::uint8_t>(c), 8);
  w.put(1, 8);
  w.put(0, 3);
  w.put(0, 2);
  w.put(0, 4);
  w.put(static_cast<unsigned>(3 + 2 * tokens.size()), 8);
  w.put(4, 3);
  w.put(tempo, 5);
  w.put(3, 3);
  w.put(0, 2);
  w.put(5, 3);
  w.put(7, 4);
  unsigned octave = 1;
  const std::map<std::string, unsigned> durations = {{"1", 0}, {"2", 1}, {"4", 2}, {"8", 3}, {"16", 4}, {"32", 5}};
  const std::map<char, unsigned> letters = {{'-', 0}, {'c', 1}, {'d', 3}, {'e', 5}, {'f', 6}, {'g', 8}, {'a', 10}, {'b', 12}};
  for (const std::string& t : tokens) {
    std::size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const auto d = durations.find(t.substr(0, i));
    if (d == durations.end()) fail("bad duration in " + t);
    unsigned specifier = 0, value = 0;
    if (i < t.size() && t[i] == '.') specifier = 1, ++i;
    if (i < t.size() && t[i] == '#') value = 1, ++i;
    const auto l = i < t.size() ? letters.find(t[i]) : letters.end();
    if (l == letters.end()) fail("bad note letter in " + t);
    value += l->second;
    ++i;
    if (i < t.size() && t[i] >= '1' && t[i] <= '3') octave = static_cast<unsigned>(t[i++] - '0');
    if (i != t.size()) fail("bad note " + t);
    w.put(2, 3);
    w.put(octave, 2);
    w.put(1, 3);
    w.put(value, 4);
    w.put(d->second, 3);
    w.put(specifier, 2);
  }
  return w.finish();
}

std::vector<Bytes> tone_records(const char* path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot read ") + path);
  std::vector<Bytes> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
    if (b == std::string::npos) fail("a tone line is NAME|TEMPO|NOTES: " + line);
    const std::string name = line.substr(0, a);
    const Bytes tune = ota_tune(line.substr(b + 1), static_cast<unsigned>(std::atoi(line.substr(a + 1, b - a - 1).c_str())), name);
    Bytes data;
    put32(data, static_cast<std::uint32_t>(out.size() + 1));
    put32(data, 0);
    data.push_back(static_cast<std::uint8_t>(name.size()));
    data.insert(data.end(), name.begin(), name.end());
    data.insert(data.end(), tune.begin(), tune.end());
    out.push_back(record(tag("TONE"), data));
  }
  return out;
}

std::vector<Bytes> network_records(const char* path) {
  std::vector<Bytes> out;
  Bytes data;
  unsigned count = 0;
  auto flush = [&] {
    if (data.empty()) return;
    data[10] = static_cast<std::uint8_t>(count);
    out.push_back(record(tag("CNTR"), data));
    data.clear();
    count = 0;
  };
  auto digit = [&](char c, const std::string& line) -> std::uint8_t {
    if (c < '0' || c > '9') fail("a network code has digits only: " + line);
    return static_cast<std::uint8_t>(c - '0');
  };
  for (const std::string& line : read_lines(path)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('|');
    if (a == std::string::npos) fail("a network line is CODE|MCC or +MNC|SHORT|NAME: " + line);
    if (line[0] != '+') {
      flush();
      const std::string code = line.substr(0, a), mcc = line.substr(a + 1);
      if (code.size() != 3 || mcc.size() != 3) fail("a country line is CODE|MCC with three of each: " + line);
      put16(data, 1);
      put16(data, 0);
      data.insert(data.end(), code.begin(), code.end());
      data.push_back(0);
      data.push_back(static_cast<std::uint8_t>(digit(mcc[1], line) << 4 | digit(mcc[0], line)));
      data.push_back(static_cast<std::uint8_t>(0xF0 | digit(mcc[2], line)));
      data.push_back(0);
      data.push_back(0);
      continue;
    }
    const std::size_t b = line.find('|', a + 1);
    if (data.empty() || b == std::string::npos) fail("an operator line follows its country: " + line);
    const std::string mnc = line.substr(1, a - 1), short_name = line.substr(a + 1, b - a - 1), name = line.substr(b + 1);
    if (mnc.size() != 2 || short_name.size() > 15 || name.size() > 24)
      fail("an operator has a 2-digit MNC, a short name of 15 and a name of 24 characters at most: " + line);
    const std::size_t size = 4 + 2 * short_name.size() + name.size();
    data.push_back(static_cast<std::uint8_t>(size));
    data.push_back(static_cast<std::uint8_t>(digit(mnc[1], line) << 4 | digit(mnc[0], line)));
    data.push_back(static_cast<std::uint8_t>(short_name.size()));
    data.push_back(static_cast<std::uint8_t>(name.size()));
    for (char c : short_name) put16(data, static_cast<std::uint8_t>(c));
    data.insert(data.end(), name.begin(), name.end());
    ++count;
  }
  flush();
  return out;
}

// The phonebook's alphabetical order of a language: a 16-byte head ("AORD", the language,
// 4 spare bytes, the number of sequences in byte 12), the 256 weights by code-page byte, then
// each sequence as its weight, its characters and a zero.
Bytes collation_data(const std::string& path, const CodePage& cp, std::uint32_t language) {
  constexpr std::uint8_t kUnlisted = 255;
  std::array<std::uint8_t, 256> weights;
  weights.fill(kUnlisted);
  weights[0] = 0;
  std::array<bool, 256> listed{};
  Bytes sequences;
  unsigned count = 0;
  auto bytes_of = [&](const std::string& t) {
    Bytes out;
    for (std::uint32_t c : utf8_decode(t)) {
      const auto it = cp.from_ucs2.find(c);
      if (it == cp.from_ucs2.end() || c == 0) fail("collation: character not in the code page in: " + t);
      out.push_back(it->second);
    }
    return out;
  };
  for (const auto& line : read_lines(path)) {
    if (line.empty() || line[0] == '#') continue;
    const bool seq = line.rfind("seq ", 0) == 0;
    const std::string rest = seq ? line.substr(4) : line;
    const std::size_t space = rest.find(' ');
    if (space == std::string::npos) fail("bad collation line: " + line);
    const int weight = std::atoi(rest.substr(0, space).c_str());
    if (weight < 1 || weight > 255) fail("collation weight out of 1..255: " + line);
    const Bytes chars = bytes_of(rest.substr(space + 1));
    if (seq) {
      if (chars.size() < 2 || ++count > 255) fail("bad collation sequence: " + line);
      sequences.push_back(static_cast<std::uint8_t>(weight));
      sequences.insert(sequences.end(), chars.begin(), chars.end());
      sequences.push_back(0);
      continue;
    }
    for (std::uint8_t b : chars) {
      if (listed[b]) fail("collation: a character listed twice in: " + line);
      listed[b] = true;
      weights[b] = static_cast<std::uint8_t>(weight);
    }
  }
  Bytes data = {'A', 'O', 'R', 'D'};
  put32(data, language);
  put32(data, 0);
  data.push_back(static_cast<std::uint8_t>(count));
  data.insert(data.end(), 3, 0);
  data.insert(data.end(), weights.begin(), weights.end());
  data.insert(data.end(), sequences.begin(), sequences.end());
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || argc > 13 || argc == 12)
    fail("usage: z7k4_langpack OUT TEXTS CODEPAGE FONT_LIST BDF_DIR GSM_ALPHABET [WORD_DATABASE [TONES [COLLATION [NETWORKS "
         "[CIIT_PINYIN CIIT_STROKE]]]]]");
  const std::string out = argv[1];
  const CodePage cp = read_codepage(argv[3]);
  const auto texts = read_texts(argv[2]);

  std::vector<std::string> common(kCommonTexts), english(kLanguageTexts);
  for (const auto& [id, text] : texts) (id < kCommonTexts ? common[id] : english[id - kCommonTexts]) = text;

  Bytes codepage_data(8, 0);
  std::memcpy(codepage_data.data(), "CP1252", 6);
  for (std::uint16_t u : cp.to_ucs2) put16(codepage_data, u);

  Bytes file;
  put32(file, 0x50504D56);  // "VMPP"
  put_text(file, "Z7K4 language package A (English)", 36);
  put_text(file, "1.0", 4);
  std::vector<Bytes> chunks = {
      chunk(tag("TEXT"), "COMMON", {text_record(kCommonLanguage, common, cp)}),
      chunk(tag("TEXT"), "ENGLISH", {text_record(kEnglish, english, cp)}),
      chunk(tag("LPCS"), "CP1252", {record(1, codepage_data)}),
      chunk(tag("GSMC"), "GSMCHARS", {record(1, gsm_table_data(argv[6], cp))}),
      chunk(tag("FONT"), "FONTS", {font_record(read_font_list(argv[4]), argv[5], cp)}),
  };
  if (argc >= 8) {
    std::ifstream in(argv[7], std::ios::binary);
    if (!in) fail(std::string("cannot read ") + argv[7]);
    const Bytes db{std::istreambuf_iterator<char>(in), {}};
    Bytes data;
    put32(data, kEnglish);
    put32(data, static_cast<std::uint32_t>(db.size()));
    data.insert(data.end(), db.begin(), db.end());
    const char ldb[5] = {'L', 'D', 'B', 0, 0};
    chunks.push_back(chunk(tag(ldb), "WORDS", {record(tag(ldb), data)}));
  }
  if (argc >= 9) chunks.push_back(chunk(tag("TONE"), "TONES", tone_records(argv[8])));
  if (argc >= 10) chunks.push_back(chunk(tag("AORD"), "ORDER", {record(kEnglish, collation_data(argv[9], cp, kEnglish))}));
  if (argc >= 11) chunks.push_back(chunk(tag("PLMN"), "NETWORKS", network_records(argv[10])));
  if (argc == 13) {
    const char* names[] = {"PINYIN", "STROKE"};
    for (int i = 0; i < 2; ++i) {
      std::ifstream in(argv[11 + i], std::ios::binary);
      if (!in) fail(std::string("cannot read ") + argv[11 + i]);
      Bytes data(8, 0);
      data.insert(data.end(), std::istreambuf_iterator<char>(in), {});
      if (data.size() < 8 + 0xB8) fail(std::string("not a dictionary table: ") + argv[11 + i]);
      chunks.push_back(chunk(tag("CIIT"), names[i], {record(tag("CIIT"), data)}));
    }
  }
  for (const auto& c : chunks) file.insert(file.end(), c.begin(), c.end());
  // The end of the chain: the filler chunk, checksum 0.
  Bytes filler(4, 0);
  put32(filler, 36);
  put32(filler, 0);
  put_text(filler, "DUMFILE", 8);
  put32(filler, 0);
  put32(filler, 16);
  put32(filler, 0);
  put32(filler, 0);
  file.insert(file.end(), filler.begin(), filler.end());
  if (file.size() > kPackageArea) {
    std::string sizes;
    const char* names[] = {"common texts", "English texts", "code page", "GSM table", "fonts", "word database", "tones", "collation", "networks", "pinyin", "strokes"};
    for (std::size_t i = 0; i < chunks.size(); ++i)
      sizes += std::string(", ") + names[i] + " " + std::to_string(chunks[i].size());
    fail("the package takes " + std::to_string(file.size()) + " bytes, more than the " +
         std::to_string(kPackageArea) + " of the package area" + sizes);
  }

  std::ofstream o(out, std::ios::binary);
  o.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!o) fail("cannot write " + out);
  return 0;
}
