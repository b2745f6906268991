// LPClient: a list panel's client that offers the single characters of a text as the list's
// items (the symbol lists of the form method, the candidates of the Chinese ones). It talks to
// the list through its owner's IM_POST_EVENT (events 121 to 127). MMI task only.
#pragma once

#include <cstdint>

#include "objui/panels/list_panel.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint32_t LPC_LIST_REQUEST = 0x5171;  // a, b, code (68 to 71)
inline constexpr std::uint32_t LPC_SET_TEXT = 0x5172;      // kind, text reference, excluded
inline constexpr std::uint32_t LPC_CONN_DEFAULT = 0x5173;
inline constexpr std::uint32_t LPC_CONTROL = 0x5174;       // kind, value, index

// Events to the list (through the owner).
inline constexpr std::uint16_t LPC_EV_PROPERTY = 121, LPC_EV_PROPERTY_2 = 122, LPC_EV_SET_ITEMS = 123,
                               LPC_EV_ITEM_MESSAGE = 124, LPC_EV_MOVE_FOCUS = 126, LPC_EV_RESET = 127;

struct LPClientItem {
  std::uint32_t index;
  Ucs2Char* text;  // one character and its end, owned
  LPClientItem* next;
};

struct LPClient {
  Object head;
  Object* owner;
  const std::uint8_t* text;   // the current text reference, or null
  const std::uint8_t* saved;
  Ucs2Char* filtered;         // LPC_SET_TEXT 2's text, owned
  Ucs2Char* override_chars;   // LPC_CONTROL 2's characters for the next item request, owned
  const ScreenRecord* default_item;
  LPClientItem* items;
};

extern const ClassDescriptor LPClient_Class;
// The item record the client hands the list when it is given none.
extern const ScreenRecord kLPClientDefaultItem;
