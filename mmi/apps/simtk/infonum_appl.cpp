// Application 137: the information numbers as nested lists, one list id per level from 94;
// a folder opens the level below, a number is dialled from the idle digits. The SIM answers
// each read at once, so a level is built in one pass. UI task only.
#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/phonebook/sim_alpha.h"
#include "mmi/apps/simtk/infonum.h"
#include "mmi/apps/simtk/simtk.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/servers/sim/sim_image.h"

namespace {

constexpr std::uint16_t EV_CHOSEN = 3604, EV_KEY_CHAR = 202, EV_DIAL = 1010, EV_MENU_BACK = 1515, EV_RESET = 1506;
constexpr std::uint16_t TEXT_TITLE = 891, TEXT_PREMIUM = 943, TEXT_NO_NUMBER = 1309;
constexpr int WORD_OFFERED = 128, WORD_KIND = 129, WORD_HOME_ONLY = 78;
constexpr std::size_t LEVELS = 15;

struct Item {
  std::uint8_t index;
  std::array<Ucs2Char, INFONUM_NAME_BYTES + 1> name;
  std::array<Ucs2Char, INFONUM_NUMBER_BYTES + 1> second;  // the number, or text 943
};
struct Infonum {
  InfonumFlags flags{};
  std::uint8_t last = INFONUM_ENTRIES - 1;
  std::uint8_t list = INFONUM_LIST_TOP;
  std::array<Item, INFONUM_ENTRIES> items{};
  std::array<SimtkItemText, INFONUM_ENTRIES> shown{};
  std::uint8_t count = 0;
};
Infonum N;
InfonumHooks G;

bool hidden() { return ui_word(WORD_HOME_ONLY) == 1; }

void flags_read(InfonumFlags* flags) {
  if (G.flags_read != nullptr) return G.flags_read(flags);
  for (std::size_t i = 0; i < flags->size(); ++i) {
    const std::uint8_t b = sim_image[sim_field::INFO + i * sim_field::INFO_RECORD];
    (*flags)[i] = b == 0xFF ? 0 : b;
  }
}

struct Entry {
  bool present = false, folder = false;
  std::array<char, INFONUM_NAME_BYTES + 1> name{};
  std::uint8_t name_length = 0;
  std::array<char, INFONUM_NUMBER_BYTES + 1> number{};
  std::uint8_t number_length = 0;
};

Entry entry_read(std::uint8_t index) {
  Entry e;
  SimInfoNumber r{};
  r.entry = static_cast<std::uint16_t>(index + 1);
  r.name_capacity = INFONUM_NAME_BYTES;
  r.name = e.name.data();
  r.number_capacity = INFONUM_NUMBER_BYTES;
  r.number = e.number.data();
  if (G.entry_read != nullptr)
    G.entry_read(r);
  else
    sim_info_number_read(r);
  e.name_length = r.name_length <= INFONUM_NAME_BYTES ? r.name_length : INFONUM_NAME_BYTES;
  e.number_length = r.number_length <= INFONUM_NUMBER_BYTES ? r.number_length : INFONUM_NUMBER_BYTES;
  e.present = e.number_length > 0;
  e.folder = e.present && static_cast<std::uint8_t>(e.number[0]) == 0xFF;
  return e;
}

void text_get(std::uint16_t id, Ucs2Char* out, std::size_t chars) {
  out[0] = 0;
  if (simtk_screens().text_get != nullptr) simtk_screens().text_get(id, out, chars);
}

void list_release() {
  if (simtk_screens().list_close != nullptr)
    for (std::uint8_t l = N.list; l >= INFONUM_LIST_TOP && l < INFONUM_LIST_TOP + LEVELS; --l)
      simtk_screens().list_close(l);
}

// Lists the level whose first entry is first: false when an entry has no usable number.
bool level_build(std::uint8_t first) {
  N.count = 0;
  std::uint8_t index = first;
  bool more = infonum_next(N.flags, 0, &index, N.last, hidden());
  while (more && N.count < N.items.size()) {
    const Entry e = entry_read(index);
    if (!e.present) return false;
    Item& item = N.items[N.count];
    item.index = index;
    sim_alpha_decode(reinterpret_cast<const std::uint8_t*>(e.name.data()), e.name_length, item.name.data(),
                     item.name.size());
    item.second.fill(0);
    if (!e.folder) {
      if ((N.flags[index] & INFONUM_PREMIUM) != 0)
        text_get(TEXT_PREMIUM, item.second.data(), item.second.size());
      else
        for (std::size_t k = 0; k < e.number_length; ++k) item.second[k] = static_cast<std::uint8_t>(e.number[k]);
    }
    N.shown[N.count] = {index, item.name.data(), e.folder ? nullptr : item.second.data()};
    ++N.count;
    more = infonum_next(N.flags, 1, &index, N.last, hidden());
  }
  std::array<Ucs2Char, 49> title{};
  text_get(TEXT_TITLE, title.data(), title.size());
  const SimtkScreens& v = simtk_screens();
  return v.list_open == nullptr || v.list_open(N.list, title.data(), N.shown.data(), N.count, 0, EV_CHOSEN);
}

std::uint16_t no_number() {
  if (simtk_screens().note_show != nullptr) {
    std::array<Ucs2Char, 89> text{};
    text_get(TEXT_NO_NUMBER, text.data(), text.size());
    simtk_screens().note_show(0, text.data());
  }
  list_release();
  return APPL_LEAVE_OK;
}

}  // namespace

