// BrowserApp (object 70): the hub of a page load. A URL arrives (BROWSER_OPEN_URL), the user
// agent asks it to fetch (BROWSER_GET, BROWSER_POST), the URL loader answers with
// LOADER_CONTENT, and the content goes by its type to the user agent, the renderer, or a
// neighbour's handler; every load failure ends in one note. UI task only.
#pragma once

#include <cstdint>

#include "browser/loader/http_request.h"
#include "browser/loader/timer_if.h"
#include "browser/loader/url_loader.h"
#include "browser/app/menu_if.h"
#include "browser/ua/user_agent.h"
#include "objui/services/dialog.h"
#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t BROWSER_OBJECT_ID = 70;
// Compiled decks above this are refused.
inline constexpr std::uint16_t BROWSER_MAX_DECK_BYTES = 5600;
inline constexpr std::uint16_t BROWSER_OPTIONS_DEFAULT = 95;
inline constexpr std::uint8_t BROWSER_OPTIONS_GROUP = 123;
// UI events the browser posts.
inline constexpr std::uint16_t BROWSER_EVENT_CLOSING = 1980;
inline constexpr std::uint16_t BROWSER_EVENT_EXIT = 1981;
inline constexpr std::uint8_t BROWSER_NOTE_ERROR = 0;

enum BrowserDeferred : std::int32_t { BROWSER_DEFER_NONE = 0, BROWSER_DEFER_GET = 1, BROWSER_DEFER_POST = 2, BROWSER_DEFER_RELOAD = 3 };

// The renderer's side the browser asks about; a renderer fills these in.
struct BrowserRendererQueries {
  bool (*card_shown)(Object* renderer) = nullptr;     // its state byte is not 0
  bool (*image_pending)(Object* renderer) = nullptr;  // waits for an inline image
};

struct BrowserApp {
  ConnLayer cl;
  UserAgent ua;
  Object* receiver;
  MenuIF menu;
  TimerIF timer;
  URLLoader loader;
  Object* renderer;
  BrowserRendererQueries renderer_queries;
  Object* script_handler;  // the script bridge (object 72); none: compiled scripts have no handler
  Object* cache_requester;
  std::uint8_t started;
  std::uint8_t close_pending;
  std::uint8_t holding;
  ObjWord wait_arg;
  std::uint8_t open_fresh;  // the page being opened is never answered from the cache
  std::int32_t deferred_kind;
  Ucs2Char* deferred_url;
  HttpRequest* deferred_content;
};

extern const ClassDescriptor BrowserApp_Class;

// Constructs the application in storage with the renderer it drives (OBJ_INIT follows).
void browser_app_construct(BrowserApp* app, Object* renderer, const BrowserRendererQueries& queries);
// The browser's storage and its creator for the UI task's creator list: registers object 70.
BrowserApp* browser_app();
int browser_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// A renderer browser_create gives the application instead of its own card renderer (tests).
void browser_set_renderer(Object* renderer, const BrowserRendererQueries& queries);

inline constexpr std::uint32_t SCRIPTHANDLER_RUN = 0x58F8;
// The toolkit's objects the browser drives, by object id and message.
inline constexpr std::uint8_t OPTIONS_LIST_OBJECT_ID = 74;
inline constexpr std::uint8_t WAITNOTE_OBJECT_ID = 83;
inline constexpr std::uint32_t OPTIONS_CLOSE = 0x57C8;
inline constexpr std::uint32_t WAITNOTE_OPEN = 0x5D03;
inline constexpr std::uint32_t WAITNOTE_CLOSE = 0x5D04;
// The wait note's screens: over the shown card, or the whole display.
enum BrowserWaitScreen : std::uint32_t { BROWSER_WAIT_FULL_SCREEN = 0, BROWSER_WAIT_OVERLAY = 1 };

// The option word: set and query as BROWSER_SET_OPTION / BROWSER_GET_OPTION do.
std::uint16_t browser_options_apply(std::uint16_t word, std::uint32_t index, std::uint32_t value);
std::int32_t browser_option_query(std::uint16_t word, std::uint32_t query);
