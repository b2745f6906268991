/*
 * Opens compiled WML decks and answers queries on them straight from the bytes, without building a
 * tree. A node is named by its 16-bit offset; a query puts a copy of the deck's reader there and
 * walks forward. deck_open has to succeed first: it reads the header, records where the string
 * table and the body begin, and walks the root element once. Callers then move with
 * deck_first_child and deck_next_sibling and receive attributes and text as strings from a pool.
 * Inside, skip_node and attr_value carry the grammar, and a null output makes the text helpers
 * check and skip only.
 */
#include "browser/deck/wml_deck.h"

#include <cstring>
#include <string>
#include <string_view>

#include "browser/deck/string_pool.h"
#include "browser/deck/wbxml_charset.h"
#include "browser/deck/wml_tokens.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"

using namespace wml;

namespace {

using Text = std::u16string;

bool is_text_token(std::uint8_t b) {
  // The last range ends at STR_T, so it covers the table string along with the variable tokens.
  // text_token relies on this test, since it takes a token it does not name as a variable
  // reference.
  return b == ENTITY || b == STR_I || (b >= EXT_I_0 && b <= EXT_I_2) || (b >= EXT_T_0 && b <= STR_T);
}
// The mask drops the attribute and content flags, so a literal tag is recognized with or without
// them.
bool is_literal_tag(std::uint8_t b) { return (b & TAG_MASK) == LITERAL; }
bool is_literal_attr(std::uint8_t b) { return b == LITERAL || b == LITERAL_A; }
// A tag token in content: anything but the global tokens (literal tags included).
bool is_element_token(std::uint8_t b) {
  if (is_literal_tag(b)) return true;
  return (b & TAG_MASK) >= 0x05;
}

WbxmlReader at(const WmlDeck* deck, std::uint32_t pos) {
  // A copy of the reader: walking it leaves the deck's own position alone, so queries on a const
  // deck do not disturb each other. The bytes are shared.
  WbxmlReader r = *deck->reader;
  r.position = pos;
  return r;
}

// The table fills the gap between the header and the body, so the two offsets give its length.
std::uint32_t strtbl_length(const WmlDeck* deck) { return deck->body_start - deck->strtbl_start; }

// The string at a string-table offset, decoded; false when the offset lies outside the table or
// the string is not terminated inside it.
bool strtbl_get(const WmlDeck* deck, std::uint32_t offset, Text* out) {
  const std::uint32_t len = strtbl_length(deck);
  if (offset >= len) return false;
  const std::uint8_t* p = deck->reader->data + deck->strtbl_start + offset;
  const std::uint32_t avail = len - offset;
  // Proves that a terminator lies inside the table before anything is decoded. The loop below
  // depends on it, as it has no test of its own for a failed character or the end.
  if (text_byte_length(p, avail, deck->reader->charset) == 0) return false;
  if (out) {
    out->clear();
    for (std::uint32_t pos = 0;;) {
      Ucs2Char ch;
      pos += charset_decode_char(p + pos, avail - pos, &ch, deck->reader->charset);
      if (ch == 0) break;
      out->push_back(ch);
    }
  }
  return true;
}

bool read_strtbl_ref(const WmlDeck* deck, WbxmlReader* r, Text* out) {
  std::uint32_t offset;
  return wbxml_read_mb_u_int32(r, &offset) && strtbl_get(deck, offset, out);
}

bool read_inline(WbxmlReader* r, Text* out) {
  const std::uint32_t n = wbxml_inline_length(r);
  if (n == 0) {
    // Either an empty string or a broken one.
    if (!wbxml_skip_inline(r)) return false;
    if (out) out->clear();
    return true;
  }
  if (!out) return wbxml_skip_inline(r);
  out->resize(n);
  Ucs2Char buf[1];
  for (std::uint32_t i = 0; i < n; ++i) {
    wbxml_read_char(r, buf, r->charset);
    (*out)[i] = buf[0];
  }
  // The loop stopped after the n counted characters; without this read the next token would be
  // looked for on the terminator.
  return wbxml_read_char(r, buf, r->charset);  // the terminator
}

// The operands of a text token whose byte was read; with out, the token's text (variables
// substituted).
bool text_token(const WmlDeck* deck, WbxmlReader* r, std::uint8_t tok, const WmlVar* vars, Text* out) {
  Text name;
  switch (tok) {
    case ENTITY: {
      std::uint32_t code;
      if (!wbxml_read_mb_u_int32(r, &code)) return false;
      // A UTF-16 unit cannot hold a code above 0xFFFF, so such an entity becomes the single
      // replacement character U+FFFD.
      if (out) out->push_back(code <= 0xFFFF ? static_cast<char16_t>(code) : u'\uFFFD');
      return true;
    }
    case STR_I: {
      Text s;
      if (!read_inline(r, out ? &s : nullptr)) return false;
      if (out) *out += s;
      return true;
    }
    case STR_T: {
      Text s;
      if (!read_strtbl_ref(deck, r, out ? &s : nullptr)) return false;
      if (out) *out += s;
      return true;
    }
    default:
      break;
  }
  // What is left are variable references, which differ in where the name stands: inline after the
  // token or in the string table. The name is read even without out, because the reader has to get
  // past it.
  const bool inline_name = tok >= EXT_I_0 && tok <= EXT_I_2;
  if (!(inline_name ? read_inline(r, &name) : read_strtbl_ref(deck, r, &name))) return false;
  if (!out) return true;
  name.push_back(0);
  const Ucs2Char* value = wml_var_value(vars, reinterpret_cast<const Ucs2Char*>(name.data()));
  // A variable without a value adds nothing, and the token still counts as well formed.
  if (!value) return true;
  // The low two bits pick the conversion: 0 escapes the value for a URL, 1 unescapes it, 2 inserts
  // it as it is.
  const int kind = (tok & 0x03);
  if (kind == 2) {
    for (; *value; ++value) out->push_back(*value);
    return true;
  }
  std::u16string buf;
  if (kind == 0) {
    // One unit more than the escaped length, for the terminator; the append below stops at that
    // terminator, so no padding reaches out.
    buf.resize(url_escaped_length(value) + 1);
    url_escape(value, reinterpret_cast<Ucs2Char*>(buf.data()));
  } else {
    buf.resize(ucs2_strlen(value) + 1);
    url_unescape(value, reinterpret_cast<Ucs2Char*>(buf.data()));
  }
  *out += buf.c_str();
  return true;
}

// Value tokens from the position up to END or the next attribute start (not consumed). False
// for a value that is not complete (or holds opaque data or a page switch).
bool attr_value(const WmlDeck* deck, WbxmlReader* r, const WmlVar* vars, Text* out) {
  for (;;) {
    const int peek = wbxml_peek_byte(r);
    if (peek == WBXML_NO_BYTE) return false;
    const auto b = static_cast<std::uint8_t>(peek);
    if (b == END) return true;
    if (b == SWITCH_PAGE || b == OPAQUE) return false;
    // Has to come before the test for values below 0x80: inline strings, entities and inline
    // variables also have codes down there and would otherwise be taken for the next attribute.
    if (is_text_token(b)) {
      wbxml_skip(r, 1);
      if (!text_token(deck, r, b, vars, out)) return false;
      continue;
    }
    // Attribute starts lie below 0x80 and value tokens from 0x80 up; LITERAL_A is a start in the
    // upper half and needs its own test. The byte is left for attr_start to read.
    if (b < 0x80 || b == LITERAL_A) return true;
    wbxml_skip(r, 1);
    if (out)
      for (const char* t = attr_value_text(b); *t; ++t) out->push_back(static_cast<unsigned char>(*t));
  }
}

// One attribute start at the position: its code and fixed prefix. False when what stands there
// cannot start an attribute.
bool attr_start(const WmlDeck* deck, WbxmlReader* r, AttrStart* start) {
  std::uint8_t b;
  if (!wbxml_read_byte(r, &b)) return false;
  // A literal attribute spells its name in the string table; the name is mapped to the same codes
  // as the token form, and there is no prefix.
  if (is_literal_attr(b)) {
    Text name;
    if (!read_strtbl_ref(deck, r, &name)) return false;
    *start = {static_cast<std::uint8_t>(attr_of_name(name.data(), static_cast<std::uint32_t>(name.size()))), nullptr};
    return true;
  }
  if (b == END || b == SWITCH_PAGE || b >= 0x80 || is_text_token(b)) return false;
  *start = attr_of_start(b);
  return true;
}

// An attribute list up to and including its END.
bool skip_attr_list(const WmlDeck* deck, WbxmlReader* r) {
  for (;;) {
    const int peek = wbxml_peek_byte(r);
    if (peek == WBXML_NO_BYTE) return false;
    if (peek == END) {
      wbxml_skip(r, 1);
      return true;
    }
    AttrStart start;
    // Null arguments make this a pure syntax check. A successful attr_start takes at least one
    // byte, so the loop moves forward on each pass.
    if (!attr_start(deck, r, &start) || !attr_value(deck, r, nullptr, nullptr)) return false;
  }
}

// Past a tag byte (read), its literal name and its attribute list.
bool skip_tag_rest(const WmlDeck* deck, WbxmlReader* r, std::uint8_t tag) {
  // The order follows the encoding: the table offset of a literal name stands between the tag byte
  // and the attributes.
  if (is_literal_tag(tag) && !read_strtbl_ref(deck, r, nullptr)) return false;
  return !(tag & TAG_ATTRS) || skip_attr_list(deck, r);
}

bool skip_opaque(WbxmlReader* r) {
  std::uint32_t n;
  // The length comes from the document, and wbxml_skip does not check it, so it is compared with
  // the bytes that remain first.
  if (!wbxml_read_mb_u_int32(r, &n) || n > wbxml_remaining(r)) return false;
  wbxml_skip(r, n);
  return true;
}

// Past processing instructions and opaque data.
bool skip_pi_and_opaque(const WmlDeck* deck, WbxmlReader* r) {
  for (;;) {
    const int b = wbxml_peek_byte(r);
    if (b == PI) {
      wbxml_skip(r, 1);
      if (!skip_attr_list(deck, r)) return false;
    } else if (b == OPAQUE) {
      wbxml_skip(r, 1);
      if (!skip_opaque(r)) return false;
    } else {
      // Also reached at the end of the data; callers have to test for WBXML_NO_BYTE and END
      // themselves.
      return true;
    }
  }
}

// Past the node at the position: an element with its attributes and content, a run of text
// tokens, a PI or opaque data. Nesting is counted and limited, never recursed. False for
// anything a deck may not hold.
bool skip_node(const WmlDeck* deck, WbxmlReader* r, std::uint32_t base_depth) {
  // Counts the elements open inside this node, and the loop ends when it is back at 0. A tag with
  // content, a string and END go 1, 1, 0; a tag without the content flag leaves it at 0 and is a
  // whole node by itself.
  std::uint32_t depth = 0;
  do {
    std::uint8_t b;
    if (!wbxml_read_byte(r, &b)) return false;
    if (b == END) {
      // An END with nothing open closes the parent, so there is no node at this position.
      if (depth == 0) return false;
      --depth;
    } else if (is_text_token(b)) {
      if (!text_token(deck, r, b, nullptr, nullptr)) return false;
      // Inside an element the outer loop takes the text tokens one by one; at the top level it
      // would stop after the first, so the run is finished here. deck_text joins the same run into
      // one string.
      if (depth == 0) {
        // The rest of the run belongs to the same node.
        for (int n; (n = wbxml_peek_byte(r)) != WBXML_NO_BYTE && is_text_token(static_cast<std::uint8_t>(n));) {
          wbxml_skip(r, 1);
          if (!text_token(deck, r, static_cast<std::uint8_t>(n), nullptr, nullptr)) return false;
        }
      }
    } else if (b == PI) {
      if (!skip_attr_list(deck, r)) return false;
    } else if (b == OPAQUE) {
      if (!skip_opaque(r)) return false;
    } else if (b != SWITCH_PAGE && !(b >= EXT_0 && b <= EXT_2) && is_element_token(b)) {
      if (!skip_tag_rest(deck, r, b)) return false;
      if (b & TAG_CONTENT) {
        // Checked before the count goes up, so an element at exactly DECK_MAX_DEPTH is still
        // accepted.
        if (base_depth + depth + 1 > DECK_MAX_DEPTH) return false;
        ++depth;
      }
    } else {
      return false;
    }
  } while (depth > 0);
  return true;
}

// Nesting depth of the element at pos is not tracked by the walkers: a deck that opened is
// never deeper than DECK_MAX_DEPTH, so they skip with the full allowance.
constexpr std::uint32_t kWalkDepth = 0;

bool element_at(const WmlDeck* deck, std::uint32_t pos, std::uint8_t* tag) {
  // attr_text and deck_first_child have no null test of their own and rely on this one.
  if (!deck || !deck->reader) return false;
  WbxmlReader r = at(deck, pos);
  return wbxml_read_byte(&r, tag) && !is_text_token(*tag) && *tag != END && *tag != PI && *tag != OPAQUE &&
         *tag != SWITCH_PAGE && !(*tag >= EXT_0 && *tag <= EXT_2) && is_element_token(*tag);
}

Ucs2Char* to_pool(const Text& t, std::int32_t pool) {
  // The block belongs to the pool and is released with it. The extra unit is for the terminator,
  // so an empty text still gives a string and null means that the allocation failed.
  auto* out = static_cast<Ucs2Char*>(pool_alloc(static_cast<std::int32_t>((t.size() + 1) * sizeof(Ucs2Char)), pool));
  if (!out) return nullptr;
  for (std::size_t i = 0; i < t.size(); ++i) out[i] = t[i];
  out[t.size()] = 0;
  return out;
}

// The value text of an attribute (found: false when the element has no such attribute).
bool attr_text(const WmlDeck* deck, int code, std::uint16_t pos, const WmlVar* vars, Text* out) {
  std::uint8_t tag;
  if (!element_at(deck, pos, &tag) || !(tag & TAG_ATTRS)) return false;
  // Starts behind the tag byte; a literal tag has its name offset next, which must be passed
  // before the attribute list begins.
  WbxmlReader r = at(deck, pos + 1u);
  if (is_literal_tag(tag) && !read_strtbl_ref(deck, &r, nullptr)) return false;
  for (;;) {
    const int peek = wbxml_peek_byte(&r);
    if (peek == WBXML_NO_BYTE || peek == END) return false;
    AttrStart start;
    if (!attr_start(deck, &r, &start)) return false;
    // Code 0 is kept from matching, so asking for 0 finds no attribute. The first attribute with
    // the code decides the result.
    if (start.code != 0 && start.code == code) {
      out->clear();
      if (start.prefix)
        for (const char* p = start.prefix; *p; ++p) out->push_back(static_cast<unsigned char>(*p));
      return attr_value(deck, &r, vars, out);
    }
    // Other attributes are passed without output, so their variables are not looked up.
    if (!attr_value(deck, &r, nullptr, nullptr)) return false;
  }
}

bool equals(const Text& a, const Ucs2Char* b) {
  // A null string matches nothing, not even an empty text.
  if (!b) return false;
  std::size_t i = 0;
  for (; i < a.size(); ++i)
    if (b[i] != a[i]) return false;
  return b[i] == 0;
}

bool equals_ascii(const Text& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i)
    if (static_cast<unsigned char>(b[i]) != a[i]) return false;
  return b[i] == 0;
}

}  // namespace

