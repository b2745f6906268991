/*
 * Runs navigation over WML decks: links are resolved, pages outside the current deck are requested
 * from the owner, and cards are entered with their variables, timer and events. A jump takes a
 * snapshot, then either enters a card of the same deck at once or sends a request whose answer
 * comes back through ua_deck_arrived. ua->kind carries the sort of jump across that wait and
 * decides how the card is entered. Variables and ring texts live in ua->pool, which snapshot and
 * commit replace as a whole, so pointers into it must not be kept across those calls.
 */
#include "browser/ua/user_agent.h"

#include <cstring>
#include <string>

#include "browser/app/browser_messages.h"
#include "browser/deck/string_pool.h"
#include "browser/deck/wml_format.h"
#include "browser/deck/wchar.h"
#include "browser/loader/http_request.h"
#include "browser/ua/card_entry.h"
#include "browser/ua/ua_text.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"
#include "wap/wsp/wsp_hdr.h"

using ua_text::Text;

namespace {

constexpr char kDefaultStartHost[] = "10.11.12.13";
constexpr std::size_t kStartHostMax = 64;
char g_start_host[kStartHostMax] = "10.11.12.13";

// Empty values are decided before the matcher is asked.
bool format_match(const Ucs2Char* format, const Ucs2Char* text) { return wml_format_match(text, format, true); }
// The hook takes the format first and the text second, while wml_format_match takes them the other
// way round; format_match swaps them.
UaFormatMatch g_format_match = format_match;

// WSP codes of the request headers the user agent writes.
constexpr std::uint16_t kHdrContentType = 0x91;
constexpr std::uint16_t kHdrReferer = 0xA4;
constexpr std::uint32_t kFormUrlEncoded = 0x12;

// --- variables -------------------------------------------------------------------------

WmlVar* var_find(WmlVar* head, const Ucs2Char* name) {
  // The head is a sentinel held by value in the user agent, so the search starts at the node after
  // it.
  for (WmlVar* v = head->next; v; v = v->next)
    if (v->name && ucs2_strcmp(v->name, name) == 0) return v;
  return nullptr;
}

Ucs2Char* pool_copy(const Ucs2Char* s, std::int32_t pool) { return s ? ua_text::out(ua_text::of(s), pool) : nullptr; }

// An empty value is stored as null. A variable that is set but empty is therefore a node with a
// null value, which differs from having no node.
WmlVar* var_node(const Ucs2Char* name, const Ucs2Char* value, std::int32_t pool) {
  auto* v = static_cast<WmlVar*>(pool_alloc(sizeof(WmlVar), pool));
  if (!v) return nullptr;
  v->name = pool_copy(name, pool);
  v->value = value && value[0] ? pool_copy(value, pool) : nullptr;
  v->next = nullptr;
  return v;
}

// Copies every variable of from into a list in pool, order kept.
WmlVar var_copy_list(const WmlVar& from, std::int32_t pool) {
  WmlVar head{nullptr, nullptr, nullptr};
  WmlVar* last = &head;
  for (const WmlVar* v = from.next; v; v = v->next) {
    WmlVar* n = var_node(v->name, v->value, pool);
    // When the pool runs out the copy ends early, but it is still a proper list, since var_node
    // leaves the last next at null.
    if (!n) break;
    last->next = n;
    last = n;
  }
  return head;
}

// --- ring ------------------------------------------------------------------------------

char* ring_copy(const char* text, std::int32_t pool) {
  // An empty slot stays empty, and a text longer than UA_URL_MAX becomes an empty slot in the
  // copy.
  if (!text || std::strlen(text) > UA_URL_MAX) return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  auto* c = static_cast<char*>(pool_alloc(static_cast<std::int32_t>(n), pool));
  if (c) std::memcpy(c, text, n);
  return c;
}

void ring_copy_all(std::array<char*, UA_RING_SLOTS>& ring, std::int32_t pool) {
  // The slots are overwritten in place, so a caller that needs the old pointers copies the array
  // first, and the old pool must live until the loop is done.
  for (char*& slot : ring) slot = ring_copy(slot, pool);
}

Ucs2Char* ring_text(const char* text, std::int32_t pool) {
  return text ? ua_text::out(ua_text::of_ascii(text), pool) : nullptr;
}

// Adding the size once more handles a negative remainder. With 10 slots, one step back from index
// 0 is -1 % 10 = -1, then -1 + 10 = 9, the last slot. ring_index is the next slot to write, so 1
// step back is the newest entry and 2 steps the one before.
int ring_slot_back(int index, int steps) { return ((index - steps) % UA_RING_SLOTS + UA_RING_SLOTS) % UA_RING_SLOTS; }

// --- owner and renderer ----------------------------------------------------------------

void wae_error(UserAgent* ua, int code) { Object_Send1(ua->owner, BROWSER_WAE_ERROR, static_cast<ObjWord>(code)); }

Text newest_url(UserAgent* ua) {
  return ua_text::of_ascii(ua->ring[static_cast<std::size_t>(ring_slot_back(ua->ring_index, 1))]);
}

Ucs2Char* heap(const Text& t) { return ua_text::out(t, POOL_NONE); }

void timer_leave(UserAgent* ua) {
  if (!TimerIF_Exists(ua->timer)) return;
  // The time left has to be read before the timer is deleted; ua_run_script_task can start a new
  // timer from timer_rest.
  ua->timer_rest = TimerIF_Remaining(ua->timer);
  TimerIF_Pause(ua->timer);
  TimerIF_Delete(ua->timer);
}

void timer_delete(UserAgent* ua) {
  if (TimerIF_Exists(ua->timer)) TimerIF_Delete(ua->timer);
}

bool card_pos(UserAgent* ua, std::uint16_t* pos) { return ua->deck && deck_current_card(ua->deck, pos); }

Text attr(UserAgent* ua, std::uint16_t pos, int code, bool* present = nullptr) {
  // The lookup is given the variables as they stand now, so when an attribute is read relative to
  // a setvar matters. present tells a missing attribute from an empty one, which both come back as
  // an empty Text.
  Ucs2Char* s = deck_attr(ua->deck, code, pos, &ua->vars, POOL_NONE);
  if (present) *present = s != nullptr;
  Text t = ua_text::of(s);
  os_mem_free(s);
  return t;
}

bool has_attr(UserAgent* ua, std::uint16_t pos, int code) {
  bool present = false;
  attr(ua, pos, code, &present);
  return present;
}

// The card named by the fragment (after the first "#"), else the first card. The deck's
// current card is kept when none matches.
bool find_card_by_fragment(UserAgent* ua, const Ucs2Char* url) {
  if (!ua->deck) return false;
  const Text u = ua_text::of(url);
  const auto hash = u.find(u'#');
  const std::uint16_t kept = ua->deck->current_card;
  bool found;
  if (hash == Text::npos) {
    found = deck_find_card(ua->deck, nullptr);
  } else {
    // Everything after the first "#" is the id: "a.wmlc#c2" looks for "c2".
    Ucs2Char* id = heap(u.substr(hash + 1));
    found = deck_find_card(ua->deck, id);
    os_mem_free(id);
  }
  if (!found) ua->deck->current_card = kept;
  return found;
}

void apply_setvars(UserAgent* ua, std::uint16_t task) {
  std::uint16_t child;
  if (!deck_first_child(ua->deck, task, &child)) return;
  do {
    // In a do-while, continue still evaluates the condition, so it moves on to the next sibling.
    if (deck_element_code(ua->deck, child) != WML_EL_SETVAR) continue;
    bool has_name = false;
    const Text name = attr(ua, child, WML_AT_NAME, &has_name);
    const Text value = attr(ua, child, WML_AT_VALUE);
    if (!has_name || name.empty()) continue;
    Ucs2Char* n = heap(name);
    Ucs2Char* v = heap(value);
    ua_var_set(ua, n, v);
    os_mem_free(n);
    os_mem_free(v);
  } while (deck_next_sibling(ua->deck, &child));
}

bool access_allowed(UserAgent* ua, const Ucs2Char* url) {
  std::uint16_t head, child;
  if (!deck_find_head(ua->deck, &head) || !deck_first_child(ua->deck, head, &child)) return true;
  bool found = false;
  do {
    if (deck_element_code(ua->deck, child) == WML_EL_ACCESS) {
      found = true;
      break;
    }
  } while (deck_next_sibling(ua->deck, &child));
  // A deck without an access element is open to all referring pages. With one, a referring page is
  // needed, and an empty ring means refusal.
  if (!found) return true;
  // The new page is pushed on the ring only when its card is entered, so the newest entry is still
  // the page the user comes from.
  const char* referring = ua->ring[static_cast<std::size_t>(ring_slot_back(ua->ring_index, 1))];
  if (!referring) return false;
  bool has_domain = false, has_path = false;
  const Text domain_attr = attr(ua, child, WML_AT_DOMAIN, &has_domain);
  const Text path_attr = attr(ua, child, WML_AT_PATH, &has_path);
  // Defaults for missing attributes: the domain is the authority of the deck's own URL, and the
  // path is "/", the root.
  Ucs2Char* domain = has_domain ? heap(domain_attr) : url_authority(url);
  Ucs2Char* path = heap(has_path ? path_attr : ua_text::of_ascii("/"));
  Ucs2Char* ref = ring_text(referring, POOL_NONE);
  const bool ok = domain && url_access_allowed(domain, path, ref, url);
  if (!domain) os_mem_free(path);
  os_mem_free(domain);
  os_mem_free(ref);
  return ok;
}

// The request of a go that leaves the deck (kind 1).
void build_request(UserAgent* ua, Ucs2Char* url, const std::uint16_t* go) {
  bool sendreferer = false, post = false, accept_charset = false;
  Text postfields, referer;
  if (go && ua->deck) {
    sendreferer = attr(ua, *go, WML_AT_SENDREFERER) == u"true";
    if (sendreferer) referer = newest_url(ua);
    post = deck_method_is_post(ua->deck, &ua->vars, *go);
    accept_charset = has_attr(ua, *go, WML_AT_ACCEPT_CHARSET);
    Ucs2Char* fields = deck_postfields(ua->deck, &ua->vars, *go, POOL_NONE);
    postfields = ua_text::of(fields);
    os_mem_free(fields);
  }
  if (!post && !postfields.empty()) {
    const Text u = ua_text::of(url);
    const auto hash = u.find(u'#');
    Text r = (hash == Text::npos ? u : u.substr(0, hash)) + u"?" + postfields;
    if (hash != Text::npos) r += u.substr(hash);
    os_mem_free(url);
    url = heap(r);
    if (!url) return;
  }
  // Nothing here needs a request record, so a plain BROWSER_GET does. A referer, a POST or an
  // accept-charset takes the longer way below, where even a GET goes out as BROWSER_POST with its
  // method in the record.
  if (referer.empty() && !post && !accept_charset) {
    if (ua->event_budget < UA_EVENT_LIMIT) {
      ua_get(ua, url);
    } else {
      // Once event_budget has reached UA_EVENT_LIMIT, the count starts again at 0 and this request
      // carries 1 in the reload word instead of the 0 that ua_get sends.
      ua->event_budget = 0;
      Object_Send(ua->owner, BROWSER_GET, obj_word(url), 0, 1);
    }
    return;
  }
  const bool with_body = post && !postfields.empty();
  WspHdrBlock block{};
  wsp_hdr_block_new(&block, with_body ? 0 : 1);
  HttpRequest* request = http_request_new(0, post ? HTTP_METHOD_POST : HTTP_METHOD_GET);
  bool ok = request != nullptr;
  if (ok && with_body) {
    WspHdrValue ct;
    ct.number = kFormUrlEncoded;
    wsp_hdr_add(&block, kHdrContentType, ct);
    std::string body(postfields.size(), '\0');
    for (std::size_t i = 0; i < postfields.size() && ok; ++i) {
      // The body is sent as single bytes, so a unit of 128 or more cannot be carried and turns the
      // whole request into WAE_BAD_CONTENT. The referer below follows the same rule.
      if (postfields[i] >= 128) ok = false;
      body[i] = static_cast<char>(postfields[i]);
    }
    if (ok) {
      request->body = static_cast<std::uint8_t*>(os_mem_alloc(body.size()));
      std::memcpy(request->body, body.data(), body.size());
      request->body_length = static_cast<std::uint16_t>(body.size());
    }
  }
  if (ok && !referer.empty()) {
    std::string r;
    for (char16_t c : referer) {
      if (c >= 128) ok = false;
      r.push_back(static_cast<char>(c));
    }
    if (ok) wsp_hdr_add_named(&block, kHdrReferer, r.c_str());
  }
  if (ok && request) {
    request->headers = block.buffer;
    request->header_length = static_cast<std::uint16_t>(block.used);
    // The header bytes now belong to the request and go with post_data_free; clearing the pointer
    // keeps the block's own free away from them.
    block.buffer = nullptr;
  }
  wsp_hdr_block_free(&block, true, false);
  // Nothing has been sent on this path, so the URL is still ours to free. On the path below it
  // goes with the message.
  if (!ok || !url_is_valid(url)) {
    post_data_free(request);
    os_mem_free(url);
    wae_error(ua, WAE_BAD_CONTENT);
    ua_restore_after_error(ua);
    return;
  }
  // The record stays ours: the browser copies what it keeps.
  Object_Send(ua->owner, BROWSER_POST, obj_word(url), obj_word(request), 0);
  post_data_free(request);
}

// Tries the attribute form of the event first, then the onevent children, where the first one of
// the right type decides. True means that a handler was found, not that its navigation succeeded.
bool event_attr_or_onevent(UserAgent* ua, std::uint16_t pos, int kind, bool count) {
  // kind is the index into both tables, so their order has to match the UA_EVENT_ values. Slot 2
  // holds no attribute and no name.
  static constexpr int kAttr[] = {WML_AT_ONENTERFORWARD, WML_AT_ONENTERBACKWARD, 0, WML_AT_ONTIMER};
  static constexpr const char* kName[] = {"onenterforward", "onenterbackward", "", "ontimer"};
  bool present = false;
  const Text target = attr(ua, pos, kAttr[kind], &present);
  if (present) {
    ua->kind = UA_KIND_GO;
    Ucs2Char* t = heap(target);
    Ucs2Char* url = ua_resolve_url(ua, t);
    os_mem_free(t);
    // Counted before the jump, because ua_navigate and build_request read these counters to stop
    // cards that keep sending the user on.
    if (count) {
      ++ua->event_navs;
      ++ua->event_budget;
    }
    if (url) ua_navigate(ua, url, nullptr);
    return true;
  }
  std::uint16_t child;
  if (!deck_first_child(ua->deck, pos, &child)) return false;
  do {
    if (deck_element_code(ua->deck, child) != WML_EL_ONEVENT) continue;
    if (attr(ua, child, WML_AT_TYPE) != ua_text::of_ascii(kName[kind])) continue;
    if (count) {
      ++ua->event_navs;
      ++ua->event_budget;
    }
    return ua_execute_task(ua, child);
  } while (deck_next_sibling(ua->deck, &child));
  return false;
}

std::uint16_t item_pos(UserAgent* ua, int index) { return ua->items[index]->pos; }

}  // namespace

