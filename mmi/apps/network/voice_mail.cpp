/*
 * Keeps the mailbox numbers of two lines, the message-waiting bits and the selected line, and
 * carries them between the SIM, the EEPROM, the UI words and the status icons. A message-waiting
 * SMS changes the bits, which are stored at once, then shows or clears soft notes and redraws the
 * icons. Numbers come from the EEPROM in one call, or from the SIM in two requests whose answers
 * advance Vm.load_step to 2; until then no dialled number matches. Profile checks and icons use
 * the line and two-line words, so als_init has to set these before they mean anything.
 */
#include "mmi/apps/network/voice_mail.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"

VmState Vm;

namespace {

// Replaced as a whole by vm_hooks_set; vm_reset leaves it alone.
VmHooks g_hooks;

constexpr std::uint16_t kEventSoftnote = 1520, kEventSoftnoteShow = 1523, kEventLine = 2782, kEventLineOut = 2783;
constexpr std::uint8_t kProfileVoiceMail = 0x40, kProfileFax = 0x08, kProfileData = 0x04;
// The SIM's flag word has one nibble per kind. Reading tests for 0xA alone, so any other value,
// not just 0x5, counts as nothing waiting.
constexpr std::uint8_t kNibbleSet = 0xA, kNibbleClear = 0x5;

// The soft note type and the text numbers for one message and for several. The table's row 0 is
// padding that lets a kind index it directly.
struct KindNote {
  std::uint8_t softnote;
  std::uint16_t one, many;
};
// Kinds 1-5; kinds 2 and 3 without two lines take kind 1's note.
constexpr std::array<KindNote, 6> kNotes = {{{0, 0, 0}, {11, 1662, 1663}, {12, 1656, 1656}, {13, 1657, 1657},
                                             {14, 761, 762}, {15, 747, 748}}};

// count is the number of arguments the event carries, so it must agree with how many of a and b
// are given.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

// A hook replaces the framework's note entirely. Otherwise the count is put into the text when it
// is above 1, and a copy of the text goes with the event, which carries just its address.
void note_show(std::uint8_t type, std::uint16_t text, std::uint16_t count) {
  if (g_hooks.softnote) return g_hooks.softnote(type, text, count);
  const std::uint8_t* ref = count > 1 ? text_format(text_ref(text), {static_cast<std::uint32_t>(count)}) : text_ref(text);
  raise(kEventSoftnote, 2, type, reinterpret_cast<std::uintptr_t>(text_ref_copy(ref)));
}

void note_clear(std::uint8_t type) {
  if (g_hooks.softnote_clear) return g_hooks.softnote_clear(type);
  softnote_clear(type, 4);
}

bool two_lines() { return ui_word(VM_WORD_TWO_LINES) == 1; }

// Byte 16 of the current line's profile, or nothing.
bool profile_byte16(std::uint8_t* out) {
  // The profile is read as 16-bit words, so byte 16 is the low half of word 8.
  std::uint16_t profile[10] = {};
  if (!sim_info_read_line_profile(static_cast<std::uint8_t>(ui_word(VM_WORD_LINE)), profile)) return false;
  *out = static_cast<std::uint8_t>(profile[8]);
  return true;
}

// n is the waiting kind minus one.
bool bit(unsigned n) { return (Vm.waiting >> n) & 1u; }

// Copies at most 30 characters over a zeroed field, so the result has an end even if the source is
// longer. The source must not be the field itself, which is cleared first.
void copy_number(std::array<char, VM_NUMBER_BYTES>* to, const char* from) {
  to->fill(0);
  for (std::size_t i = 0; i + 1 < VM_NUMBER_BYTES && from[i] != 0; ++i) (*to)[i] = from[i];
}

// A stored field that holds anything but dialling characters (an erased EEPROM reads 0xFF)
// is no number: it would be dialled as it stands.
void drop_unless_number(std::array<char, VM_NUMBER_BYTES>* number) {
  // One foreign character empties the whole field; keeping the part before it would leave a
  // different number to dial.
  for (std::size_t i = 0; i < number->size() && (*number)[i] != 0; ++i)
    if (std::strchr("0123456789*#+pw", (*number)[i]) == nullptr) return number->fill(0);
}

// The SIM's answer to the last mailbox read of the loading, and the names it gave the lines
// (kept so that a number stored on the SIM keeps its line's name).
SimTextPair g_sim_read{};
std::array<std::array<char, sizeof(SimTextPair::name)>, 2> g_sim_names{};

void sim_ask(std::uint16_t index) {
  g_sim_read = SimTextPair{};
  g_sim_read.index = index;
  sim_mailbox_number_read(g_sim_read);
}

// Line index's number from the SIM's answer, when it was read.
void take_sim_answer(std::uint8_t result, std::array<char, VM_NUMBER_BYTES>* line, std::size_t index) {
  // Emptied before the result is looked at, so a failed read leaves no old number or name behind.
  line->fill(0);
  g_sim_names[index].fill(0);
  if (result != VM_SIM_NUMBER_READ) return;
  // A field filled to its last byte has no end of its own, and copy_number reads up to one.
  g_sim_read.number[sizeof g_sim_read.number - 1] = 0;
  g_sim_read.name[sizeof g_sim_read.name - 1] = 0;
  copy_number(line, g_sim_read.number);
  drop_unless_number(line);
  std::memcpy(g_sim_names[index].data(), g_sim_read.name, sizeof g_sim_read.name);
}

}  // namespace