bool deck_open(WmlDeck* deck, LoadResult* result) {
  // A deck that already has a reader, such as one made by deck_copy, keeps its bytes and only has
  // its header and body read again.
  if (!deck->reader) {
    deck->reader = static_cast<WbxmlReader*>(os_mem_alloc(sizeof(WbxmlReader)));
    if (!deck->reader) return false;
    wbxml_reader_init(deck->reader, result->body, result->length, MIB_UTF_8);
    // The buffer now belongs to the deck, so the result must not keep it. This holds even if a
    // later check fails: deck_free releases it then. When the reader could not be allocated, the
    // body stays with the result.
    result->body = nullptr;
    result->length = 0;
  }
  deck->current_card = deck->spare = DECK_NO_CARD;
  WbxmlReader* r = deck->reader;
  r->position = 0;
  if (r->length > DECK_MAX_LENGTH) return false;
  std::uint8_t version;
  std::uint32_t public_id, charset, strtbl_len, ignored;
  if (!wbxml_read_byte(r, &version) || !wbxml_read_mb_u_int32(r, &public_id)) return false;
  // A public id of 0 says that the id is given as a string-table offset instead; it is read only
  // to get past it.
  if (public_id == 0 && !wbxml_read_mb_u_int32(r, &ignored)) return false;
  if (!wbxml_read_mb_u_int32(r, &charset)) return false;
  // A charset of 0 means the document does not name one, so the one delivered with the load is
  // used, and UTF-8 when that is absent too.
  if (charset == 0) charset = result->charset == MIB_ABSENT ? MIB_UTF_8 : result->charset;
  if (charset != MIB_ISO_8859_1 && charset != MIB_UTF_8 && charset != MIB_UCS_2) return false;
  // Cannot lose bits, as only the three small values accepted above get here.
  r->charset = static_cast<std::uint16_t>(charset);
  // The table must fit in what is left of the document; the body offset is computed from this
  // length.
  if (!wbxml_read_mb_u_int32(r, &strtbl_len) || strtbl_len > wbxml_remaining(r)) return false;
  // Fits in eight bits: the header is one byte and at most four integers of up to five bytes, 21
  // bytes in all.
  deck->strtbl_start = static_cast<std::uint8_t>(r->position);
  deck->body_start = static_cast<std::uint16_t>(r->position + strtbl_len);

  std::uint16_t child;
  // The root has to be an element with at least one child; the position found is not needed here.
  if (!deck_first_child(deck, deck->body_start, &child)) return false;
  WbxmlReader v = at(deck, deck->body_start);
  // Walks the complete root element, so bad references, cut values and excessive nesting are
  // refused before the deck is used.
  return skip_node(deck, &v, 0);
}

