/*
 * Connects the user agent, the URL loader, the renderer, the menu and the script bridge by turning
 * each incoming message into calls on them. kBrowserMap picks a small handler; a page request goes
 * through send_request to the loader, and the loader's result comes back to content_dispatch,
 * which passes it on by status, path and type. URLs and results travel as bare heap pointers, so
 * each path must either free them or hand them over once. The flags in BrowserApp link the
 * messages: holding and the deferred fields park one request until on_resume, and close_pending
 * turns a cancelled load into termination. browser_create builds and registers the single static
 * instance.
 */
#include "browser/app/browser_app.h"

#include <array>
#include <cstring>

#include "browser/app/browser_messages.h"
#include "browser/app/browser_neighbours.h"
#include "browser/app/error_texts.h"
#include "browser/deck/wbxml_reader.h"
#include "browser/deck/wchar.h"
#include "browser/render/card_window.h"
#include "browser/render/panel_encoder.h"
#include "browser/render/select_window.h"
#include "browser/script/script_handler.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"

namespace {

// Content types (WSP codes, then the browser's own from 257).
constexpr std::uint16_t CT_WMLC = 20;
constexpr std::uint16_t CT_WMLSCRIPTC = 21;
constexpr std::uint16_t CT_CA_CERT = 24;
constexpr std::uint16_t CT_GIF = 29;
constexpr std::uint16_t CT_JPEG = 30;
constexpr std::uint16_t CT_TIFF = 31;
constexpr std::uint16_t CT_PNG = 32;
constexpr std::uint16_t CT_WBMP = 33;

// The table names a kind of handler instead of a function, so it can be constexpr while handler_fn
// reads the current pointer from browser_neighbours() at each dispatch.
enum class Handler { Download, JavaDescriptor, JavaArchive, Games };
struct ContentHandlerEntry {
  std::uint32_t code;
  Handler handler;
};
// Searched from the top by content_dispatch for types that its switch has not consumed. GIF (29)
// and WBMP (33) have rows because they get here when no inline image is pending. Keep the extent
// equal to the number of rows: with too few rows the rest would be zeroed, and a zeroed row
// matches content type 0 as Download.
constexpr std::array<ContentHandlerEntry, 15> kContentHandlers = {{
    {257, Handler::Games},          {35, Handler::Download},    {12, Handler::Download},
    {29, Handler::Download},        {33, Handler::Download},    {267, Handler::Download},
    {268, Handler::Download},       {269, Handler::Download},   {270, Handler::Download},
    {271, Handler::Download},       {262, Handler::Download},   {259, Handler::JavaDescriptor},
    {260, Handler::JavaArchive},    {261, Handler::JavaArchive}, {264, Handler::JavaArchive},
}};

ContentHandler handler_fn(Handler h) {
  const BrowserNeighbours& n = browser_neighbours();
  switch (h) {
    case Handler::Download: return n.download_content_handler;
    case Handler::JavaDescriptor: return n.java_descriptor_download;
    case Handler::JavaArchive: return n.java_archive_download;
    case Handler::Games: return n.games_data_import;
  }
  return nullptr;
}

BrowserApp* app_of(Object* o) { return obj_cast<BrowserApp>(o); }

// WSP packs the 4xx statuses from 0x40 and the 5xx statuses from 0x60: 0x44 (404) is an error,
// 0x20 (200) is not.
bool is_error_status(std::uint8_t s) { return (s >= 0x40 && s <= 0x4F) || (s >= 0x60 && s <= 0x6F); }

// A renderer that leaves the query unset counts as showing no card, so report then takes its
// closing branch.
bool card_shown(BrowserApp* app) {
  return app->renderer_queries.card_shown && app->renderer_queries.card_shown(app->renderer);
}

void to_renderer(BrowserApp* app, std::uint32_t id, ObjWord a = 0, ObjWord b = 0) {
  if (app->renderer) Object_Send(app->renderer, id, a, b, 0);
}

void post_event(std::uint16_t event) {
  if (browser_neighbours().ui_event_post) browser_neighbours().ui_event_post(event);
}

// Every failure the user sees: one note.
void report(BrowserApp* app, const std::uint8_t* text) {
  if (card_shown(app)) {
    to_renderer(app, PANELENC_STOP_IMAGE);
  } else {
    // With no card there is no page to fall back to. The 0 makes on_close set close_pending, so a
    // later LOADER_CANCELLED ends in BROWSER_TERMINATE. The close and the exit event both come
    // before the note.
    Object_Send1(&app->cl.head, BROWSER_CLOSE, 0);
    post_event(BROWSER_EVENT_EXIT);
  }
  if (browser_neighbours().note_show) browser_neighbours().note_show(BROWSER_NOTE_ERROR, text);
}

// The caller owns the copy and gets null when the heap is full. The extra unit holds the
// terminator: "abc" takes 4 units.
Ucs2Char* pool_copy_heap(const Ucs2Char* s) {
  auto* c = static_cast<Ucs2Char*>(os_mem_alloc((ucs2_strlen(s) + 1u) * sizeof(Ucs2Char)));
  if (c) ucs2_strcpy(c, s);
  return c;
}

// Frees a whole load. r->url may be the very pointer in url, hence the comparison, without which
// that block would be freed twice. A caller that has passed the body on must set r->body to null
// first. A null r frees the URL alone.
void free_result(Ucs2Char* url, LoadResult* r) {
  if (r) {
    if (r->url != url) os_mem_free(r->url);
    os_mem_free(r->body);
    os_mem_free(r);
  }
  os_mem_free(url);
}

// An image by the end of the URL's path (query and fragment left out), else 0.
std::uint16_t image_type_by_path(const Ucs2Char* url) {
  Ucs2Char* path = url_path(url);
  std::uint16_t type = 0;
  if (path) {
    std::uint16_t n = ucs2_strlen(path);
    // Compares the last k units of the path, lower-casing the path but not the suffix, so suffixes
    // must be given in lower case. For "a.JPG" n is 5 and k is 4, so units 1 to 4 are compared
    // with ".jpg". The length test keeps n - k from going below zero.
    auto ends = [&](const char* suffix) {
      const std::size_t k = std::strlen(suffix);
      if (n < k) return false;
      for (std::size_t i = 0; i < k; ++i)
        if (wchar_to_lower(path[n - k + i]) != static_cast<Ucs2Char>(suffix[i])) return false;
      return true;
    };
    if (ends(".jpg") || ends(".jpeg")) type = CT_JPEG;
    else if (ends(".wbmp")) type = CT_WBMP;
    else if (ends(".gif")) type = CT_GIF;
  }
  os_mem_free(path);
  return type;
}

// A toolkit object of the UI task by its id; null while it is not there.
Object* ui_object(std::uint8_t id) { return ComMgr_ObjectById(id); }

// Sends this app's object along, the same one that on_show_wait gives with WAITNOTE_OPEN.
void close_wait_note(BrowserApp* app) {
  if (Object* w = ui_object(WAITNOTE_OBJECT_ID)) Object_Send1(w, WAITNOTE_CLOSE, obj_word(&app->cl.head));
}

void busy_off() {
  if (Object* d = ui_object(DIALOG_OBJECT_ID)) Object_Send0(d, DIALOG_BUSY_OFF);
}

// A compiled script goes to the script bridge with a reader over it (the data passes with the
// reader) and the URL of the card that loaded it.
void script_arrived(BrowserApp* app, Ucs2Char* url, LoadResult* r) {
  // Both allocations are made before anything is taken out of r, so if either fails the whole
  // result can still be freed and the script is dropped.
  auto* reader = static_cast<WbxmlReader*>(os_mem_alloc(sizeof(WbxmlReader)));
  // A copy is needed because free_result below frees both URLs. The result's own URL is preferred
  // to the requested one when it has one.
  Ucs2Char* unit = pool_copy_heap(r->url ? r->url : url);
  if (!reader || !unit) {
    os_mem_free(reader);
    os_mem_free(unit);
    free_result(url, r);
    return;
  }
  wbxml_reader_init(reader, r->body, r->length, r->charset);
  // The reader now points at the body. Clearing the field afterwards keeps free_result from
  // freeing the data under the reader.
  r->body = nullptr;
  free_result(url, r);
  Ucs2Char* referring = ua_current_url(&app->ua);
  if (referring && !ucs2_strchr(referring, u'#')) {
    Ucs2Char* id = ua_card_id(&app->ua);
    if (id && id[0]) {
      const std::uint16_t n = ucs2_strlen(referring), k = ucs2_strlen(id);
      auto* joined = static_cast<Ucs2Char*>(os_mem_alloc((n + k + 2) * sizeof(Ucs2Char)));
      if (joined) {
        ucs2_strcpy(joined, referring);
        joined[n] = u'#';
        ucs2_strcpy(joined + n + 1, id);
        os_mem_free(referring);
        referring = joined;
      }
    }
    os_mem_free(id);
  }
  // The script handler takes over all three blocks and the reader's data; referring may be null.
  Object_Send(app->script_handler, SCRIPTHANDLER_RUN, obj_word(unit), obj_word(reader), obj_word(referring));
}

// Owns url and r from here on. The order of the tests matters: an error status comes first, then a
// URL the Java side is waiting for, then the image suffix, which can replace the content type, and
// last the type itself. The wait note is closed before any of them, even for a null result.
void content_dispatch(BrowserApp* app, Ucs2Char* url, LoadResult* r) {
  close_wait_note(app);
  if (!r) {
    os_mem_free(url);
    return;
  }
  // The status is looked at for HTTP URLs only; results of other schemes go straight to the later
  // tests.
  if (url_scheme_id(url) == URL_SCHEME_HTTP && is_error_status(r->status)) {
    // ua_current_url returns a heap copy. Here it serves only to tell whether a page is open:
    // without one, the dialog's busy state is switched off.
    Ucs2Char* current = ua_current_url(&app->ua);
    if (!current) busy_off();
    os_mem_free(current);
    // A failed image produces no note: the renderer gets the URL and the record with its status.
    // The path decides this, not the content type of the reply.
    if (image_type_by_path(url) != 0) {
      to_renderer(app, PANELENC_IMAGE_ARRIVED, obj_word(url), obj_word(r));
      return;
    }
    report(app, http_status_text(r->status));
    free_result(url, r);
    return;
  }
  const BrowserNeighbours& n = browser_neighbours();
  // The answer to a Java notification is used up here: its body is dropped and no note appears.
  if (n.java_notify_url_matches && n.java_notify_url_matches(url)) {
    if (n.java_notify_url_clear) n.java_notify_url_clear();
    free_result(url, r);
    return;
  }
  if (const std::uint16_t image = image_type_by_path(url)) r->content_type = image;
  switch (r->content_type) {
    case CT_WMLC:
      // The limit itself is allowed: 5600 bytes pass, 5601 are refused with a note.
      if (r->length > BROWSER_MAX_DECK_BYTES) {
        report(app, wae_error_text(WAE_DECK_TOO_LARGE));
        free_result(url, r);
        Ucs2Char* current = ua_current_url(&app->ua);
        if (!current) busy_off();
        os_mem_free(current);
        return;
      }
      // The user agent takes over url and r, so nothing is freed after this call.
      ua_deck_arrived(&app->ua, url, r);
      return;
    case CT_WMLSCRIPTC:
      // Without a bridge the type falls through to the table, which has no row for 21, and ends in
      // the bad-content note.
      if (!app->script_handler) break;
      script_arrived(app, url, r);
      return;
    case CT_CA_CERT: {
      // Never trusted on arrival: the user sees it first.
      std::uint8_t* data = r->body;
      const std::uint16_t length = r->length;
      // The data leaves the record before free_result runs, because certificate_show takes it
      // over. With no such neighbour it is freed here instead.
      r->body = nullptr;
      if (n.certificate_show) n.certificate_show(data, length);
      else os_mem_free(data);
      free_result(url, r);
      return;
    }
    case CT_JPEG:
    case CT_TIFF:
    case CT_PNG:
      to_renderer(app, PANELENC_IMAGE_ARRIVED, obj_word(url), obj_word(r));
      return;
    case CT_GIF:
    case CT_WBMP:
      // GIF and WBMP can also be downloads, so the renderer is asked first. If it waits for no
      // image, or has no such query, the table below sends them to the download handler.
      if (app->renderer_queries.image_pending && app->renderer_queries.image_pending(app->renderer)) {
        to_renderer(app, PANELENC_IMAGE_ARRIVED, obj_word(url), obj_word(r));
        return;
      }
      break;
    default:
      break;
  }
  for (const ContentHandlerEntry& e : kContentHandlers) {
    if (e.code != r->content_type) continue;
    // The handler gets the requested URL, so a separate final URL is freed first. url and the body
    // then belong to the handler, and only the record itself is left to free.
    if (r->url != url) os_mem_free(r->url);
    content_hand_over(handler_fn(e.handler), url, e.code, r->body, r->length);
    os_mem_free(r);
    return;
  }
  // Compiled scripts wait for the script bridge: until then they have no handler either.
  report(app, wae_error_text(WAE_BAD_CONTENT));
  free_result(url, r);
}

void send_request(BrowserApp* app, std::int32_t kind, Ucs2Char* url, HttpRequest* request, ObjWord reload) {
  // This test must come before the one for holding. While requests are held, a first GET is stored
  // and a second one finds deferred_kind set and is dropped.
  if (app->deferred_kind != BROWSER_DEFER_NONE) {
    os_mem_free(url);  // at most one request waits
    return;
  }
  if (app->holding) {
    Object_Send(&app->cl.head, BROWSER_DEFER_REQUEST, obj_word(url), obj_word(request), static_cast<ObjWord>(kind));
    return;
  }
  // The note must open before the loader is called: a result delivered during that call would
  // close the note, and opening it afterwards would leave it on the screen.
  Object_Send0(&app->cl.head, BROWSER_SHOW_WAIT);
  if (kind == BROWSER_DEFER_POST)
    Object_Send(&app->loader.head, URLLOADER_HTTP_REQUEST, obj_word(url), obj_word(request), 0);
  else
    Object_Send(&app->loader.head, URLLOADER_LOAD, obj_word(url), 0, reload);
}

// A failed read gives 0 even if the callback wrote to w, so a stale record cannot leak through.
std::uint16_t options_word() {
  std::uint16_t w = 0;
  if (!browser_neighbours().options_read || !browser_neighbours().options_read(&w)) w = 0;
  return w;
}

// Every handler shares this signature. What a, b and c hold depends on the message id; pointers
// are recovered with word_ptr.
#define HANDLER(name) ObjWord name(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c)
#define UNUSED_ARGS (void)o, (void)id, (void)a, (void)b, (void)c

HANDLER(on_init) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  // Ties the embedded parts together: the user agent gets the renderer and the timer, and the
  // loader and the timer get this object, to which their LOADER_ and TIMER_EXPIRED messages come.
  app->ua.renderer = app->renderer;
  app->ua.timer = &app->timer;
  ua_init(&app->ua, o);
  URLLoader_Construct(&app->loader);
  Object_Send1(&app->loader.head, URLLOADER_SET_CLIENT, obj_word(o));
  Object_Send1(&app->loader.head, URLLOADER_SET_MODE, 0);
  TimerIF_Init(&app->timer, o);
  app->started = app->close_pending = app->holding = 0;
  return 0;
}

