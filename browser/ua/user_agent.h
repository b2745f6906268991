// The browsing context of the WML browser: the current deck, the variables, the recent-URL
// ring, the card timer, the pending script task and a snapshot taken before each navigation,
// with the WML navigation model on top (go, prev, refresh, noop, intrinsic events,
// newcontext, access control). Requests and reports go to the owner as BROWSER_* messages,
// cards to the renderer as PANELENC_* messages. UI task only.
#pragma once

#include <array>
#include <cstdint>

#include "browser/deck/wml_deck.h"
#include "browser/deck/wml_var.h"
#include "browser/loader/load_result.h"
#include "browser/loader/timer_if.h"
#include "platform/lib/ucs2.h"
#include "platform/objects/object.h"

// Slots of the recent-URL ring.
inline constexpr int UA_RING_SLOTS = 12;
// Longest URL the loaders take; longer ring texts are dropped when the ring is copied.
inline constexpr std::uint16_t UA_URL_MAX = 538;
// Intra-deck navigations by onenterforward/onenterbackward before a card entry: beyond this
// the navigation is a loop.
inline constexpr std::int16_t UA_EVENT_LIMIT = 32;
// A card timer's longest run in tenths of a second: its ticks must fit the 16-bit timer.
inline constexpr std::uint16_t UA_TIMER_MAX_TENTHS = 15728;

enum UaKind : std::int32_t {
  UA_KIND_GO = 1,
  UA_KIND_OPEN = 2,
  UA_KIND_RELOAD = 3,
  UA_KIND_PREV = 4,
  UA_KIND_REFRESH = 5,
  UA_KIND_NOOP = 6,
};

enum UaSnapshotState : std::int32_t { UA_SNAP_RESET = 0, UA_SNAP_NONE = 1, UA_SNAP_TAKEN = 2 };

enum UaEventKind : int { UA_EVENT_ENTER_FORWARD = 0, UA_EVENT_ENTER_BACKWARD = 1, UA_EVENT_TIMER = 3 };

inline constexpr std::int32_t UA_PREV_DO_NONE = -1;
inline constexpr std::int32_t UA_PREV_DO_MANY = -2;

// An item of the shown card: the element's position and the renderer's key of its record.
struct UaItemRef {
  std::uint16_t pos;
  std::uint16_t key;
};

struct UserAgent {
  Object* owner;
  WmlVar vars;  // head node
  std::int32_t kind;
  std::array<char*, UA_RING_SLOTS> ring;
  std::int32_t ring_index;
  WmlDeck* deck;
  UaItemRef** items;  // pool 2, ended by null
  std::int32_t prev_do;
  Ucs2Char* script_go;
  std::uint8_t script_prev;
  std::uint16_t timer_rest;
  std::int32_t pool;
  std::int32_t saved_pool;
  WmlVar saved_vars;
  std::array<char*, UA_RING_SLOTS> saved_ring;
  WmlDeck* saved_deck;
  std::int32_t saved_ring_index;
  std::int32_t snapshot;
  std::int16_t event_navs;
  std::int16_t event_budget;
  // Filled in by the owner and kept across resets: the renderer and the card timer.
  Object* renderer;
  TimerIF* timer;
  std::uint8_t timer_tag;
};

// The start URL's host, used when the browser starts without a URL (a setting; null keeps the
// default).
void ua_set_start_host(const char* host);
// A new phone-heap string of the built-in start URL.
Ucs2Char* ua_start_url();

// The check of a non-empty input text against its format; null restores the default, the
// WML format matcher (wml_format_match).
using UaFormatMatch = bool (*)(const Ucs2Char* format, const Ucs2Char* text);
void ua_set_format_match(UaFormatMatch match);

void ua_init(UserAgent* ua, Object* owner);
void ua_reset(UserAgent* ua);
// The URL (phone heap) passes to the user agent in each of these.
void ua_start(UserAgent* ua, Ucs2Char* url);
void ua_open(UserAgent* ua, Ucs2Char* url);
void ua_get(UserAgent* ua, Ucs2Char* url);
void ua_navigate(UserAgent* ua, Ucs2Char* url, const std::uint16_t* go);
void ua_reload(UserAgent* ua);
void ua_prev(UserAgent* ua);
// Both pass to the user agent.
void ua_deck_arrived(UserAgent* ua, Ucs2Char* url, LoadResult* result);
Ucs2Char* ua_resolve_url(UserAgent* ua, const Ucs2Char* text);
bool ua_same_deck(UserAgent* ua, const Ucs2Char* url);
void ua_timer_expired(UserAgent* ua);
void ua_restore_after_error(UserAgent* ua);

// The snapshot.
void ua_snapshot_take(UserAgent* ua);
void ua_snapshot_restore(UserAgent* ua);
void ua_snapshot_drop(UserAgent* ua);
void ua_commit(UserAgent* ua);

// Tasks and events; true when a task ran.
bool ua_execute_task(UserAgent* ua, std::uint16_t element);
void ua_enter_forward(UserAgent* ua, const Ucs2Char* url);
void ua_enter_backward(UserAgent* ua);
void ua_refresh(UserAgent* ua);
void ua_new_context(UserAgent* ua);
bool ua_event(UserAgent* ua, int kind);
void ua_timer_start(UserAgent* ua);
std::uint16_t ua_timer_value(UserAgent* ua, int kind);

// Items of the shown card.
int ua_item_index(UserAgent* ua, std::uint16_t key);
void ua_activate_item(UserAgent* ua, std::uint16_t key, const Ucs2Char* text);
int ua_input_check(UserAgent* ua, std::uint16_t element, const Ucs2Char* text, bool commit);
Ucs2Char* ua_item_attr(UserAgent* ua, std::uint16_t key, int code);
Ucs2Char* ua_input_value(UserAgent* ua, std::uint16_t key);
int ua_load_image(UserAgent* ua, std::uint16_t key);
int ua_option_has_onpick(UserAgent* ua, std::uint16_t key);
std::int32_t ua_prev_do_key(const UserAgent* ua);
Ucs2Char* ua_card_id(UserAgent* ua);
Ucs2Char* ua_card_title(UserAgent* ua);
Ucs2Char* ua_current_url(UserAgent* ua);
Ucs2Char* ua_previous_url(UserAgent* ua);

// A message to the renderer; 0 while there is none.
ObjWord ua_render(UserAgent* ua, std::uint32_t id, ObjWord a = 0, ObjWord b = 0);

// Variables; texts from the context pool.
Ucs2Char* ua_var_get(UserAgent* ua, const Ucs2Char* name);
void ua_var_set(UserAgent* ua, const Ucs2Char* name, const Ucs2Char* value);
bool ua_var_remove(UserAgent* ua, const Ucs2Char* name);

// Script hooks.
void ua_script_go(UserAgent* ua, Ucs2Char* url);
void ua_script_prev(UserAgent* ua);
void ua_run_script_task(UserAgent* ua);

// The recent-URL ring; pool POOL_NONE gives plain heap strings.
void url_ring_clear(UserAgent* ua);
void url_ring_push(UserAgent* ua, const Ucs2Char* url);
Ucs2Char* url_ring_pop(UserAgent* ua);
Ucs2Char* url_ring_newest(UserAgent* ua, std::int32_t pool);
Ucs2Char* url_ring_previous(UserAgent* ua, std::int32_t pool);
