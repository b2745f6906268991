// The toolkit's screens on the framework: run-time lists for the menus, notes, queries for
// the texts to read or accept and for the inputs. UI task only.
#include "mmi/apps/simtk/simtk_screens.h"

#include <array>
#include <cstring>

#include "mmi/apps/simtk/simtk.h"
#include "mmi/apps/simtk/simtk_coding.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t SOFTKEYS_SIMTK = 74;
constexpr std::uint8_t SOFTKEYS_MESSAGE = 166;  // DISPLAY TEXT kept until the user clears it
constexpr std::uint16_t kEventDigitMode = 813;  // the keys give digits
constexpr std::uint8_t kNoCodePage = 2;         // ucs2_to_local found no table
constexpr std::uint16_t EV_ACCEPT = 840;  // the softkeys' accept; the query then raises 1400

// An inline text reference {4, 255, UCS-2 text, 0} in a buffer of chars + 2 characters.
template <std::size_t Chars>
struct InlineRef {
  alignas(2) std::array<std::uint8_t, 2 + 2 * (Chars + 1)> bytes{};
  const std::uint8_t* set(const Ucs2Char* text) {
    bytes.fill(0);
    bytes[0] = kTextRefMark;
    bytes[1] = kTextRefInline;
    std::size_t n = 0;
    for (; text != nullptr && text[n] != 0 && n < Chars; ++n) std::memcpy(&bytes[2 + 2 * n], &text[n], 2);
    return bytes.data();
  }
};

InlineRef<SIMTK_MENU_TITLE_CHARS> g_title;
std::array<InlineRef<SIMTK_ALPHA_CHARS>, SIMTK_ITEMS_MAX> g_item_refs;
std::array<InlineRef<SIMTK_ALPHA_CHARS>, 4> g_note_refs;  // kinds 52, 80, 81 and the others
InlineRef<SIMTK_DISPLAY_CHARS> g_view;
InlineRef<SIMTK_PROMPT_CHARS> g_prompt;
std::array<std::uint8_t, SIMTK_INPUT_MAX + 1> g_input{};
std::array<Ucs2Char, SIMTK_INPUT_MAX + 1> g_input_wide{};
QueryDescriptor g_query{};
bool g_query_open = false;

std::size_t note_slot(std::uint8_t kind) {
  switch (kind) {
    case 52: return 0;
    case 80: return 1;
    case 81: return 2;
    default: return 3;
  }
}

bool list_open(std::uint8_t list, const Ucs2Char* title, const SimtkItemText* items, std::size_t count,
               std::uint8_t default_index, std::uint16_t event) {
  menu_dyn_delete(list);
  if (!menu_dyn_create(list, MENU_A_LIST_VIEW, 0, 0, g_title.set(title))) return false;
  for (std::size_t i = 0; i < count && i < g_item_refs.size(); ++i) {
    DynMenuItem item{};
    item.data = g_item_refs[i].set(items[i].text);
    item.value = items[i].id;
    item.icon = MENU_NO_ICON;
    item.event = event;
    item.softkeys = SOFTKEYS_SIMTK;
    if (!menu_dyn_item_add(list, 0, item)) {
      menu_dyn_delete(list);
      return false;
    }
  }
  menu_dyn_open(list, static_cast<std::uint16_t>(default_index + 1));
  return true;
}

void query_show(std::uint16_t max_length, std::uint8_t window, std::uint8_t flags7, std::uint16_t flags8,
                const std::uint8_t* prompt, std::uint8_t softkeys = SOFTKEYS_SIMTK) {
  g_query = QueryDescriptor{};
  g_query.max_length = max_length;
  g_query.window = window;
  g_query.accept_event = EV_ACCEPT;
  g_query.flags7 = flags7;
  g_query.flags8 = flags8;
  g_query.prompt = prompt;
  g_query.softkeys_empty = softkeys;
  g_query.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  query_open(g_input.data(), &g_query);
  g_query_open = true;
}

