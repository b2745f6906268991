// InboxSettings (object 201): the small screen that switches the service inbox on and off.
// MMI task only.
#pragma once

#include <array>
#include <cstdint>

#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"

inline constexpr std::uint8_t INBOX_SETTINGS_ID = 201;
inline constexpr std::uint32_t INBOXSETTINGS_OPEN = 0x5DC0;

struct InboxSettings {
  PanelApp app;
  std::uint8_t state;
  std::array<DialogTwoColumnItem, 2> rows;
  std::array<DialogListItem, 3> options;
  DialogTwoColumnRequest overview;
  DialogListRequest choice;
  DialogNoteRequest note;
};

InboxSettings* inbox_settings();
int inbox_settings_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