HANDLER(on_dispose) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  Object_Send0(&app->loader.head, OBJ_DISPOSE);
  ua_reset(&app->ua);
  // A request that was held and not resumed still belongs to the app, so it is freed here.
  // Clearing the pointers keeps a later dispose from seeing them.
  os_mem_free(app->deferred_url);
  post_data_free(app->deferred_content);
  app->deferred_url = nullptr;
  app->deferred_content = nullptr;
  return 0;
}

HANDLER(on_activate_item) {
  UNUSED_ARGS;
  ua_activate_item(&app_of(o)->ua, static_cast<std::uint16_t>(a), word_ptr<Ucs2Char>(b));
  return 0;
}

HANDLER(on_open_url) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  // Kept for the next on_show_wait, which uses it once.
  app->wait_arg = b;
  // The user agent asks for the page (BROWSER_GET) before it returns.
  app->open_fresh = id == BROWSER_OPEN_URL && c == BROWSER_OPEN_FRESH ? 1 : 0;
  // The first page goes through ua_start and later ones through ua_open. on_terminate clears the
  // flag, so a browser that is opened again begins with ua_start.
  if (!app->started) {
    app->started = 1;
    ua_start(&app->ua, word_ptr<Ucs2Char>(a));
  } else {
    ua_open(&app->ua, word_ptr<Ucs2Char>(a));
  }
  // Must be cleared at once: links followed later from this page would otherwise skip the cache
  // too.
  app->open_fresh = 0;
  return 0;
}