void infonum_hooks_set(const InfonumHooks& hooks) { G = hooks; }
std::uint8_t infonum_list_id() { return N.list; }

std::uint16_t infonum_handler(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      N = Infonum{};
      flags_read(&N.flags);
      if (ui_word(WORD_OFFERED) != 2 || !infonum_top_exists(N.flags, N.last, hidden())) return APPL_CLOSE_DONE;
      std::uint8_t first = 0;
      while (first < N.last && ((N.flags[first] & INFONUM_LEVEL_MASK) != 1 ||
                                (hidden() && (N.flags[first] & INFONUM_NETWORK) != 0)))
        ++first;
      return level_build(first) ? APPL_HANDLED : no_number();
    }
    case EV_CHOSEN: {
      const auto index = static_cast<std::uint8_t>(arg[0]);
      if (index >= N.flags.size()) return APPL_HANDLED;
      const Entry e = entry_read(index);
      if (!e.present) return no_number();
      if (e.folder) {
        std::uint8_t child = index;
        if (!infonum_next(N.flags, 2, &child, N.last, hidden()) || N.list + 1u >= INFONUM_LIST_TOP + LEVELS)
          return APPL_HANDLED;
        ++N.list;
        return level_build(child) ? APPL_HANDLED : no_number();
      }
      ui_word(WORD_KIND) = (N.flags[index] & INFONUM_PREMIUM) != 0 ? 2 : 1;
      idle_digits.fill(0);
      std::memcpy(idle_digits.data(), e.number.data(), std::min<std::size_t>(e.number_length, IDLE_DIGITS_MAX));
      list_release();
      ui_event_raise(ui_event_word(EV_DIAL, 0));
      return APPL_LEAVE_OK;
    }
    case EV_MENU_BACK: case APPL_BACK: {
      if (simtk_screens().list_close != nullptr) simtk_screens().list_close(N.list);
      if (N.list == INFONUM_LIST_TOP || N.count == 0) return APPL_CLOSE_BACKSTEP;
      // The parent level, from the first entry of its group.
      std::uint8_t parent = N.items[0].index;
      --N.list;
      if (!infonum_parent_first(N.flags, &parent, hidden())) return APPL_CLOSE_BACKSTEP;
      return level_build(parent) ? APPL_HANDLED : no_number();
    }
    case EV_KEY_CHAR:
      list_release();
      ui_event_raise(ui_event_word(EV_KEY_CHAR, 1), arg[0]);
      return APPL_LEAVE_OK;
    case APPL_LEAVE_REQ:
      list_release();
      return APPL_LEAVE_OK;
    case EV_RESET:
      ui_word(WORD_KIND) = 0;
      return code;
    default: return code;
  }
}

void infonum_reset() {
  N = Infonum{};
  G = InfonumHooks{};
}