// --- settings and hooks -----------------------------------------------------------------

void ua_set_start_host(const char* host) {
  // The strcpy below relies on this length test: 63 characters and the closing zero just fill the
  // 64 bytes. A null, empty or longer host gives the default.
  const char* h = host && *host && std::strlen(host) < kStartHostMax ? host : kDefaultStartHost;
  std::strcpy(g_start_host, h);
}

Ucs2Char* ua_start_url() {
  return heap(ua_text::of_ascii("http://") + ua_text::of_ascii(g_start_host) + ua_text::of_ascii("/main.wmlc"));
}

// Null puts the built-in matcher back. The hook is one global, shared by all user agents.
void ua_set_format_match(UaFormatMatch match) { g_format_match = match ? match : format_match; }

ObjWord ua_render(UserAgent* ua, std::uint32_t id, ObjWord a, ObjWord b) {
  // Without a renderer the message is dropped and the answer is 0.
  return ua->renderer ? Object_Send(ua->renderer, id, a, b, 0) : 0;
}

// --- lifecycle --------------------------------------------------------------------------

void ua_init(UserAgent* ua, Object* owner) {
  // The renderer and the timer are carried over the wipe, so they need not be attached again after
  // a reset.
  Object* renderer = ua->renderer;
  TimerIF* timer = ua->timer;
  *ua = UserAgent{};
  ua->owner = owner;
  ua->prev_do = UA_PREV_DO_NONE;
  ua->snapshot = UA_SNAP_RESET;
  ua->renderer = renderer;
  ua->timer = timer;
}