HANDLER(on_get_item_attr) {
  UNUSED_ARGS;
  return obj_word(ua_item_attr(&app_of(o)->ua, static_cast<std::uint16_t>(a), static_cast<int>(b)));
}
// The string is a heap copy for the requester to free, as script_arrived does with the ones it
// gets from the user agent.
HANDLER(on_get_card_id) {
  UNUSED_ARGS;
  return obj_word(ua_card_id(&app_of(o)->ua));
}
HANDLER(on_get_url) {
  UNUSED_ARGS;
  return obj_word(ua_current_url(&app_of(o)->ua));
}
HANDLER(on_get_input_value) {
  UNUSED_ARGS;
  return obj_word(ua_input_value(&app_of(o)->ua, static_cast<std::uint16_t>(a)));
}
HANDLER(on_get_card_title) {
  UNUSED_ARGS;
  return obj_word(ua_card_title(&app_of(o)->ua));
}
HANDLER(on_get_prev_do) {
  UNUSED_ARGS;
  // Widened through a signed type so that a negative key keeps its sign in the unsigned word.
  return static_cast<ObjWord>(static_cast<std::intptr_t>(ua_prev_do_key(&app_of(o)->ua)));
}
HANDLER(on_load_image) {
  UNUSED_ARGS;
  return static_cast<ObjWord>(ua_load_image(&app_of(o)->ua, static_cast<std::uint16_t>(a)));
}
HANDLER(on_option_has_onpick) {
  UNUSED_ARGS;
  return static_cast<ObjWord>(ua_option_has_onpick(&app_of(o)->ua, static_cast<std::uint16_t>(a)));
}