void deck_free(WmlDeck* deck) {
  if (!deck) return;
  if (deck->reader) {
    // The deck owns the bytes as well as the reader and itself, so all three must come from the
    // phone heap. The data pointer has to be freed before the reader that holds it.
    os_mem_free(const_cast<std::uint8_t*>(deck->reader->data));
    os_mem_free(deck->reader);
  }
  os_mem_free(deck);
}

WmlDeck* deck_copy(const WmlDeck* deck) {
  if (!deck || !deck->reader) return nullptr;
  auto* copy = static_cast<WmlDeck*>(os_mem_alloc(sizeof(WmlDeck)));
  auto* reader = static_cast<WbxmlReader*>(os_mem_alloc(sizeof(WbxmlReader)));
  // An empty document still asks for one byte, so a null result can be read as lack of memory.
  auto* data = static_cast<std::uint8_t*>(os_mem_alloc(deck->reader->length ? deck->reader->length : 1));
  if (!copy || !reader || !data) {
    os_mem_free(copy);
    os_mem_free(reader);
    os_mem_free(data);
    return nullptr;
  }
  if (deck->reader->length) std::memcpy(data, deck->reader->data, deck->reader->length);
  *reader = *deck->reader;
  reader->data = data;
  *copy = *deck;
  // The assignment above also copied the pointer to the source's reader; it is replaced so that
  // the two decks can be freed independently. Positions such as current_card are offsets and stay
  // valid in the copy.
  copy->reader = reader;
  return copy;
}

