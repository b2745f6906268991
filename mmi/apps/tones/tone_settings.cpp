#include "mmi/apps/tones/tone_settings.h"

#include <array>
#include <cstring>

#include "mmi/apps/tones/personal_tones.h"
#include "mmi/apps/tones/ringtone_notes.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kTextSpecialB = 619, kTextSpecialA = 620, kTextEmpty = 80, kTextNumbered = 1238,
                        kTextListTitle = 906;
constexpr std::uint16_t kEventIncomingAlert = 1840;
constexpr std::uint8_t kVolumeSettings = 1;
constexpr std::uint16_t kEventPlay = 400, kEventTune = 412, kEventRefresh = 409, kEventList = 916;
constexpr std::uint32_t kSoftkeysList = 74, kSoftkeysPersonal = 94;
constexpr std::size_t kPackageNameAt = 16;
// The package tunes the tone player was handed stay converted: the player keeps their lists.
constexpr std::size_t kPackageTonesMax = 32;
// An inline reference of a name: the marker character and up to 16 characters and the end.
using NameRef = std::array<Ucs2Char, PERSONAL_TONE_NAME_CHARS + 2>;

struct State {
  std::array<std::uint8_t*, kPackageTonesMax> package_lists{};
  std::array<std::uint8_t*, PERSONAL_TONE_SLOTS> names{};  // inline references (phone heap)
  NameRef shown{};
};
State g;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}

void inline_ref(NameRef* ref, const std::uint8_t* name, std::size_t length) {
  ref->fill(0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(ref->data());
  bytes[0] = kTextRefMark;
  bytes[1] = kTextRefInline;
  for (std::size_t i = 0; i < length && i < PERSONAL_TONE_NAME_CHARS && name[i] != 0; ++i) (*ref)[i + 1] = name[i];
}

// The inline reference of a format result.
void inline_ref_ucs2(NameRef* ref, const Ucs2Char* text) {
  ref->fill(0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(ref->data());
  bytes[0] = kTextRefMark;
  bytes[1] = kTextRefInline;
  for (std::size_t i = 0; i < PERSONAL_TONE_NAME_CHARS && text[i] != 0; ++i) (*ref)[i + 1] = text[i];
}

// Hands a note list to the tone player through event 412; the record is the player's from
// here on, and for personal tones its list too.
bool play_list(const std::uint8_t* list, std::size_t bytes, bool own_copy, std::uint8_t volume, std::uint8_t number) {
  auto* record = static_cast<ToneRecord*>(os_mem_alloc(sizeof(ToneRecord)));
  if (record == nullptr) return false;
  const std::uint8_t* sequence = list;
  if (own_copy) {
    auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(bytes));
    if (copy == nullptr) {
      os_mem_free(record);
      return false;
    }
    std::memcpy(copy, list, bytes);
    sequence = copy;
  }
  *record = ToneRecord{sequence, TONE_TUNE_CHANNEL, TONE_TUNE_FLAGS, static_cast<std::uint16_t>(bytes)};
  raise(kEventTune, 3, reinterpret_cast<std::uintptr_t>(record), volume, number);
  return true;
}

bool play_personal(std::uint8_t slot, std::uint8_t volume, std::uint8_t number) {
  std::uint8_t* rec = personal_tone_read(slot);
  if (rec == nullptr) return false;
  const std::uint16_t length = load_le16(rec + PERSONAL_TONE_LENGTH_AT);
  std::uint8_t* notes = length != 0 ? ringtone_to_notes(rec + PERSONAL_TONE_TUNE_AT, length, RINGTONE_LIST_LONG) : nullptr;
  os_mem_free(rec);
  if (notes == nullptr) return false;
  const bool played = play_list(notes + RINGTONE_HEADER_BYTES, RINGTONE_LIST_LONG, true, volume, number);
  os_mem_free(notes);
  return played;
}

bool play_package(std::size_t k, std::uint8_t volume, std::uint8_t number) {
  if (k == 0 || k > kPackageTonesMax) return false;
  std::uint8_t*& list = g.package_lists[k - 1];
  if (list == nullptr) {
    const std::uint8_t *name = nullptr, *tune = nullptr;
    std::size_t name_length = 0, tune_length = 0;
    if (!package_tone_get(k, &name, &name_length, &tune, &tune_length)) return false;
    list = ringtone_to_notes(tune, tune_length, RINGTONE_LIST_LONG);
    if (list == nullptr) return false;
  }
  return play_list(list + RINGTONE_HEADER_BYTES, RINGTONE_LIST_LONG, false, volume, number);
}

std::uint8_t* personal_name_ref(std::uint8_t slot) {
  const char* name = personal_tone_name(slot);
  if (name == nullptr || name[0] == 0) return nullptr;
  auto* ref = static_cast<std::uint8_t*>(os_mem_alloc(sizeof(NameRef)));
  if (ref == nullptr) return nullptr;
  NameRef r{};
  inline_ref(&r, reinterpret_cast<const std::uint8_t*>(name), std::strlen(name));
  std::memcpy(ref, r.data(), sizeof r);
  return ref;
}

}  // namespace

