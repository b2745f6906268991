/*
 * Sorts incoming WSP pushes by the content type at the start of their headers and hands each on
 * with its memory. The handler for received messages unpacks the primitive and calls the
 * dispatcher, which gives service indications to the inbox, relays bookmark documents through the
 * loader server and parks a settings document in the single global application object. Settings
 * take a second step: a message to the application itself runs the WBXML decoder, and the
 * resulting block goes to the browser settings object. Each branch of the dispatcher must pass on
 * or free both headers and body, because the caller gives them up.
 */
#include "browser/inbox/push_app.h"

#include <cstdio>
#include <cstring>

#include "browser/bookmarks/bookmark_exchange.h"
#include "browser/bookmarks/bookmarks_app.h"
#include "browser/deck/wbxml_reader.h"
#include "browser/inbox/inbox_server.h"
#include "browser/loader/loader_server.h"
#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "wap/primitives/wsp_primitives.h"

// Declared ahead because on_dispose needs it before the definition; the extern also gives the
// later const object external linkage.
extern const ClassDescriptor PushApp_Class;

namespace {

// --- content type ---------------------------------------------------------------------------

bool text_is(const std::uint8_t* p, std::size_t avail, const char* want) {
  // The strict avail > n leaves room for the closing zero, so p[n] is read only inside the buffer.
  // The zero must follow at once: a type that merely begins with the wanted text, such as one with
  // an extra letter, does not match.
  const std::size_t n = std::strlen(want);
  return avail > n && std::memcmp(p, want, n) == 0 && p[n] == 0;
}

PushKind kind_of_text(const std::uint8_t* p, std::size_t avail) {
  if (text_is(p, avail, PUSH_TYPE_SI)) return PushKind::si;
  if (text_is(p, avail, PUSH_TYPE_BOOKMARKS)) return PushKind::bookmarks;
  if (text_is(p, avail, PUSH_TYPE_SETTINGS)) return PushKind::settings;
  return PushKind::none;
}

// Only service indications are recognised by number; bookmarks and settings must come with their
// type spelled out.
PushKind kind_of_code(std::uint32_t code) { return code == PUSH_WELL_KNOWN_SI ? PushKind::si : PushKind::none; }

// --- settings decoder -----------------------------------------------------------------------

constexpr std::uint8_t kEnd = 0x01, kStrI = 0x03, kValue = 0x11;
constexpr std::uint8_t kTagMask = 0x3F, kHasAttrs = 0x80, kHasContent = 0x40;
constexpr std::uint8_t kCharList = 0x05, kChar = 0x06, kParm = 0x07;
constexpr std::uint8_t kTypeAddress = 0x06, kTypeUrl = 0x07, kTypeName = 0x08;
enum : std::uint8_t {
  P_BEARER = 0x12,
  P_PROXY = 0x13,
  P_PORT = 0x14,
  P_NAME = 0x15,
  P_PROXY_TYPE = 0x16,
  P_SMSC = 0x1A,
  P_USSD = 0x1B,
  P_DIAL = 0x21,
  P_AUTH_TYPE = 0x22,
  P_AUTH_NAME = 0x23,
  P_AUTH_SECRET = 0x24,
  P_CALL_TYPE = 0x28,
  P_CALL_SPEED = 0x29,
};
// The bearer token 0x41 is kept under another value, 0x46; other bearer tokens are stored as they
// come.
constexpr std::uint8_t kBearerSmsToken = 0x41, kBearerSmsStored = 0x46;
// Four port tokens stand for consecutive ports from 9200: 0x60 gives 9200 and 0x63 gives 9200 + 3
// = 9203.
constexpr std::uint8_t kPortTokenFirst = 0x60, kPortTokenLast = 0x63;
constexpr std::uint16_t kPortBase = 9200;
constexpr std::size_t kStringMax = 255;

// State of one decoding run. The strings of the first count items belong to the decoder, so a
// failed decode frees what it had gathered when it goes out of scope; a successful one sets count
// to 0 to keep them alive.
struct SettingsDecoder {
  WbxmlReader r;
  std::uint16_t charset = MIB_ISO_8859_1;
  ReceivedCharacteristic items[PUSH_SETTINGS_MAX] = {};
  std::uint8_t count = 0;
  ~SettingsDecoder() {
    for (std::uint8_t i = 0; i < count; ++i) {
      ReceivedCharacteristic& c = items[i];
      for (char* t : {c.text, c.smsc, c.ussd_code, c.dial, c.auth_name, c.auth_secret, c.proxy}) os_mem_free(t);
    }
  }
};

bool byte(SettingsDecoder& d, std::uint8_t* b) { return wbxml_read_byte(&d.r, b); }

// An inline string as a new 8-bit text (characters above 0xFF become '?'); null out skips it.
bool read_text(SettingsDecoder& d, char** out) {
  char buffer[kStringMax + 1];
  std::size_t n = 0;
  for (;;) {
    Ucs2Char c = 0;
    if (!wbxml_read_char(&d.r, &c, d.charset)) return false;
    if (c == 0) break;
    // Characters past 255 are still read but dropped, so the reader always ends up behind the
    // closing zero and the next token is found in the right place.
    if (n < kStringMax) buffer[n++] = c > 0xFF ? '?' : static_cast<char>(c);
  }
  buffer[n] = 0;
  if (out) {
    os_mem_free(*out);  // the last value of a parameter counts
    *out = static_cast<char*>(os_mem_alloc(n + 1));
    std::memcpy(*out, buffer, n + 1);
  }
  return true;
}

// The rest of an attribute list up to its END.
bool skip_attributes(SettingsDecoder& d, std::uint8_t t) {
  while (t != kEnd) {
    if (t == kStrI) {
      if (!read_text(d, nullptr)) return false;
    } else if (t == 0xC3) {
      std::uint32_t n = 0;
      // The stated length is checked against what is left before the skip, so a block that claims
      // more bytes than the document has makes it malformed.
      if (!wbxml_read_mb_u_int32(&d.r, &n) || n > wbxml_remaining(&d.r)) return false;
      wbxml_skip(&d.r, n);
    } else if (t == 0x83 || t == 0x02 || t == 0x04 || t == 0x80 || t == 0x81 || t == 0x82) {
      std::uint32_t n = 0;
      if (!wbxml_read_mb_u_int32(&d.r, &n)) return false;
    } else if (t == 0x40 || t == 0x41 || t == 0x42) {
      if (!read_text(d, nullptr)) return false;
    } else if (t == 0x00) {
      // The page byte is consumed but has no effect: later tokens are interpreted as before.
      std::uint8_t page = 0;
      if (!byte(d, &page)) return false;
    }
    if (!byte(d, &t)) return false;
  }
  return true;
}

bool skip_content(SettingsDecoder& d, std::uint16_t depth);

// One token that is not an element of ours: global data, a processing instruction, or an
// element (a literal one too) with its attributes and content.
bool skip_token(SettingsDecoder& d, std::uint8_t t, std::uint16_t depth) {
  std::uint32_t n = 0;
  switch (t) {
    case 0x00: {
      std::uint8_t page = 0;
      return byte(d, &page);
    }
    case 0x02:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
      return wbxml_read_mb_u_int32(&d.r, &n);
    case kStrI:
    case 0x40:
    case 0x41:
    case 0x42:
      return read_text(d, nullptr);
    case 0xC3:
      if (!wbxml_read_mb_u_int32(&d.r, &n) || n > wbxml_remaining(&d.r)) return false;
      wbxml_skip(&d.r, n);
      return true;
    case 0xC0:
    case 0xC1:
    case 0xC2:
      return true;
    case 0x43: {
      std::uint8_t a = 0;
      return byte(d, &a) && skip_attributes(d, a);
    }
    default:
      break;
  }
  // A literal element carries its name as an integer straight after the tag, so this must be read
  // before the attributes and the content.
  if ((t & kTagMask) == 4 && !wbxml_read_mb_u_int32(&d.r, &n)) return false;
  if ((t & kTagMask) < 4) return true;
  // skip_content and skip_token call each other once per nesting level; this bound keeps a deeply
  // nested document from using up the fiber's stack.
  if (depth + 1 >= PUSH_SETTINGS_DEPTH_MAX) return false;
  if (t & kHasAttrs) {
    std::uint8_t a = 0;
    if (!byte(d, &a) || !skip_attributes(d, a)) return false;
  }
  return !(t & kHasContent) || skip_content(d, depth + 1);
}

// Unknown content: nested starts and ENDs counted, within the depth limit.
bool skip_content(SettingsDecoder& d, std::uint16_t depth) {
  for (;;) {
    std::uint8_t t = 0;
    if (!byte(d, &t)) return false;
    if (t == kEnd) return true;
    if (!skip_token(d, t, depth)) return false;
  }
}

// Takes over text in every case: it ends up in a field of c or is freed at the end. A string given
// for a parameter that wants a token, or a token for one that wants a string, leaves the field as
// it was.
void parm_value(ReceivedCharacteristic& c, std::uint8_t name, bool is_text, std::uint8_t token, char* text) {
  auto keep = [&](char** slot) {
    if (!is_text) return;
    os_mem_free(*slot);
    *slot = text;
    // Clearing the local pointer keeps the free at the end of the function from releasing the
    // string just stored.
    text = nullptr;
  };
  switch (name) {
    case P_BEARER:
      if (!is_text) c.bearer = token == kBearerSmsToken ? kBearerSmsStored : token;
      break;
    case P_PROXY:
      keep(&c.proxy);
      break;
    case P_PORT:
      if (is_text) {
        unsigned v = 0;
        // Stops at the first non-digit, or as soon as the value leaves the 16-bit range, so v
        // cannot overflow. "8080" gives 8080; "70000" reaches 70000 at its last digit and leaves
        // the port unchanged.
        for (const char* p = text; *p >= '0' && *p <= '9' && v <= 0xFFFF; ++p) v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v <= 0xFFFF) c.port = static_cast<std::uint16_t>(v);
      } else if (token >= kPortTokenFirst && token <= kPortTokenLast) {
        c.port = static_cast<std::uint16_t>(kPortBase + (token - kPortTokenFirst));
      }
      break;
    case P_NAME:
      keep(&c.text);
      break;
    case P_PROXY_TYPE:
      if (!is_text) c.proxy_type = token;
      break;
    case P_SMSC:
      keep(&c.smsc);
      break;
    case P_USSD:
      keep(&c.ussd_code);
      break;
    case P_DIAL:
      keep(&c.dial);
      break;
    case P_AUTH_TYPE:
      if (!is_text) c.auth_type = token;
      break;
    case P_AUTH_NAME:
      keep(&c.auth_name);
      break;
    case P_AUTH_SECRET:
      keep(&c.auth_secret);
      break;
    case P_CALL_TYPE:
      if (!is_text) c.call_type = token;
      break;
    case P_CALL_SPEED:
      if (!is_text) c.call_speed = token;
      break;
    default:
      break;
  }
  os_mem_free(text);
}