HANDLER(on_close) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  // Set before the abort because the cancellation may come back while that message is still being
  // sent, and on_loader_cancelled reads this flag. A nonzero a aborts the load without closing the
  // browser.
  app->close_pending = a == 0;
  Object_Send(&app->loader.head, URLLOADER_ABORT, 0, 1, 0);
  if (a == 0) post_event(BROWSER_EVENT_CLOSING);
  return 0;
}

HANDLER(on_timer_create) {
  UNUSED_ARGS;
  return ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, static_cast<std::uint8_t>(a), o);
}

HANDLER(on_reload) {
  UNUSED_ARGS;
  ua_reload(&app_of(o)->ua);
  return 0;
}

HANDLER(on_wae_error) {
  UNUSED_ARGS;
  report(app_of(o), wae_error_text(static_cast<std::uint32_t>(a)));
  return 0;
}

// A card without a timer gets this message too, hence the existence test here and in
// on_timer_pause.
HANDLER(on_timer_resume) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  if (TimerIF_Exists(&app->timer)) TimerIF_Start(&app->timer);
  return 0;
}

HANDLER(on_timer_pause) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  if (TimerIF_Exists(&app->timer)) TimerIF_Pause(&app->timer);
  return 0;
}

HANDLER(on_clear_cache) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  // Remembered so that on_cache_done can pass the loader's answer on; the latest requester gets
  // it.
  app->cache_requester = word_ptr<Object>(a);
  Object_Send(&app->loader.head, URLLOADER_CACHE_CLEAR, 0, 0, 1);
  return 0;
}

