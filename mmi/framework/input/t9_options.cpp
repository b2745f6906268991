// The text editor's options for predictive input: the entries it adds to the application's
// options list, the list of predictive languages (run-time list 39) and of the word's
// candidates (list 40). UI task.
#include <cstring>

#include "mmi/framework/input/t9_glue.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kLanguageList = 39, kCandidateList = 40;
constexpr std::uint16_t kEventLanguages = 1780, kEventLanguageChosen = 1781, kEventSpecial = 1782;
constexpr std::uint16_t kEventSpell = 1783, kEventCandidates = 1790, kEventCandidateChosen = 1791;
constexpr std::uint16_t kSoftkeysChoose = 74, kSoftkeysCandidate = 173;
constexpr std::uint8_t kItemFlags = 19, kCandidateFlags = 16;
constexpr std::uint16_t kNoteKind = 3;

std::uint8_t* label_copy(const Ucs2Char* text, std::size_t n) {
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(2 + 2 * (n + 1)));
  if (block == nullptr) return nullptr;
  block[0] = kTextRefMark;
  block[1] = kTextRefInline;
  std::memcpy(block + 2, text, 2 * n);
  block[2 + 2 * n] = block[3 + 2 * n] = 0;
  return block;
}

bool owned_item_add(std::uint8_t list, const Ucs2Char* text, std::size_t n, std::uintptr_t value, std::uint16_t event,
                    std::uint16_t softkeys, std::uint8_t flags) {
  std::uint8_t* label = label_copy(text, n);
  if (label == nullptr) return false;
  if (menu_dyn_item_add(list, 0, {label, nullptr, nullptr, value, MENU_NO_ICON, event, softkeys, flags, 0, 0})) return true;
  os_mem_free(label);
  return false;
}

bool any_database() {
  for (const T9LanguageRow& row : T9LanguageTable)
    if (t9_database_record(row.ui_language) != nullptr) return true;
  return false;
}

void lists_delete() {
  menu_dyn_delete_free(kLanguageList, 1);
  menu_dyn_delete_free(kCandidateList, 1);
}

void languages_open() {
  lists_delete();
  if (!menu_dyn_create(kLanguageList, MENU_A_LIST_VIEW, 0, 0, text_ref(T9_TEXT_DICTIONARY))) return;
  menu_dyn_item_add(kLanguageList, 0,
                    {text_ref(T9_TEXT_OFF), nullptr, nullptr, 0, MENU_NO_ICON, kEventLanguageChosen, kSoftkeysChoose, kItemFlags, 0, 0});
  const std::uint16_t ui = ui_word(UI_WORD_LANGUAGE);
  std::array<Ucs2Char, TEXT_WIDE_CHARS> name{};
  for (const T9LanguageRow& row : T9LanguageTable) {
    if ((ui == 16 || ui == 48) && row.kit_id == 13) continue;
    if (ui == 25 && row.kit_id == 1) continue;
    if (t9_database_record(row.ui_language) == nullptr) continue;
    // The language's name as the language list shows it: its own text 0.
    if (text_get(name.data(), row.ui_language, 0) == nullptr || name[0] == 0) continue;
    owned_item_add(kLanguageList, name.data(), ucs2_strlen(name.data()), row.ui_language, kEventLanguageChosen,
                   kSoftkeysChoose, kItemFlags);
  }
  menu_dyn_open(kLanguageList, ui_word(UI_WORD_T9_LANGUAGE) == 0 ? 1 : 0);
}

void candidates_open() {
  lists_delete();
  const std::size_t n = t9_candidates_build();
  if (n == 0 || !menu_dyn_create(kCandidateList, MENU_A_LIST_VIEW, 0, 0, text_ref(T9_TEXT_MATCHES))) return;
  const auto& list = t9_candidates();
  for (std::size_t k = 0; k < n; ++k)
    owned_item_add(kCandidateList, list[k].word.data(), ucs2_strlen(list[k].word.data()), k, kEventCandidateChosen,
                   kSoftkeysCandidate, kCandidateFlags);
  menu_dyn_open(kCandidateList, 1);
}

}  // namespace

void editor_options_add(std::uint8_t list) {
  if (ui_word(UI_WORD_LETTERS) != 1) return;
  if (t9_is_on()) {
    if (t9_word_length() > 0)
      menu_dyn_item_add(list, 0, {text_ref(T9_TEXT_MATCHES), nullptr, nullptr, 0, MENU_NO_ICON, kEventCandidates,
                                  kSoftkeysChoose, kItemFlags, 0, 0});
    menu_dyn_item_add(list, 0, {text_ref(T9_TEXT_SPELL), nullptr, nullptr, 0, MENU_NO_ICON, kEventSpell, kSoftkeysChoose,
                                kItemFlags, 0, 0});
    menu_dyn_item_add(list, 0, {text_ref(T9_TEXT_SYMBOL), nullptr, nullptr, 0, MENU_NO_ICON, kEventSpecial,
                                kSoftkeysChoose, kItemFlags, 0, 0});
  }
  if (any_database())
    menu_dyn_item_add(list, 0, {text_ref(T9_TEXT_DICTIONARY), nullptr, nullptr, 0, MENU_NO_ICON, kEventLanguages,
                                kSoftkeysChoose, kItemFlags, 0, 0});
}

std::uint16_t t9_options_event(std::uint16_t code) {
  switch (code) {
    case 1548: case 1549: case 1550:
      return static_cast<std::uint16_t>(code - 3);
    case kEventLanguages:
      languages_open();
      return UI_EVENT_NONE;
    case kEventLanguageChosen: {
      const auto language = static_cast<std::uint16_t>(UiEventArgs.arg[0]);
      ui_word(UI_WORD_T9_LANGUAGE) = language;
      ui_event_raise(ui_event_word(MENU_EVENT_NOTE, 2), kNoteKind,
                     reinterpret_cast<std::uintptr_t>(text_ref(language != 0 ? T9_TEXT_ON_NOTE : T9_TEXT_OFF_NOTE)));
      lists_delete();
      menu_deactivate();
      editor_input_restart();
      return UI_EVENT_NONE;
    }
    case kEventSpecial:
      return 1799;
    case kEventSpell:
      ui_event_raise(ui_event_word(1784, 1), 1);
      return UI_EVENT_NONE;
    case 1788:
      ui_event_raise(ui_event_word(1792, 0));
      return UI_EVENT_NONE;
    case 1789:
      return 1793;
    case kEventCandidates:
      candidates_open();
      return UI_EVENT_NONE;
    case kEventCandidateChosen: {
      const auto k = UiEventArgs.arg[0];
      lists_delete();
      menu_deactivate();
      ui_event_raise(ui_event_word(1794, 1), k);
      return UI_EVENT_NONE;
    }
    default:
      return code;
  }
}
