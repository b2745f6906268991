/*
 * Turns dial requests into call-creation records, opens the slot that shows an outgoing call, and
 * passes on what the SIM's call control lets through. A dial request takes its number from the
 * shared Dial state or from a heap structure of the caller, is packed into one heap block and
 * leaves as event 2762. When no block can be built, a note is shown and the last number returns to
 * the dial buffer. Redials and most phonebook locations go round instead: they refill the buffer
 * and raise 1010. A block belongs to whoever receives it.
 */
#include "mmi/apps/calls/call_requests.h"

#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_dialler.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/servers/calls/call_server.h"
#include "port/byte_order.h"

#include <cstring>

namespace {

SimCallControlHooks g_control;

constexpr std::uint8_t BCD_TON_NPI = 0x01;    // ISDN numbering plan
// Stays below the 31 bytes of CALL_NUMBER_BUFFER. The longest accepted text, 32 digits, needs 18:
// a length byte, a type byte and 16 bytes of digit pairs.
constexpr std::uint8_t BCD_CAPACITY = 30;
constexpr std::uint16_t TEXT_NOT_DIALLABLE = 1107;
constexpr std::uint16_t TEXT_NO_SLOT = 562;
constexpr std::uint16_t TEXT_VOICE_MAILBOX = 1652;
constexpr std::uint8_t SIMTK_RESULT_FAILED = 32;

// Null when the heap has no room. The zero fill is relied on: record fields left unset and the
// name terminators of the snapshot come from it.
std::uint8_t* zeroed(std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (p != nullptr) std::memset(p, 0, n);
  return p;
}

void* pointer_at(const std::uint8_t* record, std::size_t at) {
  void* p = nullptr;
  std::memcpy(&p, record + at, sizeof p);
  return p;
}
void pointer_put(std::uint8_t* record, std::size_t at, const void* p) { std::memcpy(record + at, &p, sizeof p); }

std::uint8_t* copy_block(const void* from, std::size_t n) {
  if (from == nullptr) return nullptr;
  std::uint8_t* p = zeroed(n);
  if (p != nullptr) std::memcpy(p, from, n);
  return p;
}

// The request failed: the typed number comes back and the user is told.
void dial_failed() {
  // Kinds 0 and 2 set last_number just before, so the user gets back the text just tried. Kinds 4
  // and 5 leave it alone, and an earlier number returns.
  Dial.buffer = Dial.last_number;
  call_note(TEXT_NOT_DIALLABLE);
}

void last_number_set(const char* number) {
  Dial.last_number_exists = dial_text_set(Dial.last_number, number) && number != nullptr && *number != 0;
}

// A phonebook location typed in idle: its stored number takes the typed text's place. Unless
// that is itself a location, it goes round as a typed number again, so a network string, fixed
// dialling and a post-dial part apply to it as they would to the number typed. False when the
// request is done with here.
bool location_take() {
  char number[CALL_NUMBER_DIGITS + 1] = {};
  // A missing hook, a failed lookup and an empty entry count alike. last_number takes the typed
  // text first, because dial_failed copies it back into the buffer.
  if (!dial_hooks().location_number || !dial_hooks().location_number(Dial.buffer.data(), number, sizeof number) ||
      number[0] == 0) {
    last_number_set(Dial.buffer.data());
    dial_failed();
    return false;
  }
  dial_text_set(Dial.buffer, number);
  // Going on here prevents an endless round: if location 7 holds "2", itself a location, another
  // 1010 would only look up 2 in turn. The "2" is dialled as it stands.
  if (dial_string_classify(number) == DIAL_LOCATION) return true;
  call_raise(1010);
  return false;
}

void name_lookup(const char* number) {
  // Cleared first, so a number without an entry does not keep the previous call's name.
  Dial.name.fill(0);
  if (dial_hooks().name_by_number) dial_hooks().name_by_number(number, Dial.name.data());
}

// Works on a local copy, so Dial.number keeps its prefix and post-dial part. Null when nothing is
// left to dial or the record cannot be built.
std::uint8_t* dial_number_request() {
  char number[CALL_NUMBER_DIGITS + 1] = {};
  std::memcpy(number, Dial.number.data(), sizeof number - 1);
  // Word 18 is the stored choice, and a typed prefix overrides it for this call: "*31#0401112222"
  // gives identity 1 and the digits "0401112222".
  std::uint8_t identity = static_cast<std::uint8_t>(ui_word(18));
  char* digits = number;
  if (std::strncmp(number, "*31#", 4) == 0) {
    identity = 1;
    digits += 4;
  } else if (std::strncmp(number, "#31#", 4) == 0) {
    identity = 2;
    digits += 4;
  }
  number_cut_at_suffix(digits);
  if (*digits == 0) return nullptr;
  // A nonzero word 92 keeps Dial.name as it is, since the lookup would clear it.
  if (ui_word(92) == 0) name_lookup(digits);
  const std::uint16_t mode = ui_word(67);
  const std::uint8_t type = mode == 1 ? 3 : mode == 2 ? 4 : 1;
  const std::uint16_t w124 = ui_word(124);
  // Word 124 at 0 gives -1 and at 2 gives -2; another value asks the hook, or gives -1 without
  // one.
  const std::int16_t group = w124 == 0 ? -1 : w124 == 2 ? -2 : dial_hooks().group_index ? dial_hooks().group_index() : -1;
  const std::uint8_t line = Dial.remembered_line == 1 ? 4 : 3;
  return call_create_record_build(digits, type, identity, group, 1, line);
}

}  // namespace