void ua_reset(UserAgent* ua) {
  pool_free_all(POOL_CARD);
  if (ua->pool) pool_free_all(ua->pool);
  deck_free(ua->deck);
  os_mem_free(ua->script_go);
  // saved_pool holds live memory only while a snapshot is taken; the other snapshot calls set it
  // to 0 when they give it up.
  if (ua->snapshot == UA_SNAP_TAKEN && ua->saved_pool) pool_free_all(ua->saved_pool);
  deck_free(ua->saved_deck);
  timer_delete(ua);
  ua_init(ua, ua->owner);
}

void ua_start(UserAgent* ua, Ucs2Char* url) {
  ua_reset(ua);
  ua->pool = pool_create();
  ua->kind = UA_KIND_GO;
  // Taken while deck, variables and ring are still empty, so if the first load fails there is no
  // deck to go back to and no card is entered.
  ua_snapshot_take(ua);
  timer_delete(ua);
  ua_new_context(ua);
  ua_get(ua, url ? url : ua_start_url());
}

void ua_open(UserAgent* ua, Ucs2Char* url) {
  if (!url) return;
  // The old variables and ring stay until the deck has arrived and passed its checks;
  // ua_deck_arrived clears them then, so a failed open keeps the page the user was on.
  ua->kind = UA_KIND_OPEN;
  ua_snapshot_take(ua);
  timer_delete(ua);
  ua_get(ua, url);
}

void ua_get(UserAgent* ua, Ucs2Char* url) {
  // ua_get takes the URL over on both paths: a valid one goes with the message, and a null or
  // invalid one is reported and freed here.
  if (url && url_is_valid(url)) {
    Object_Send(ua->owner, BROWSER_GET, obj_word(url), 0, 0);
    return;
  }
  wae_error(ua, WAE_BAD_CONTENT);
  ua_restore_after_error(ua);
  os_mem_free(url);
}

void ua_reload(UserAgent* ua) {
  Ucs2Char* url = url_ring_newest(ua, POOL_NONE);
  if (!url) return;
  ua->kind = UA_KIND_RELOAD;
  timer_delete(ua);
  // The last word, 1, marks the reload. When the page arrives it is entered forward, but
  // url_ring_push finds it already newest and adds no second entry.
  Object_Send(ua->owner, BROWSER_GET, obj_word(url), 0, 1);
}

