// The window a card is shown in: the whole display holds one link panel, which the renderer
// fills a widget at a time. The window's key table turns the renderer's commands into widget
// creation and widget requests and answers each with the event that pulls the next step (114
// after a widget was added, 120 after a request reached its widget); the handset's keys move
// the focus (up, down), select the focused item (select key), open the Options list (left
// soft key) and go back (right soft key); the Options list's picture entry (132) comes back as
// 133, which opens the picture viewer. Constant data; MMI task only.
#pragma once

#include <cstdint>

#include "browser/render/panel_encoder.h"

// The link panel's widget id inside the card window.
inline constexpr std::uint8_t CARD_WINDOW_LINKS_ID = 1;

// The handset keys the card window takes (MMI key codes).
inline constexpr std::uint16_t CARD_KEY_UP = 23;
inline constexpr std::uint16_t CARD_KEY_DOWN = 24;
inline constexpr std::uint16_t CARD_KEY_LEFT_SOFT = 25;
inline constexpr std::uint16_t CARD_KEY_RIGHT_SOFT = 26;
// The select key is the dialogs' (14, KEY_SEND); 33, which no hardware port carries, is their
// option key.
inline constexpr std::uint16_t CARD_KEY_SELECT = 14;

// The card window and the toolkit's widget classes of the renderer's templates.
PanelEncoderScreens card_window_screens();