void vm_reset() {
  // The fresh state has load_step 2 and empty numbers: loading counts as finished, yet nothing
  // matches. The UI words are not touched.
  Vm = VmState{};
  g_sim_names = {};
}
void vm_hooks_set(const VmHooks& hooks) { g_hooks = hooks; }

// A mask of several bits passes when one of them is set in the profile.
bool vm_profile_allows(std::uint8_t mask) {
  std::uint8_t b16 = 0;
  return !profile_byte16(&b16) || (b16 & mask) != 0;
}

void vm_waiting_read() {
  std::uint8_t phone = 0;
  ee_var_read(&phone, 1, VM_VAR_WAITING);
  std::uint16_t w = 0;
  if (phone & 0x01) w |= 1u << 0;
  if (phone & 0x08) w |= 1u << 1;
  if (phone & 0x10) w |= 1u << 2;
  std::uint16_t flags = 0;
  std::uint8_t sizes[17] = {};
  if (sim_info_read_vm_waiting_flags(&flags) == SIM_INFO_OK) {
    w = static_cast<std::uint16_t>(w & ~0x06u);
    if ((flags & 0x0F) == kNibbleSet) w |= 1u << 1;
    if (((flags >> 4) & 0x0F) == kNibbleSet) w |= 1u << 2;
    // The fax and data nibbles are in the upper byte of the flags, used when this size is above 1;
    // otherwise the phone's bits stand in.
    if (sim_info_read_file_sizes(sizes) == SIM_INFO_OK && sizes[7] > 1) {
      if (((flags >> 8) & 0x0F) == kNibbleSet) w |= 1u << 3;
      if (((flags >> 12) & 0x0F) == kNibbleSet) w |= 1u << 4;
    } else {
      if (phone & 0x04) w |= 1u << 3;
      if (phone & 0x02) w |= 1u << 4;
    }
  }
  Vm.waiting = w;
}

void vm_waiting_store() {
  std::uint16_t flags = 0;
  if (sim_info_read_vm_waiting_flags(&flags) == SIM_INFO_OK) {
    // The read only shows that the SIM has these flags; its value is dropped and all four nibbles
    // are built anew.
    flags = 0;
    for (unsigned k = 0; k < 4; ++k)
      flags |= static_cast<std::uint16_t>((bit(k + 1) ? kNibbleSet : kNibbleClear) << (4 * k));
    sim_info_write_vm_waiting_flags(flags);
  }
  const std::uint8_t phone = static_cast<std::uint8_t>((bit(0) ? 0x01 : 0) | (bit(1) ? 0x08 : 0) |
                                                       (bit(2) ? 0x10 : 0) | (bit(3) ? 0x04 : 0) | (bit(4) ? 0x02 : 0));
  ee_var_write(&phone, 1, VM_VAR_WAITING);
}