int deck_element_code(const WmlDeck* deck, std::uint16_t pos) {
  if (!deck || !deck->reader) return WML_EL_UNKNOWN;
  WbxmlReader r = at(deck, pos);
  std::uint8_t b;
  if (!wbxml_read_byte(&r, &b)) return WML_EL_UNKNOWN;
  if (is_text_token(b)) return WML_EL_TEXT;
  std::uint8_t tag;
  // element_at works on its own copy, so r still stands right behind the tag byte, where a literal
  // name's offset begins.
  if (!element_at(deck, pos, &tag)) return WML_EL_UNKNOWN;
  if (is_literal_tag(tag)) {
    Text name;
    if (!read_strtbl_ref(deck, &r, &name)) return WML_EL_UNKNOWN;
    return element_of_name(name.data(), static_cast<std::uint32_t>(name.size()));
  }
  return element_of_tag(tag);
}

bool deck_first_child(const WmlDeck* deck, std::uint16_t pos, std::uint16_t* out) {
  std::uint8_t tag;
  // Without the content flag no children follow the tag, and the next byte already belongs to a
  // sibling or the parent.
  if (!element_at(deck, pos, &tag) || !(tag & TAG_CONTENT)) return false;
  WbxmlReader r = at(deck, pos + 1u);
  if (!skip_tag_rest(deck, &r, tag) || !skip_pi_and_opaque(deck, &r)) return false;
  const int b = wbxml_peek_byte(&r);
  // END right after the skipped parts means an element without children. The output is written
  // only on success.
  if (b == WBXML_NO_BYTE || b == END) return false;
  *out = static_cast<std::uint16_t>(r.position);
  return true;
}