// Expects the name token first, then either a value token or kValue with an inline string. A null
// c still reads the whole parameter, to keep the reader in step, and throws the value away.
bool read_parm(SettingsDecoder& d, ReceivedCharacteristic* c) {
  std::uint8_t name = 0, v = 0;
  if (!byte(d, &name)) return false;
  if (name == kEnd) return true;
  if (!byte(d, &v)) return false;
  char* text = nullptr;
  bool is_text = false;
  std::uint8_t t = v;
  if (v == kValue) {
    std::uint8_t s = 0;
    if (!byte(d, &s)) return false;
    // A value that does not begin with an inline string is passed over together with the remaining
    // attributes; the parameter is ignored and the document stays valid.
    if (s != kStrI) return skip_attributes(d, s);
    if (!read_text(d, &text)) return false;
    is_text = true;
    if (!byte(d, &t)) {
      os_mem_free(text);
      return false;
    }
  } else if (v != kEnd) {
    if (!byte(d, &t)) return false;
  }
  if (c) parm_value(*c, name, is_text, v, text);
  else os_mem_free(text);
  // t is the first token after the value, already read, so the skip starts from it.
  return skip_attributes(d, t);
}

// Reads sibling elements until their parent's END. current is the characteristic that receives the
// parameters found at this level; it is null at the top and directly inside the list, where
// parameters are read and dropped.
bool read_elements(SettingsDecoder& d, std::uint16_t depth, ReceivedCharacteristic* current) {
  if (depth >= PUSH_SETTINGS_DEPTH_MAX) return false;
  for (;;) {
    std::uint8_t t = 0;
    // Running out of bytes is a normal end only at the top level; deeper down an element is still
    // open, so the document is truncated.
    if (!byte(d, &t)) return depth == 0;
    if (t == kEnd) return true;
    const std::uint8_t tag = t & kTagMask;
    const bool attrs = t & kHasAttrs, content = t & kHasContent;
    if (tag == kCharList) {
      if (!content || attrs) return false;
      if (!read_elements(d, depth + 1, nullptr)) return false;
    } else if (tag == kChar) {
      if (!attrs) return false;
      std::uint8_t type = 0;
      if (!byte(d, &type)) return false;
      ReceivedCharacteristic* rec = nullptr;
      // Other types, and characteristics beyond the sixteenth, get no record: rec stays null and
      // their content is skipped, but the document is not refused.
      if ((type == kTypeAddress || type == kTypeName || type == kTypeUrl) && d.count < PUSH_SETTINGS_MAX) {
        // items is a fixed array, so this pointer stays valid while nested elements claim further
        // records.
        rec = &d.items[d.count++];
        rec->type = type;
      }
      std::uint8_t next = 0;
      if (!byte(d, &next)) return false;
      // A URL carries its value in its own attributes and not in a parameter. It goes into text,
      // the same field that the name parameter fills.
      if (type == kTypeUrl && next == kValue) {
        std::uint8_t s = 0;
        if (!byte(d, &s) || s != kStrI) return false;
        if (!read_text(d, rec ? &rec->text : nullptr)) return false;
        if (!byte(d, &next)) return false;
      }
      if (!skip_attributes(d, next)) return false;
      if (content && !(rec ? read_elements(d, depth + 1, rec) : skip_content(d, depth + 1))) return false;
    } else if (tag == kParm) {
      // A parameter without attributes has nothing to say and one with content is malformed; both
      // refuse the whole document.
      if (!attrs || content) return false;
      if (!read_parm(d, current)) return false;
    } else if (!skip_token(d, t, depth)) {
      return false;
    }
  }
}