void vm_waiting_set(std::uint8_t kind, bool on) {
  // A kind of 0 would give a negative shift, and one above VM_DATA a bit with no meaning here.
  if (kind < VM_VOICE || kind > VM_DATA) return;
  const auto mask = static_cast<std::uint16_t>(1u << (kind - 1));
  Vm.waiting = on ? static_cast<std::uint16_t>(Vm.waiting | mask) : static_cast<std::uint16_t>(Vm.waiting & ~mask);
  vm_waiting_store();
}

// The record must have all 7 bytes. A kind whose flag is missing or whose profile bit forbids it
// keeps its state; a flag with a count of 0 clears it. For example, flag 0x02 with 3 in byte 3
// sets bit 1 and shows note 12 with two lines, or note 11 with text 1663 and the count 3 with one.
void vm_waiting_from_sms(const std::uint8_t* r) {
  if (r == nullptr) return;
  const bool voice = vm_profile_allows(kProfileVoiceMail);
  struct Step {
    std::uint8_t flag, kind, count_at;
    bool allowed;
  };
  const Step steps[] = {{0x01, VM_VOICE, 2, voice},
                        {0x02, VM_VOICE_LINE1, 3, voice},
                        {0x04, VM_VOICE_LINE2, 4, voice},
                        {0x10, VM_DATA, 6, vm_profile_allows(kProfileData)},
                        {0x08, VM_FAX, 5, vm_profile_allows(kProfileFax)}};
  for (const Step& s : steps) {
    if ((r[0] & s.flag) == 0 || !s.allowed) continue;
    const std::uint8_t count = r[s.count_at];
    vm_waiting_set(s.kind, count != 0);
    // Affects just the note; the waiting bit is still kept under the kind the SMS named.
    const bool single = (s.kind == VM_VOICE_LINE1 || s.kind == VM_VOICE_LINE2) && !two_lines();
    const KindNote& n = kNotes[single ? std::uint8_t{VM_VOICE} : s.kind];
    if (count == 0)
      note_clear(n.softnote);
    else
      note_show(n.softnote, count == 1 ? n.one : n.many, count);
  }
  // Done after the loop, so the icon reflects all kinds of the record and not an intermediate
  // state.
  vm_waiting_indicator_update();
  raise(kEventSoftnoteShow);
}

void vm_waiting_indicator_update() {
  // Cleared first, so a profile that forbids the icon or a state with nothing waiting needs no
  // branch of its own.
  status_item_clear(VM_STATUS_VOICE);
  if (vm_profile_allows(kProfileVoiceMail)) {
    if (two_lines()) {
      if (bit(1) && bit(2))
        status_item_set(VM_STATUS_VOICE, VM_ICON_BOTH);
      else if (bit(1))
        status_item_set(VM_STATUS_VOICE, VM_ICON_LINE1);
      else if (bit(2))
        status_item_set(VM_STATUS_VOICE, VM_ICON_LINE2);
    } else if (Vm.waiting & 0x07) {
      // With one line the three voice bits share an icon, whichever line the SMS named.
      status_item_set(VM_STATUS_VOICE, VM_ICON_SINGLE);
    }
  }
  status_item_clear(VM_STATUS_FAX);
  status_item_clear(VM_STATUS_DATA);
  if (bit(3) && vm_profile_allows(kProfileFax)) status_item_set(VM_STATUS_FAX, 1);
  if (bit(4) && vm_profile_allows(kProfileData)) status_item_set(VM_STATUS_DATA, 2);
}

// With the SIM that was in before, the phone's byte is left for vm_waiting_read to restore from.
// With another SIM it is zeroed, since it describes someone else's messages.
void vm_waiting_flags_reset(bool last_sim) {
  Vm.waiting = 0;
  if (!last_sim) {
    const std::uint8_t zero = 0;
    ee_var_write(&zero, 1, VM_VAR_WAITING);
  }
}