// Serves both BROWSER_BACK and BROWSER_CANCEL_WAIT. Without a card it closes the browser and its
// menu; with a card, a nonzero a closes the options list, and 0 stops the running load and the
// images while the card stays.
HANDLER(on_back) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  if (!card_shown(app)) {
    Object_Send1(o, BROWSER_CLOSE, 0);
    Object_Send0(&app->menu.cl.head, MENUIF_CLOSE_MENU);
  } else if (a != 0) {
    if (Object* l = ui_object(OPTIONS_LIST_OBJECT_ID)) Object_Send0(l, OPTIONS_CLOSE);
  } else {
    Object_Send(&app->loader.head, URLLOADER_ABORT, 0, 0, 0);
    to_renderer(app, PANELENC_STOP_IMAGE);
  }
  return 0;
}

// The reply of a failed request; the URL and the record are freed here in every case.
void reply_failure(BrowserApp* app, Ucs2Char* url, HttpReply* reply, const std::uint8_t* text) {
  // A note appears only for a reply that carries an error status. Without a reply, or with another
  // status, the load ends silently.
  if (reply && is_error_status(reply->status)) report(app, text);
  // final_url may be the same block as url. Clearing it here leaves the block to be freed once, by
  // the last line.
  if (reply && reply->final_url == url) reply->final_url = nullptr;
  http_reply_free(reply);
  os_mem_free(url);
}

HANDLER(on_load_error) {
  UNUSED_ARGS;
  reply_failure(app_of(o), word_ptr<Ucs2Char>(a), word_ptr<HttpReply>(b), wae_error_text(static_cast<std::uint32_t>(c)));
  return 0;
}

HANDLER(on_loader_reply) {
  UNUSED_ARGS;
  auto* reply = word_ptr<HttpReply>(b);
  close_wait_note(app_of(o));
  // With a null reply the text for status 0 is looked up but not shown, because reply_failure
  // wants a reply for its note.
  reply_failure(app_of(o), word_ptr<Ucs2Char>(a), reply, http_status_text(reply ? reply->status : 0));
  return 0;
}

HANDLER(on_is_card_shown) {
  UNUSED_ARGS;
  return card_shown(app_of(o)) ? 1 : 0;
}

// The real end of the browser, after on_close has only asked for it. Clearing started makes the
// next on_open_url begin afresh.
HANDLER(on_terminate) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  ua_reset(&app->ua);
  to_renderer(app, PANELENC_CLOSE);
  app->started = app->close_pending = app->holding = 0;
  post_event(BROWSER_EVENT_EXIT);
  return 0;
}

HANDLER(on_get) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  // open_fresh is set only while on_open_url runs, so it forces a reload for the page being
  // opened; any other request keeps the flag in c.
  send_request(app, BROWSER_DEFER_GET, word_ptr<Ucs2Char>(a), nullptr, app->open_fresh ? 1 : c);
  return 0;
}

HANDLER(on_post) {
  UNUSED_ARGS;
  send_request(app_of(o), BROWSER_DEFER_POST, word_ptr<Ucs2Char>(a), word_ptr<HttpRequest>(b), 0);
  return 0;
}

HANDLER(on_defer) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  app->deferred_kind = static_cast<std::int32_t>(c);
  // The request is copied because its sender keeps its own, while the URL is taken over as it is.
  // on_resume frees the copy.
  app->deferred_content = b ? http_request_copy(word_ptr<HttpRequest>(b)) : nullptr;
  app->deferred_url = word_ptr<Ucs2Char>(a);
  return 0;
}

