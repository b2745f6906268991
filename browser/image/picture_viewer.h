// PictureViewer (object 228): the pictures a card has loaded, one at a time and full screen.
// The user steps through them by scrolling past either end or through an options list, and may
// hand a 72 x 28 area (26 in some UI languages) of a savable one to the phone. When it closes
// the requester gets PICVIEW_DONE. A panel application; MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/panel.h"
#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint8_t PICVIEW_OBJECT_ID = 228;
inline constexpr std::uint32_t PICVIEW_OPEN = 0x5950;  // a requester, b PictureViewOpen (the viewer frees it)
inline constexpr std::uint32_t PICVIEW_DONE = 0x5951;
inline constexpr std::uint16_t PICVIEW_AREA_EVENT = 18367;
// The display copy is at least this large; the area handed over is this wide.
inline constexpr std::uint16_t PICVIEW_DISPLAY_WIDTH = 96;
inline constexpr std::uint16_t PICVIEW_DISPLAY_HEIGHT = 45;
inline constexpr std::uint16_t PICVIEW_AREA_WIDTH = 72;
inline constexpr std::uint16_t PICVIEW_AREA_HEIGHT = 28;
inline constexpr std::uint16_t PICVIEW_AREA_HEIGHT_SHORT = 26;
// Options-list values, as the list request carries them.
inline constexpr std::uint16_t PICVIEW_OPTION_PREVIOUS = 0;
inline constexpr std::uint16_t PICVIEW_OPTION_NEXT = 1;
inline constexpr std::uint16_t PICVIEW_OPTION_SAVE = 12;

struct PictureEntry {
  std::uint8_t* picture;  // a 32-byte picture header and its frames; stays the sender's
  std::uint8_t savable;
};

// Both on the phone heap: the viewer frees the record at once and the entries when it closes.
struct PictureViewOpen {
  std::uint16_t index;
  std::uint16_t count;
  PictureEntry* entries;
};

// {x, y, width, height}: the position record (the scroll offset the bitmap widget writes) and
// the area frame record.
struct PictureRect {
  std::uint16_t x, y, w, h;
};

enum PictureViewerState : std::uint8_t {
  PICVIEW_IDLE = 0,
  PICVIEW_OPENING = 1,
  PICVIEW_SHOWN = 2,
  PICVIEW_OPTIONS = 3,
  PICVIEW_CLOSING = 4,
  PICVIEW_CHANGING = 5,
  PICVIEW_OPENING_AREA = 6,
  PICVIEW_AREA_SHOWN = 7,
  PICVIEW_CLOSING_TAKEN = 8,
  PICVIEW_TAKING = 9,
  PICVIEW_CLOSING_TO_AREA = 11,
};

// The two screens are toolkit data; the toolkit fills them in at start-up.
struct PictureViewerScreens {
  const PanelDescription* picture = nullptr;
  const PanelDescription* area = nullptr;
};

struct PictureViewer {
  PanelApp app;
  Object* requester;
  PictureEntry* entries;
  std::uint16_t index;
  std::uint8_t* display;  // the current picture centred in at least 96 x 45
  std::uint8_t* area;
  std::uint16_t count;
  PropWord* display_props;
  DialogListRequest* options;
  PictureRect* area_frame;
  PictureRect* position;
  std::uint8_t state;
  PictureViewOpen* opening;  // between PICVIEW_OPEN and leaving the idle state
};

extern const ClassDescriptor PictureViewer_Class;

void picture_viewer_set_screens(const PictureViewerScreens& screens);
// Where the area goes: by default MMI event 18367 with the copy, which the receiver owns. The
// hook owns the copy when it answers true. Null restores the default.
void picture_viewer_set_hand_over(bool (*hand_over)(std::uint8_t* copy));
// The storage and the creator for the UI task's creator list: registers object 228.
PictureViewer* picture_viewer();
int picture_viewer_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