void mailbox_numbers_load_eeprom() {
  // The extra byte stays zero, so the 31 bytes read are followed by an end.
  char number[VM_NUMBER_BYTES + 1] = {};
  Vm.line1.fill(0);
  Vm.line2.fill(0);
  // The variables hold 31 bytes: a stored number without its end is cut at 30 here.
  if (ee_var_read(number, VM_NUMBER_BYTES, VM_VAR_LINE1)) copy_number(&Vm.line1, number);
  std::memset(number, 0, sizeof number);
  if (ee_var_read(number, VM_NUMBER_BYTES, VM_VAR_LINE2)) copy_number(&Vm.line2, number);
  drop_unless_number(&Vm.line1);
  drop_unless_number(&Vm.line2);
  Vm.load_step = 2;
}

bool vm_sim_holds_numbers() {
  std::uint32_t services = 0;
  // Both bits are required; one alone, or a failed read, leaves the numbers to the EEPROM.
  return sim_info_read_line_services(&services) && (services & VM_SIM_HOLDS_NUMBERS) == VM_SIM_HOLDS_NUMBERS;
}

void mailbox_numbers_load() {
  if (!vm_sim_holds_numbers()) {
    ui_word(VM_WORD_SIM_READING) = 0;
    return mailbox_numbers_load_eeprom();
  }
  ui_word(VM_WORD_SIM_READING) = 1;
  // The step is set before asking, because the answer is assigned to a line by it. It also stops
  // matching against the numbers of the previous load.
  Vm.load_step = 0;
  sim_ask(0);
}

void mailbox_numbers_sim_answer(std::uint8_t result) {
  if (Vm.load_step == 0) {
    take_sim_answer(result, &Vm.line1, 0);
    Vm.load_step = 1;
    return sim_ask(1);
  }
  if (Vm.load_step != 1) return;
  take_sim_answer(result, &Vm.line2, 1);
  if (Vm.line2[0] == 0 && Vm.line1[0] != 0) Vm.line2 = Vm.line1;
  Vm.load_step = 2;
  ui_word(VM_WORD_SIM_READING) = 0;
}

// Comparing tails lets 0305550123 match +49305550123, as both end in 5550123.
bool mailbox_number_matches(const char* dialled) {
  if (Vm.load_step != 2 || dialled == nullptr) return false;
  const std::size_t n = std::strlen(dialled);
  auto tail_equal = [&](const std::array<char, VM_NUMBER_BYTES>& box) {
    const std::size_t m = std::strlen(box.data());
    // An empty mailbox would otherwise equal an empty dialled number.
    if (m == 0) return false;
    // A number shorter than the compared tail matches only as a whole.
    if (n < VM_MATCH_DIGITS || m < VM_MATCH_DIGITS) return n == m && std::memcmp(dialled, box.data(), n) == 0;
    return std::memcmp(dialled + n - VM_MATCH_DIGITS, box.data() + m - VM_MATCH_DIGITS, VM_MATCH_DIGITS) == 0;
  };
  Vm.match = static_cast<std::uint8_t>((tail_equal(Vm.line1) ? 1 : 0) | (tail_equal(Vm.line2) ? 2 : 0));
  if (Vm.match != 0) Vm.match_state = 4;
  return Vm.match != 0;
}

// The number in Vm changes last, so a refused length or a failed EEPROM write leaves the old one
// in use.
bool mailbox_number_store(const char* number) {
  if (number == nullptr || std::strlen(number) >= VM_NUMBER_BYTES) return false;
  std::array<char, VM_NUMBER_BYTES> field{};
  copy_number(&field, number);
  const bool line2 = ui_word(VM_WORD_LINE) == 1;
  if (vm_sim_holds_numbers()) {
    // The SIM's field is shorter than the EEPROM's: a number it cannot hold is refused.
    if (std::strlen(number) > VM_SIM_NUMBER_CHARS) return false;
    SimTextPair record{};
    record.index = line2 ? 1 : 0;
    std::memcpy(record.number, field.data(), std::min(sizeof record.number, field.size()));
    // The write covers number and name together, so the name read at loading has to be put back
    // in.
    std::memcpy(record.name, g_sim_names[record.index].data(), sizeof record.name);
    sim_mailbox_number_write(record);
  } else if (!ee_var_write(field.data(), VM_NUMBER_BYTES, line2 ? VM_VAR_LINE2 : VM_VAR_LINE1)) {
    return false;
  }
  (line2 ? Vm.line2 : Vm.line1) = field;
  return true;
}