HANDLER(on_resume) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  if (!app->holding) return 0;
  // holding and deferred_kind must both be reset before the request is sent again. Otherwise
  // send_request would drop the URL as a second request or store it once more.
  app->holding = 0;
  Ucs2Char* url = app->deferred_url;
  HttpRequest* content = app->deferred_content;
  const std::int32_t kind = app->deferred_kind;
  app->deferred_url = nullptr;
  app->deferred_content = nullptr;
  app->deferred_kind = BROWSER_DEFER_NONE;
  switch (kind) {
    case BROWSER_DEFER_GET:
      Object_Send1(o, BROWSER_GET, obj_word(url));
      break;
    case BROWSER_DEFER_POST:
      Object_Send2(o, BROWSER_POST, obj_word(url), obj_word(content));
      break;
    case BROWSER_DEFER_RELOAD:
      // A reload fetches the current page and takes no URL, so a stored one has no further use.
      os_mem_free(url);
      Object_Send0(o, BROWSER_RELOAD);
      break;
    default:
      os_mem_free(url);
      break;
  }
  post_data_free(content);  // the loader took its own copy
  return 0;
}

HANDLER(on_hold) {
  UNUSED_ARGS;
  app_of(o)->holding = 1;
  return 0;
}

HANDLER(on_show_wait) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  Object* w = ui_object(WAITNOTE_OBJECT_ID);
  // A pending argument from on_open_url asks for the full-screen note once. After it is cleared,
  // later loads lay the note over the card if one is shown.
  if (app->wait_arg != 0) {
    if (w) Object_Send(w, WAITNOTE_OPEN, obj_word(o), BROWSER_WAIT_FULL_SCREEN, app->wait_arg);
    app->wait_arg = 0;
  } else if (w) {
    Object_Send(w, WAITNOTE_OPEN, obj_word(o), card_shown(app) ? BROWSER_WAIT_OVERLAY : BROWSER_WAIT_FULL_SCREEN, 0);
  }
  return 0;
}

HANDLER(on_menu_mode) {
  UNUSED_ARGS;
  Object_Send2(&app_of(o)->menu.cl.head, MENUIF_SET_MODE, a, b);
  return 0;
}

HANDLER(on_set_option) {
  UNUSED_ARGS;
  // Reads the stored word, changes one option and writes the whole word back; a card on screen is
  // then redrawn under the new setting.
  const std::uint16_t word = browser_options_apply(options_word(), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
  if (browser_neighbours().options_write) browser_neighbours().options_write(word);
  if (card_shown(app_of(o))) to_renderer(app_of(o), PANELENC_REDRAW);
  return 0;
}

HANDLER(on_get_option) {
  UNUSED_ARGS;
  // The signed step keeps the -1 of an unknown query readable as -1 to the sender.
  return static_cast<ObjWord>(static_cast<std::intptr_t>(browser_option_query(options_word(), static_cast<std::uint32_t>(a))));
}

// Returns 1 if there is an earlier page and 0 if not. Only a = 0xFFFF actually goes back; other
// values just ask.
HANDLER(on_history_back) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  Ucs2Char* prev = ua_previous_url(&app->ua);
  if (!prev) return 0;
  os_mem_free(prev);
  if (a == 0xFFFF) {
    Object_Send0(o, BROWSER_TIMER_PAUSE);
    // Removes the page being left from the history. With A then B in the ring, B is popped and the
    // reload fetches A. The popped string is owned here, and the timer was paused first so that it
    // does not fire for the old card.
    os_mem_free(url_ring_pop(&app->ua));
    ua_reload(&app->ua);
  }
  return 1;
}

HANDLER(on_loader_content) {
  UNUSED_ARGS;
  content_dispatch(app_of(o), word_ptr<Ucs2Char>(a), word_ptr<LoadResult>(b));
  return 0;
}

HANDLER(on_loader_failed) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  close_wait_note(app);
  // The URL tells the two failures apart. With one, b is an abort reason; without one, c and b
  // form an error indication, so c = 0x99 and b = 0x05 read "Unknown Error Ind (x99, x05)" when no
  // text is known.
  if (a) {
    report(app, abort_reason_text(static_cast<std::uint8_t>(b)));
    os_mem_free(word_ptr<void>(a));
  } else {
    report(app, error_ind_text(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(b)));
  }
  return 0;
}

HANDLER(on_loader_cancelled) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  close_wait_note(app);
  // Finishes a close begun by on_close. A load cancelled for another reason only loses its wait
  // note.
  if (app->close_pending) Object_Send0(o, BROWSER_TERMINATE);
  return 0;
}

HANDLER(on_cache_done) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  if (app->cache_requester) Object_Send(app->cache_requester, LOADER_CACHE_DONE, a, b, c);
  return 0;
}

