// Voice mailbox numbers per line, message-waiting indication (voice per line, fax, data)
// from SMS and the SIM, and the alternate line service. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t VM_NUMBER_BYTES = 31;  // 30 digits and the end
inline constexpr std::size_t VM_MATCH_DIGITS = 7;
inline constexpr std::int32_t VM_VAR_LINE1 = 1826, VM_VAR_LINE2 = 1827, VM_VAR_WAITING = 1828;

// Waiting kinds (kind k is state bit k - 1).
enum VmKind : std::uint8_t { VM_VOICE = 1, VM_VOICE_LINE1 = 2, VM_VOICE_LINE2 = 3, VM_FAX = 4, VM_DATA = 5 };

// UI words of the lines.
inline constexpr int VM_WORD_LINE = 45, VM_WORD_TWO_LINES = 121, VM_WORD_LINE_CHANGE = 122, VM_WORD_LINE_OUT = 123;

// Status items and their icons.
inline constexpr std::uint8_t VM_STATUS_VOICE = 15, VM_STATUS_FAX = 16, VM_STATUS_DATA = 17, ALS_STATUS_LINE = 12;
inline constexpr std::uint16_t VM_ICON_SINGLE = 39, VM_ICON_LINE1 = 40, VM_ICON_LINE2 = 41, VM_ICON_BOTH = 42;

struct VmState {
  std::uint16_t waiting = 0;
  std::array<char, VM_NUMBER_BYTES> line1{}, line2{};
  std::uint8_t load_step = 2;
  std::uint8_t match = 0;
  std::uint8_t match_state = 0;
  std::uint8_t remembered_line = 0;
};
extern VmState Vm;
void vm_reset();

// What the waiting indication tells and asks; unset: soft notes through the framework.
struct VmHooks {
  void (*softnote)(std::uint8_t type, std::uint16_t text, std::uint16_t count) = nullptr;
  void (*softnote_clear)(std::uint8_t type) = nullptr;
};
void vm_hooks_set(const VmHooks& hooks);

void vm_waiting_read();
void vm_waiting_store();
void vm_waiting_set(std::uint8_t kind, bool on);
// An SMS message-waiting record: flag byte 0, counts in bytes 2 (voice), 3 (line 1),
// 4 (line 2), 5 (fax) and 6 (data).
inline constexpr std::size_t VM_SMS_RECORD_BYTES = 7;
void vm_waiting_from_sms(const std::uint8_t* record);
void vm_waiting_indicator_update();
void vm_waiting_flags_reset(bool last_sim);
// Whether the current line's profile lets voice mail (0x40), fax (0x08) or data (0x04) show;
// true when the SIM has no line profiles.
bool vm_profile_allows(std::uint8_t bit);

// Mailbox numbers. The SIM holds them when its line-service word has bits 0x10000 and
// 0x20000 (UI word 181 is 1 while they are read from it); otherwise the EEPROM does.
inline constexpr int VM_WORD_SIM_READING = 181;
inline constexpr std::uint32_t VM_SIM_HOLDS_NUMBERS = 0x30000;
inline constexpr std::uint8_t VM_SIM_NUMBER_READ = 153;  // the SIM's mailbox answer (5116) on success
inline constexpr std::uint16_t VM_EV_SIM_ANSWER = 5116;
inline constexpr std::size_t VM_SIM_NUMBER_CHARS = 26;  // the SIM record's number field
bool vm_sim_holds_numbers();
// Mode 1 (SIM ready): the EEPROM's numbers, or the SIM asked for line 1's.
void mailbox_numbers_load();
void mailbox_numbers_load_eeprom();
// Mode 2: the SIM's answer while UI word 181 is 1; line 2 asked next, then an empty line 2
// takes line 1's number.
void mailbox_numbers_sim_answer(std::uint8_t result);
// Mode 3: whether the dialled number's last 7 digits equal a mailbox number's last 7.
bool mailbox_number_matches(const char* dialled);
// Stores the number for the current line (on the SIM, with the name it gave the line, when it
// holds the numbers); false when it is longer than 30 digits (26 on the SIM).
bool mailbox_number_store(const char* number);
const char* mailbox_number_of_line(std::uint8_t line);

void als_init(bool last_sim);
void als_line_change(std::uint8_t line);
void als_indicator_update();
bool als_line_lock_store(std::uint8_t value);  // 0 locks, 1 unlocks
