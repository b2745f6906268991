// A compiled WML deck read in place: the delivered buffer is validated once at open, then every
// question (the next card, an element's href, a paragraph's text with the variables filled in)
// is answered by walking the bytes. An element is named by the 16-bit position of its tag.
// Texts are returned as new strings in the caller's pool (POOL_NONE: a plain heap block).
// UI task only.
#pragma once

#include <cstdint>

#include "browser/deck/wbxml_reader.h"
#include "browser/deck/wml_var.h"
#include "browser/loader/load_result.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t DECK_NO_CARD = 0xFFFF;
// Deeper nesting is refused at open: validation and every walk keep to this depth.
inline constexpr std::uint32_t DECK_MAX_DEPTH = 64;
// Positions are 16-bit, so a longer document cannot be a deck.
inline constexpr std::uint32_t DECK_MAX_LENGTH = 0xFFFF;

// Element codes.
enum WmlElement : int {
  WML_EL_UNKNOWN = 0, WML_EL_TEXT = 1, WML_EL_DO = 2, WML_EL_INPUT = 3, WML_EL_SELECT = 4, WML_EL_CARD = 5,
  WML_EL_GO = 6, WML_EL_PREV = 7, WML_EL_REFRESH = 8, WML_EL_NOOP = 9, WML_EL_SETVAR = 10, WML_EL_ONEVENT = 11,
  WML_EL_WML = 12, WML_EL_HEAD = 13, WML_EL_TEMPLATE = 14, WML_EL_OPTION = 16, WML_EL_OPTGROUP = 17,
  WML_EL_A = 18, WML_EL_FIELDSET = 19, WML_EL_IMG = 20, WML_EL_TIMER = 21, WML_EL_ACCESS = 22, WML_EL_META = 23,
  WML_EL_EM = 24, WML_EL_STRONG = 25, WML_EL_I = 26, WML_EL_B = 27, WML_EL_U = 28, WML_EL_BIG = 29,
  WML_EL_SMALL = 30, WML_EL_BR = 31, WML_EL_P = 32, WML_EL_TABLE = 33, WML_EL_TR = 34, WML_EL_TD = 35,
  WML_EL_POSTFIELD = 36,
};

// Attribute codes.
enum WmlAttr : int {
  WML_AT_NONE = 0, WML_AT_ACCEPT_CHARSET = 1, WML_AT_ALIGN = 2, WML_AT_ALT = 3, WML_AT_CLASS = 4,
  WML_AT_COLUMNS = 5, WML_AT_CONTENT = 6, WML_AT_DOMAIN = 7, WML_AT_EMPTYOK = 8, WML_AT_FORMAT = 9,
  WML_AT_FORUA = 10, WML_AT_HEIGHT = 11, WML_AT_HREF = 12, WML_AT_HSPACE = 13, WML_AT_HTTP_EQUIV = 14,
  WML_AT_ID = 15, WML_AT_IVALUE = 16, WML_AT_INAME = 17, WML_AT_LABEL = 18, WML_AT_LOCALSRC = 19,
  WML_AT_MAXLENGTH = 20, WML_AT_METHOD = 21, WML_AT_MODE = 22, WML_AT_MULTIPLE = 23, WML_AT_NAME = 24,
  WML_AT_NEWCONTEXT = 25, WML_AT_ONENTERBACKWARD = 26, WML_AT_ONENTERFORWARD = 27, WML_AT_ONPICK = 28,
  WML_AT_ONTIMER = 29, WML_AT_OPTIONAL = 30, WML_AT_ORDERED = 31, WML_AT_PATH = 32, WML_AT_SCHEME = 33,
  WML_AT_SENDREFERER = 34, WML_AT_SIZE = 35, WML_AT_SRC = 36, WML_AT_TABINDEX = 37, WML_AT_TITLE = 38,
  WML_AT_TYPE = 39, WML_AT_VALUE = 40, WML_AT_VSPACE = 41, WML_AT_WIDTH = 42, WML_AT_XML_LANG = 43,
  WML_AT_TEXT_CONTENT = 44,  // the user agent's pseudo code for an element's text
};

struct WmlDeck {
  WbxmlReader* reader;        // owned, with its data
  std::uint16_t current_card;  // DECK_NO_CARD when none
  std::uint16_t spare;
  std::uint8_t strtbl_start;
  std::uint16_t body_start;
};

// Validates the document of result; true when it is a deck. A deck without a reader takes the
// body (result->body becomes null): deck_free releases it whether or not the open succeeded.
bool deck_open(WmlDeck* deck, LoadResult* result);
void deck_free(WmlDeck* deck);
// A new deck (phone heap) with its own copy of the data; null when memory ran out.
WmlDeck* deck_copy(const WmlDeck* deck);

int deck_element_code(const WmlDeck* deck, std::uint16_t pos);
bool deck_first_child(const WmlDeck* deck, std::uint16_t pos, std::uint16_t* out);
bool deck_next_sibling(const WmlDeck* deck, std::uint16_t* pos);

Ucs2Char* deck_attr(const WmlDeck* deck, int code, std::uint16_t pos, const WmlVar* vars, std::int32_t pool);
Ucs2Char* deck_text(const WmlDeck* deck, std::uint16_t pos, const WmlVar* vars, std::int32_t pool);
Ucs2Char* deck_strtbl_string(const WmlDeck* deck, std::uint32_t offset, std::int32_t pool);

bool deck_find_card(WmlDeck* deck, const Ucs2Char* id);
bool deck_current_card(const WmlDeck* deck, std::uint16_t* out);
bool deck_find_template(const WmlDeck* deck, std::uint16_t* out);
bool deck_find_head(const WmlDeck* deck, std::uint16_t* out);
Ucs2Char* deck_card_id(const WmlDeck* deck, const WmlVar* vars, std::int32_t pool);
Ucs2Char* deck_card_title(const WmlDeck* deck, const WmlVar* vars, std::int32_t pool);
bool deck_find_do(const WmlDeck* deck, std::uint16_t pos, const WmlVar* vars, int code, const Ucs2Char* value);

Ucs2Char* deck_postfields(const WmlDeck* deck, const WmlVar* vars, std::uint16_t go, std::int32_t pool);
bool deck_has_postfield(const WmlDeck* deck, std::uint16_t go);
bool deck_method_is_post(const WmlDeck* deck, const WmlVar* vars, std::uint16_t go);