// --- the application ------------------------------------------------------------------------

struct PushApp {
  ConnLayer cl;
  std::uint8_t* document;  // the settings document being decoded, owned
  std::uint32_t length;
  char* originator;  // owned
};
PushApp g_push{};

void send_init(Object* wsp, std::uint8_t flags) {
  WSPInitReq r{};
  r.flags = flags;
  if (std::uint8_t* p = WSPInitReq::PACK(WSP_INIT_REQ, &r)) Object_Send(wsp, CL_SEND_REQ, obj_word(&g_push.cl.head), obj_word(p), 0);
}

ObjWord on_startup(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  // Without a WSP object no request goes out, and the start-up carries on.
  if (Object* wsp = ComMgr_GetObject(PUSHAPP_WSP_RESOURCE)) {
    send_init(wsp, WSP_INIT_PUSH_CO);
    send_init(wsp, WSP_INIT_PUSH_CL);
  }
  return 0;
}

// Only the push key leads to unpacking. For another key the message alone is freed and the blocks
// it refers to are left untouched.
ObjWord on_recv(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  auto* m = word_ptr<std::uint8_t>(b);
  if (static_cast<std::uint16_t>(c) == PUSHAPP_PUSH_KEY && m) {
    WSPPushInd r{};
    if (WSPPushInd::UNPACK(m, &r)) {
      // The blocks pass on (the dispatch copies the originator); the primitive's own block is
      // freed below.
      push_dispatch(r.headers, r.header_length, r.body, r.body_length, r.originator);
      os_mem_free(r.originator);
    }
  }
  if (m) ComMgr_FreeMessage(m);
  return 0;
}