bool deck_next_sibling(const WmlDeck* deck, std::uint16_t* pos) {
  if (!deck || !deck->reader) return false;
  WbxmlReader r = at(deck, *pos);
  // Skips the whole node at *pos, whatever it contains. False covers the last sibling as well as
  // content that cannot be walked, and *pos then keeps its value, so loops over siblings simply
  // end.
  if (!skip_node(deck, &r, kWalkDepth) || !skip_pi_and_opaque(deck, &r)) return false;
  const int b = wbxml_peek_byte(&r);
  if (b == WBXML_NO_BYTE || b == END) return false;
  *pos = static_cast<std::uint16_t>(r.position);
  return true;
}

Ucs2Char* deck_attr(const WmlDeck* deck, int code, std::uint16_t pos, const WmlVar* vars, std::int32_t pool) {
  Text t;
  // Null stands for a missing attribute, a broken value and a failed allocation alike; an
  // attribute that is present but empty gives an empty string.
  return attr_text(deck, code, pos, vars, &t) ? to_pool(t, pool) : nullptr;
}

Ucs2Char* deck_text(const WmlDeck* deck, std::uint16_t pos, const WmlVar* vars, std::int32_t pool) {
  if (!deck || !deck->reader) return nullptr;
  WbxmlReader r = at(deck, pos);
  Text t;
  bool any = false;
  for (int b; (b = wbxml_peek_byte(&r)) != WBXML_NO_BYTE && is_text_token(static_cast<std::uint8_t>(b));) {
    wbxml_skip(&r, 1);
    if (!text_token(deck, &r, static_cast<std::uint8_t>(b), vars, &t)) return nullptr;
    any = true;
  }
  // Tells "no text here" from text that came out empty: a run with just an unset variable gives an
  // empty string, not null.
  return any ? to_pool(t, pool) : nullptr;
}