HANDLER(on_timer_expired) {
  UNUSED_ARGS;
  ua_timer_expired(&app_of(o)->ua);
  return 0;
}

HANDLER(on_recv_message) {
  UNUSED_ARGS;
  BrowserApp* app = app_of(o);
  auto* payload = word_ptr<std::uint8_t>(b);
  // The high byte of c is the resource the message came from. The loader's answers go to the URL
  // loader with their kind, payload[1]; others go to the receiver if there is one. The payload is
  // freed right after, so neither may keep a pointer to it.
  if (payload && (c >> 8) == LOADER_RESOURCE)
    Object_Send(&app->loader.head, URLLOADER_SERVER_MESSAGE, a, b, payload[1]);
  else if (payload && app->receiver)
    Object_Send(app->receiver, CL_RECV_MESSAGE, a, b, c);
  ComMgr_FreeMessage(payload);
  return 0;
}

// BROWSER_LOAD_URL and BROWSER_OPEN_URL share a handler that tells them apart by id, since only
// the second can ask for a fresh page. The closing null row is left out of the count in
// BrowserApp_Class.
constexpr MessageMapEntry kBrowserMap[] = {
    {OBJ_INIT, on_init},
    {OBJ_DISPOSE, on_dispose},
    {BROWSER_ACTIVATE_ITEM, on_activate_item},
    {BROWSER_LOAD_URL, on_open_url},
    {BROWSER_OPEN_URL, on_open_url},
    {0x5743, Object_Nop},
    {BROWSER_GET_ITEM_ATTR, on_get_item_attr},
    {BROWSER_GET_CARD_ID, on_get_card_id},
    {BROWSER_GET_URL, on_get_url},
    {BROWSER_CLOSE, on_close},
    {BROWSER_GET_INPUT_VALUE, on_get_input_value},
    {BROWSER_TIMER_CREATE, on_timer_create},
    {BROWSER_RELOAD, on_reload},
    {BROWSER_GET_PREV_DO, on_get_prev_do},
    {BROWSER_LOAD_IMAGE, on_load_image},
    {BROWSER_GET_CARD_TITLE, on_get_card_title},
    {BROWSER_WAE_ERROR, on_wae_error},
    {BROWSER_TIMER_RESUME, on_timer_resume},
    {BROWSER_TIMER_PAUSE, on_timer_pause},
    {BROWSER_CLEAR_CACHE, on_clear_cache},
    {BROWSER_BACK, on_back},
    {BROWSER_CANCEL_WAIT, on_back},
    {BROWSER_LOAD_ERROR, on_load_error},
    {BROWSER_IS_CARD_SHOWN, on_is_card_shown},
    {BROWSER_TERMINATE, on_terminate},
    {BROWSER_GET, on_get},
    {BROWSER_POST, on_post},
    {BROWSER_DEFER_REQUEST, on_defer},
    {BROWSER_RESUME_REQUESTS, on_resume},
    {BROWSER_HOLD_REQUESTS, on_hold},
    {BROWSER_SHOW_WAIT, on_show_wait},
    {BROWSER_MENU_MODE, on_menu_mode},
    {BROWSER_SET_OPTION, on_set_option},
    {BROWSER_GET_OPTION, on_get_option},
    {BROWSER_OPTION_HAS_ONPICK, on_option_has_onpick},
    {BROWSER_HISTORY_BACK, on_history_back},
    {LOADER_CONTENT, on_loader_content},
    {LOADER_REPLY, on_loader_reply},
    {LOADER_FAILED, on_loader_failed},
    {LOADER_FAILED_2, on_loader_failed},
    {LOADER_CANCELLED, on_loader_cancelled},
    {LOADER_CACHE_DONE, on_cache_done},
    {TIMER_EXPIRED, on_timer_expired},
    {CL_RECV_MESSAGE, on_recv_message},
    {0, nullptr},
};

BrowserApp g_browser;
// Null makes browser_create build and use g_encoder.
Object* g_renderer = nullptr;
BrowserRendererQueries g_queries;
// The card renderer the creator builds when no other was given (tests give doubles).
PanelEncoder g_encoder;
// Both this list and the list of lists end in a zero entry, which must stay last.
constexpr std::uint16_t kFilterKeys[] = {COMMGR_KEY_LIST, 0x5742, 0};
constexpr const std::uint16_t* kFilters[] = {kFilterKeys, nullptr};

}  // namespace

const ClassDescriptor BrowserApp_Class = {&BrowserApp_Class, &ConnLayer_Class, kBrowserMap,
                                          static_cast<std::uint16_t>(std::size(kBrowserMap) - 1), sizeof(BrowserApp),
                                          "BrowserApp"};