void sim_call_control_hooks_set(const SimCallControlHooks& hooks) { g_control = hooks; }

std::uint8_t* call_create_record_build(const char* number, std::uint8_t type, std::uint8_t identity,
                                       std::int16_t group, std::uint8_t origin, std::uint8_t line) {
  // Too long a text is refused, not cut, because a cut number would be a different number. A
  // leading + counts towards the 32.
  if (number == nullptr || std::strlen(number) > CALL_NUMBER_DIGITS) return nullptr;
  // One block holds the record and its buffers, so whoever ends up with it frees it whole.
  std::uint8_t* record = zeroed(CALL_CREATE_BLOCK_SIZE);
  if (record == nullptr) return nullptr;
  std::uint8_t* bcd = record + CALL_CREATE_RECORD_SIZE;
  const std::uint8_t written = bcd_number_encode(number, BCD_TON_NPI, BCD_CAPACITY, 0, bcd);
  if (written == BCD_BAD_CHARACTER || written == BCD_NO_ROOM || written < 2) {
    os_mem_free(record);
    return nullptr;
  }
  // written includes the length byte itself, hence one less: "0401112222" takes 7 bytes (length,
  // type, five digit pairs) and bcd[0] becomes 6.
  bcd[0] = static_cast<std::uint8_t>(written - 1);
  // This points into the record's own block, so a plain memcpy of the record is no independent
  // copy; call_create_record_copy sets the pointers anew.
  pointer_put(record, CCR_NUMBER, bcd);
  store_le16(record + CCR_GROUP, static_cast<std::uint16_t>(group));
  record[CCR_ORIGIN] = origin;
  record[CCR_IDENTITY] = identity;
  record[CCR_TYPE] = type;
  record[CCR_LINE] = line;
  // Type 2 gets no extra parameters here. Type 10 asks for those of type 1.
  if (type != 2) {
    const void* data = nullptr;
    std::size_t length = 0;
    if (cs_call_params_get(type == 10 ? 1 : type, record, &data, &length) && data != nullptr && length > 0) {
      const std::size_t n = length < CALL_EXTRA_BUFFER ? length : CALL_EXTRA_BUFFER;
      call_create_record_extra_set(record, static_cast<const std::uint8_t*>(data), n);
    }
  }
  return record;
}

// The buffer is found by its offset, so record must be a whole block from build or copy. bytes
// must lie outside that buffer, which is cleared before the copy. An n above 10 is cut and stored
// as 10; an n of 0 removes earlier parameters.
void call_create_record_extra_set(std::uint8_t* record, const std::uint8_t* bytes, std::size_t n) {
  if (record == nullptr) return;
  std::uint8_t* extra = record + CALL_CREATE_RECORD_SIZE + CALL_NUMBER_BUFFER;
  std::memset(extra, 0, CALL_EXTRA_BUFFER);
  if (n > CALL_EXTRA_BUFFER) n = CALL_EXTRA_BUFFER;
  if (bytes != nullptr && n > 0) std::memcpy(extra, bytes, n);
  pointer_put(record, CCR_EXTRA, n > 0 ? extra : nullptr);
  store_le32(record + CCR_EXTRA_LENGTH, static_cast<std::uint32_t>(n));
}