Ucs2Char* deck_strtbl_string(const WmlDeck* deck, std::uint32_t offset, std::int32_t pool) {
  Text t;
  return deck && deck->reader && strtbl_get(deck, offset, &t) ? to_pool(t, pool) : nullptr;
}

bool deck_find_card(WmlDeck* deck, const Ucs2Char* id) {
  std::uint16_t pos;
  if (!deck_first_child(deck, deck->body_start, &pos)) return false;
  bool first = true;
  do {
    // In a do loop, continue goes to the condition, so the walk still advances past heads and
    // templates.
    if (deck_element_code(deck, pos) != WML_EL_CARD) continue;
    // The first card becomes current before any id is compared. An id that is not found therefore
    // returns false with the first card selected, and a null id simply picks that card.
    if (first) {
      deck->current_card = pos;
      deck->spare = DECK_NO_CARD;
      first = false;
      if (!id) return true;
    }
    Text card_id;
    if (attr_text(deck, WML_AT_ID, pos, nullptr, &card_id) && equals(card_id, id)) {
      deck->current_card = pos;
      return true;
    }
  } while (deck_next_sibling(deck, &pos));
  return false;
}

bool deck_current_card(const WmlDeck* deck, std::uint16_t* out) {
  if (deck->current_card == DECK_NO_CARD) return false;
  *out = deck->current_card;
  return true;
}

bool deck_find_template(const WmlDeck* deck, std::uint16_t* out) {
  std::uint16_t pos;
  if (!deck_first_child(deck, deck->body_start, &pos)) return false;
  // Looks at no more than the first three children of the root, which bounds the search in decks
  // with many cards.
  for (int i = 0; i < 3; ++i) {
    if (deck_element_code(deck, pos) == WML_EL_TEMPLATE) {
      *out = pos;
      return true;
    }
    if (!deck_next_sibling(deck, &pos)) break;
  }
  return false;
}

bool deck_find_head(const WmlDeck* deck, std::uint16_t* out) {
  std::uint16_t pos;
  if (!deck_first_child(deck, deck->body_start, &pos)) return false;
  do {
    if (deck_element_code(deck, pos) == WML_EL_HEAD) {
      *out = pos;
      return true;
    }
  } while (deck_next_sibling(deck, &pos));
  return false;
}

Ucs2Char* deck_card_id(const WmlDeck* deck, const WmlVar* vars, std::int32_t pool) {
  return deck->current_card == DECK_NO_CARD ? nullptr : deck_attr(deck, WML_AT_ID, deck->current_card, vars, pool);
}

Ucs2Char* deck_card_title(const WmlDeck* deck, const WmlVar* vars, std::int32_t pool) {
  return deck->current_card == DECK_NO_CARD ? nullptr
                                            : deck_attr(deck, WML_AT_TITLE, deck->current_card, vars, pool);
}

