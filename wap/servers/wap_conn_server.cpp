/*
 * Answers requests that read and change bookmarks, connection sets and bearer settings, which are
 * kept behind the functions of wap_conn_stores(). WAP_CONNServer_RecvMessage passes a request to
 * on_request, which handles open and close itself and runs the others through serve with both
 * stores locked. Reader takes the fields out of the message, Writer collects the reply body, and
 * send or fail turns the outcome into a message. One session at a time is kept in S, and it must
 * be open before anything but open and close is served. Changes to sets or bearers are only noted
 * there; WSP is initialised again when the session closes.
 */
#include "wap/servers/wap_conn_server.h"

#include <cstring>
#include <vector>

#include "host/services/esim_trace.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"
#include "wap/primitives/wsp_primitives.h"

namespace {

constexpr std::uint8_t kWspResource = 41;
constexpr std::uint8_t kChangeKind = 2;
// Given as the index of a bookmark write, this asks for a new entry instead of replacing one.
constexpr std::uint16_t kAddBookmark = 0xFFFF;
// Limits in characters, not bytes; a set write beyond them is refused.
constexpr std::size_t kNameMax = 20, kHomePageMax = 100;

// The ids are three apart because each request owns the two after it: id + 1 is the reply and id +
// 2 the failure. A set read 0x15 is answered with 0x16 or 0x17.
constexpr std::uint8_t kOpen = 0x00, kClose = 0x03, kBookmarkRead = 0x06, kBookmarkWrite = 0x09,
                       kBookmarkDelete = 0x0C, kActiveGet = 0x0F, kActiveSelect = 0x12, kSetRead = 0x15,
                       kSetWrite = 0x18, kBearerRead = 0x1B, kBearerWrite = 0x1E;

constexpr std::uint16_t kResetKeys[] = {COMMGR_KEY_LIST, WAP_CONN_KEY_FACTORY_RESET, 0};
constexpr const std::uint16_t* kFilters[] = {kResetKeys, nullptr};

WAP_CONNServer g_server;
// Lives from one message to the next. sessions is 0 or 1, and change_kind matters only while
// changed is set.
struct State {
  std::uint8_t sessions = 0;
  bool changed = false;
  std::uint8_t change_kind = 0;
} S;

Object* self() { return &g_server.cl.head; }
WapConnStores& st() { return wap_conn_stores(); }

// A request's fields, read with bounds: a field past the message marks the request bad.
struct Reader {
  const std::uint8_t* p;
  // Reading starts at 2, behind the tid and the request id.
  std::size_t size, pos = 2;
  // Once set it stays set, so a caller can read all its fields in a row and test it once before
  // using them.
  bool bad = false;
  std::uint8_t u8() {
    if (pos + 1 > size) {
      bad = true;
      return 0;
    }
    return p[pos++];
  }
  std::uint16_t u16() {
    // The two initialisers run in the order written, so the high byte is read first. Joining both
    // calls in one expression would leave that order open.
    const std::uint16_t hi = u8(), lo = u8();
    return static_cast<std::uint16_t>(hi << 8 | lo);
  }
  WapConnText text() {
    // The count is in characters of two bytes, high byte first: a count of 3 needs 6 more bytes.
    // If they are not there, the text comes back empty and the reader is marked bad.
    const std::uint8_t n = u8();
    WapConnText t;
    if (pos + 2u * n > size) {
      bad = true;
      return t;
    }
    for (std::uint8_t i = 0; i < n; ++i) t.push_back(static_cast<char16_t>(load_be16(p + pos + 2 * i)));
    pos += 2u * n;
    return t;
  }
};

// Holds the body only; send() puts the tid and id in front of it.
struct Writer {
  std::vector<std::uint8_t> b;
  void u8(std::uint8_t v) { b.push_back(v); }
  void u16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
  void text(const WapConnText& t) {
    // The count has to fit one byte, so a longer text is cut to 255 characters.
    const std::size_t n = std::min<std::size_t>(t.size(), 255);
    u8(static_cast<std::uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i) u16(t[i]);
  }
  // The block kind and seven zeros: two for the year, then month, day, hour, minute and second.
  // date_valid accepts these values.
  void empty_date() { b.insert(b.end(), {WAP_CONN_BLOCK_DATE, 0, 0, 0, 0, 0, 0, 0}); }
};

void send(Object* to, std::uint8_t tid, std::uint8_t id, const std::vector<std::uint8_t>& body) {
  std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(2 + body.size()));
  m[0] = tid;
  m[1] = id;
  // Skipped for an empty body, because data() of an empty vector may be null and memcpy must not
  // be given that.
  if (!body.empty()) std::memcpy(m + 2, body.data(), body.size());
  Object_Send(to, CL_SEND_RESP, obj_word(self()), obj_word(m), 0);
}
void fail(Object* to, std::uint8_t tid, std::uint8_t request, std::uint8_t cause) {
  // The body is the cause alone; a failed bookmark write, 0x09, is answered with id 0x0B.
  send(to, tid, static_cast<std::uint8_t>(request + 2), {cause});
}