Ucs2Char* ua_resolve_url(UserAgent* ua, const Ucs2Char* text) {
  if (!text) return nullptr;
  const Text t = ua_text::of(text);
  const Text base = ua_text::without_fragment(newest_url(ua));
  Text r;
  if (base.empty()) {
    r = t;
  } else if (!t.empty() && t[0] == u'#') {
    r = base + t;
  } else {
    Ucs2Char* b = heap(base);
    Ucs2Char* joined = nullptr;
    // An absolute path replaces the base's path: joining it to the whole base would keep the
    // deck's file name in front of it.
    if (!ua_text::starts_with(t, "http")) joined = url_append_relative(b, text);
    r = joined ? ua_text::of(joined) : t;
    os_mem_free(joined);
    os_mem_free(b);
  }
  // An empty fragment names no card, so "a.wmlc#" becomes "a.wmlc", which leads to the first card.
  if (!r.empty() && r.back() == u'#') r.pop_back();
  return heap(r);
}

bool ua_same_deck(UserAgent* ua, const Ucs2Char* url) {
  // Without a loaded deck, matching URLs do not help, because there are no cards to jump to.
  // Fragments are left out of the comparison.
  if (!ua->deck) return false;
  const Text newest = newest_url(ua);
  return !newest.empty() && ua_text::without_fragment(ua_text::of(url)) == ua_text::without_fragment(newest);
}

void ua_navigate(UserAgent* ua, Ucs2Char* url, const std::uint16_t* go) {
  // A snapshot already taken is kept, so when enter events chain several jumps, a rollback leads
  // to the state before the first of them. The URL is taken over by this call, whichever way it
  // ends.
  ua_snapshot_take(ua);
  timer_leave(ua);
  // A go with postfields or the POST method has to reach the server, so it is requested even when
  // its target is in the deck already loaded.
  const bool post = go && ua->deck && (deck_has_postfield(ua->deck, *go) || deck_method_is_post(ua->deck, &ua->vars, *go));
  if (!ua_same_deck(ua, url) || post) {
    // event_navs counts event jumps inside one deck, so leaving the deck starts it at 0.
    ua->event_navs = 0;
    ua->kind = UA_KIND_GO;
    build_request(ua, url, go);
    return;
  }
  if (ua->event_navs > 0 && ua->event_budget > 0) {
    // An event jump raised both counters; one that stays in the deck gives the budget back. From
    // 0, the budget goes to 1 and back to 0 while event_navs stays at 1, so the budget counts the
    // jumps that led to a request.
    --ua->event_budget;
    // Two cards whose enter events point at each other would recurse here without end. Past the
    // limit the jump is given up and the snapshot is put back.
    if (ua->event_navs > UA_EVENT_LIMIT) {
      os_mem_free(url);
      wae_error(ua, WAE_BAD_CONTENT);
      ua_snapshot_restore(ua);
      if (ua->deck) ua_restore_after_error(ua);
      return;
    }
  }
  if (!find_card_by_fragment(ua, url)) {
    os_mem_free(url);
    wae_error(ua, WAE_NO_CARD);
    ua_restore_after_error(ua);
    return;
  }
  switch (ua->kind) {
    case UA_KIND_OPEN:
      // The card is found before the commit, so a wrong fragment leaves the pool and the ring as
      // they were.
      ua_commit(ua);
      ua_new_context(ua);
      ua_enter_forward(ua, url);
      break;
    case UA_KIND_PREV:
      ua_commit(ua);
      ua_enter_backward(ua);
      break;
    case UA_KIND_REFRESH:
      ua_refresh(ua);
      break;
    default:
      ua_commit(ua);
      ua_enter_forward(ua, url);
      break;
  }
  os_mem_free(url);
}

// The ring is not touched until the card is entered: ua_enter_backward pops the page being left.
// If the target cannot be loaded or found, the history is still complete.
void ua_prev(UserAgent* ua) {
  ua_snapshot_take(ua);
  timer_leave(ua);
  Ucs2Char* target = url_ring_previous(ua, POOL_NONE);
  if (!target) {
    wae_error(ua, WAE_NO_CARD);
    ua_restore_after_error(ua);
    return;
  }
  if (ua_same_deck(ua, target)) {
    if (find_card_by_fragment(ua, target)) {
      ua_commit(ua);
      ua_enter_backward(ua);
    } else {
      wae_error(ua, WAE_NO_CARD);
      ua_restore_after_error(ua);
    }
    os_mem_free(target);
    return;
  }
  // kind has to be set before the request, since ua_deck_arrived reads it to choose the backward
  // entry.
  ua->kind = UA_KIND_PREV;
  ua_get(ua, target);
}

void ua_deck_arrived(UserAgent* ua, Ucs2Char* url, LoadResult* result) {
  const std::uint8_t s = result->status;
  const bool error = ((s >= 0x40 && s <= 0x4F) || (s >= 0x60 && s <= 0x6F)) && s != 0x44;
  // Status 0x44 is taken out of the error range, so it is shown if the content type is 20, while
  // 0x45 is refused. A refused result is freed and nothing else changes.
  const bool refused = error || (s >= 0x10 && s <= 0x1F) || (s >= 0x30 && s <= 0x3F) || s == 0x23 || s == 0x24 || s == 0x26 ||
                       result->content_type != 20;
  if (refused) {
    // Both may be one pointer, so the result's URL is freed on its own only when it differs.
    if (result->url != url) os_mem_free(result->url);
    os_mem_free(url);
    os_mem_free(result->body);
    os_mem_free(result);
    return;
  }
  // The old deck is held until the new one has passed its checks, so that fail can put it back.
  WmlDeck* kept = ua->deck;
  // The address in the result wins over the one asked for. It is copied before either is freed.
  Ucs2Char* page = heap(ua_text::of(result->url ? result->url : url));
  if (result->url != url) os_mem_free(result->url);
  os_mem_free(url);
  result->url = nullptr;
  auto* deck = static_cast<WmlDeck*>(os_mem_alloc(sizeof(WmlDeck)));
  *deck = WmlDeck{nullptr, DECK_NO_CARD, DECK_NO_CARD, 0, 0};
  const bool opened = deck_open(deck, result);
  os_mem_free(result->body);
  os_mem_free(result);
  // Frees the new deck and puts the old one back before the restore, which would otherwise enter a
  // card of the rejected deck.
  auto fail = [&](int code) {
    wae_error(ua, code);
    deck_free(ua->deck);
    os_mem_free(page);
    ua->deck = kept;
    ua_restore_after_error(ua);
  };
  // The new deck is installed before it is checked, because the access and card lookups work on
  // ua->deck.
  ua->deck = deck;
  if (!opened || !page) return fail(WAE_BAD_CONTENT);
  if (!access_allowed(ua, page)) return fail(WAE_ACCESS_DENIED);
  if (!find_card_by_fragment(ua, page)) return fail(WAE_NO_CARD);
  ua_commit(ua);
  // A snapshot holds its own copy of the old deck, so freeing this one leaves the way back intact.
  deck_free(kept);
  switch (ua->kind) {
    case UA_KIND_OPEN:
      ua_new_context(ua);
      ua_enter_forward(ua, page);
      break;
    case UA_KIND_PREV:
      ua_enter_backward(ua);
      break;
    default:
      ua_enter_forward(ua, page);
      break;
  }
  os_mem_free(page);
}

