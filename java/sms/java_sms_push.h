// SMS push: the installed suites that declare "Orvel-SMS-Handler-" lines get the messages for
// their ports while they are not running; the handset announces them with a soft note and the
// push notice application (255) starts the suite, ignores or deletes them. UI task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "java/sms/java_sms.h"

inline constexpr std::uint8_t SMS_PUSH_SOFTNOTE = 41;
inline constexpr std::uint16_t SMS_PUSH_NOTICE_EVENT = 1892;  // the notice's text, shown as soft note 41
inline constexpr std::uint8_t SMS_PUSH_STATUS_ITEM = 5;
inline constexpr std::uint16_t SMS_PUSH_STATUS_VALUE = 12;
inline constexpr std::uint16_t SMS_TEXT_DELETED_ONE = 386, SMS_TEXT_KEPT = 387, SMS_TEXT_LOST = 390,
                               SMS_TEXT_IGNORE = 392, SMS_TEXT_START = 393, SMS_TEXT_PUSH_ONE = 394,
                               SMS_TEXT_PUSH_MANY = 395, SMS_TEXT_DELETE_ONE = 396, SMS_TEXT_DELETE_MANY = 397,
                               SMS_TEXT_DELETED_MANY = 1396, SMS_TEXT_DELETE = 1405;

// What the notices reach of the MMI; filled in at start-up, each may stay null.
struct SmsPushHooks {
  void (*notice)(std::uint8_t* text) = nullptr;  // posts event 1892; the receiver owns the text
  void (*notice_clear)() = nullptr;              // soft note 41 and status item 5 go
  void (*alert_tone)() = nullptr;                // the profile's message alert
};
void sms_push_hooks_set(const SmsPushHooks& hooks);

// The registry is rebuilt from both suite roots at its next use.
void sms_push_reload_mark();
std::size_t sms_push_count();
SmsPortEntry* sms_push_at(std::size_t i);
// The push entry of a port (suite name and ".jar" path); false when none.
bool sms_push_owner(long port, std::u16string* jar_path, std::u16string* suite_name);

// Where a message for a port that no connection holds goes: the suite last started by a push
// (like a connection, *push false), else its push entry (*push true); null for neither.
SmsPortEntry* sms_push_arrival_entry(std::uint16_t port, bool* push);
// A message stored or lost for a push entry: its notice, as the pending one allows.
void sms_push_arrived(SmsPortEntry* e);

// The entry whose notice is shown, or null.
SmsPortEntry* sms_push_pending();
void sms_push_notice_show(SmsPortEntry* e, bool tone);
void sms_push_notice_next();
void sms_push_notice_again();
void sms_push_counts_clear(std::uint16_t port);
// True when the pending suite lost messages (the caller shows note 390 and the choice waits);
// the lost counts are cleared, so the next choice goes on.
bool sms_push_lost_check();
void sms_push_notice_cancel();
// The pending suite's messages (stored and lost), for the delete question and its note.
std::uint32_t sms_push_pending_count();
// Removes the stored message files of the pending suite's push ports; their counts clear.
void sms_push_pending_delete();
// The pending entry as started by the notice: remembered as the last started, counts cleared.
void sms_push_started(SmsPortEntry* e);
void sms_push_reset();
// Application 255 is open: a new message of the pending suite does not show the notice again.
void sms_push_appl_open_set(bool open);
