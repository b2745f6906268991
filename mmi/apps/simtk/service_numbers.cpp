// Application 187: the SIM's service numbers, read one record at a time into run-time list
// 32; the chosen one is read again and dialled from the idle digits. UI task only.
#include <array>
#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/simtk/infonum.h"
#include "mmi/apps/simtk/simtk.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/sim/sim_info.h"

namespace {

constexpr std::uint8_t LIST_SDN = 32;
constexpr std::uint16_t EV_READ_NEXT = 5352, EV_READ = 5350, EV_READ_FAILED = 5351, EV_HIGHLIGHT = 908,
                        EV_CHOSEN = 880, EV_DIAL = 1010, EV_REACTIVATED = 1517;
constexpr std::uint16_t TEXT_TITLE = 913, TEXT_NONE = 1248, TEXT_UNAVAILABLE = 1113;
constexpr std::uint8_t SIM_SKIP_RECORD = 180;
constexpr int WORD_STEP = 63;

struct Sdn {
  std::uint16_t count = 0;  // records on the SIM
  std::uint8_t read = 0;    // the next record to read
  std::uint8_t items = 0;
  std::uintptr_t highlighted = 0;
  std::array<std::array<Ucs2Char, SDN_TEXT_BYTES / 2>, SDN_RECORDS_MAX> texts{};
  std::array<SimtkItemText, SDN_RECORDS_MAX> list{};
};
Sdn D;
SdnHooks G;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { ui_event_raise(ui_event_word(code, count), a); }
std::uint16_t& step() { return ui_word(WORD_STEP); }

void list_release() {
  if (simtk_screens().list_close != nullptr) simtk_screens().list_close(LIST_SDN);
}
void note_text(std::uint8_t kind, std::uint16_t id) {
  const SimtkScreens& v = simtk_screens();
  std::array<Ucs2Char, 89> text{};
  if (v.text_get != nullptr) v.text_get(id, text.data(), text.size());
  if (v.note_show != nullptr) v.note_show(kind, text.data());
}
void list_show() {
  const SimtkScreens& v = simtk_screens();
  std::array<Ucs2Char, 49> title{};
  if (v.text_get != nullptr) v.text_get(TEXT_TITLE, title.data(), title.size());
  if (v.list_open != nullptr) v.list_open(LIST_SDN, title.data(), D.list.data(), D.items, 0, EV_CHOSEN);
}
void record_read(std::uint8_t index) {
  if (G.record_read != nullptr)
    G.record_read(index);
  else
    sim_number_list_read(index);
}

}  // namespace

void sdn_hooks_set(const SdnHooks& hooks) { G = hooks; }

bool sdn_item_add(const SimNumberListEntry* record) {
  bool added = false;
  if (record != nullptr && D.items < D.texts.size() && sdn_item_text(*record, D.texts[D.items].data())) {
    D.list[D.items] = {record->index, D.texts[D.items].data()};
    ++D.items;
    added = true;
  }
  return added;
}

bool sdn_menu_check() {
  SimFixedInfo info{};
  return sim_info_read_fixed_info(&info) == SIM_INFO_OK;
}

std::uint16_t sdn_handler(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      SimFixedInfo info{};
      if (sim_info_read_fixed_info(&info) != SIM_INFO_OK) {
        note_text(0, TEXT_UNAVAILABLE);
        return APPL_CLOSE_BACKSTEP;
      }
      D = Sdn{};
      D.count = info.a;
      step() = 0;
      raise(EV_READ_NEXT);
      return APPL_HANDLED;
    }
    case EV_READ_NEXT:
      if (D.read < D.count && D.read < SDN_RECORDS_MAX) {
        record_read(D.read);
        return APPL_HANDLED;
      }
      if (step() != 0 && D.items > 0) {
        if (step() == 1) step() = 2;
        return APPL_HANDLED;
      }
      list_release();
      note_text(2, TEXT_NONE);
      return APPL_CLOSE_BACKSTEP;
    case EV_READ: {
      auto* record = reinterpret_cast<SimNumberListEntry*>(arg[0]);
      if (record == nullptr) return APPL_HANDLED;
      if (step() == 3) {
        char digits[31];
        sdn_number_text(*record, digits);
        os_mem_free(record);
        idle_digits.fill(0);
        std::memcpy(idle_digits.data(), digits, std::strlen(digits));
        raise(EV_DIAL);
        list_release();
        return APPL_LEAVE_OK;
      }
      const bool added = sdn_item_add(record);
      os_mem_free(record);  // the record is ours in every case
      if (added) {
        if (step() == 0) step() = 1;
        list_show();
      }
      ++D.read;
      raise(EV_READ_NEXT);
      return APPL_HANDLED;
    }
    case EV_READ_FAILED:
      if (step() == 3) step() = 2;
      if (arg[0] == SIM_SKIP_RECORD) {
        ++D.read;
        raise(EV_READ_NEXT);
        return APPL_HANDLED;
      }
      // The sample records end with an invalid index: the list is whole.
      if (step() != 0 && D.items > 0) {
        step() = 2;
        return APPL_HANDLED;
      }
      list_release();
      return APPL_LEAVE_OK;
    case EV_HIGHLIGHT:
      D.highlighted = arg[0];
      return APPL_HANDLED;
    case EV_CHOSEN:
      // Only once every record has been read.
      if (step() != 2) return APPL_HANDLED;
      step() = 3;
      D.read = static_cast<std::uint8_t>(arg[0]);
      record_read(D.read);
      return APPL_HANDLED;
    case EV_REACTIVATED: return APPL_HANDLED;
    case APPL_RESUME:
      list_release();
      return arg[0] == APPL_RESUME_DONE || arg[0] == APPL_RESUME_BACKSTEP ? APPL_CLOSE_BACKSTEP : APPL_LEAVE_OK;
    case APPL_BACK:
      list_release();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      list_release();
      return APPL_LEAVE_OK;
    default: return code;
  }
}

void sdn_reset() {
  D = Sdn{};
  G = SdnHooks{};
}
