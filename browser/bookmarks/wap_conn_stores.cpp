/*
 * Connects the WAP connection server to the bookmark store and the browser's settings store. The
 * install function at the end fills the server's table of hooks, and has to run before the server
 * uses them. Simple hooks forward to a store call, while the helpers above it assemble whole sets
 * and bearers from several records. Texts are converted between the server's strings and
 * zero-terminated phone-heap blocks, and store results are reduced to 0 for success and 1 for
 * failure. The helpers take no lock themselves; locking is offered to the server as hooks of its
 * own.
 */
#include "browser/bookmarks/wap_conn_stores.h"

#include "browser/bookmarks/bookmark_store.h"
#include "browser/settings/browser_set_store.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"
#include "wap/servers/wap_conn_server.h"

namespace {

// Store texts are phone-heap UCS-2; the server's are strings of the same characters.
WapConnText taken(Ucs2Char* t) {
  // Consumes the block: its characters are copied up to the terminator and it is then freed, so
  // the caller must not touch t again. Null gives an empty string.
  WapConnText s;
  for (const Ucs2Char* p = t; p && *p; ++p) s.push_back(static_cast<char16_t>(*p));
  os_mem_free(t);
  return s;
}
// A zero-terminated heap copy of a string that lives as long as its scope. Copying is forbidden
// because two owners would free the same block.
struct Heap {
  // One character more than the string for the terminator: "abc" takes 4.
  explicit Heap(const WapConnText& s) : p(static_cast<Ucs2Char*>(os_mem_alloc((s.size() + 1) * sizeof(Ucs2Char)))) {
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = s[i];
    p[s.size()] = 0;
  }
  ~Heap() { os_mem_free(p); }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  Ucs2Char* p;
};

int ok(std::uint8_t r) { return r == 0 ? 0 : 1; }

// The result goes out through r so that a caller can fetch several texts in a row and check them
// together. The block starts as null, which reads as an empty text if the store supplies none.
WapConnText text_of(std::uint16_t id, PmmResult* r) {
  Ucs2Char* t = nullptr;
  *r = browser_set_text_read(&t, id);
  return taken(t);
}
PmmResult text_put(const WapConnText& s, std::uint16_t id, std::uint16_t max) {
  // The copy is freed on return, so it serves the store for the length of this call only.
  const Heap h(s);
  return browser_set_text_write(h.p, id, max);
}

// The set and profile whose setting of `kind` has that index.
bool locate(std::uint8_t index, std::uint8_t kind, std::uint8_t* set, std::uint8_t* profile) {
  // The server names a setting by index, but the store's readers want set and profile, so the
  // pairs are tried until one maps to the index. The outputs are written on a match only.
  for (std::uint8_t s = 0; s < BROWSER_SET_COUNT; ++s)
    for (std::uint8_t p = 0; p < BROWSER_SET_PROFILES; ++p)
      if (browser_set_field_index(s, p, kind) == index) {
        *set = s;
        *profile = p;
        return true;
      }
  return false;
}

int bookmark_read(std::uint16_t index, WapConnText* first, WapConnText* second) {
  BookmarkEntry* e = nullptr;
  // The leading :: picks the store's function; this helper carries the same name.
  const std::uint8_t r = ::bookmark_read(&e, index);
  if (r != BOOKMARK_OK || !e) {
    bookmark_entry_free(e);
    return 1;
  }
  *first = taken(e->url);
  *second = taken(e->name);
  // taken() has already freed both texts. Clearing the pointers keeps bookmark_entry_free from
  // freeing them again.
  e->url = e->name = nullptr;
  bookmark_entry_free(e);
  return 0;
}

int set_read(std::uint8_t set, WapConnSet* out) {
  ConnectionSetRecord rec;
  if (browser_set_read(&rec, set) != PMM_OK) return 1;
  // Both text results are judged at the end, so on failure out may already be partly filled.
  PmmResult r1 = PMM_OK, r2 = PMM_OK;
  out->name = text_of(rec.name_id, &r1);
  out->home_page = text_of(rec.home_page_id, &r2);
  out->session_mode = rec.session_mode;
  out->security = rec.security;
  for (std::uint8_t slot = 0; slot < BROWSER_SET_PROFILES; ++slot) {
    BearerRecord b;
    if (browser_set_bearer_read(&b, set, slot) != PMM_OK) return 1;
    // The record holds the kind of bearer in use; the server expects the index of that kind's
    // setting for this set and slot. set_write turns it back.
    out->current[slot] = static_cast<std::uint8_t>(browser_set_field_index(set, slot, b.bearer_type));
  }
  return r1 == PMM_OK && r2 == PMM_OK ? 0 : 1;
}

int set_write(std::uint8_t set, const WapConnSet& in) {
  // Read first because the record holds the ids under which the texts are stored, and so that
  // fields not set here keep their values.
  ConnectionSetRecord rec;
  if (browser_set_read(&rec, set) != PMM_OK) return 1;
  if (text_put(in.name, rec.name_id, BROWSER_SET_NAME_MAX) != PMM_OK) return 1;
  if (text_put(in.home_page, rec.home_page_id, BROWSER_SET_HOME_MAX) != PMM_OK) return 1;
  rec.session_mode = in.session_mode;
  rec.security = in.security;
  if (browser_set_write(rec, set) != PMM_OK) return 1;
  // A slot's current setting is the profile's bearer: the kind of the index named.
  for (std::uint8_t slot = 0; slot < BROWSER_SET_PROFILES; ++slot) {
    BearerRecord b;
    if (browser_set_bearer_read(&b, set, slot) != PMM_OK) return 1;
    // Only the kind is taken from the index; set and slot come from the call and the loop.
    b.bearer_type = browser_set_field_kind(in.current[slot]);
    if (browser_set_bearer_write(b, set, slot) != PMM_OK) return 1;
  }
  return 0;
}

int bearer_read(std::uint8_t index, WapConnBearer* out) {
  const std::uint8_t kind = browser_set_field_kind(index);
  std::uint8_t set = 0, profile = 0;
  if (!locate(index, kind, &set, &profile)) return 1;
  // Kinds with fewer than four texts leave the rest at zero, which the common check at the end
  // accepts.
  PmmResult r[4] = {};
  out->kind = kind;
  switch (kind) {
    case BROWSER_SET_KIND_0: {
      Kind0Settings k;
      if (browser_set_kind0_read(&k, set, profile) != PMM_OK) return 1;
      out->centre = text_of(k.first_id, &r[0]);
      out->server = text_of(k.second_id, &r[1]);
      break;
    }
    case BROWSER_SET_KIND_CSD: {
      CsdSettings c;
      if (browser_set_csd_read(&c, set, profile) != PMM_OK) return 1;
      // Positions 0 to 3 have a fixed meaning, and bearer_write unpacks them in the same order.
      out->options = {c.authentication, c.call_type, c.speed, c.option};
      out->dial = text_of(c.dial_id, &r[0]);
      out->gateway = text_of(c.ip_id, &r[1]);
      out->user = text_of(c.user_id, &r[2]);
      out->password = text_of(c.password_id, &r[3]);
      break;
    }
    case BROWSER_SET_KIND_USSD: {
      UssdSettings u;
      if (browser_set_ussd_read(&u, set, profile) != PMM_OK) return 1;
      // The store keeps the inverse of the peer's selector: 0 a phone number, 1 an address.
      out->selector = u.number_type == 0 ? 1 : 0;
      // Number and address have separate ids; just the one in use is read.
      out->number = text_of(u.number_type == 0 ? u.number_id : u.ip_id, &r[0]);
      out->service_code = text_of(u.code_id, &r[1]);
      break;
    }
    default:
      break;
  }
  for (PmmResult x : r)
    if (x != PMM_OK) return 1;
  return 0;
}

int bearer_write(std::uint8_t index, const WapConnBearer& in) {
  const std::uint8_t kind = browser_set_field_kind(index);
  std::uint8_t set = 0, profile = 0;
  // A kind that disagrees with the index is refused before anything is written.
  if (!locate(index, kind, &set, &profile) || kind != in.kind) return 1;
  switch (kind) {
    case BROWSER_SET_KIND_0: {
      Kind0Settings k;
      if (browser_set_kind0_read(&k, set, profile) != PMM_OK) return 1;
      if (text_put(in.centre, k.first_id, BROWSER_SET_KIND0_FIRST_MAX) != PMM_OK) return 1;
      // Only texts change for this kind, so its record is not written back.
      return text_put(in.server, k.second_id, BROWSER_SET_KIND0_SECOND_MAX) == PMM_OK ? 0 : 1;
    }
    case BROWSER_SET_KIND_CSD: {
      CsdSettings c;
      if (browser_set_csd_read(&c, set, profile) != PMM_OK) return 1;
      // The chain stops at the first failed text, and the options are written only after all four
      // succeeded.
      if (text_put(in.dial, c.dial_id, BROWSER_SET_DIAL_MAX) != PMM_OK ||
          text_put(in.gateway, c.ip_id, BROWSER_SET_IP_MAX) != PMM_OK ||
          text_put(in.user, c.user_id, BROWSER_SET_USER_MAX) != PMM_OK ||
          text_put(in.password, c.password_id, BROWSER_SET_PASSWORD_MAX) != PMM_OK)
        return 1;
      c.authentication = in.options[0];
      c.call_type = in.options[1];
      c.speed = in.options[2];
      c.option = in.options[3];
      return browser_set_csd_write(c, set, profile) == PMM_OK ? 0 : 1;
    }
    case BROWSER_SET_KIND_USSD: {
      UssdSettings u;
      if (browser_set_ussd_read(&u, set, profile) != PMM_OK) return 1;
      // Selector 1 is a phone number; other values count as an address. This chooses both the
      // text's id and its length limit.
      const bool phone = in.selector == 1;
      if (text_put(in.number, phone ? u.number_id : u.ip_id, phone ? BROWSER_SET_USSD_NUMBER_MAX : BROWSER_SET_USSD_IP_MAX) !=
              PMM_OK ||
          text_put(in.service_code, u.code_id, BROWSER_SET_USSD_CODE_MAX) != PMM_OK)
        return 1;
      std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
      // The raw field is read and rewritten whole so that just its first byte, the number type,
      // changes: 0 for a phone number, 1 for an address.
      if (browser_set_field_read_at(b, index) != PMM_OK) return 1;
      b[0] = phone ? 0 : 1;
      return browser_set_field_write_at(b, index) == PMM_OK ? 0 : 1;
    }
    default:
      // Unlike reading, which returns the bare kind, writing an unknown kind fails.
      return 1;
  }
}

}  // namespace

