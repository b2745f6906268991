// The viewers of received content: business card (182), ringing tone (183), operator logo
// (184) and calendar note (185), each offering show, save, discard and details, and the
// details of a sender and time stamp (186). A viewer takes the oldest stored item of its kind
// and puts it back when it is left unsaved. UI task only.
#pragma once

#include <cstdint>

#include "mmi/apps/content/vcalendar.h"
#include "mmi/apps/content/vcard.h"

inline constexpr std::uint16_t APPL_CONTENT_CARD = 182, APPL_CONTENT_TONE = 183, APPL_CONTENT_LOGO = 184,
                               APPL_CONTENT_CALENDAR = 185, APPL_CONTENT_DETAILS = 186;
// The options' events.
inline constexpr std::uint16_t EV_CONTENT_SHOW = 6510, EV_CONTENT_SAVE = 6511, EV_CONTENT_DISCARD = 6512,
                               EV_CONTENT_DETAILS = 5254;
// The run-time list of the options (shared with the received profile's viewer: one at a time).
inline constexpr std::uint8_t CONTENT_OPTIONS_LIST = 34;
inline constexpr std::uint8_t CONTENT_NOTE_DISCARDED = 70;

// Saving into stores of other applications; unset, saving fails with nothing stored.
struct ContentViewerHooks {
  // Stores a copy of the 136-byte operator logo record (its value word set).
  void (*operator_logo_store)(const std::uint8_t* record) = nullptr;
  // Adds the note as a reminder: 0 saved, 1 the reminder list is full, 2 refused.
  int (*reminder_add)(const CalendarNoteRecord* note) = nullptr;
  // Shows the note's items through the clock's reminder view (null: its text in a query),
  // and takes them away again.
  void (*reminder_show)(const CalendarNoteRecord* note) = nullptr;
  void (*reminder_hide)() = nullptr;
};
void content_viewer_hooks_set(const ContentViewerHooks& hooks);

std::uint16_t content_viewer_appl(std::uint16_t code);   // 182-185
std::uint16_t content_details_appl(std::uint16_t code);  // 186

// What a viewer holds (tests): its application, record (null none) and whether its shown
// item, its discard question or its tone is up.
struct ContentViewerState {
  std::uint16_t application;
  const void* record;
  bool shown, asking, playing;
};
ContentViewerState content_viewer_state();

void content_viewers_install();
void content_viewers_reset();