void ua_restore_after_error(UserAgent* ua) {
  if (TimerIF_Exists(ua->timer)) {
    // Kind 2 reads the time left and stores it in the timer's variable if it has one, so this has
    // to come before the delete.
    ua->timer_rest = ua_timer_value(ua, 2);
    TimerIF_Pause(ua->timer);
    TimerIF_Delete(ua->timer);
  }
  // The snapshot is used only when there is no deck. Otherwise the current card of the present
  // deck is entered again, with no enter event and no new ring entry.
  if (!ua->deck) ua_snapshot_restore(ua);
  if (!ua->deck) return;
  // The controls come first, since they settle variables that the timer and the card's texts may
  // use.
  card_init_controls(ua);
  ua_timer_start(ua);
  card_enter(ua, 0);
}

// --- snapshot ---------------------------------------------------------------------------

void ua_snapshot_take(UserAgent* ua) {
  // The first snapshot wins. Taking another would overwrite the saved state and lose its pool.
  if (ua->snapshot == UA_SNAP_TAKEN) return;
  ua->snapshot = UA_SNAP_TAKEN;
  ua->saved_deck = ua->deck ? deck_copy(ua->deck) : nullptr;
  ua->saved_pool = ua->pool;
  ua->saved_vars = ua->vars;
  // The array is saved before ring_copy_all replaces the live pointers. The saved list and ring
  // keep pointing into the old pool, which stays untouched while the copies in the new one change.
  ua->saved_ring = ua->ring;
  ua->saved_ring_index = ua->ring_index;
  ua->pool = pool_create();
  ua->vars = var_copy_list(ua->saved_vars, ua->pool);
  ring_copy_all(ua->ring, ua->pool);
}

void ua_snapshot_restore(UserAgent* ua) {
  if (ua->snapshot != UA_SNAP_TAKEN) return;
  deck_free(ua->deck);
  ua->deck = ua->saved_deck;
  pool_free_all(ua->pool);
  // The saved variables and ring point into the saved pool, so the three have to come back
  // together; the working pool and deck are freed first.
  ua->pool = ua->saved_pool;
  ua->ring = ua->saved_ring;
  ua->ring_index = ua->saved_ring_index;
  ua->vars = ua->saved_vars;
  ua->saved_deck = nullptr;
  ua->saved_pool = 0;
  ua->saved_ring = {};
  ua->saved_vars = WmlVar{};
  ua->saved_ring_index = 0;
  ua->snapshot = UA_SNAP_NONE;
}

void ua_snapshot_drop(UserAgent* ua) {
  // Gives up the way back: the saved deck and pool are freed and the working state stays.
  if (ua->snapshot != UA_SNAP_TAKEN) return;
  if (ua->saved_pool) pool_free_all(ua->saved_pool);
  deck_free(ua->saved_deck);
  ua->saved_deck = nullptr;
  ua->saved_pool = 0;
  ua->saved_ring = {};
  ua->saved_vars = WmlVar{};
  ua->saved_ring_index = 0;
  ua->snapshot = UA_SNAP_NONE;
}

// Moves the live variables and ring texts into a fresh pool. What is left behind, such as replaced
// values and removed variables, goes with the old pool, which may be freed only after the copying.
void ua_commit(UserAgent* ua) {
  const std::int32_t old = ua->pool;
  ua->pool = pool_create();
  ua->vars = var_copy_list(ua->vars, ua->pool);
  ring_copy_all(ua->ring, ua->pool);
  if (old) pool_free_all(old);
}

// --- tasks and events -------------------------------------------------------------------

bool ua_execute_task(UserAgent* ua, std::uint16_t element) {
  if (!ua->deck) return false;
  bool has_href = false;
  const Text href = attr(ua, element, WML_AT_HREF, &has_href);
  // A link with an href is a go without an element of its own, so null is passed and no postfields
  // or method are looked up.
  if (deck_element_code(ua->deck, element) == WML_EL_A && has_href) {
    ua->kind = UA_KIND_GO;
    Ucs2Char* h = heap(href);
    Ucs2Char* url = ua_resolve_url(ua, h);
    os_mem_free(h);
    if (url) ua_navigate(ua, url, nullptr);
    return true;
  }
  std::uint16_t child;
  // The first task among the children decides; later ones are not run. False tells the caller that
  // there is no task, which lets ua_event try the template.
  if (!deck_first_child(ua->deck, element, &child)) return false;
  do {
    switch (deck_element_code(ua->deck, child)) {
      case WML_EL_GO: {
        ua->kind = UA_KIND_GO;
        bool present = false;
        // The href is read before the setvars run, so it is built from the old variables. The
        // postfields are read later, in build_request, and get the new ones.
        const Text target = attr(ua, child, WML_AT_HREF, &present);
        apply_setvars(ua, child);
        if (present) {
          Ucs2Char* h = heap(target);
          Ucs2Char* url = ua_resolve_url(ua, h);
          os_mem_free(h);
          const std::uint16_t go = child;
          if (url) ua_navigate(ua, url, &go);
        }
        return true;
      }
      case WML_EL_PREV:
        ua->kind = UA_KIND_PREV;
        apply_setvars(ua, child);
        ua_prev(ua);
        return true;
      case WML_EL_REFRESH:
        ua->kind = UA_KIND_REFRESH;
        // Refresh stays on the card: the setvars apply, then controls, timer and card are built
        // again without an enter event or a ring change.
        apply_setvars(ua, child);
        card_init_controls(ua);
        ua_timer_start(ua);
        card_enter(ua, 0);
        return true;
      case WML_EL_NOOP:
        ua->kind = UA_KIND_NOOP;
        return true;
      default:
        break;
    }
  } while (deck_next_sibling(ua->deck, &child));
  return false;
}