// ---- blocks ---------------------------------------------------------------------------------

struct Blocks {
  // The number the message announces, which can be more than were read when a block is bad.
  std::size_t count = 0;
  bool bad = false;  // a block of an unknown kind or cut short
  bool has_date = false, date_valid = false;
  bool has_settings = false;
  std::uint8_t settings_kind = 0;
  WapConnBearer settings;
};

bool date_valid(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour, std::uint8_t minute,
                std::uint8_t second) {
  // Year 0 stands outside the range check, so the empty date passes. The fields are checked one by
  // one, not as a calendar date.
  if (year != 0 && (year < 1991 || year > 2090)) return false;
  return month <= 12 && day <= 31 && hour <= 23 && minute < 60 && second < 60;
}

// Reads the count and then each block by its kind. The first date and the first settings block are
// kept; later ones are still read through so that the position stays right. Callers test the
// reader's bad flag before the one returned here, so a message cut short gets a different cause
// from an unknown block kind.
Blocks read_blocks(Reader& r) {
  Blocks out;
  out.count = r.u8();
  if (out.count > WAP_CONN_BLOCKS_MAX) {
    out.bad = true;
    return out;
  }
  for (std::size_t i = 0; i < out.count && !r.bad; ++i) {
    const std::uint8_t kind = r.u8();
    WapConnBearer b;
    switch (kind) {
      case WAP_CONN_BLOCK_DATE: {
        const std::uint16_t year = r.u16();
        const std::uint8_t month = r.u8(), day = r.u8(), hour = r.u8(), minute = r.u8(), second = r.u8();
        if (!out.has_date) {
          out.has_date = true;
          out.date_valid = date_valid(year, month, day, hour, minute, second);
        }
        // Continues the loop, not just the switch, so a date never reaches the settings code
        // below.
        continue;
      }
      case WAP_CONN_BLOCK_SMS:
        b.kind = WAP_CONN_KIND_SMS;
        b.centre = r.text();
        b.server = r.text();
        break;
      case WAP_CONN_BLOCK_DATA:
        b.kind = WAP_CONN_KIND_DATA;
        for (std::uint8_t& o : b.options) o = r.u8();
        b.dial = r.text();
        b.gateway = r.text();
        b.user = r.text();
        b.password = r.text();
        break;
      case WAP_CONN_BLOCK_USSD:
        b.kind = WAP_CONN_KIND_USSD;
        b.selector = r.u8() ? 0 : 1;  // the store keeps the inverse
        b.number = r.text();
        b.service_code = r.text();
        break;
      default:
        // The length of an unknown kind is not known, so the blocks behind it cannot be found and
        // reading stops.
        out.bad = true;
        return out;
    }
    if (!out.has_settings) {
      out.has_settings = true;
      out.settings_kind = kind;
      out.settings = b;
    }
  }
  if (r.bad) out.bad = true;
  return out;
}

