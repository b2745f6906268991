// The MMI's state words, shared by the framework and the applications. UI task only.
#pragma once
#include <array>
#include <cstdint>

#include "platform/lib/text_id.h"  // UI_WORD_LANGUAGE: the common library reads that word too

// UI word n (n from UI_WORD_FIRST to UI_WORD_LAST) is entry n - UI_WORD_FIRST.
inline constexpr int UI_WORD_FIRST = -9;
inline constexpr int UI_WORD_LAST = 196;
inline constexpr std::size_t UI_WORDS_COUNT = UI_WORD_LAST - UI_WORD_FIRST + 1;  // 206

inline constexpr int UI_WORD_MODE = 73;          // saved per history level, restored on close
inline constexpr int UI_WORD_APPLICATION = 76;   // the current application
inline constexpr int UI_WORD_APPL_STATE = 63;    // the current application's own step; kept per history level
inline constexpr int UI_WORD_DISPLAY_MODE = 154;
inline constexpr int UI_WORD_STATUS_LAYOUT = 158;

using UiWordArray = std::array<std::uint16_t, UI_WORDS_COUNT>;
extern UiWordArray UiWords;

// The word numbered n; numbers outside the range give a scratch word, so a stray number
// never writes past the array.
std::uint16_t& ui_word(int n);
