// The SMS server: routes arriving messages (SIM data download, special-message decoders,
// immediate display, SIM storage), keeps the message index of 45 locations and the
// concatenation records, serves reading, status, deleting and the parameters over the SIM's
// SMS slots, submits outgoing parts one at a time, and acknowledges or rejects each received
// message towards the network. Runs in the UI task: the routers hand it their events, it
// answers with MMI events raised in the same task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SMS_SLOT_RECORD = 255;
inline constexpr std::size_t SMS_INDEX_ENTRIES = 45;
inline constexpr std::size_t SMS_INDEX_ENTRY = 36;
inline constexpr std::size_t SMS_CONCAT_RECORDS = 46;
inline constexpr std::size_t SMS_SUBMIT_QUEUE = 7;
inline constexpr std::size_t SMS_STORE_QUEUE = 7;
inline constexpr std::size_t SMS_RECEIVE_ACK = 174;
inline constexpr std::size_t SMS_RECEIVE_ERROR = 5;
inline constexpr std::size_t SMS_SEND_ACK = 175;
inline constexpr std::size_t SMS_SEND_ERROR = 5;
inline constexpr std::size_t SMS_PARAMS_RECORD = 46;
inline constexpr std::uint8_t SMS_NO_CONCAT = 0xFF;

// Client states and requesters.
inline constexpr std::uint8_t SMS_IDLE = 100, SMS_SILENT = 101, SMS_MESSAGES = 102, SMS_ARRIVAL = 103,
                              SMS_SIMTK = 104, SMS_PARAMS_ALTERNATE = 105;
// Network causes.
inline constexpr std::uint8_t SMS_CAUSE_MEMORY_EXCEEDED = 22, SMS_CAUSE_PROTOCOL = 111;

// What the server reaches above the platform; filled in at start-up. Unset, the decoders and
// message-waiting checks take nothing, the network answers only trace, the MMI words read 0.
struct SmsServerHooks {
  // Raises an MMI event in the UI task (the receiver releases record arguments).
  void (*ui_event_raise)(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b,
                         std::uintptr_t c) = nullptr;
  std::uint16_t (*ui_word_get)(int n) = nullptr;
  // The MMI's SMS application word (6 when the messages application is ready).
  std::uint16_t (*sms_application_state)() = nullptr;
  // Message-waiting checks and the special-message decoders: each gets a copy it owns; true
  // when it took the message (the store-type check always releases).
  bool (*mwi_discard_check)(std::uint8_t* copy) = nullptr;
  void (*mwi_store_check)(std::uint8_t* copy) = nullptr;
  std::array<bool (*)(std::uint8_t* copy), 3> decoders{};
  // The call server's answers towards the network (they release the record).
  void (*cs_sms_indicate_mt_ack)(std::uint8_t* record) = nullptr;
  void (*cs_sms_indicate_mt_error)(std::uint8_t* record) = nullptr;
  void (*cs_sms_memory_available)() = nullptr;
};
void sms_server_hooks_set(const SmsServerHooks& hooks);

// An index entry and a concatenation record.
using SmsIndexEntry = std::array<std::uint8_t, SMS_INDEX_ENTRY>;
struct SmsConcatRecord {
  std::uint8_t memory_type, location, sequence, total;
  std::uint16_t reference;
  std::uint8_t first_part, first_record, relinked, window_start, window_end;
};
// The reassembly record the messages application fills.
inline constexpr std::size_t SMS_WINDOW_MAX = 7;
struct SmsReassembly {
  std::uint8_t state = 0;  // 1 complete, 2 parts missing, 3 a further part is stored
  std::uint8_t window = 0, windows = 0;
  std::uint8_t current = SMS_NO_CONCAT, next = SMS_NO_CONCAT;
  std::uint8_t added = 0;
  std::array<std::uint8_t, SMS_CONCAT_RECORDS> list{};
  std::array<std::intptr_t, SMS_WINDOW_MAX + 1> slot{};  // slot records by position, ended by -1
};

// Operations by event (the routers' names); records given are released or kept as stated.
void sms_client_init();
void sms_index_reset(std::uintptr_t capacity);                                   // 5202
void sms_storage_ind(std::uint8_t* slot_record);                                 // 5203
void sms_delete_result(std::uintptr_t answer);                                   // 5204
void sms_memory_status_set(std::uintptr_t requester, std::uintptr_t memory, std::uintptr_t value);  // 5209
void sms_memory_status_reset(std::uintptr_t requester, std::uintptr_t memory);   // 5210
void sms_store_request(std::uintptr_t requester, std::uint8_t* slot_record);     // 5211
void sms_read_req(std::uintptr_t requester, std::uint8_t* request);              // 5212 {flags, location}
void sms_delete_req(std::uintptr_t requester, std::uintptr_t location);          // 5213
void sms_submit(std::uintptr_t requester, std::uint8_t* submit_record, std::uintptr_t code = 0);  // 5218
void sms_mt_receive(std::uint8_t* record);                                       // 5219
void sms_memory_available_check();                                               // 5221
void sms_memory_full_set(std::uintptr_t flag);                                   // 5222
void sms_params_read_req(std::uintptr_t requester, std::uintptr_t value);        // 5223
void sms_params_write_req(std::uintptr_t requester, std::uint8_t* record);       // 5224
void sms_read_result(std::uintptr_t answer, std::uint8_t* slot_record);          // 5225
void sms_store_result(std::uintptr_t answer, std::uintptr_t location, std::uintptr_t);  // 5226
void sms_status_set_result(std::uintptr_t answer, std::uintptr_t location);      // 5227
void sms_params_read_result(std::uintptr_t answer);                              // 5228
void sms_params_write_result(std::uintptr_t answer);                             // 5229
void sms_scan_start(std::uintptr_t answer);                                      // 5230
void sms_mt_ack(std::uint8_t* ack);                                              // 5231
void sms_mt_reject(std::uint8_t* error);                                         // 5232
void sms_submit_done(std::uint8_t* ack);                                         // 5233
void sms_submit_result(std::uint8_t* error);                                     // 5234
void sms_index_reply(std::uintptr_t requester);                                  // 5235
void sms_memory_status_reply(std::uint8_t* answer);  // the SIM toolkit's download answer
// By name, for the routers' calls; false for a name the server does not serve.
bool sms_server_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);

// Direct calls.
void sms_status_set(std::uint8_t location, std::uint8_t status);
bool sms_busy();
bool sms_client_ready();  // the storage state is idle
void sms_event_raise(std::uint16_t code, unsigned count, std::uintptr_t a = 0, std::uintptr_t b = 0,
                     std::uintptr_t c = 0);
const std::array<SmsIndexEntry, SMS_INDEX_ENTRIES>& sms_index_table_get();
std::uint8_t sms_capacity();
std::uint8_t sms_unread_count();
std::uint8_t sms_index_flag_count();
const SmsConcatRecord* sms_concat_ref_get(std::uint8_t n);
std::uint8_t sms_concat_count();
std::uint8_t sms_concat_next_part(const SmsReassembly& r, std::uint8_t position);
bool sms_concat_same_message(std::uint8_t entry, const SmsConcatRecord& record);
std::uint8_t sms_concat_part_add(SmsReassembly& r, std::uint8_t* slot_record);
void simtk_sms_send_timeout();
// The SIM toolkit's send flags: bit 0 answer with 3113, bit 3 a send is pending.
void simtk_sms_flags_set(std::uint8_t flags, bool reported);

// Tests: every state back to before sms_client_init, the hooks unset.
void sms_server_reset();