void browser_wap_conn_stores_install() {
  WapConnStores& s = wap_conn_stores();
  s.bookmark_lock = [] { return bookmark_lock_take() == 1; };
  s.bookmark_unlock = [] { bookmark_lock_release(); };
  s.bookmark_count = [](std::uint16_t* count) {
    // The store counts in 8 bits and the server in 16, so the value passes through a local.
    std::uint8_t n = 0;
    const std::uint8_t r = ::bookmark_count(&n);
    *count = n;
    return ok(r);
  };
  // The store takes its output first, so the arguments swap places here and in the next hook.
  s.bookmark_at = [](std::uint16_t position, std::uint16_t* index) { return ok(::bookmark_at(index, position)); };
  s.bookmark_position = [](std::uint16_t index, std::uint16_t* position) {
    return ok(::bookmark_position(position, index));
  };
  // The name covers two functions here; the hook's type selects the helper above.
  s.bookmark_read = bookmark_read;
  s.bookmark_add = [](const WapConnText& url, const WapConnText& name, std::uint16_t* index) {
    // Both copies last until the lambda returns, so they are valid while the entry is made and
    // added.
    const Heap u(url), n(name);
    return ok(::bookmark_add(bookmark_make_entry(u.p, n.p), index));
  };
  s.bookmark_replace = [](std::uint16_t index, const WapConnText& url, const WapConnText& name) {
    const Heap u(url), n(name);
    return ok(::bookmark_replace(index, bookmark_make_entry(u.p, n.p)));
  };
  s.bookmark_delete = [](std::uint16_t index) { return ok(::bookmark_delete(index)); };
  s.bookmarks_reset = [] { bookmark_store_clear(); };
  s.bookmarks_startup = [] { bookmark_store_init(); };

  s.settings_lock = [] { return browser_set_lock() == 1; };
  s.settings_unlock = [] { browser_set_unlock(); };
  s.active_get = [](std::uint8_t* set) { return ok(browser_set_active_get(set)); };
  s.active_put = [](std::uint8_t set) {
    // The index record is read before it is written so that its other contents survive a change of
    // the active set.
    BrowserSetIndex index;
    if (browser_set_index_read(&index) != PMM_OK) return 1;
    index.active = set;
    return ok(browser_set_index_write(index));
  };
  s.set_read = set_read;
  s.set_write = set_write;
  s.field_index = [](std::uint8_t set, std::uint8_t slot, std::uint8_t n) {
    return static_cast<std::uint8_t>(browser_set_field_index(set, slot, n));
  };
  s.field_kind = [](std::uint8_t index) { return browser_set_field_kind(index); };
  s.bearer_read = bearer_read;
  s.bearer_write = bearer_write;
  s.settings_reset = [] { browser_set_restore_defaults(); };
  s.settings_startup = [] { browser_set_ensure(); };
}
