// BookmarksApp (object 80): the bookmarks screens of the browser, a chain of dialog-service
// requests that lists, opens (through StartUrlApp), adds, edits, deletes and sends bookmarks.
// MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "browser/bookmarks/bookmarks_creators.h"
#include "browser/bookmarks/bookmark_store.h"
#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"

inline constexpr std::uint8_t BOOKMARKS_OBJECT_ID = 80;
inline constexpr std::uint32_t BOOKMARKS_OPEN = 0x5D20;          // a: 1 = the current page may not be added; b: selected
inline constexpr std::uint32_t BOOKMARKS_RECEIVE_DONE = 0x6011;  // a code, b index, c next state
inline constexpr std::uint32_t BOOKMARKS_SEND_DONE = 0x6002;     // a code
inline constexpr std::uint32_t BOOKMARKS_SEND = 0x6001;          // to the sender: a record index
// Keys of resource 0x4E (the MMI's answers on a received bookmark) and of the loader peer.
inline constexpr std::uint16_t BOOKMARKS_KEY_MMI_1 = 0x4E01;
inline constexpr std::uint16_t BOOKMARKS_KEY_MMI_2 = 0x4E02;
inline constexpr std::uint16_t BOOKMARKS_KEY_MMI_9 = 0x4E09;
inline constexpr std::uint16_t BOOKMARKS_KEY_PEER_ANSWER = 0x6101;
inline constexpr std::uint16_t BOOKMARKS_KEY_PEER_PUSH = 0x6102;  // a push the loader server relays
// A bookmark push from the push dispatcher: a = BookmarkPush, taken over.
inline constexpr std::uint32_t BOOKMARKS_PUSH = 0x6012;

// UI events.
inline constexpr std::uint16_t BOOKMARKS_UI_OPENING = 5264;
inline constexpr std::uint16_t BOOKMARKS_UI_CLOSED = 5262;
inline constexpr std::uint16_t BOOKMARKS_UI_BROWSER_EXIT = 1981;

inline constexpr std::uint16_t BOOKMARKS_EMPTY_ITEM = 255;
inline constexpr std::size_t BOOKMARKS_URL_CHARS = BOOKMARK_URL_MAX + 1;
inline constexpr std::size_t BOOKMARKS_NAME_CHARS = BOOKMARK_NAME_MAX + 1;
// Items of a list: the bookmarks (or the empty item), then the end.
inline constexpr std::size_t BOOKMARKS_ITEMS = BOOKMARK_LIST_MAX + 2;
// An inline text reference: the two marker bytes and a text of 50 (list) or 255 characters.
using BookmarkItemRef = std::array<std::uint8_t, 2 + 2 * BOOKMARKS_NAME_CHARS>;
using BookmarkTextRef = std::array<std::uint8_t, 2 + 2 * BOOKMARKS_URL_CHARS>;

struct BookmarksApp {
  PanelApp app;
  Object* sender;
  Object* receiver;
  struct BookmarkPush* queued;  // one push waiting behind the receive under way
  std::array<Ucs2Char, BOOKMARKS_URL_CHARS> url;
  std::array<Ucs2Char, BOOKMARKS_NAME_CHARS> name;
  Ucs2Char* url_copy;   // taken before an edit, owned
  Ucs2Char* name_copy;  // owned
  std::uint8_t state;
  std::uint8_t after_note;
  std::uint8_t selected;  // a record index, or 255 on the empty item
  std::uint8_t may_add_page;
  std::uint8_t count;
  std::array<DialogListItem, BOOKMARKS_ITEMS> items;
  std::array<BookmarkItemRef, BOOKMARKS_ITEMS> item_refs;
  BookmarkTextRef text;
  DialogListRequest list;
  DialogNoteRequest note;
  DialogQuestionRequest question;
  DialogTextRequest entry;
  DialogMessageRequest view;
};

extern const ClassDescriptor BookmarksApp_Class;

BookmarksApp* bookmarks_app();
// The start-up creator: builds the instance, registers it as object 80, subscribes to the MMI
// answers.
int bookmarks_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Whether the application is between BOOKMARKS_OPEN and its close.
bool bookmarks_app_open();