bool options_valid(const std::array<std::uint8_t, 4>& o) {
  // The last option starts at 1, so a 0 there is invalid. The check runs before a write and also
  // after a read.
  return o[0] <= 1 && o[1] <= 1 && o[2] <= 2 && (o[3] == 1 || o[3] == 2);
}

// A kind other than data or USSD is written as SMS, so the caller has to rule out unknown kinds
// first.
void write_block(Writer& w, const WapConnBearer& b) {
  if (b.kind == WAP_CONN_KIND_DATA) {
    w.u8(WAP_CONN_BLOCK_DATA);
    for (std::uint8_t o : b.options) w.u8(o);
    w.text(b.dial);
    w.text(b.gateway);
    w.text(b.user);
    w.text(b.password);
  } else if (b.kind == WAP_CONN_KIND_USSD) {
    w.u8(WAP_CONN_BLOCK_USSD);
    // Undoes the inversion made in read_blocks: a stored 0 is sent as 1, and any other stored
    // value as 0.
    w.u8(b.selector ? 0 : 1);
    w.text(b.number);
    w.text(b.service_code);
  } else {
    w.u8(WAP_CONN_BLOCK_SMS);
    w.text(b.centre);
    w.text(b.server);
  }
}

// The texts of a setting within their limits.
bool texts_fit(const WapConnBearer& b) {
  switch (b.kind) {
    case WAP_CONN_KIND_SMS: return b.centre.size() <= 21 && b.server.size() <= 20;
    case WAP_CONN_KIND_DATA:
      return b.dial.size() <= 20 && b.gateway.size() <= 21 && b.user.size() <= 32 && b.password.size() <= 20;
    case WAP_CONN_KIND_USSD:
      // The selector is already in its stored, inverted form: a nonzero byte in the message
      // becomes 0 and allows 21 characters, a zero becomes 1 and allows 20.
      return b.number.size() <= (b.selector ? 20u : 21u) && b.service_code.size() <= 10;
    default: return false;
  }
}

std::uint8_t block_kind_of(std::uint8_t setting_kind) {
  return setting_kind == WAP_CONN_KIND_DATA ? WAP_CONN_BLOCK_DATA
         : setting_kind == WAP_CONN_KIND_USSD ? WAP_CONN_BLOCK_USSD
                                              : WAP_CONN_BLOCK_SMS;
}

// ---- requests --------------------------------------------------------------------------------