// Runs once per posted decode message. If two settings pushes came before the first decode, the
// second message finds a null document, gets null from the decoder and does nothing.
ObjWord on_decode(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ReceivedSettings* s = push_settings_decode(g_push.document, g_push.length, g_push.originator);
  os_mem_free(g_push.document);
  os_mem_free(g_push.originator);
  g_push.document = nullptr;
  g_push.originator = nullptr;
  g_push.length = 0;
  if (!s) return 0;
  // The receiver takes over the block; with no receiver registered it has to be freed here,
  // strings included.
  if (Object* sett = ComMgr_ObjectById(BROWSERSETT_OBJECT_ID)) Object_Send1(sett, BROWSERSETT_RECEIVED, obj_word(s));
  else received_settings_free(s);
  return 0;
}

// Releases a settings document that is still waiting for its decode message, then lets the base
// class do its own disposal.
ObjWord on_dispose(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  os_mem_free(g_push.document);
  os_mem_free(g_push.originator);
  g_push.document = nullptr;
  g_push.originator = nullptr;
  return Object_SendSuper(&PushApp_Class, o, id, a, b, c);
}

constexpr MessageMapEntry kMap[] = {{CL_STARTUP_DONE, on_startup},
                                    {CL_RECV_MESSAGE, on_recv},
                                    {PUSHAPP_DECODE_SETTINGS, on_decode},
                                    {OBJ_DISPOSE, on_dispose},
                                    {0, nullptr}};