namespace {

// Searches depth first in document order and returns at the first match. It descends only into
// fieldsets, paragraphs and unknown elements, so a do nested in other elements is not reported.
// The depth test bounds the recursion.
bool find_do(const WmlDeck* deck, std::uint16_t pos, const WmlVar* vars, int code, const Ucs2Char* value,
             std::uint32_t depth) {
  std::uint16_t child;
  if (depth > DECK_MAX_DEPTH || !deck_first_child(deck, pos, &child)) return false;
  do {
    const int el = deck_element_code(deck, child);
    if (el == WML_EL_DO) {
      Text t;
      bool found = attr_text(deck, code, child, vars, &t);
      // A do without a name goes by its type: looking for the name "accept" finds one that has
      // only type="accept". A do whose name differs is not tried by type.
      if (!found && code == WML_AT_NAME) found = attr_text(deck, WML_AT_TYPE, child, vars, &t);
      if (found && equals(t, value)) return true;
    } else if (el == WML_EL_FIELDSET || el == WML_EL_P || el == WML_EL_UNKNOWN) {
      if (find_do(deck, child, vars, code, value, depth + 1)) return true;
    }
  } while (deck_next_sibling(deck, &child));
  return false;
}

// A text as UTF-8 bytes, one character each; an all-ASCII text stays as it is.
Text utf8_bytes(const Text& t) {
  Text out;
  for (char16_t c : t) {
    std::uint8_t b[3];
    // A unit gives up to three bytes, each stored as its own character: U+00E9 becomes 0xC3, 0xA9.
    // This lets the escaper work on the UTF-8 form.
    const std::uint32_t n = utf8_encode_char(c, b);
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(b[i]);
  }
  return out;
}

void append_escaped(Text* out, const Text& t) {
  Text z = utf8_bytes(t);
  z.push_back(0);
  // Sized from the converted text, since the conversion may have made it longer; one unit more
  // holds the terminator.
  Text esc(url_escaped_length(reinterpret_cast<const Ucs2Char*>(z.data())) + 1, u'\0');
  url_escape(reinterpret_cast<const Ucs2Char*>(z.data()), reinterpret_cast<Ucs2Char*>(esc.data()));
  *out += esc.c_str();
}

}  // namespace

bool deck_find_do(const WmlDeck* deck, std::uint16_t pos, const WmlVar* vars, int code, const Ucs2Char* value) {
  return find_do(deck, pos, vars, code, value, 0);
}

// Builds the form data from the direct children of the go element. Two fields a = 1 and b = 2 give
// "a=1&b=2"; children of other kinds are passed over. Null means no postfield or no memory.
Ucs2Char* deck_postfields(const WmlDeck* deck, const WmlVar* vars, std::uint16_t go, std::int32_t pool) {
  std::uint16_t child;
  if (!deck_first_child(deck, go, &child)) return nullptr;
  Text out;
  bool any = false;
  do {
    if (deck_element_code(deck, child) != WML_EL_POSTFIELD) continue;
    Text name, value;
    // The results are ignored on purpose of the format: both texts start empty for each field, so
    // a field without a value attribute is still sent as "name=".
    attr_text(deck, WML_AT_NAME, child, vars, &name);
    attr_text(deck, WML_AT_VALUE, child, vars, &value);
    if (any) out.push_back(u'&');
    // Name and value are escaped separately, so the "=" and "&" added here stay plain separators.
    append_escaped(&out, name);
    out.push_back(u'=');
    append_escaped(&out, value);
    any = true;
  } while (deck_next_sibling(deck, &child));
  return any ? to_pool(out, pool) : nullptr;
}

bool deck_has_postfield(const WmlDeck* deck, std::uint16_t go) {
  std::uint16_t child;
  if (!deck_first_child(deck, go, &child)) return false;
  do {
    if (deck_element_code(deck, child) == WML_EL_POSTFIELD) return true;
  } while (deck_next_sibling(deck, &child));
  return false;
}

bool deck_method_is_post(const WmlDeck* deck, const WmlVar* vars, std::uint16_t go) {
  Text m;
  // The comparison is exact, so "POST" does not count, and a missing method attribute gives false
  // as well. The value may come from a variable, which is why vars is needed.
  return attr_text(deck, WML_AT_METHOD, go, vars, &m) && equals_ascii(m, "post");
}