// Answers 0 with the reply written, or the failure cause.
std::uint8_t serve(std::uint8_t id, Reader& r, Writer& w) {
  // Runs with both locks held. The writer is dropped when a cause is returned, so a case may fail
  // after writing part of its reply. A store function that is not set fails the request like one
  // that returns an error.
  switch (id) {
    case kBookmarkRead: {
      // This request names a bookmark by its position in the list, while write and delete take the
      // index, which is why the index is part of the reply.
      const std::uint16_t position = r.u16();
      if (r.bad) return WAP_CONN_INVALID;
      std::uint16_t index = 0;
      if (!st().bookmark_at || st().bookmark_at(position, &index) != 0) return WAP_CONN_INVALID;
      WapConnText a, b;
      if (!st().bookmark_read || st().bookmark_read(index, &a, &b) != 0) return WAP_CONN_REFUSED;
      w.u16(index);
      w.text(a);
      w.text(b);
      w.u8(1);
      w.empty_date();
      return 0;
    }
    case kBookmarkWrite: {
      const std::uint16_t index = r.u16();
      const WapConnText a = r.text(), b = r.text();
      const Blocks blocks = read_blocks(r);
      if (r.bad) return WAP_CONN_INVALID;
      // Exactly one block is wanted and it must be a valid date. The date is checked but not
      // passed to the store.
      if (blocks.bad || blocks.count != 1 || !blocks.has_date || !blocks.date_valid) return WAP_CONN_BAD_DATE;
      std::uint16_t at = index, position = 0;
      if (index == kAddBookmark) {
        std::uint16_t count = 0;
        // A full list is refused before anything is added.
        if (!st().bookmark_count || st().bookmark_count(&count) != 0 || count >= WAP_CONN_BOOKMARKS_MAX)
          return WAP_CONN_REFUSED;
        // On success the new entry's index is in at, which otherwise keeps the index from the
        // request.
        if (!st().bookmark_add || st().bookmark_add(a, b, &at) != 0) return WAP_CONN_REFUSED;
      } else {
        // Serves as the test that the entry exists, so an unknown index is invalid rather than
        // refused.
        if (!st().bookmark_position || st().bookmark_position(index, &position) != 0) return WAP_CONN_INVALID;
        if (!st().bookmark_replace || st().bookmark_replace(index, a, b) != 0) return WAP_CONN_REFUSED;
      }
      // Looked up after the write, since a new entry has no position before it.
      if (!st().bookmark_position || st().bookmark_position(at, &position) != 0) return WAP_CONN_REFUSED;
      w.u16(position);
      w.u16(at);
      return 0;
    }
    case kBookmarkDelete: {
      const std::uint16_t index = r.u16();
      if (r.bad) return WAP_CONN_INVALID;
      std::uint16_t position = 0;
      if (!st().bookmark_position || st().bookmark_position(index, &position) != 0) return WAP_CONN_INVALID;
      if (!st().bookmark_delete || st().bookmark_delete(index) != 0) return WAP_CONN_REFUSED;
      return 0;
    }
    case kActiveGet: {
      std::uint8_t set = 0;
      if (!st().active_get || st().active_get(&set) != 0) return WAP_CONN_REFUSED;
      w.u8(set);
      return 0;
    }
    case kActiveSelect: {
      const std::uint8_t set = r.u8();
      if (r.bad || set >= WAP_CONN_SETS) return WAP_CONN_INVALID;
      if (!st().active_put || st().active_put(set) != 0) return WAP_CONN_REFUSED;
      // Noted only after the store has accepted the selection. Bookmark requests never set this,
      // so they do not cause a new WSP initialisation.
      S.changed = true;
      S.change_kind = kChangeKind;
      return 0;
    }
    case kSetRead: {
      const std::uint8_t set = r.u8();
      if (r.bad || set >= WAP_CONN_SETS) return WAP_CONN_INVALID;
      WapConnSet s;
      if (!st().set_read || st().set_read(set, &s) != 0 || !st().field_index) return WAP_CONN_REFUSED;
      w.text(s.name);
      w.text(s.home_page);
      w.u8(s.session_mode);
      // Six bytes for each of the two slots: the current setting, the count 4, and the four
      // settings the slot can choose from.
      for (std::uint8_t slot = 0; slot < 2; ++slot) {
        w.u8(s.current[slot]);
        w.u8(4);
        for (std::uint8_t n = 0; n < 4; ++n) w.u8(st().field_index(set, slot, n));
      }
      w.u8(s.security);
      w.u8(1);
      w.empty_date();
      return 0;
    }
    case kSetWrite: {
      const std::uint8_t set = r.u8();
      WapConnSet s;
      s.name = r.text();
      s.home_page = r.text();
      s.session_mode = r.u8();
      s.current[0] = r.u8();
      s.current[1] = r.u8();
      s.security = r.u8();
      const Blocks blocks = read_blocks(r);
      // All fields have been read by now, so one look at bad covers the whole message.
      if (r.bad || set >= WAP_CONN_SETS || s.session_mode > 1) return WAP_CONN_INVALID;
      if (!st().field_index || !st().field_kind) return WAP_CONN_REFUSED;
      for (std::uint8_t slot = 0; slot < 2; ++slot) {
        const std::uint8_t index = s.current[slot];
        bool listed = false;
        for (std::uint8_t n = 0; n < 4; ++n) listed = listed || st().field_index(set, slot, n) == index;
        // The current setting must be one of the four listed for its slot and of the data kind.
        // The range is tested first, so field_kind is never asked about an index beyond the
        // settings.
        if (index >= WAP_CONN_SETTINGS || !listed || st().field_kind(index) != WAP_CONN_KIND_DATA)
          return WAP_CONN_INVALID;
      }
      // Unlike a bookmark write, this accepts further blocks beside the date.
      if (blocks.bad || !blocks.has_date || !blocks.date_valid) return WAP_CONN_BAD_DATE;
      if (s.name.size() > kNameMax || s.home_page.size() > kHomePageMax) return WAP_CONN_REFUSED;
      if (!st().set_write || st().set_write(set, s) != 0) return WAP_CONN_REFUSED;
      S.changed = true;
      S.change_kind = kChangeKind;
      return 0;
    }
    case kBearerRead: {
      const std::uint8_t index = r.u8();
      if (r.bad || index >= WAP_CONN_SETTINGS) return WAP_CONN_INVALID;
      if (!st().field_kind || !st().bearer_read) return WAP_CONN_REFUSED;
      const std::uint8_t kind = st().field_kind(index);
      if (kind != WAP_CONN_KIND_SMS && kind != WAP_CONN_KIND_DATA && kind != WAP_CONN_KIND_USSD)
        return WAP_CONN_NOT_ALLOWED;
      WapConnBearer b;
      if (st().bearer_read(index, &b) != 0) return WAP_CONN_REFUSED;
      // The kind comes from field_kind, not from what the store filled in, because write_block
      // chooses the layout by it.
      b.kind = kind;
      if (kind == WAP_CONN_KIND_DATA && !options_valid(b.options)) return WAP_CONN_NOT_ALLOWED;
      if (kind == WAP_CONN_KIND_USSD && b.selector > 1) return WAP_CONN_NOT_ALLOWED;
      w.u8(1);
      write_block(w, b);
      return 0;
    }
    case kBearerWrite: {
      const std::uint8_t index = r.u8();
      const Blocks blocks = read_blocks(r);
      if (r.bad) return WAP_CONN_INVALID;
      // Needs a settings block as well as a date. They may come in either order, since read_blocks
      // keeps the first of each.
      if (blocks.bad || !blocks.has_settings) return WAP_CONN_NOT_ALLOWED;
      if (!blocks.has_date || !blocks.date_valid) return WAP_CONN_BAD_DATE;
      if (index >= WAP_CONN_SETTINGS) return WAP_CONN_INVALID;
      if (!st().field_kind || !st().bearer_write) return WAP_CONN_REFUSED;
      // The block must match the kind the setting already has; a write cannot change it. The kinds
      // are also compared directly because block_kind_of turns an unknown one into SMS.
      if (block_kind_of(st().field_kind(index)) != blocks.settings_kind ||
          (st().field_kind(index) != WAP_CONN_KIND_SMS && st().field_kind(index) != WAP_CONN_KIND_DATA &&
           st().field_kind(index) != WAP_CONN_KIND_USSD))
        return WAP_CONN_NOT_ALLOWED;
      if (blocks.settings.kind == WAP_CONN_KIND_DATA && !options_valid(blocks.settings.options))
        return WAP_CONN_NOT_ALLOWED;
      if (!texts_fit(blocks.settings)) return WAP_CONN_REFUSED;
      if (st().bearer_write(index, blocks.settings) != 0) return WAP_CONN_REFUSED;
      S.changed = true;
      S.change_kind = kChangeKind;
      return 0;
    }
    default:
      return WAP_CONN_INVALID;
  }
}