void call_create_record_free(std::uint8_t* record) { os_mem_free(record); }

std::uint8_t* call_create_record_copy(const std::uint8_t* record) {
  if (record == nullptr) return nullptr;
  std::uint8_t* copy = zeroed(CALL_CREATE_BLOCK_SIZE);
  if (copy == nullptr) return nullptr;
  // This also brings the old block's pointers along. Both are replaced below, or the copy would
  // depend on a block that its owner may free.
  std::memcpy(copy, record, CALL_CREATE_RECORD_SIZE);
  // The buffers as the record points to them, into the copy's own places.
  const auto* number = static_cast<const std::uint8_t*>(pointer_at(record, CCR_NUMBER));
  std::uint8_t* bcd = copy + CALL_CREATE_RECORD_SIZE;
  if (number != nullptr) std::memcpy(bcd, number, CALL_NUMBER_BUFFER);
  pointer_put(copy, CCR_NUMBER, number != nullptr ? bcd : nullptr);
  const auto* extra = static_cast<const std::uint8_t*>(pointer_at(record, CCR_EXTRA));
  const std::uint32_t n = load_le32(record + CCR_EXTRA_LENGTH);
  call_create_record_extra_set(copy, extra, extra != nullptr ? n : 0);
  return copy;
}

void call_dial_request(std::uint8_t kind, std::uintptr_t argument) {
  std::uint8_t* record = nullptr;
  switch (kind) {
    case CALL_DIAL_TYPED:
      last_number_set(Dial.buffer.data());
      record = call_create_record_build(Dial.buffer.data(), 2, 0, -1, 1, 3);
      break;
    case CALL_DIAL_COMPONENT: {
      auto* dial = reinterpret_cast<CallComponentDial*>(argument);
      if (dial == nullptr) break;
      const std::uint8_t type = dial->kind == 1 ? 3 : dial->kind == 2 ? 4 : 1;
      const std::uint8_t line = dial->kind == 8 ? 4 : 3;
      const std::uint8_t identity = dial->identity == 1 ? 2 : dial->identity == 2 ? 1 : 0;
      last_number_set(dial->number);
      if (dial->number != nullptr) {
        name_lookup(dial->number);
        record = call_create_record_build(dial->number, type, identity, dial->group, dial->origin, line);
      }
      // Freed only now, as the last number, the name lookup and the encoder all read this text.
      // The record holds its own BCD form.
      os_mem_free(dial->number);
      os_mem_free(dial);
      break;
    }
    case CALL_DIAL_BUFFER:
      // After false the request has already ended, by 1010 or by a note, so nothing more may be
      // raised.
      if (dial_string_classify(Dial.buffer.data()) == DIAL_LOCATION && !location_take()) return;
      last_number_set(Dial.buffer.data());
      // dial_number_request reads Dial.number, so the copy comes first. name_known saves word 92
      // for a later redial.
      Dial.number = Dial.buffer;
      Dial.name_known = ui_word(92) != 0;
      record = dial_number_request();
      break;
    case CALL_DIAL_NUMBER:
      record = dial_number_request();
      break;
    case CALL_DIAL_REDIAL:
      // Bit 0 marks the round as a redial, which the SIM toolkit case reads. No record is built
      // here; 1010 takes the refilled buffer round, with word 92 restored.
      Dial.flags |= 1;
      Dial.buffer = Dial.redial_number[0] != 0 ? Dial.redial_number : Dial.last_number;
      ui_word(92) = Dial.name_known ? 1 : 0;
      call_raise(1010);
      return;
    case CALL_DIAL_SIM_TOOLKIT: {
      auto* dial = reinterpret_cast<CallToolkitDial*>(argument);
      if (dial == nullptr) break;
      Dial.name.fill(0);
      if (dial->name_valid && dial->name != nullptr)
        for (std::size_t i = 0; i + 1 < Dial.name.size() && dial->name[i] != 0; ++i) Dial.name[i] = dial->name[i];
      record = call_create_record_build(dial->number, 10, 0, -1, 1, 3);
      if (record != nullptr && dial->subaddress != nullptr && dial->subaddress_length > 0) {
        // The length byte goes first, except on a redial, which keeps the subaddress as it was.
        std::uint8_t extra[CALL_EXTRA_BUFFER] = {};
        const bool with_length = !(Dial.flags & 1);
        // The buffer's 10 bytes include the length byte: a 12-byte subaddress is cut to 9 bytes
        // behind a length of 9, or to 10 bytes on a redial.
        const std::size_t room = CALL_EXTRA_BUFFER - (with_length ? 1 : 0);
        const std::size_t n = dial->subaddress_length < room ? dial->subaddress_length : room;
        if (with_length) extra[0] = static_cast<std::uint8_t>(n);
        std::memcpy(extra + (with_length ? 1 : 0), dial->subaddress, n);
        call_create_record_extra_set(record, extra, n + (with_length ? 1 : 0));
      }
      // The toolkit gets its own failure result, in addition to the note shown at the common end.
      if (record == nullptr) dialler_toolkit_result(SIMTK_RESULT_FAILED);
      os_mem_free(dial->number);
      os_mem_free(dial->name);
      os_mem_free(dial->subaddress);
      os_mem_free(dial);
      break;
    }
    case CALL_DIAL_RECORD:
      call_raise(2762, 2, 30, argument);
      return;
    default: return;
  }
  if (record == nullptr) {
    dial_failed();
    return;
  }
  // From here on the record belongs to the event's receiver and must not be used or freed.
  call_raise(2762, 2, 30, reinterpret_cast<std::uintptr_t>(record));
}