// Zeroes the whole storage first, so fields must be set after that. Whatever the storage held is
// overwritten, not freed, so it must not contain an app that is still in use.
void browser_app_construct(BrowserApp* app, Object* renderer, const BrowserRendererQueries& queries) {
  std::memset(static_cast<void*>(app), 0, sizeof *app);
  app->cl.head.cls = &BrowserApp_Class;
  app->renderer = renderer;
  app->renderer_queries = queries;
  menu_if_construct(&app->menu, &app->cl.head);
}

BrowserApp* browser_app() { return &g_browser; }

// Has an effect only on a later browser_create, which reads both values once.
void browser_set_renderer(Object* renderer, const BrowserRendererQueries& queries) {
  g_renderer = renderer;
  g_queries = queries;
}

// The arguments are ignored. The encoder is constructed first because the app takes its address
// and its queries; the app is then initialised and registered, and the menu, the script handler
// and the encoder's own start follow. Failing to register the app stops the rest and returns the
// code.
int browser_create(std::uint8_t, std::uint8_t, std::uint8_t) {
  const bool own_renderer = g_renderer == nullptr;
  if (own_renderer) {
    panel_encoder_construct(&g_encoder, &g_browser.cl.head);
    panel_encoder_set_screens(card_window_screens());
    panel_encoder_set_display_hooks(render_display_hooks());
    // Captures nothing and reaches the app through g_browser, so it sees the user agent as it is
    // when a key is checked. A result of 0 means the input is accepted.
    panel_encoder_set_input_check([](std::uint16_t key, const Ucs2Char* text) {
      return ua_input_check(&g_browser.ua, key, text, false) == 0;
    });
  }
  browser_app_construct(&g_browser, own_renderer ? &g_encoder.app.cl.head : g_renderer,
                        own_renderer ? panel_encoder_queries() : g_queries);
  Object_Send0(&g_browser.cl.head, OBJ_INIT);
  const int rc = ComMgr_RegisterObject(&g_browser.cl.head, BROWSER_OBJECT_ID, 0);
  if (rc != 0) return rc;
  ComMgr_SetFilterList(&g_browser.cl.head, kFilters);
  ComMgr_RegisterObject(&g_browser.menu.cl.head, MENUIF_OBJECT_ID, 0);
  Object_Send0(&g_browser.menu.cl.head, OBJ_INIT);
  g_browser.script_handler = script_handler_create(&g_browser.cl.head, &g_browser.ua, &g_browser.menu.cl.head);
  if (own_renderer) {
    Object_Send0(&g_encoder.app.cl.head, OBJ_INIT);
    ComMgr_RegisterObject(&g_encoder.app.cl.head, PANELENC_OBJECT_ID, 0);
  }
  std::uint16_t word = 0;
  const BrowserNeighbours& n = browser_neighbours();
  if (!n.options_read || !n.options_read(&word)) {
    // No stored options yet: the default is written back so that later reads by options_word find
    // it instead of falling to 0.
    word = BROWSER_OPTIONS_DEFAULT;
    if (n.options_write) n.options_write(word);
  }
  browser_options_apply_labels(&g_browser.menu.cl.head, word);
  return 0;
}

// Setting uses even indexes, and browser_option_query reads the same bits under the next odd
// number: index 8 sets 0x40 and query 9 reads it. An unknown index returns the word unchanged.
std::uint16_t browser_options_apply(std::uint16_t word, std::uint32_t index, std::uint32_t value) {
  auto bit = [&](std::uint16_t mask) { word = static_cast<std::uint16_t>(value ? word | mask : word & ~mask); };
  switch (index) {
    case 0: bit(0x02); break;
    case 2: bit(0x04); break;
    case 4: bit(0x08); break;
    case 8: bit(0x40); break;
    case 10: bit(0x01); break;
    case 6:
      // A three-way choice in two bits: 0 clears both, 1 leaves 0x10 and 2 leaves 0x20. With 95
      // (0x5F), value 2 gives 0x6F. Any other value changes nothing, so the two bits are not set
      // together here.
      if (value == 1) word = static_cast<std::uint16_t>((word | 0x10) & ~0x20);
      else if (value == 0) word = static_cast<std::uint16_t>(word & ~0x30);
      else if (value == 2) word = static_cast<std::uint16_t>((word & ~0x10) | 0x20);
      break;
    default:
      break;
  }
  return word;
}

// Returns the bits in place, not as 0 or 1: for 95, query 7 gives 0x10 and query 9 gives 0x40.
// Other numbers, the even setting indexes among them, give -1.
std::int32_t browser_option_query(std::uint16_t word, std::uint32_t query) {
  switch (query) {
    case 1: return word & 0x02;
    case 3: return word & 0x04;
    case 5: return word & 0x08;
    case 7: return word & 0x30;
    case 9: return word & 0x40;
    case 11: return word & 0x01;
    default: return -1;
  }
}