void on_request(Object* sender, const std::uint8_t* p, std::size_t size) {
  // Without a tid and an id there is nothing to answer, so the message is dropped silently.
  if (size < 2) return;
  const std::uint8_t tid = p[0], id = p[1];
  if (id == kOpen) {
    if (S.sessions) {
      // A second open is answered with tid 0 and two bytes, not with the single cause byte that
      // fail() sends.
      send(sender, 0, kOpen + 2, {1, 1});
      return;
    }
    S.sessions = 1;
    // Only changes made in this session may lead to a new WSP initialisation at its close.
    S.changed = false;
    send(sender, tid, kOpen + 1, {1});
    return;
  }
  if (id == kClose) {
    if (!S.sessions) {
      send(sender, 0, kClose + 2, {WAP_CONN_NO_SESSION});
      return;
    }
    S.sessions = 0;
    if (S.changed) {
      // WSP initialises again, so that the new settings take effect; before the close reply.
      WSPInitReq init{};
      // The kind noted with the change, 2 for both sets and bearers, is passed on as the flags of
      // the request.
      init.flags = S.change_kind;
      ComMgr_PostToResource(kWspResource, self(), WSPInitReq::PACK(WSP_INIT_REQ, &init));
    }
    S.changed = false;
    send(sender, tid, kClose + 1, {});
    return;
  }
  if (!S.sessions) {
    fail(sender, tid, id, WAP_CONN_NO_SESSION);
    return;
  }
  // Bookmarks are locked first, then settings, and released the other way round. A lock function
  // that is not set counts as a lock not obtained, so the request is answered as busy.
  const bool bookmarks = st().bookmark_lock && st().bookmark_lock();
  const bool settings = bookmarks && st().settings_lock && st().settings_lock();
  if (!bookmarks || !settings) {
    // Reached with the bookmark lock held when only the settings lock failed; it has to be given
    // back or later requests would stay busy.
    if (bookmarks && st().bookmark_unlock) st().bookmark_unlock();
    fail(sender, tid, id, WAP_CONN_BUSY);
    return;
  }
  Reader r{p, size};
  Writer w;
  const std::uint8_t cause = serve(id, r, w);
  // Both locks are released before the answer goes out, whatever serve returned.
  if (st().settings_unlock) st().settings_unlock();
  if (st().bookmark_unlock) st().bookmark_unlock();
  if (cause) fail(sender, tid, id, cause);
  else send(sender, tid, static_cast<std::uint8_t>(id + 1), w.b);
}

