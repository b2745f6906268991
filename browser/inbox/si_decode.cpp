// The service indication decoder: a walk over the WBXML of "application/vnd.wap.sic" with a
// trace line for every token. Its structure is fixed (si, indication or info, item), so the
// walk nests three deep at most.
#include <cstdio>
#include <cstring>

#include "browser/deck/wbxml_reader.h"
#include "browser/inbox/inbox_item.h"
#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"

namespace {

// The same byte means different things by position: 0x06 is the indication tag among elements but
// an action inside an attribute list. Each constant holds only in the loop that reads that kind of
// token.
constexpr std::uint8_t kEnd = 0x01, kStrI = 0x03, kStrT = 0x83, kOpaque = 0xC3;
// A tag byte is a six-bit code under two flags: 0xC6 is 0x80 | 0x40 | 0x06, an indication with
// both attributes and content.
constexpr std::uint8_t kTagMask = 0x3F, kHasAttrs = 0x80, kHasContent = 0x40;
constexpr std::uint8_t kSi = 0x05, kIndication = 0x06, kInfo = 0x07, kItem = 0x08;
constexpr std::uint8_t kCreated = 0x0A, kHrefFirst = 0x0B, kHrefLast = 0x0F, kExpires = 0x10, kSiId = 0x11,
                       kClass = 0x12;
constexpr std::uint8_t kDotCom = 0x85, kDotOrg = 0x88;
// Seven BCD bytes hold the fourteen digits of a full date. It also sizes the stack buffer in
// read_date, so the length has to be checked against it before the read.
constexpr std::uint32_t kDateBytesMax = 7;
// An href part may be this long at most before the whole href is refused anyway.
constexpr std::uint32_t kHrefBuffer = SI_HREF_MAX + 1;

const char* const kPrefix[] = {"", "http://", "http://www.", "https://", "https://www."};
const char* const kValueToken[] = {".com/", ".edu/", ".net/", ".org/"};
// Indexed by token minus 5, for the action tokens 0x05 to 0x09.
const char* const kActionName[] = {" = SIGNAL-NONE", " = SIGNAL-LOW", " = SIGNAL-MEDIUM", " = SIGNAL-HIGH",
                                   " = DELETE"};

void trace_token(std::uint32_t value, const char* text, const char* more = "") {
  EsimTrace("%#x %s%s\n", value, text, more);
}

const char* element_form(std::uint8_t t) {
  const bool a = t & kHasAttrs, c = t & kHasContent;
  return a && c ? " with attributes and content" : a ? " with attributes" : c ? " with content" : "";
}

// decode sets the table fields once the header is read and before any element, because read_string
// resolves table indexes against them. While table_length is 0, every index is refused.
struct Decoder {
  WbxmlReader r;
  std::uint32_t table_start = 0;
  std::uint32_t table_length = 0;
  bool fault = false;
};

// Returns false in every case, so a caller can trace the reason and leave in one statement. The
// flag lets only the first reason into the trace.
bool fail(Decoder& d, const char* why) {
  if (!d.fault) EsimTrace("%s\n", why);
  d.fault = true;
  return false;
}

bool byte(Decoder& d, std::uint8_t* out) {
  if (!wbxml_read_byte(&d.r, out)) return fail(d, "No more data in buffer");
  return true;
}

bool uintvar(Decoder& d, std::uint32_t* out) {
  if (!wbxml_read_mb_u_int32(&d.r, out)) return fail(d, "No more data in buffer");
  return true;
}

// A wide string, growing: appends src and reports false when it passes max characters.
struct Text {
  // Null until the first append. Appending zero characters still allocates, so an empty string is
  // told by length and not by this pointer.
  Ucs2Char* chars = nullptr;
  std::uint32_t length = 0;
  std::uint32_t capacity = 0;
  // src must not point into chars: when the buffer grows, the old block is freed before src is
  // copied.
  void append(const Ucs2Char* src, std::uint32_t n) {
    if (length + n + 1 > capacity) {
      // One place is for the terminator and 16 are spare: three characters in an empty Text give a
      // capacity of 20, and 16 more then fit without a new block.
      const std::uint32_t cap = length + n + 1 + 16;
      auto* grown = static_cast<Ucs2Char*>(os_mem_alloc(cap * sizeof(Ucs2Char)));
      if (length) std::memcpy(grown, chars, length * sizeof(Ucs2Char));
      os_mem_free(chars);
      chars = grown;
      capacity = cap;
    }
    if (n) std::memcpy(chars + length, src, n * sizeof(Ucs2Char));
    length += n;
    chars[length] = 0;
  }
  void append_ascii(const char* s) {
    while (*s) {
      const Ucs2Char c = static_cast<unsigned char>(*s++);
      append(&c, 1);
    }
  }
  // Hands the buffer to the caller. Clearing the members keeps the destructor from freeing it and
  // leaves the Text ready for use again.
  Ucs2Char* take() {
    Ucs2Char* t = chars;
    chars = nullptr;
    length = capacity = 0;
    return t;
  }
  // Pass a Text by pointer or reference: a copy would share chars, and both destructors would free
  // it.
  ~Text() { os_mem_free(chars); }
};

// A string at the reader (inline) or in the string table (by index), appended to out.
bool read_string(Decoder& d, std::uint8_t token, Text* out) {
  WbxmlReader* from = &d.r;
  WbxmlReader table;
  if (token == kStrT) {
    trace_token(token, "Table referenced string follows");
    std::uint32_t index = 0;
    if (!uintvar(d, &index)) return false;
    // The index must lie below the length: in a table of three bytes, 2 is accepted and 3 is
    // refused.
    if (index >= d.table_length) return fail(d, "Reader position is illegal");
    // Indexes count from the start of the table, so a second reader is opened on the table's bytes
    // alone. The main reader has moved just past the index and goes on from there with the next
    // token.
    wbxml_reader_init(&table, d.r.data + d.table_start, d.table_length, d.r.charset);
    wbxml_set_pos(&table, index);
    from = &table;
  } else {
    trace_token(token, "Inline string follows");
  }
  // Measured before reading because the buffer needs n characters plus a terminator.
  const std::uint32_t n = wbxml_inline_length(from);
  Ucs2Char* chars = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  const bool ok = wbxml_read_inline(from, chars);
  if (ok) out->append(chars, n);
  // Freed before the result is looked at, so the failing path releases it too.
  os_mem_free(chars);
  if (!ok) return fail(d, "No more data in buffer");
  return true;
}

// OPAQUE BCD digits: year (4), month, day, hour, minute, second (2 each); missing ones are 0.
bool read_date(Decoder& d, InboxDate* out) {
  std::uint8_t t = 0, n = 0;
  if (!byte(d, &t)) return false;
  if (t != kOpaque) return fail(d, "unknown tag");
  trace_token(t, "OPAQUE data follows");
  if (!byte(d, &n)) return false;
  trace_token(n, "Field length");
  if (n > kDateBytesMax) return fail(d, "Invalid field length");
  // The zero fill is what makes a short date work: 20 02 12 24 leaves the last three bytes 0 and
  // gives 2002-12-24 00:00:00.
  std::uint8_t b[kDateBytesMax] = {};
  if (!wbxml_read_opaque(&d.r, b, n)) return fail(d, "No more data in buffer");
  // The high nibble is the tens digit: 0x24 becomes 2 * 10 + 4 = 24. The year needs two bytes, so
  // 0x20 0x02 becomes 20 * 100 + 2 = 2002.
  auto two = [](std::uint8_t v) { return static_cast<unsigned>((v >> 4) * 10 + (v & 0x0F)); };
  out->year = static_cast<std::uint16_t>(two(b[0]) * 100 + two(b[1]));
  out->month = static_cast<std::uint8_t>(two(b[2]));
  out->day = static_cast<std::uint8_t>(two(b[3]));
  out->hour = static_cast<std::uint8_t>(two(b[4]));
  out->minute = static_cast<std::uint8_t>(two(b[5]));
  out->second = static_cast<std::uint8_t>(two(b[6]));
  EsimTrace("%02u.%02u.%04u %02u:%02u:%02u\n", out->day, out->month, out->year, out->hour, out->minute, out->second);
  return true;
}

// What one indication (or a later, dropped one) gathers.
struct Indication {
  // Holds the raw attribute token, 0x05 to 0x09, which decode passes on unchanged as the item's
  // action.
  std::uint8_t action = 0;
  InboxDate created{}, expires{};
  Text href, si_id, text;
  // These flags, not the values, decide that the first occurrence wins. An attribute or text that
  // came as an empty string still counts as present, and a later one does not replace it.
  bool has_action = false, has_created = false, has_expires = false, has_href = false, has_si_id = false,
       has_text = false;
};

void duplicate(const char* what) { EsimTrace("------- Previous %s was duplicate -------\n", what); }

// Attributes of an indication until END; t holds the first token on entry.
bool read_attributes(Decoder& d, Indication* ind) {
  std::uint8_t t = 0;
  // Read ahead of the loop and again at its bottom, not at its top, because an href may already
  // have read the token of the attribute after it.
  if (!byte(d, &t)) return false;
  for (;;) {
    if (t == kEnd) {
      trace_token(t, "END (of INDICATION element attributes)");
      return true;
    }
    if (t >= 0x05 && t <= 0x09) {
      trace_token(t, "ACTION attribute", kActionName[t - 5]);
      if (ind->has_action) duplicate("ACTION attribute");
      else ind->action = t, ind->has_action = true;
    } else if (t == kCreated || t == kExpires) {
      const bool created = t == kCreated;
      trace_token(t, created ? "CREATED attribute" : "SI-EXPIRES attribute");
      // Read into a local first: a duplicate must still be consumed to keep the reader in step,
      // but must not touch the value already kept.
      InboxDate date{};
      if (!read_date(d, &date)) return false;
      bool& has = created ? ind->has_created : ind->has_expires;
      if (has) duplicate(created ? "CREATED attribute" : "SI-EXPIRES attribute");
      else (created ? ind->created : ind->expires) = date, has = true;
    } else if (t == kSiId) {
      trace_token(t, "SI-ID attribute");
      std::uint8_t s = 0;
      if (!byte(d, &s)) return false;
      if (s != kStrI && s != kStrT) return fail(d, "unknown tag");
      Text id;
      if (!read_string(d, s, &id)) return false;
      if (ind->has_si_id) duplicate("SI-ID attribute");
      else ind->si_id.append(id.chars, id.length), ind->has_si_id = true;
    } else if (t >= kHrefFirst && t <= kHrefLast) {
      static const char* const kHrefName[] = {"HREF attribute", "HREF attribute starting with http://",
                                              "HREF attribute starting with http://www.",
                                              "HREF attribute starting with https://",
                                              "HREF attribute starting with https://www."};
      trace_token(t, kHrefName[t - kHrefFirst]);
      Text href;
      href.append_ascii(kPrefix[t - kHrefFirst]);
      bool ended_by_token = false;
      for (int part = 0; part < 3 && !ended_by_token; ++part) {
        if (!byte(d, &t)) return false;
        if (t == kStrI || t == kStrT) {
          if (!read_string(d, t, &href)) return false;
        } else if (t >= kDotCom && t <= kDotOrg) {
          trace_token(t, kValueToken[t - kDotCom]);
          href.append_ascii(kValueToken[t - kDotCom]);
        } else {
          ended_by_token = true;
        }
      }
      // The length includes the prefix. The check comes before the duplicate test, so an overlong
      // second href also makes the whole document malformed.
      if (href.length > SI_HREF_MAX) return fail(d, "HREF attributes was too long");
      if (ind->has_href) duplicate("HREF attribute");
      else ind->href.append(href.chars, href.length), ind->has_href = true;
      // A token that ended the href is the next attribute.
      if (ended_by_token) continue;
    } else {
      return fail(d, "unknown tag");
    }
    if (!byte(d, &t)) return false;
  }
}

// Attributes and content each have their own END, and the tag's flags say which of the two lists
// follow. With neither flag the element is the tag byte alone.
bool read_indication(Decoder& d, std::uint8_t tag, Indication* ind) {
  trace_token(tag, "INDICATION element", element_form(tag));
  if ((tag & kHasAttrs) && !read_attributes(d, ind)) return false;
  if (!(tag & kHasContent)) return true;
  for (;;) {
    std::uint8_t t = 0;
    if (!byte(d, &t)) return false;
    if (t == kEnd) {
      trace_token(t, "END (of INDICATION element)");
      return true;
    }
    if (t != kStrI && t != kStrT) return fail(d, "unknown tag");
    Text s;
    if (!read_string(d, t, &s)) return false;
    // Only the first string becomes the text; later ones are read just to reach END.
    if (!ind->has_text) ind->text.append(s.chars, s.length), ind->has_text = true;
  }
}

// Info items are read and dropped: nothing shows them.
bool read_info(Decoder& d, std::uint8_t tag) {
  trace_token(tag, "INFO", element_form(tag));
  // Attributes are accepted on an item but not on info itself.
  if (tag & kHasAttrs) return fail(d, "unknown tag");
  if (!(tag & kHasContent)) return true;
  for (;;) {
    std::uint8_t t = 0;
    if (!byte(d, &t)) return false;
    if (t == kEnd) {
      trace_token(t, "END (of INFO element)");
      return true;
    }
    // The mask drops the flags, so 0x08, 0x48, 0x88 and 0xC8 all pass as items.
    if ((t & kTagMask) != kItem) return fail(d, "unknown tag");
    trace_token(t, "INFO ITEM element", element_form(t));
    if (t & kHasAttrs) {
      for (;;) {
        std::uint8_t a = 0;
        if (!byte(d, &a)) return false;
        if (a == kEnd) {
          trace_token(a, "END (of INFO ITEM attributes)");
          // Leaves the attribute loop only; the item's content, if flagged, follows with an END of
          // its own.
          break;
        }
        if (a != kClass) return fail(d, "unknown tag");
        trace_token(a, "CLASS attribute");
        std::uint8_t s = 0;
        Text value;
        if (!byte(d, &s)) return false;
        if (s != kStrI && s != kStrT) return fail(d, "unknown tag");
        if (!read_string(d, s, &value)) return false;
      }
    }
    if (t & kHasContent) {
      for (;;) {
        std::uint8_t s = 0;
        if (!byte(d, &s)) return false;
        if (s == kEnd) {
          trace_token(s, "END (of INFO ITEM element)");
          break;
        }
        if (s != kStrI && s != kStrT) return fail(d, "unknown tag");
        Text value;
        if (!read_string(d, s, &value)) return false;
      }
    }
  }
}

// Gives up the Text's buffer, or null when it is empty, so an absent string and an empty one look
// alike in the item. A longer string is shortened in place, as a text of 200 characters becomes
// 160.
Ucs2Char* cut(Text& t, std::uint32_t max) {
  if (t.length == 0) return nullptr;
  if (t.length > max) {
    t.chars[max] = 0;
    t.length = max;
  }
  return t.take();
}

bool decode(Decoder& d, InboxItem* out) {
  std::uint8_t version = 0;
  std::uint32_t public_id = 0, index = 0, charset = 0, table = 0;
  if (!byte(d, &version)) return false;
  trace_token(version, version > 1 ? "WBXML version number (1.2 or newer)" : "WBXML version number (older than 1.2)");
  if (!uintvar(d, &public_id)) return false;
  trace_token(public_id, "Public identifier");
  // A public id of 0 means that a string table index follows. It is read to stay in step and not
  // used further.
  if (public_id == 0 && !uintvar(d, &index)) return false;
  if (!uintvar(d, &charset)) return false;
  trace_token(charset, "Charset");
  // Must be set before any string is read, since read_string passes it on to the table reader. A
  // charset other than these two is read as ISO-8859-1.
  d.r.charset = charset == MIB_UTF_8 || charset == MIB_UCS_2 ? static_cast<std::uint16_t>(charset)
                                                              : std::uint16_t{MIB_ISO_8859_1};
  if (!uintvar(d, &table)) return false;
  trace_token(table, "String table length");
  // The table starts where the header ends, and must lie inside the document.
  if (table > wbxml_remaining(&d.r)) return fail(d, "Reader position is illegal");
  // The header fields vary in length, so the start is taken from the reader and not computed.
  d.table_start = wbxml_get_pos(&d.r);
  d.table_length = table;
  wbxml_skip(&d.r, table);

  std::uint8_t t = 0;
  if (!byte(d, &t)) return false;
  // With the code fixed, no attributes and content required, 0x45 is the one byte that passes.
  if ((t & kTagMask) != kSi || (t & kHasAttrs) || !(t & kHasContent)) {
    trace_token(t, (t & kHasContent) ? "SI element with content" : "SI element without content");
    return fail(d, "unknown tag");
  }
  trace_token(t, "SI element with content");
  Indication first;
  bool have_indication = false, have_info = false;
  for (;;) {
    if (!byte(d, &t)) return false;
    if (t == kEnd) {
      trace_token(t, "END (of SI element)");
      break;
    }
    if ((t & kTagMask) == kIndication) {
      if (have_indication) {
        // A later indication is walked in full so that the reader reaches the next element. A
        // fault inside it still fails the document.
        Indication scratch;
        if (!read_indication(d, t, &scratch)) return false;
        duplicate("INDICATION element");
      } else {
        if (!read_indication(d, t, &first)) return false;
        have_indication = true;
      }
    } else if ((t & kTagMask) == kInfo) {
      if (!read_info(d, t)) return false;
      if (have_info) duplicate("INFO element");
      have_info = true;
    } else {
      return fail(d, "unknown tag");
    }
  }
  // The item is filled only after the END of si, so a document that breaks off late hands out
  // nothing. Bytes after that END are not looked at.
  out->action = first.has_action ? first.action : std::uint8_t{SI_ACTION_SIGNAL_MEDIUM};
  out->created = first.has_created ? first.created : InboxDate{};
  out->expires = first.has_expires ? first.expires : InboxDate{};
  out->href = cut(first.href, SI_HREF_MAX);
  out->si_id = cut(first.si_id, SI_ID_MAX);
  out->text = cut(first.text, SI_TEXT_MAX);
  return true;
}

}  // namespace

// On success the caller owns the three strings and releases them with inbox_item_clear_strings.
// The item is reset before anything else, so its earlier strings must have been released by then.
bool si_decode(const std::uint8_t* document, std::uint32_t length, InboxItem* out) {
  EsimTrace("WAP SI content format\n");
  EsimTrace("Data length: %u\n", length);
  *out = InboxItem{};
  if (!document) {
    EsimTrace("Reader buffer points to NULL\n");
    EsimTrace("Content was malformed\n");
    return false;
  }
  Decoder d;
  // This charset is provisional: decode replaces it with the one from the header.
  wbxml_reader_init(&d.r, document, length, MIB_ISO_8859_1);
  const bool ok = decode(d, out);
  if (!ok) inbox_item_clear_strings(out);
  EsimTrace(ok ? "Content was ok\n" : "Content was malformed\n");
  return ok;
}