// The record stays the caller's whether this succeeds or not. On success it carries the slot
// number, and the slot is dialling and marked as the pending outgoing call.
bool call_outgoing_slot_open(std::uint8_t* record, const Ucs2Char* name) {
  if (record == nullptr) return false;
  const std::uint8_t slot = call_slot_alloc();
  if (slot == 0) {
    call_note(TEXT_NO_SLOT);
    if (dial_hooks().emergency_number && dial_hooks().emergency_number(Dial.buffer.data())) dialler_window_close(88);
    if (ui_word(69) == 2) {
      dialler_toolkit_result(SIMTK_RESULT_FAILED);
      ui_word(69) = 0;
    }
    return false;
  }
  record[CCR_SLOT] = slot;
  UiCallSlot* s = call_slot(slot);
  s->call_kind = record[CCR_LINE];
  if (ui_word(121) == 1) dialler_status_item(12, record[CCR_LINE] == 4 ? 34 : 33);
  Calls.outgoing_pending = slot;
  // Read back from the record instead of the buffer, so Dial.dialled is the number the record
  // really carries.
  cs_bcd_number_to_text(static_cast<const std::uint8_t*>(pointer_at(record, CCR_NUMBER)), Dial.dialled.data(),
                        Dial.dialled.size());
  std::array<Ucs2Char, CALL_NAME_CHARS + 1> shown{};
  for (std::size_t i = 0; name != nullptr && i < CALL_NAME_CHARS && name[i] != 0; ++i) shown[i] = name[i];
  if (dial_hooks().voice_mailbox && dial_hooks().voice_mailbox(Dial.dialled.data())) {
    std::array<Ucs2Char, CALL_NAME_CHARS + 1> mailbox{};
    if (call_ui_hooks().text) call_ui_hooks().text(TEXT_VOICE_MAILBOX, mailbox.data(), mailbox.size());
    // Guards against a text that fills the whole array. An empty text leaves the given name in
    // place.
    mailbox.back() = 0;
    if (mailbox[0] != 0) shown = mailbox;
  }
  call_number_assign(slot);
  call_name_set(slot, shown.data());
  call_state_set(slot, CALL_DIALLING, 0);
  return true;
}