const char* mailbox_number_of_line(std::uint8_t line) { return line == 1 ? Vm.line2.data() : Vm.line1.data(); }

void als_init(bool last_sim) {
  // Starts from one line with changing allowed; the profile and the lock below alter this where
  // the SIM says so.
  ui_word(VM_WORD_TWO_LINES) = 0;
  ui_word(VM_WORD_LINE_CHANGE) = 1;
  std::uint16_t profile[10] = {};
  if (sim_info_read_line_profile(0, profile)) {
    if (profile[5] & 0x01) {  // byte 10 bit 0
      ui_word(VM_WORD_TWO_LINES) = 1;
      std::uint16_t select = 0, lock = 0;
      // Bit 0 set means the first line, so the sense is reversed: a select value with bit 0 clear
      // gives word 1. If it cannot be read, a known SIM keeps the line already in the word and
      // another one starts on the first.
      if (sim_info_read_line_select(&select) == SIM_INFO_OK)
        ui_word(VM_WORD_LINE) = (select & 1) ? 0 : 1;
      else if (!last_sim)
        ui_word(VM_WORD_LINE) = 0;
      if (sim_info_read_line_lock(&lock) == SIM_INFO_OK && (lock & 1)) ui_word(VM_WORD_LINE_CHANGE) = 0;
    } else {
      ui_word(VM_WORD_LINE) = 0;
    }
  } else if (!last_sim) {
    ui_word(VM_WORD_LINE) = 0;
  }
  Vm.remembered_line = static_cast<std::uint8_t>(ui_word(VM_WORD_LINE));
  ui_word(VM_WORD_LINE_OUT) = ui_word(VM_WORD_LINE);
  // Raised after both words are final, since they are also the events' arguments.
  raise(kEventLine, 1, ui_word(VM_WORD_LINE));
  raise(kEventLineOut, 1, ui_word(VM_WORD_LINE_OUT));
}

// Lines above 1 are taken as 1. Just bit 0 of the SIM's word is changed, so it is read first, and
// nothing is written when that fails.
void als_line_change(std::uint8_t line) {
  ui_word(VM_WORD_LINE) = line > 1 ? 1 : line;
  Vm.remembered_line = static_cast<std::uint8_t>(ui_word(VM_WORD_LINE));
  std::uint16_t select = 0;
  if (sim_info_read_line_select(&select) == SIM_INFO_OK)
    sim_info_write_line_select(static_cast<std::uint16_t>(ui_word(VM_WORD_LINE) == 0 ? (select | 1) : (select & ~1u)));
  als_indicator_update();
  // Profiles belong to a line, so an icon allowed on one may be forbidden on the other; this has
  // to follow the change of the line word.
  vm_waiting_indicator_update();
  ui_word(18) = ui_word(ui_word(VM_WORD_LINE) == 0 ? 47 : 48);
}

void als_indicator_update() {
  // Without a second line there is nothing to tell apart, so the icon is removed.
  if (!two_lines()) return status_item_clear(ALS_STATUS_LINE);
  if (ui_word(VM_WORD_LINE) == 1)
    status_item_set(ALS_STATUS_LINE, 34);
  else
    status_item_set(ALS_STATUS_LINE, 33);
}

bool als_line_lock_store(std::uint8_t value) {
  std::uint16_t lock = 0;
  if (sim_info_read_line_lock(&lock) != SIM_INFO_OK) return false;
  // The SIM's bit 0 means locked, the opposite of value: 0 sets it and anything else clears it,
  // leaving the other bits as read.
  lock = static_cast<std::uint16_t>(value == 0 ? (lock | 1) : (lock & ~1u));
  if (sim_info_write_line_lock(lock) != SIM_INFO_OK) return false;
  // Set after the SIM has accepted the write, so the word agrees with what als_init will read next
  // time.
  ui_word(VM_WORD_LINE_CHANGE) = value == 0 ? 0 : 1;
  return true;
}