std::uint8_t tone_play_number(std::uint8_t value) {
  if (value < PERSONAL_TONE_VALUE_FIRST) return static_cast<std::uint8_t>(value - 1);
  if (value < PERSONAL_TONE_VALUE_FIRST + PERSONAL_TONE_SLOTS) return static_cast<std::uint8_t>(value + 47);
  return static_cast<std::uint8_t>(value + 48);
}

bool tone_play_by_number(std::uint8_t number, std::uint8_t volume) {
  if (volume == TONE_VOL_SETTING && ui_word(UI_WORD_ALERT) != 6) volume = TONE_VOL_RINGING;
  if (number < TONE_BUILTIN_COUNT) {
    raise(kEventPlay, 2, number, volume);
    return true;
  }
  if (number >= TONE_PLAY_PERSONAL_FIRST && number < TONE_PLAY_PERSONAL_FIRST + PERSONAL_TONE_SLOTS)
    return play_personal(static_cast<std::uint8_t>(number - TONE_PLAY_PERSONAL_FIRST), volume, number);
  if (number >= TONE_PLAY_PACKAGE_FIRST) return play_package(number - TONE_PLAY_PACKAGE_FIRST + 1u, volume, number);
  return false;
}

void ui_warning_tone_play(std::uint8_t kind, std::uint8_t key, std::uint8_t volume_mode) {
  const std::uint16_t alert = ui_word(UI_WORD_ALERT);
  const bool quiet = alert == 2 || alert == 4 || alert == 7;
  std::uint8_t number = 0;
  switch (kind) {
    case 1: number = 46; break;
    case 2: number = tone_play_number(key); break;
    case 3: number = 44; break;
    case 4: number = 48; break;
    default: return;
  }
  if ((kind == 2 || kind == 3) && quiet && volume_mode != 2) return;
  tone_play_by_number(number, volume_mode == 0 ? TONE_VOL_FIXED : TONE_VOL_SETTING);
}

void ui_alert_setting_refresh() {
  ui_word(UI_WORD_ALERT) = ui_word(1 - 9);
  router_call("acc_kind_get");
  raise(kEventRefresh);
}

void ui_keypad_tone_apply() {
  const std::uint16_t level = ui_word(0 - 9);
  router_call("tone_channel_volume", 1, level);
  router_call(level == 255 ? "tone_channel_disable" : "tone_channel_enable", 1);
  raise(kEventRefresh);
}

bool package_tone_get(std::size_t k, const std::uint8_t** name, std::size_t* name_length, const std::uint8_t** tune,
                      std::size_t* tune_length) {
  if (k == 0) return false;
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = nullptr;
  const std::uint8_t* rec = nullptr;
  for (std::size_t i = 0; i < k; ++i) {
    rec = ppm_chunk_find(&package, &chunk, PPM_TAG_TONE, rec, PPM_TAG_NEXT, PPM_NEXT_CHUNK);
    if (rec == nullptr) return false;
  }
  const std::uint32_t length = ppm_record_length(rec);
  if (length < kPackageNameAt + 1) return false;
  const std::size_t nl = rec[kPackageNameAt];
  if (kPackageNameAt + 1 + nl > length) return false;
  *name = rec + kPackageNameAt + 1;
  *name_length = nl;
  *tune = rec + kPackageNameAt + 1 + nl;
  *tune_length = length - (kPackageNameAt + 1 + nl);
  return true;
}

std::size_t package_tone_count() {
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = nullptr;
  const std::uint8_t* rec = nullptr;
  std::size_t n = 0;
  while (n < kPackageTonesMax &&
         (rec = ppm_chunk_find(&package, &chunk, PPM_TAG_TONE, rec, PPM_TAG_NEXT, PPM_NEXT_CHUNK)) != nullptr)
    ++n;
  return n;
}

const std::uint8_t* tone_name_get(std::uint8_t value) {
  if (value == TONE_VALUE_SPECIAL_B) return text_ref(kTextSpecialB);
  if (value == TONE_VALUE_SPECIAL_A) return text_ref(kTextSpecialA);
  if (value >= PERSONAL_TONE_VALUE_FIRST && value < TONE_VALUE_PACKAGE_FIRST) {
    const char* name = personal_tone_name(static_cast<std::uint8_t>(value - PERSONAL_TONE_VALUE_FIRST));
    if (name == nullptr || name[0] == 0) return text_ref(kTextEmpty);
    inline_ref(&g.shown, reinterpret_cast<const std::uint8_t*>(name), std::strlen(name));
    return reinterpret_cast<const std::uint8_t*>(g.shown.data());
  }
  if (value >= TONE_VALUE_PACKAGE_FIRST) {
    const std::size_t k = value - TONE_VALUE_PACKAGE_FIRST + 1u;
    const std::uint8_t *name = nullptr, *tune = nullptr;
    std::size_t name_length = 0, tune_length = 0;
    if (!package_tone_get(k, &name, &name_length, &tune, &tune_length)) return nullptr;
    if (name_length != 0) {
      inline_ref(&g.shown, name, name_length);
    } else {
      text_format(text_ref(kTextNumbered), {static_cast<std::uint32_t>(k)});
      inline_ref_ucs2(&g.shown, text_format_result());
    }
    return reinterpret_cast<const std::uint8_t*>(g.shown.data());
  }
  return nullptr;
}

