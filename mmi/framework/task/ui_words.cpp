#include "mmi/framework/task/ui_words.h"

UiWordArray UiWords{};

std::uint16_t& ui_word(int n) {
  static std::uint16_t scratch;
  if (n < UI_WORD_FIRST || n > UI_WORD_LAST) {
    scratch = 0;
    return scratch;
  }
  return UiWords[static_cast<std::size_t>(n - UI_WORD_FIRST)];
}