const std::uint16_t kIds[] = {static_cast<std::uint16_t>(CL_STARTUP_DONE), 0};
const std::uint16_t* const kFilters[] = {kIds, nullptr};

// A null text stays null, so an unknown originator can still be told from an empty one.
char* copy_narrow(const char* s) {
  if (!s) return nullptr;
  const std::size_t n = std::strlen(s);
  auto* c = static_cast<char*>(os_mem_alloc(n + 1));
  std::memcpy(c, s, n + 1);
  return c;
}

}  // namespace

const ClassDescriptor PushApp_Class = {&PushApp_Class, &ConnLayer_Class, kMap,
                                       static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(PushApp), "PushApp"};

// The first byte selects the form: from 0x80 a number with the top bit set (0xAE gives 0x2E, a
// service indication), from 0x20 plain text, and below that a length in front of the value.
PushKind push_content_kind(const std::uint8_t* h, std::uint16_t length) {
  if (!h || length == 0) return PushKind::none;
  const std::uint8_t first = h[0];
  if (first >= 0x80) return kind_of_code(first - 0x80u);
  if (first >= 0x20) return kind_of_text(h, length);
  // A value with its length: a short one (0..30), or 31 and a uintvar.
  WbxmlReader r;
  wbxml_reader_init(&r, h, length, MIB_ISO_8859_1);
  wbxml_skip(&r, 1);
  std::uint32_t n = first;
  if (first == 31 && !wbxml_read_mb_u_int32(&r, &n)) return PushKind::none;
  const std::uint32_t at = wbxml_get_pos(&r);
  // The value must lie wholly inside the headers. For 03 AE 81 EA, n is 3 and at is 1, so 3 of the
  // 4 bytes remain and it fits; 1F 40 AE claims 64 bytes with one left and yields none.
  if (n == 0 || n > length - at) return PushKind::none;
  const std::uint8_t v = h[at];
  if (v >= 0x80) return kind_of_code(v - 0x80u);
  if (v >= 0x20) return kind_of_text(h + at, n);
  return PushKind::none;
}