std::uint8_t* tone_list_build(std::uint8_t flags, std::uint8_t setting, std::uint16_t event) {
  menu_dyn_delete(TONE_LIST);
  tone_names_free();
  const std::uint8_t attr_a = (flags & TONE_LIST_ATTR_A) ? 200 : 192;
  const std::uint8_t attr_b = (flags & TONE_LIST_ATTR_B) ? 202 : 197;
  if (!menu_dyn_create(TONE_LIST, attr_a, attr_b, setting, text_ref(kTextListTitle))) return nullptr;
  const std::uint32_t softkeys = (flags & TONE_LIST_PERSONAL) ? kSoftkeysPersonal : kSoftkeysList;
  if (flags & TONE_LIST_ADD_17)
    menu_dyn_item_add(TONE_LIST, 0, menu_dyn_entry(text_ref(kTextSpecialB), TONE_VALUE_SPECIAL_B, event, softkeys));
  if (flags & TONE_LIST_ADD_16)
    menu_dyn_item_add(TONE_LIST, 0, menu_dyn_entry(text_ref(kTextSpecialA), TONE_VALUE_SPECIAL_A, event, softkeys));
  std::uint8_t* numbered = nullptr;
  if (!(flags & TONE_LIST_PERSONAL)) {
    const std::size_t count = package_tone_count();
    if (count != 0) numbered = static_cast<std::uint8_t*>(os_mem_alloc(count * sizeof(NameRef)));
    for (std::size_t k = 1; k <= count && numbered != nullptr; ++k) {
      const std::uint8_t *name = nullptr, *tune = nullptr;
      std::size_t name_length = 0, tune_length = 0;
      if (!package_tone_get(k, &name, &name_length, &tune, &tune_length)) break;
      NameRef r{};
      if (name_length != 0) {
        inline_ref(&r, name, name_length);
      } else {
        text_format(text_ref(kTextNumbered), {static_cast<std::uint32_t>(k)});
        inline_ref_ucs2(&r, text_format_result());
      }
      std::uint8_t* at = numbered + (k - 1) * sizeof(NameRef);
      std::memcpy(at, r.data(), sizeof r);
      menu_dyn_item_add(TONE_LIST, 0, menu_dyn_entry(at, TONE_VALUE_PACKAGE_FIRST + k - 1, event, softkeys));
    }
  }
  for (std::uint8_t slot = 0; slot < PERSONAL_TONE_SLOTS; ++slot) {
    if ((flags & TONE_LIST_PERSONAL) && (flags & TONE_LIST_LISTED_ONLY)) {
      std::uint8_t* rec = personal_tone_read(slot);
      const bool listed = rec != nullptr && (load_le16(rec) & PERSONAL_TONE_FLAG_LISTED) != 0;
      if (rec != nullptr) os_mem_free(rec);
      if (!listed) continue;
    }
    g.names[slot] = personal_name_ref(slot);
    const std::uint8_t* text = g.names[slot] != nullptr ? g.names[slot] : text_ref(kTextEmpty);
    menu_dyn_item_add(TONE_LIST, 0, menu_dyn_entry(text, PERSONAL_TONE_VALUE_FIRST + slot, event, softkeys));
  }
  if (flags & TONE_LIST_OPEN) raise(kEventList, 1, TONE_LIST);
  return numbered;
}

void tone_names_free() {
  for (auto*& n : g.names) {
    if (n != nullptr) os_mem_free(n);
    n = nullptr;
  }
}

bool tone_settings_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  auto is = [name](const char* s) { return std::strcmp(name, s) == 0; };
  if (is("ui_alert_setting_refresh")) {
    ui_alert_setting_refresh();
  } else if (is("ui_ringing_volume_apply") || is("ui_keypad_tone_apply")) {
    ui_keypad_tone_apply();
  } else if (is("ui_warning_tone_play")) {
    ui_warning_tone_play(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c));
  } else if (is("appl_service_event") && a == kEventIncomingAlert) {
    // The calls announce a call with (kind, tone value): 2 and the ringing tone for a new
    // call, 1 or 3 for a call that waits. They sound at the settings' volume, so that a silent
    // alert keeps them quiet.
    ui_warning_tone_play(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c), kVolumeSettings);
  } else if (is("personal_tone_store_request")) {
    personal_tone_store_request(reinterpret_cast<PersonalToneRequest*>(a));
  } else {
    return false;
  }
  return true;
}

void tone_settings_reset() {
  for (auto*& l : g.package_lists) {
    if (l != nullptr) os_mem_free(l);
    l = nullptr;
  }
  tone_names_free();
  g.shown.fill(0);
}