bool call_control_request(const CallControlRequest& request) {
  switch (request.kind) {
    case CC_KIND_CALL_TOOLKIT:
    case CC_KIND_CALL: {
      // The event gets its own copy, so the caller may free its record as soon as this returns.
      std::uint8_t* copy = call_create_record_copy(static_cast<const std::uint8_t*>(request.data));
      if (copy == nullptr) return false;
      call_raise(6028, 2, request.key, reinterpret_cast<std::uintptr_t>(copy));
      return true;
    }
    case CC_KIND_SS_TOOLKIT:
    case CC_KIND_SS: {
      // Tested before copying, since without a hook nobody would take over the blocks.
      if (!g_control.ss_request_forward || request.data == nullptr) return false;
      const std::size_t size = request.data_size != 0 ? request.data_size : CC_SS_REQUEST_SIZE;
      std::uint8_t* copy = copy_block(request.data, size);
      char* text = nullptr;
      if (request.text != nullptr) {
        const auto* t = static_cast<const char*>(request.text);
        text = reinterpret_cast<char*>(copy_block(t, std::strlen(t) + 1));
      }
      if (copy == nullptr) {
        os_mem_free(text);
        return false;
      }
      g_control.ss_request_forward(copy, text, request.source);
      return true;
    }
    case CC_KIND_USSD_RECORD: {
      if (!g_control.ussd_request_start || request.data == nullptr) return false;
      std::uint8_t* copy = copy_block(request.data, CC_USSD_RECORD_SIZE);
      if (copy == nullptr) return false;
      g_control.ussd_request_start(copy, request.source);
      return true;
    }
    case CC_KIND_USSD_TEXT: {
      if (!g_control.ussd_record_build || request.text == nullptr) return false;
      const bool ucs2 = request.coding == CC_USSD_CODING_UCS2;
      void* copy;
      // The text must end in a zero of its own width, which is copied too: five UCS-2 characters
      // take 12 bytes, five 8-bit ones 6.
      if (ucs2) {
        const auto* t = static_cast<const char16_t*>(request.text);
        std::size_t n = 0;
        while (t[n] != 0) ++n;
        copy = copy_block(t, (n + 1) * sizeof(char16_t));
      } else {
        const auto* t = static_cast<const char*>(request.text);
        copy = copy_block(t, std::strlen(t) + 1);
      }
      if (copy == nullptr) return false;
      g_control.ussd_record_build(copy, ucs2, request.ussd_kind);
      return true;
    }
    default: return false;
  }
}

// Null when the heap has no room; otherwise the caller frees the block with os_mem_free.
std::uint8_t* call_list_snapshot() {
  std::uint8_t* block = zeroed(CALL_SNAPSHOT_SIZE);
  if (block == nullptr) return nullptr;
  std::uint8_t count = 0;
  for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
    const UiCallSlot& s = Calls.slot[n - 1];
    if (!s.used) continue;
    // Placed by count, not by slot: with slots 1 and 3 in use, slot 3 gets the second record, and
    // its first byte tells the slot.
    std::uint8_t* r = block + 1 + count * CALL_SNAPSHOT_RECORD;
    const std::uint8_t head[] = {n, s.call_number, s.order, s.state, s.previous_state, s.cause, s.call_mode, s.free_age, s.multiparty};
    std::memcpy(r, head, sizeof head);
    // The name as UTF-16LE, cut to the record's room with its terminator.
    for (std::size_t i = 0; i < CALL_SNAPSHOT_NAME_CHARS - 1 && s.name[i] != 0; ++i) {
      r[9 + 2 * i] = static_cast<std::uint8_t>(s.name[i] & 0xFF);
      r[10 + 2 * i] = static_cast<std::uint8_t>(s.name[i] >> 8);
    }
    // These flags follow the full name field however short the name is. With 11 name places they
    // sit at bytes 31, 32 and 33.
    r[9 + 2 * CALL_SNAPSHOT_NAME_CHARS] = s.has_name;
    r[10 + 2 * CALL_SNAPSHOT_NAME_CHARS] = s.transition;
    r[11 + 2 * CALL_SNAPSHOT_NAME_CHARS] = s.answered;
    ++count;
  }
  block[0] = count;
  return block;
}

namespace {
// Until dialler_hooks_set fills this table, the helpers below do nothing.
DiallerHooks g_dialler;
}

void dialler_hooks_set(const DiallerHooks& hooks) { g_dialler = hooks; }
void dialler_window_close(std::uint8_t window) {
  if (g_dialler.window_close) g_dialler.window_close(window);
}
void dialler_window_show(std::uint8_t window, const void* content, std::uint8_t below) {
  if (g_dialler.window_show) g_dialler.window_show(window, content, below);
}
void dialler_window_attach(std::uint8_t window, std::uint8_t other, std::uint8_t relation) {
  if (g_dialler.window_attach) g_dialler.window_attach(window, other, relation);
}
void dialler_status_item(std::uint8_t item, std::uint8_t kind) {
  if (g_dialler.status_item) g_dialler.status_item(item, kind);
}
void dialler_toolkit_result(std::uint8_t result) {
  if (g_dialler.toolkit_result) g_dialler.toolkit_result(result);
}