void push_dispatch(std::uint8_t* headers, std::uint16_t header_length, std::uint8_t* body, std::uint32_t body_length,
                   const char* originator) {
  const PushKind kind = push_content_kind(headers, header_length);
  switch (kind) {
    case PushKind::si:
      os_mem_free(headers);
      inbox_push(body, body_length);  // now the inbox owns the body
      return;
    case PushKind::bookmarks: {
      // The loader server relays it to its peer, the bookmarks application; the relay's
      // lengths are 16-bit.
      Object* server = ComMgr_ObjectById(LOADER_SERVER_ID);
      char* from = copy_narrow(originator);
      // A body too long for the relay's 16-bit length, or a missing server, gives no message; the
      // push is then dropped and all three blocks are freed here. Otherwise they travel in the
      // message.
      std::uint8_t* m = body_length <= 0xFFFF && server
                            ? loader_relay_make(body, static_cast<std::uint16_t>(body_length), headers,
                                                header_length, from)
                            : nullptr;
      if (!m) {
        os_mem_free(from);
        EsimTrace("PushApp: bookmark push dropped (%u body bytes)\n", unsigned{body_length});
        os_mem_free(headers);
        os_mem_free(body);
        return;
      }
      Object_Send1(server, LOADERSRV_SEND, obj_word(m));  // now the server owns it
      return;
    }
    case PushKind::settings: {
      os_mem_free(headers);
      os_mem_free(g_push.document);  // a document not yet decoded gives way to the newer one
      os_mem_free(g_push.originator);
      g_push.document = body;
      g_push.length = body_length;
      g_push.originator = copy_narrow(originator);
      // Decoding is left to a message of its own, so the document waits in g_push; on_decode picks
      // it up and clears it.
      if (Object* self = ComMgr_ObjectById(PUSHAPP_OBJECT_ID)) Object_Send0(self, PUSHAPP_DECODE_SETTINGS);
      return;
    }
    case PushKind::none:
      EsimTrace("PushApp: push of an unknown content type dropped (%u header bytes, %u body bytes)\n",
                unsigned{header_length}, unsigned{body_length});
      os_mem_free(headers);
      os_mem_free(body);
      return;
  }
}

ReceivedSettings* push_settings_decode(const std::uint8_t* document, std::uint32_t length, const char* originator) {
  if (!document) return nullptr;
  SettingsDecoder d;
  wbxml_reader_init(&d.r, document, length, MIB_ISO_8859_1);
  std::uint8_t version = 0;
  std::uint32_t public_id = 0, index = 0, charset = MIB_ISO_8859_1, table = 0;
  bool ok = byte(d, &version) && wbxml_read_mb_u_int32(&d.r, &public_id);
  // A public id of 0 means that an index into the string table follows. It is read only to get
  // past it.
  if (ok && public_id == 0) ok = wbxml_read_mb_u_int32(&d.r, &index);
  // Version 0 documents have no charset field; reading one there would swallow the string table's
  // length.
  if (ok && version != 0) ok = wbxml_read_mb_u_int32(&d.r, &charset);
  // A charset other than UTF-8 or UCS-2 is treated as ISO 8859-1 and not refused.
  d.charset = charset == MIB_UTF_8 || charset == MIB_UCS_2 ? static_cast<std::uint16_t>(charset) : MIB_ISO_8859_1;
  if (ok) ok = wbxml_read_mb_u_int32(&d.r, &table) && table <= wbxml_remaining(&d.r);
  if (ok) {
    wbxml_skip(&d.r, table);
    ok = read_elements(d, 0, nullptr);
  }
  // On this path the decoder's destructor frees the strings read so far.
  if (!ok || d.count == 0) return nullptr;
  auto* out = static_cast<ReceivedSettings*>(os_mem_alloc(sizeof(ReceivedSettings)));
  out->count = d.count;
  out->items = static_cast<ReceivedCharacteristic*>(os_mem_alloc(d.count * sizeof(ReceivedCharacteristic)));
  // Copies the records with their string pointers and not the strings, so for a moment both arrays
  // refer to the same memory, until count is cleared.
  std::memcpy(out->items, d.items, d.count * sizeof(ReceivedCharacteristic));
  d.count = 0;  // the strings now belong to the block
  out->originator = copy_narrow(originator);
  return out;
}

int push_app_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_push = PushApp{};
  g_push.cl.head.cls = &PushApp_Class;
  // An object id of 0 selects the application's standard id.
  const int r = ComMgr_RegisterObject(&g_push.cl.head, object_id ? object_id : PUSHAPP_OBJECT_ID, resource);
  ComMgr_SetFilterList(&g_push.cl.head, kFilters);
  return r;
}