void ua_enter_forward(UserAgent* ua, const Ucs2Char* url) {
  std::uint16_t card;
  // The new context has to come before the controls and the push, or it would wipe the variables
  // they set and the ring entry just made.
  if (card_pos(ua, &card) && attr(ua, card, WML_AT_NEWCONTEXT) == u"true") ua_new_context(ua);
  card_init_controls(ua);
  url_ring_push(ua, url);
  ua_timer_start(ua);
  // The enter event may already have led to another card, so nothing here may follow it. The card
  // is entered when no event ran or the event was a noop.
  if (!ua_event(ua, UA_EVENT_ENTER_FORWARD)) card_enter(ua, 0);
}

void ua_enter_backward(UserAgent* ua) {
  // Dropping the page being left makes the target the newest entry, so it is not pushed again. The
  // popped copy is not needed.
  os_mem_free(url_ring_pop(ua));
  card_init_controls(ua);
  ua_timer_start(ua);
  if (!ua_event(ua, UA_EVENT_ENTER_BACKWARD)) card_enter(ua, 0);
}

void ua_refresh(UserAgent* ua) {
  card_init_controls(ua);
  ua_timer_start(ua);
  ua_render(ua, PANELENC_REDRAW);
}

void ua_new_context(UserAgent* ua) {
  url_ring_clear(ua);
  // Only the list is cut. The nodes stay in the pool until it is freed.
  ua->vars.next = nullptr;
}

bool ua_event(UserAgent* ua, int kind) {
  std::uint16_t card;
  if (!card_pos(ua, &card)) return false;
  const bool count = kind == UA_EVENT_ENTER_FORWARD || kind == UA_EVENT_ENTER_BACKWARD;
  bool ran = event_attr_or_onevent(ua, card, kind, count);
  std::uint16_t tmpl;
  // The template is asked only when the card has no handler, so a card's own event hides the
  // template's. Template events are not counted.
  if (!ran && ua->deck && deck_find_template(ua->deck, &tmpl)) ran = event_attr_or_onevent(ua, tmpl, kind, false);
  // A noop on the card still keeps the template's event from running, but the answer is false, so
  // the caller goes on to enter the card.
  return ran && ua->kind != UA_KIND_NOOP;
}

std::uint16_t ua_timer_value(UserAgent* ua, int kind) {
  std::uint16_t card, child;
  if (!card_pos(ua, &card) || !deck_first_child(ua->deck, card, &child)) return 0;
  bool found = false;
  do {
    if (deck_element_code(ua->deck, child) == WML_EL_TIMER) {
      found = true;
      break;
    }
  } while (deck_next_sibling(ua->deck, &child));
  if (!found) return 0;
  bool named = false;
  const Text name_text = attr(ua, child, WML_AT_NAME, &named);
  named = named && !name_text.empty();
  Ucs2Char* name = named ? heap(name_text) : nullptr;
  std::uint16_t result = 0;
  // Kind 0 reads the start value: the timer's variable goes first, then the value attribute, which
  // is also written into the variable when there is a name.
  if (kind == 0) {
    Text value;
    const Ucs2Char* held = named ? wml_var_value(&ua->vars, name) : nullptr;
    if (held) {
      value = ua_text::of(held);
    } else {
      value = attr(ua, child, WML_AT_VALUE);
      if (named) {
        Ucs2Char* v = heap(value);
        ua_var_set(ua, name, v);
        os_mem_free(v);
      }
    }
    Ucs2Char* v = heap(value);
    std::int32_t n = 0;
    // Text that is no number, 0 or less gives 0, which ua_timer_start takes as no timer. Larger
    // numbers are cut to UA_TIMER_MAX_TENTHS.
    if (!value.empty() && wchar_parse_int(v, &n) && n > 0)
      result = static_cast<std::uint16_t>(n > UA_TIMER_MAX_TENTHS ? UA_TIMER_MAX_TENTHS : n);
    os_mem_free(v);
  } else if (named) {
    if (kind == 2) result = TimerIF_Remaining(ua->timer);
    // Kind 1, for an expired timer, stores "0"; kind 2 stores the time left, so 35 becomes "35"
    // and the card can go on from there later.
    Ucs2Char* v = heap(kind == 1 ? u"0" : ua_text::decimal(result));
    ua_var_set(ua, name, v);
    os_mem_free(v);
  } else if (kind == 2) {
    result = TimerIF_Remaining(ua->timer);
  }
  os_mem_free(name);
  return result;
}

void ua_timer_start(UserAgent* ua) {
  if (!ua->timer) return;
  const std::uint16_t value = ua_timer_value(ua, 0);
  if (value == 0) return;
  timer_delete(ua);  // a card holds one timer
  // The tag is raised for each new timer, which gives it another number than the one before.
  TimerIF_Create(ua->timer, ++ua->timer_tag, value);
}

void ua_timer_expired(UserAgent* ua) {
  // The variable is set to "0" before the event, whose target may use it. The old timer is deleted
  // before it too, because the event may enter a card that starts its own.
  ua_timer_value(ua, 1);
  timer_delete(ua);
  ua_event(ua, UA_EVENT_TIMER);
}

// --- items ------------------------------------------------------------------------------

int ua_item_index(UserAgent* ua, std::uint16_t key) {
  // Looking up an item first undoes a navigation still under way. The deck, pool and variables may
  // be replaced, so callers fetch the element position after this call and keep no older pointers.
  ua_snapshot_restore(ua);
  if (!ua->items) return -1;
  for (int i = 0; ua->items[i]; ++i)
    if (ua->items[i]->key == key) return i;
  return -1;
}