void text_show(const Ucs2Char* text, bool) {
  g_input.fill(0);
  // A read-only view: the text stands as the prompt below the empty query.
  query_show(0, WIN_CONFIRMATION_QUERY, QUERY_F7_CLOSE_WINDOW, QUERY_F8_VIEW_PROMPT, g_view.set(text));
}

// The text in the package's code page; characters it does not hold show as '?'.
void local_text_set(const Ucs2Char* text, std::size_t max) {
  g_input.fill(0);
  std::array<Ucs2Char, SIMTK_INPUT_MAX + 1> wide{};
  std::size_t n = 0;
  for (; text != nullptr && text[n] != 0 && n < max && n < SIMTK_INPUT_MAX; ++n) wide[n] = text[n];
  if (ucs2_to_local(g_input.data(), wide.data(), static_cast<std::uint16_t>(n)) & kNoCodePage)
    for (std::size_t i = 0; i < n; ++i) g_input[i] = wide[i] < 0x100 ? static_cast<std::uint8_t>(wide[i]) : '?';
}

void message_show(const Ucs2Char* text) {
  local_text_set(text, SIMTK_INPUT_MAX);
  query_show(QUERY_VIEW_PAGES, WIN_MESSAGE_READ, QUERY_F7_CLOSE_WINDOW, 0, nullptr, SOFTKEYS_MESSAGE);
}

void input_open(const SimtkInputSpec& spec) {
  // The query edits 8-bit text: the default text goes in as far as the code page holds it.
  local_text_set(spec.initial, spec.max_length);
  const std::uint8_t flags7 = static_cast<std::uint8_t>(QUERY_F7_CLOSE_WINDOW | (spec.hidden ? QUERY_F7_MASKED : 0));
  // An entry is the query's own: the text in the number or name window, the prompt in the
  // query's prompt window beside it, which gives way once the typed text stands in the area.
  // Digits take '*', '#' and '+' as well, which the query's digits-only filter would refuse:
  // the keys give digits in the digit input mode instead, and the toolkit keeps what the
  // command allows when the entry ends.
  query_show(spec.max_length, spec.digits_only ? WIN_QUERY_NUMBER : WIN_QUERY_NAME, flags7, 0,
             g_prompt.set(spec.prompt));
  if (spec.digits_only) ui_event_raise(ui_event_word(kEventDigitMode, 0));
}

const Ucs2Char* input_text() {
  std::size_t n = 0;
  while (n < SIMTK_INPUT_MAX && g_input[n] != 0) ++n;
  if (codepage_table() != nullptr) {
    local_to_ucs2_n(g_input_wide.data(), g_input.data(), static_cast<std::uint16_t>(n));
  } else {
    for (std::size_t i = 0; i < n; ++i) g_input_wide[i] = g_input[i];
  }
  g_input_wide[n] = 0;
  return g_input_wide.data();
}

void view_close() {
  if (g_query_open && query_is_open()) query_close();
  g_query_open = false;
}

}  // namespace

SimtkScreens simtk_screens_framework() {
  SimtkScreens s;
  s.list_open = list_open;
  s.list_close = [](std::uint8_t list) { menu_dyn_delete(list); };
  s.note_show = [](std::uint8_t kind, const Ucs2Char* text) { note_show(kind, g_note_refs[note_slot(kind)].set(text)); };
  s.note_remove = [](std::uint8_t kind) { note_remove(kind); };
  s.text_show = text_show;
  s.message_show = message_show;
  s.input_open = input_open;
  s.input_text = input_text;
  s.view_close = view_close;
  s.soft_note = [](std::uint8_t kind, std::uint16_t text) {
    // The slot owns a copy of the reference.
    softnote_set(kind, text_ref_copy(text_ref(text)));
  };
  s.text_get = text_get_cut;
  return s;
}