ObjWord WAP_CONNServer_RecvMessage(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* sender = word_ptr<Object>(a);
  auto* payload = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  const std::size_t size = ComMgr_MessageSize(payload);
  if (key == WAP_CONN_KEY_FACTORY_RESET) {
    // The reset is done only when the third byte is 0xFF. It needs no open session and does not
    // mark the session as changed.
    if (size >= 3 && payload[2] == 0xFF) {
      if (st().bookmarks_reset) st().bookmarks_reset();
      if (st().settings_reset) st().settings_reset();
    }
  } else if ((key >> 8) == WAP_CONN_RESOURCE) {
    on_request(sender, payload, size);
  }
  // The payload is freed here for every key, so nothing below may keep a pointer into it; Reader
  // copies the texts out.
  ComMgr_FreeMessage(payload);
  return 0;
}

// The entry of zeros ends the map and is not part of the count of 1 given in the class descriptor.
constexpr MessageMapEntry kMap[] = {{CL_RECV_MESSAGE, WAP_CONNServer_RecvMessage}, {0, nullptr}};

}  // namespace

const ClassDescriptor WAP_CONNServer_Class = {&WAP_CONNServer_Class, &ConnLayer_Class, kMap, 1, sizeof(WAP_CONNServer),
                                              "WAP_CONNServer"};

WapConnStores& wap_conn_stores() {
  // Created at the first call, so functions can be put in before the server is initialised.
  static WapConnStores s;
  return s;
}
WAP_CONNServer* wap_conn_server() { return &g_server; }
bool wap_conn_session_open() { return S.sessions != 0; }

int WAP_CONNServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  Object_New(&WAP_CONNServer_Class, &g_server);
  ComMgr_RegisterObject(self(), WAP_CONN_OBJECT_ID, WAP_CONN_RESOURCE);
  ComMgr_SetFilterList(self(), kFilters);
  // A repeated initialisation drops an open session together with its noted changes; this comes
  // before the stores start up.
  S = State{};
  if (st().settings_startup) st().settings_startup();
  if (st().bookmarks_startup) st().bookmarks_startup();
  return 0;
}