void ua_activate_item(UserAgent* ua, std::uint16_t key, const Ucs2Char* text) {
  const int i = ua_item_index(ua, key);
  if (i < 0 || !ua->deck) return;
  const std::uint16_t pos = item_pos(ua, i);
  switch (deck_element_code(ua->deck, pos)) {
    case WML_EL_A:
    case WML_EL_DO:
      ua_execute_task(ua, pos);
      break;
    case WML_EL_INPUT:
      ua_input_check(ua, pos, text, true);
      break;
    case WML_EL_OPTION:
      option_pick(ua, i);
      break;
    default:
      break;
  }
}

int ua_input_check(UserAgent* ua, std::uint16_t element, const Ucs2Char* text, bool commit) {
  bool has_name = false, has_format = false, has_emptyok = false;
  const Text name = attr(ua, element, WML_AT_NAME, &has_name);
  const Text format = attr(ua, element, WML_AT_FORMAT, &has_format);
  const Text emptyok = attr(ua, element, WML_AT_EMPTYOK, &has_emptyok);
  // An emptyok attribute decides by itself. Without it, a format starting with "*" lets the text
  // be empty: "*N" allows it, "4N" does not.
  const bool empty_allowed = has_emptyok ? emptyok == u"true" : (!format.empty() && format[0] == u'*');
  const Text t = ua_text::of(text);
  bool fails = false;
  if (t.empty()) {
    // Empty text is settled here without the matcher, and an input without a format accepts it.
    fails = has_format && !empty_allowed;
  } else if (has_format) {
    Ucs2Char* f = heap(format);
    Ucs2Char* v = heap(t);
    fails = !g_format_match(f, v);
    os_mem_free(f);
    os_mem_free(v);
  }
  if (commit && has_name && !name.empty()) {
    Ucs2Char* n = heap(name);
    // A text that fails removes the variable instead of leaving its old value. With commit false
    // the check only answers, 1 for a failure and 0 for a pass.
    if (fails) {
      ua_var_remove(ua, n);
    } else {
      Ucs2Char* v = heap(t);
      ua_var_set(ua, n, v);
      os_mem_free(v);
    }
    os_mem_free(n);
  }
  return fails ? 1 : 0;
}

Ucs2Char* ua_item_attr(UserAgent* ua, std::uint16_t key, int code) {
  const int i = ua_item_index(ua, key);
  if (i < 0 || !ua->deck) return nullptr;
  const std::uint16_t pos = item_pos(ua, i);
  const int el = deck_element_code(ua->deck, pos);
  if (code == WML_AT_TEXT_CONTENT) {
    if (el == WML_EL_TEXT) return deck_text(ua->deck, pos, &ua->vars, POOL_NONE);
    std::uint16_t child;
    // The text of an option or a link is read from its first child, and only if that child is a
    // text element.
    if ((el == WML_EL_OPTION || el == WML_EL_A) && deck_first_child(ua->deck, pos, &child) &&
        deck_element_code(ua->deck, child) == WML_EL_TEXT)
      return deck_text(ua->deck, child, &ua->vars, POOL_NONE);
    return nullptr;
  }
  Ucs2Char* value = deck_attr(ua->deck, code, pos, &ua->vars, POOL_NONE);
  // An element without a target of its own takes the href of its first task child, so a do with a
  // go inside answers the go's address.
  if (code == WML_AT_HREF && (!value || !value[0])) {
    os_mem_free(value);
    value = nullptr;
    std::uint16_t child;
    if (deck_first_child(ua->deck, pos, &child)) do {
        const int c = deck_element_code(ua->deck, child);
        if (c == WML_EL_GO || c == WML_EL_PREV || c == WML_EL_REFRESH || c == WML_EL_NOOP) {
          value = deck_attr(ua->deck, WML_AT_HREF, child, &ua->vars, POOL_NONE);
          break;
        }
      } while (deck_next_sibling(ua->deck, &child));
  }
  return value;
}

Ucs2Char* ua_input_value(UserAgent* ua, std::uint16_t key) {
  const int i = ua_item_index(ua, key);
  if (i < 0 || !ua->deck || deck_element_code(ua->deck, item_pos(ua, i)) != WML_EL_INPUT) return nullptr;
  Ucs2Char* name = deck_attr(ua->deck, WML_AT_NAME, item_pos(ua, i), &ua->vars, POOL_NONE);
  // Copied to the phone heap, so the caller's string does not depend on later changes to the
  // variable.
  Ucs2Char* value = name ? pool_copy(wml_var_value(&ua->vars, name), POOL_NONE) : nullptr;
  os_mem_free(name);
  return value;
}

int ua_load_image(UserAgent* ua, std::uint16_t key) {
  const int i = ua_item_index(ua, key);
  if (i < 0 || !ua->deck || deck_element_code(ua->deck, item_pos(ua, i)) != WML_EL_IMG) return 0;
  Ucs2Char* src = deck_attr(ua->deck, WML_AT_SRC, item_pos(ua, i), &ua->vars, POOL_NONE);
  if (!src || !src[0]) {
    os_mem_free(src);
    return 0;
  }
  Ucs2Char* url = ua_resolve_url(ua, src);
  os_mem_free(src);
  if (!url) return 0;
  // After a reload the image is asked for with the reload word as well. The URL goes with the
  // message.
  Object_Send(ua->owner, BROWSER_GET, obj_word(url), 0, ua->kind == UA_KIND_RELOAD ? 1 : 0);
  return 1;
}

int ua_option_has_onpick(UserAgent* ua, std::uint16_t key) {
  const int i = ua_item_index(ua, key);
  if (i < 0 || !ua->deck) return 0;
  const std::uint16_t pos = item_pos(ua, i);
  if (deck_element_code(ua->deck, pos) != WML_EL_OPTION) return 0;
  if (has_attr(ua, pos, WML_AT_ONPICK)) return 1;
  std::uint16_t child;
  if (deck_first_child(ua->deck, pos, &child)) do {
      if (deck_element_code(ua->deck, child) == WML_EL_ONEVENT && attr(ua, child, WML_AT_TYPE) == u"onpick") return 1;
    } while (deck_next_sibling(ua->deck, &child));
  return 0;
}

std::int32_t ua_prev_do_key(const UserAgent* ua) { return ua->prev_do < 0 ? UA_PREV_DO_NONE : ua->prev_do; }

Ucs2Char* ua_card_id(UserAgent* ua) {
  ua_snapshot_restore(ua);
  return ua->deck ? deck_card_id(ua->deck, &ua->vars, POOL_NONE) : nullptr;
}

Ucs2Char* ua_card_title(UserAgent* ua) {
  ua_snapshot_restore(ua);
  return ua->deck ? deck_card_title(ua->deck, &ua->vars, POOL_NONE) : nullptr;
}

