// inboxApplication (object 199): the service inbox's screens. It announces newly stored
// service indications, lists the stored ones, shows an item's details, opens its URL through
// the inbox server and deletes items; the screens are requests to the dialog service. It talks
// to INBOXServer (resource 77) and hears the MMI through CUI (resource 78). MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "browser/inbox/inbox_item.h"
#include "browser/inbox/inbox_server.h"
#include "browser/inbox/inbox_store.h"
#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"

inline constexpr std::uint8_t INBOX_APP_ID = 199;
inline constexpr std::uint32_t INBOXAPP_NEW_ITEM = 0x4464;  // a = InboxItem, b = full flag, c = stored flag
inline constexpr std::uint32_t INBOXAPP_OPEN = 0x4465;

// Views.
enum : std::uint8_t {
  INBOX_VIEW_WAIT_DETAILS = 1,
  INBOX_VIEW_DETAILS = 2,
  INBOX_VIEW_NEW_DETAILS = 3,
  INBOX_VIEW_QUERY = 4,
  INBOX_VIEW_DELETED_NOTE = 5,
  INBOX_VIEW_WAIT_DELETE = 6,
  INBOX_VIEW_WAIT_OPEN = 7,
  INBOX_VIEW_WAIT_LIST = 8,
  INBOX_VIEW_IDLE = 9,
  INBOX_VIEW_LIST = 10,
  INBOX_VIEW_NEW_NOTE = 12,
  INBOX_VIEW_EMPTY_NOTE = 14,
};

// What the list window holds.
enum : std::uint8_t {
  INBOX_MODE_ACTIONS_URL = 0,
  INBOX_MODE_ACTIONS = 1,
  INBOX_MODE_MESSAGES = 4,
  INBOX_MODE_EMPTY = 5,
};

// Soft-notification slots of the MMI's idle screen.
enum : std::uint8_t {
  INBOX_SLOT_FULL = 19,
  INBOX_SLOT_NEW = 20,
  INBOX_SLOT_NOT_STORED = 21,
};

inline constexpr std::size_t INBOX_RETURN_DEPTH = 7;
inline constexpr std::size_t INBOX_LIST_ROWS = INBOX_ITEMS_MAX + 1;  // the rows, then the end
inline constexpr std::size_t INBOX_DETAILS_CHARS = DIALOG_TEXT_CHARS;

// An inline text reference: the two marker bytes, then the characters and the terminator.
template <std::size_t Chars>
using InboxTextRef = std::array<std::uint8_t, 2 + 2 * (Chars + 1)>;

struct InboxApp {
  PanelApp app;
  std::uint8_t view;
  std::uint8_t mode;
  std::uint8_t row;  // the focused message row
  std::uint8_t depth;
  std::array<std::uint8_t, INBOX_RETURN_DEPTH> stack;
  InboxListEntry* list;  // owned
  InboxItem* details;    // owned
  InboxItem* new_item;   // a copy of an item that was not stored, owned
  std::uint16_t new_count;
  std::uint8_t full_wanted;
  std::uint8_t from_notification;  // the list was opened from the new-messages notification
  std::uint8_t from_mmi;           // opened through the MMI's messages 5 or 6
  std::uint8_t new_item_mode;      // a not-stored item's details are shown
  std::uint8_t dialog_up;          // a request of ours is on the dialog
  std::uint8_t reshow;             // the dialog is being closed to show the current view again
  std::array<DialogListItem, INBOX_LIST_ROWS> rows;
  std::array<InboxTextRef<INBOX_LABEL_CHARS>, INBOX_ITEMS_MAX> labels;
  InboxTextRef<INBOX_DETAILS_CHARS - 1> text;
  DialogListRequest list_request;
  DialogMessageRequest message;
  DialogQuestionRequest question;
  DialogNoteRequest note;
};

extern const ClassDescriptor InboxApp_Class;

InboxApp* inbox_app();
// The details text as the details window shows it: the item's text, its href and its two
// dates, each on lines of its own when present. A stored item's href and date lines drop the
// first character of their texts.
void inbox_details_text(const InboxItem& item, bool stored, Ucs2Char* out, std::size_t chars);
// A date as "hh:mm:ss", a line feed, "dd.mm.yyyy".
void inbox_date_text(const InboxDate& date, Ucs2Char out[20]);

// The start-up creator: registers object 199 with its subscriptions.
int inbox_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
