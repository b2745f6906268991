// INBOXServer (object 200 on resource 77): the service inbox's owner. It takes pushed service
// indications from the push dispatcher, checks, deduplicates and expires them against the
// store, and answers the inbox application's list, details, open and delete requests.
// MMI task only.
#pragma once

#include <cstdint>

#include "browser/inbox/inbox_creators.h"
#include "browser/inbox/inbox_item.h"
#include "platform/objects/object.h"

inline constexpr std::uint8_t INBOX_SERVER_ID = 200;
inline constexpr std::uint8_t INBOX_RESOURCE = 77;
inline constexpr std::uint16_t INBOX_FACTORY_RESET_KEY = 0x3001;

// Message ids of the inbox protocol (payload byte 1).
enum : std::uint8_t {
  INBOX_MSG_LIST = 1,
  INBOX_MSG_LIST_REPLY = 2,
  INBOX_MSG_OPEN = 3,
  INBOX_MSG_OPENED = 4,
  INBOX_MSG_NEW_ITEM = 5,
  INBOX_MSG_DELETE = 7,
  INBOX_MSG_DELETED = 8,
  INBOX_MSG_DETAILS = 17,
  INBOX_MSG_DETAILS_REPLY = 18,
  INBOX_MSG_OPEN_INBOX = 20,
};

inline constexpr std::uint16_t INBOX_LABEL_CHARS = 20;
inline constexpr std::int64_t INBOX_CLOCK_OFFSET = 7200;
inline constexpr std::int64_t INBOX_EXPIRY_GRACE = 86400;

// One row of a list reply; the array ends with a null label and owns the labels.
struct InboxListEntry {
  std::uint16_t index;
  std::uint8_t unread;
  std::uint8_t has_url;
  std::uint8_t action;
  Ucs2Char* label;
};
void inbox_list_free(InboxListEntry* list);

// The state the inbox application shares with the server.
struct InboxShared {
  std::uint8_t busy;       // an item is shown
  std::uint8_t list_open;  // the list is shown
  InboxItem* pending;      // owned
};
InboxShared& inbox_shared();

// The host's calendar time in seconds since 1970 (the default reads the system clock).
void inbox_clock_set(std::int64_t (*now)());
InboxDate inbox_now();

// Whether the phone's feature setting asks for the inbox to be off after a factory reset
// (none: on).
void inbox_reset_off_hook_set(bool (*off_after_reset)());

// What the server tells its subscribers of a processed item (message 5): the item, whether
// the inbox is full and whether the item was stored. The receiver owns the item. Without a
// listener the message goes out under resource 77.
using InboxNotify = void (*)(InboxItem* item, std::uint16_t full, std::uint8_t stored);
void inbox_notify_set(InboxNotify notify);

// The push dispatcher's entry: the raw SI document, taken over and freed.
void inbox_push(std::uint8_t* document, std::uint32_t length);
// Step 4 of an arrival: checks, dedup, expiry and the store; takes the item.
void inbox_process(InboxItem* item);
// Runs the pending item, if any (when the inbox application leaves a screen).
void inbox_process_pending();
// Deletes every item whose expiry plus a day lies before now.
void inbox_sweep_expired();
// The list in display order (by action, highest first, else arrival); null when empty.
InboxListEntry* inbox_list();

// The creator of "INBOXServer": resets an empty store and registers object 200.
int inbox_server_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