Ucs2Char* ua_current_url(UserAgent* ua) { return url_ring_newest(ua, POOL_NONE); }
Ucs2Char* ua_previous_url(UserAgent* ua) { return url_ring_previous(ua, POOL_NONE); }

// --- variables --------------------------------------------------------------------------

Ucs2Char* ua_var_get(UserAgent* ua, const Ucs2Char* name) {
  // The copy lives in the user agent's pool and goes with it, so the caller does not free it and
  // must not keep it across a commit.
  return name ? pool_copy(wml_var_value(&ua->vars, name), ua->pool) : nullptr;
}

void ua_var_set(UserAgent* ua, const Ucs2Char* name, const Ucs2Char* value) {
  if (!name || !name[0]) return;
  WmlVar* v = var_find(&ua->vars, name);
  if (!v) {
    WmlVar* n = var_node(name, value, ua->pool);
    if (!n) return;
    // New variables go to the front of the list.
    n->next = ua->vars.next;
    ua->vars.next = n;
    return;
  }
  if (!value || !value[0]) {
    v->value = nullptr;
  } else if (v->value && ucs2_strlen(v->value) >= ucs2_strlen(value)) {
    ucs2_strcpy(v->value, value);
  } else {
    v->value = pool_copy(value, ua->pool);
  }
}

bool ua_var_remove(UserAgent* ua, const Ucs2Char* name) {
  bool removed = false;
  // Walks with the node before, so unlinking needs no special case for the first variable. After a
  // removal prev stays put, because the next node has yet to be looked at.
  for (WmlVar* prev = &ua->vars; prev->next;) {
    if (prev->next->name && ucs2_strcmp(prev->next->name, name) == 0) {
      prev->next = prev->next->next;
      removed = true;
    } else {
      prev = prev->next;
    }
  }
  return removed;
}

// --- script hooks -----------------------------------------------------------------------

void ua_script_go(UserAgent* ua, Ucs2Char* url) {
  // Go and prev exclude each other: the later call wins. The URL is owned from here on and freed
  // once the task has run or another call replaces it.
  ua->script_prev = 0;
  os_mem_free(ua->script_go);
  ua->script_go = url;
}

void ua_script_prev(UserAgent* ua) {
  ua->script_prev = 1;
  os_mem_free(ua->script_go);
  ua->script_go = nullptr;
}

void ua_run_script_task(UserAgent* ua) {
  // Without a go or a prev the script ends in a refresh of the card. An empty go counts as none.
  if (ua->script_go && ua->script_go[0]) {
    ua->kind = UA_KIND_GO;
    Ucs2Char* url = ua_resolve_url(ua, ua->script_go);
    if (url) ua_navigate(ua, url, nullptr);
  } else if (ua->script_prev) {
    ua->kind = UA_KIND_PREV;
    ua_prev(ua);
  } else {
    bool named_set = false;
    std::uint16_t card, child;
    if (card_pos(ua, &card) && deck_first_child(ua->deck, card, &child)) do {
        if (deck_element_code(ua->deck, child) != WML_EL_TIMER) continue;
        Ucs2Char* name = deck_attr(ua->deck, WML_AT_NAME, child, &ua->vars, POOL_NONE);
        named_set = name && var_find(&ua->vars, name);
        os_mem_free(name);
        break;
      } while (deck_next_sibling(ua->deck, &child));
    // If the timer's variable exists, the timer starts from its value, which the script may have
    // changed. Otherwise it goes on with the time left when it was last stopped.
    if (named_set) {
      ua_timer_start(ua);
    } else if (ua->timer_rest != 0 && ua->timer) {
      timer_delete(ua);
      TimerIF_Create(ua->timer, ++ua->timer_tag, ua->timer_rest);
    }
    ua->kind = UA_KIND_REFRESH;
    card_enter(ua, 0);
  }
  os_mem_free(ua->script_go);
  ua->script_go = nullptr;
  ua->script_prev = 0;
  // The rest is used once; the next script task does not start a timer from it again.
  ua->timer_rest = 0;
}

// --- ring -------------------------------------------------------------------------------

void url_ring_clear(UserAgent* ua) {
  ua->ring = {};
  ua->ring_index = 0;
}

void url_ring_push(UserAgent* ua, const Ucs2Char* url) {
  if (!url) return;
  std::string text;
  // The ring holds plain ASCII, so the text ends at the first unit of 128 or more.
  for (const Ucs2Char* p = url; *p && *p < 128; ++p) text.push_back(static_cast<char>(*p));
  const char* newest = ua->ring[static_cast<std::size_t>(ring_slot_back(ua->ring_index, 1))];
  // A page equal to the newest entry is not added again, so going back from a reloaded page does
  // not lead to itself.
  if (newest && text == newest) return;
  auto* copy = static_cast<char*>(pool_alloc(static_cast<std::int32_t>(text.size() + 1), ua->pool));
  if (!copy) return;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  ua->ring[static_cast<std::size_t>(ua->ring_index)] = copy;
  // The index wraps, so a full ring loses its oldest entry to the next push.
  ua->ring_index = (ua->ring_index + 1) % UA_RING_SLOTS;
}

Ucs2Char* url_ring_pop(UserAgent* ua) {
  const int slot = ring_slot_back(ua->ring_index, 1);
  char* text = ua->ring[static_cast<std::size_t>(slot)];
  if (!text) return nullptr;
  ua->ring_index = slot;
  // The slot is emptied so that a later step back finds null there and takes it as the end of the
  // history.
  ua->ring[static_cast<std::size_t>(slot)] = nullptr;
  return ring_text(text, POOL_NONE);
}

Ucs2Char* url_ring_newest(UserAgent* ua, std::int32_t pool) {
  // A pool other than POOL_NONE only means "not the heap": the copy then goes to the user agent's
  // own pool, whatever number was passed.
  return ring_text(ua->ring[static_cast<std::size_t>(ring_slot_back(ua->ring_index, 1))], pool == POOL_NONE ? POOL_NONE : ua->pool);
}

Ucs2Char* url_ring_previous(UserAgent* ua, std::int32_t pool) {
  return ring_text(ua->ring[static_cast<std::size_t>(ring_slot_back(ua->ring_index, 2))], pool == POOL_NONE ? POOL_NONE : ua->pool);
}
