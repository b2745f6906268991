// Predictive input glue. UI task.
#include "mmi/framework/input/t9_glue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"
#include "port/t9_kit.h"

constexpr std::array<T9LanguageRow, T9_LANGUAGES> T9LanguageTable = {{
    {1, 9},   {2, 7},   {3, 12},  {4, 16},          {5, 10},  {7, 19},          {6, 22},          {8, 6},
    {9, 29},  {14, 20}, {10, 11}, {13, 31},         {11, 8},  {25, 13},         {21, 5},          {12, 14},
    {16, 1},  {18, 62}, {17, 33}, {37, 22 + 0x200}, {35, 9 + 0x100}, {38, 12 + 0x300}, {36, 10 + 0x100}, {29, 24},
    {15, 25}, {19, 2},  {32, 36}, {30, 26},         {20, 26}, {31, 27},         {28, 21},
}};

namespace {

constexpr std::uint32_t kLdbTag = ppm_tag("LDB\0");
constexpr std::size_t kRecordHead = 16;  // kind, length, UI language, database length
constexpr std::uint16_t kInlineMark = 0xFF04;
constexpr std::uint16_t kKitHebrew = T9_KIT_HEBREW, kKitArabic = T9_KIT_ARABIC;
constexpr std::uint8_t KEY_BLANK = 10, KEY_HASH = 11, KEY_STAR = 12, KEY_CLEAR = 18;
constexpr std::uint16_t kEventFull = 1406, kEventRedraw = 1404;

struct Glue {
  std::uint8_t state = T9_STATE_OFF;
  std::uint8_t case_mode = T9_CASE_SENTENCE;
  T9Context* ctx = nullptr;  // phone heap, with its two text buffers
  const std::uint8_t* record = nullptr;
  EditorDescriptor* descriptor = nullptr;
  Ucs2Char* spell_text = nullptr;  // the editor the spelled word goes back to
  const EditorDescriptor* spell_descriptor = nullptr;
  bool case_pending = false;  // a first release of "#" while timer 115 runs
  bool case_double = false;
  std::uint8_t case_kept = 0;
  std::array<T9CandidateEntry, T9_LIST_MAX> list{};
  std::size_t listed = 0;
};
Glue g;
alignas(4) std::array<std::uint8_t, T9_USER_RECORD_BYTES> g_user{};
const T9Storage* g_storage = nullptr;

bool pmm_read(std::uint8_t* record, std::size_t n) {
  return pmm_record_read(T9_USER_GROUP, T9_USER_INDEX, 0, static_cast<std::int32_t>(n), record) == PMM_OK;
}
bool pmm_write(const std::uint8_t* record, std::size_t n) {
  void* block = os_mem_alloc(n);
  if (block == nullptr) return false;
  std::memcpy(block, record, n);
  std::uint8_t ticket = 0;
  // Takes the block; busy while the writer task has not stored the last write yet.
  return pmm_record_write(T9_USER_GROUP, T9_USER_INDEX, block, static_cast<std::uint32_t>(n), &ticket) == PMM_OK;
}
const T9Storage kPmmStorage = {pmm_read, pmm_write};
const T9Storage& storage() { return g_storage != nullptr ? *g_storage : kPmmStorage; }

// A save the store could not take yet (its last write still pending) is tried again at the
// next event, and the words in memory stay the newest until it went through.
bool g_save_pending = false;
void user_words_save() { g_save_pending = !storage().write(g_user.data(), g_user.size()); }

// A record that is absent, marked unusable or fails the kit's checks starts again empty.
void user_words_load() {
  if (g_save_pending) {
    user_words_save();
    if (t9_user_words_valid(g_user.data())) return;
  }
  const bool read = storage().read(g_user.data(), g_user.size());
  const std::uint16_t mark = load_le16(g_user.data() + 6);
  if (!read || mark == 0 || mark == 15 || mark == 0xFFFF || !t9_user_words_valid(g_user.data())) {
    t9_user_words_format(g_user.data());
    user_words_save();
  }
}

std::uint32_t database_read(T9Context*, std::uint32_t offset, void* buffer, std::uint32_t length) {
  if (buffer == nullptr || g.record == nullptr) return 0;
  const std::uint32_t record_length = load_le32(g.record + 4);
  const std::uint32_t db_length = std::min<std::uint32_t>(load_le32(g.record + 12),
                                                          record_length > kRecordHead ? record_length - kRecordHead : 0);
  if (offset >= db_length) return 0;
  const std::uint32_t n = std::min(length, db_length - offset);
  std::memcpy(buffer, g.record + kRecordHead + offset, n);
  return n;
}

std::uint16_t ask(std::uint16_t code, std::uint16_t parameter, std::uint32_t value = 0) {
  if (g.ctx == nullptr) return T9_STATUS_REFUSED;
  T9Request r{code, parameter, 0, value, nullptr};
  if (code == T9_REQ_LANGUAGE) {
    r.byte = static_cast<std::uint8_t>(g.ctx->language);
    r.text = g.ctx->text;
  }
  return t9_request(&r, g.ctx);
}

std::uint16_t kit_id_of(std::uint16_t ui_language) {
  for (const T9LanguageRow& row : T9LanguageTable)
    if (row.ui_language == ui_language) return row.kit_id;
  return 0;
}

void raise(std::uint16_t code) { ui_event_raise(ui_event_word(code, 0)); }

bool sentence_end_before(const Ucs2Char* text, std::uint16_t at) {
  if (at == 0) return true;
  if (at < 2 || text[at - 1] != ' ') return false;
  const Ucs2Char c = text[at - 2];
  return c == '.' || c == '?' || c == '!' || c == ':';
}

void case_to_kit(std::uint8_t mode) {
  g.case_mode = mode;
  ask(T9_REQ_SETTING, mode == T9_CASE_SENTENCE ? T9_SET_SENTENCE : mode == T9_CASE_UPPER ? T9_SET_UPPER : T9_SET_LOWER);
}

void free_context() {
  if (g.ctx == nullptr) return;
  os_mem_free(g.ctx->text);
  os_mem_free(g.ctx->second);
  g.ctx->~T9Context();
  os_mem_free(g.ctx);
  g.ctx = nullptr;
}

}  // namespace

const std::uint8_t* t9_database_record(std::uint16_t ui_language) {
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = nullptr;
  for (const std::uint8_t* r = ppm_chunk_find(&package, &chunk, kLdbTag, nullptr, kLdbTag, PPM_NEXT_CHUNK); r != nullptr;
       r = ppm_chunk_find(&package, &chunk, kLdbTag, r, kLdbTag, PPM_NEXT_CHUNK)) {
    if (load_le32(r + 4) >= kRecordHead && load_le32(r + 8) == ui_language) return r;
  }
  return nullptr;
}

std::uint8_t t9_start(EditorDescriptor* d, const Ucs2Char* text, std::uint16_t cursor) {
  if (g.state != T9_STATE_OFF) return 3;
  if (d == nullptr || text == nullptr) return 2;
  if (d->flags10 & EDITOR_F10_NAME) {
    const std::uint16_t setting = ui_word(127) == 1 ? ui_word(125) : ui_word(100);
    if (setting != 2) return 2;
  }
  std::uint16_t language = ui_word(UI_WORD_T9_LANGUAGE);
  const bool allowed = !(d->flags10 & (1u << 2)) || (d->flags8 & EDITOR_F8_SHOW_MASKED);
  if (language == 0 || !allowed) return 2;
  const std::uint16_t ui = ui_word(UI_WORD_LANGUAGE);
  std::uint16_t db_language = language;
  static constexpr std::array<std::uint16_t, 12> kScriptUi = {25, 16, 48, 22, 23, 41, 33, 40, 17, 18, 34, 39};
  if ((d->flags10 & EDITOR_F10_LATIN) && std::find(kScriptUi.begin(), kScriptUi.end(), ui) != kScriptUi.end()) {
    db_language = 1;
  } else if (((ui == 16 || ui == 48) && language == 25) || (ui == 25 && (language == 16 || language == 48))) {
    language = db_language = ui;
  }
  if (db_language == 20) db_language = 30;
  g.record = t9_database_record(db_language);
  if (g.record == nullptr) {
    ui_word(UI_WORD_T9_LANGUAGE) = 0;
    return 2;
  }
  const std::uint16_t max = d->max_length;
  void* block = os_mem_alloc(sizeof(T9Context));
  auto* text_buffer = static_cast<std::uint16_t*>(os_mem_alloc((max + 1u) * sizeof(std::uint16_t)));
  auto* second = static_cast<std::uint16_t*>(os_mem_alloc((max + 1u) * sizeof(std::uint16_t)));
  if (block == nullptr || text_buffer == nullptr || second == nullptr) {
    os_mem_free(block);
    os_mem_free(text_buffer);
    os_mem_free(second);
    return 2;
  }
  g.ctx = new (block) T9Context{};
  g.ctx->text = text_buffer;
  g.ctx->second = second;
  g.ctx->maximum = max;
  g.ctx->language = kit_id_of(language);
  g.ctx->database_read = database_read;
  user_words_load();
  g.ctx->user_words = g_user.data();
  g.descriptor = d;
  g.state = T9_STATE_ON;
  ask(T9_REQ_START, 1);
  ask(T9_REQ_SETTING, 32);
  ask(T9_REQ_LANGUAGE, 34);
  t9_text_set(text, cursor);
  return 0;
}

void t9_stop() {
  if (g.state == T9_STATE_OFF) return;
  ask(T9_REQ_STOP, 0);
  user_words_save();
  free_context();
  os_timer_stop(T9_CASE_TIMER);
  g.state = T9_STATE_OFF;
  g.case_pending = g.case_double = false;
  g.listed = 0;
}

std::uint8_t t9_state() { return g.state; }
bool t9_is_on() { return g.state == T9_STATE_ON || g.state == T9_STATE_LIST; }
std::uint16_t t9_kit_language() { return g.ctx != nullptr ? g.ctx->language : 0; }

bool t9_takes_key(std::uint8_t key) {
  return t9_is_on() && ui_word(UI_WORD_LETTERS) == 1 && ((key >= 2 && key <= KEY_BLANK) || key == KEY_STAR);
}

void t9_text_set(const Ucs2Char* text, std::uint16_t cursor) {
  if (g.ctx == nullptr) return;
  const std::uint16_t n = std::min<std::uint16_t>(text != nullptr ? ucs2_strlen(text) : 0, g.ctx->maximum);
  ask(T9_REQ_CLEAR, 22);
  if (n > 0) std::memcpy(g.ctx->text, text, n * sizeof(Ucs2Char));
  g.ctx->text[n] = 0;
  g.ctx->length = n;
  ask(T9_REQ_CURSOR, T9_CURSOR_TO, std::min(cursor, n));
}

std::uint16_t t9_text_export(Ucs2Char* out, std::uint16_t room) {
  if (g.ctx == nullptr || out == nullptr || room == 0) return 0;
  const std::uint16_t n = std::min<std::uint16_t>(g.ctx->length, static_cast<std::uint16_t>(room - 1));
  std::memcpy(out, g.ctx->text, n * sizeof(Ucs2Char));
  out[n] = 0;
  return n;
}

void t9_text_copy_back() {
  if (g.ctx == nullptr) return;
  editor_text_mirror(g.ctx->text, g.ctx->length, g.ctx->cursor);
}

bool t9_char(Ucs2Char c) {
  if (g.ctx == nullptr) return false;
  const bool ok = ask(T9_REQ_CHAR, c < 32 ? ' ' : c) == T9_STATUS_DONE;
  t9_text_copy_back();
  return ok;
}

bool t9_replace_last(Ucs2Char c) {
  if (g.ctx == nullptr || g.ctx->cursor == 0) return false;
  ask(T9_REQ_ACTION, T9_ACTION_DELETE);
  return t9_char(c);
}

void t9_cursor(std::uint16_t position) {
  if (g.ctx == nullptr) return;
  ask(T9_REQ_CURSOR, T9_CURSOR_TO, position);
  t9_text_copy_back();
}

std::uint16_t t9_word_start() { return g.ctx != nullptr ? t9_word(g.ctx).start : 0; }
std::uint16_t t9_word_length() { return g.ctx != nullptr ? t9_word(g.ctx).length : 0; }
std::uint16_t t9_candidate_count() { return g.ctx != nullptr ? g.ctx->candidates : 0; }

std::size_t t9_candidates_build() {
  g.listed = 0;
  if (g.ctx == nullptr) return 0;
  std::array<std::uint16_t, T9_WORD_MAX + 1> w{};
  for (std::size_t k = 0; k < T9_LIST_MAX && t9_candidate(g.ctx, k, w.data()) != 0; ++k) {
    T9CandidateEntry& e = g.list[g.listed++];
    e.mark = kInlineMark;
    e.word.fill(0);
    for (std::size_t i = 0; i + 1 < e.word.size() && w[i] != 0; ++i) e.word[i] = w[i];
    e.value = static_cast<std::uint32_t>(k);
  }
  return g.listed;
}

const std::array<T9CandidateEntry, T9_LIST_MAX>& t9_candidates() { return g.list; }

void t9_candidate_choose(std::size_t k) {
  if (g.ctx == nullptr || k >= g.ctx->candidates) return;
  for (std::size_t i = 0; i < T9_CANDIDATES_MAX && t9_word(g.ctx).candidate != k; ++i)
    if (ask(T9_REQ_ACTION, T9_ACTION_NEXT) != T9_STATUS_DONE) break;
  t9_text_copy_back();
}

void t9_key(std::uint8_t key) {
  if (g.ctx == nullptr) return;
  if (key >= 2 && key <= 9) {
    ask(T9_REQ_CHAR, key);
  } else if (key == KEY_BLANK) {
    if (ask(T9_REQ_ACTION, T9_ACTION_ACCEPT) != T9_STATUS_DONE) {
      raise(kEventFull);
    } else {
      const bool sentence = g.ctx->cursor >= 2 && sentence_end_before(g.ctx->text, g.ctx->cursor);
      case_to_kit(sentence ? T9_CASE_SENTENCE : T9_CASE_LOWER);
      editor_mode_set(sentence ? EDITOR_MODE_T9_SENTENCE : EDITOR_MODE_T9_LOWER);
    }
  } else if (key == KEY_STAR) {
    ask(T9_REQ_ACTION, T9_ACTION_NEXT);
  } else if (key == KEY_CLEAR) {
    ask(T9_REQ_ACTION, T9_ACTION_DELETE);
    if (g.ctx->length == 0) {
      case_to_kit(T9_CASE_SENTENCE);
      editor_mode_set(EDITOR_MODE_T9_SENTENCE);
    }
  } else if (key >= 23 && key <= 26) {
    ask(T9_REQ_CURSOR, key == 24 || key == 26 ? T9_CURSOR_RIGHT : T9_CURSOR_LEFT);
  }
  t9_text_copy_back();
}

// The word of the spelling editor goes into the kit, the text's editor opens again.
void spell_end() {
  const Ucs2Char* word = editor_text_get();
  const std::uint16_t n = word != nullptr ? ucs2_strlen(word) : 0;
  if (n > 0 && n <= T9_WORD_MAX) {
    bool ok = true;
    for (std::uint16_t i = 0; ok && i < n; ++i) ok = ask(T9_REQ_CHAR, word[i] < 32 ? ' ' : word[i]) == T9_STATUS_DONE;
    if (ok && ask(T9_REQ_ACTION, T9_ACTION_SPELL_KEEP) == T9_STATUS_DONE) user_words_save();
  }
  g.state = T9_STATE_RESUME;
  ui_event_raise(ui_event_word(812, 0));
  ui_event_raise(ui_event_word(1424, 2), reinterpret_cast<std::uintptr_t>(g.spell_text),
                 reinterpret_cast<std::uintptr_t>(g.spell_descriptor));
}

std::uint16_t t9_event_filter(std::uint16_t code) {
  if (g.state == T9_STATE_SPELL) {
    if (code != 840 && code != 1797) return code;
    spell_end();
    return UI_EVENT_NONE;
  }
  if (!t9_is_on()) return code;
  const auto key = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
  switch (code) {
    case UI_KEY_DOWN:
      if (t9_takes_key(key)) {
        t9_key(key);
        return UI_EVENT_NONE;
      }
      if (key != KEY_HASH && key != KEY_CLEAR && !(key >= 23 && key <= 26)) ui_word(85) = key;
      return code;
    case UI_KEY_UP:
      if (key == KEY_HASH && ui_word(UI_WORD_LETTERS) == 1) {
        if (g.case_pending) {
          g.case_double = true;
          g.case_pending = false;
          os_timer_stop(T9_CASE_TIMER);
        } else {
          g.case_pending = true;
          os_timer_start(T9_CASE_TIMER, T9_CASE_TICKS);
        }
      } else {
        g.case_pending = g.case_double = false;
      }
      return code;
    case T9_CASE_TIMER_EVENT:
      g.case_pending = false;
      return code;
    case 860:
      if (g.ctx->length == 0) return code;
      t9_key(KEY_CLEAR);
      return UI_EVENT_NONE;
    case 861:
      ask(T9_REQ_CLEAR, 22);
      return code;
    case 1613:
      t9_text_copy_back();
      return UI_EVENT_NONE;
    case 1794:
      t9_candidate_choose(UiEventArgs.arg[0]);
      return UI_EVENT_NONE;
    case 1784:
      // Spell a new word: the open word goes, a spelling editor opens over the text.
      while (t9_word(g.ctx).length > 0) ask(T9_REQ_ACTION, T9_ACTION_DELETE);
      t9_text_copy_back();
      g.spell_text = editor_text_get();
      g.spell_descriptor = editor_descriptor_get();
      g.state = T9_STATE_SPELL;
      return code;
    default:
      return code;
  }
}

std::uint8_t t9_case_set(std::uint8_t request) {
  if (g.ctx == nullptr) return EDITOR_MODE_T9_LOWER;
  ask(T9_REQ_SETTING, T9_SET_WORD_END);
  const bool digits = g.descriptor != nullptr && (g.descriptor->flags8 & EDITOR_F8_DIGITS_ONLY);
  const bool sentence = request == '@' ? (g.ctx->length == 0 || sentence_end_before(g.ctx->text, g.ctx->cursor))
                                       : (!digits && sentence_end_before(g.ctx->text, g.ctx->cursor));
  case_to_kit(sentence ? T9_CASE_SENTENCE : T9_CASE_LOWER);
  return sentence ? EDITOR_MODE_T9_SENTENCE : EDITOR_MODE_T9_LOWER;
}

std::uint8_t t9_case_key(std::uint8_t mode) {
  const bool script = g.ctx != nullptr && (g.ctx->language == kKitHebrew || g.ctx->language == kKitArabic);
  if (g.case_double) {
    g.case_double = false;
    const std::uint8_t kept = g.case_kept;
    if (kept == EDITOR_MODE_T9_SENTENCE || kept == EDITOR_MODE_T9_LOWER) {
      // Back to multi-tap for this editor.
      t9_text_copy_back();
      t9_stop();
      return kept == EDITOR_MODE_T9_SENTENCE ? EDITOR_MODE_UPPER : EDITOR_MODE_LOWER;
    }
    return editor_mode_next(mode);
  }
  g.case_kept = mode;
  switch (mode) {
    case EDITOR_MODE_T9_SENTENCE:
      if (script) return g.ctx->language == kKitHebrew ? 3 : 4;
      case_to_kit(T9_CASE_LOWER);
      return EDITOR_MODE_T9_LOWER;
    case EDITOR_MODE_T9_LOWER:
      case_to_kit(T9_CASE_SENTENCE);
      return EDITOR_MODE_T9_SENTENCE;
    default:
      return editor_mode_next(mode);
  }
}

bool t9_spell_in(const Ucs2Char* word, std::uint16_t n) {
  if (g.ctx == nullptr || word == nullptr || n == 0 || n > T9_WORD_MAX) return false;
  // The open word goes first.
  while (t9_word(g.ctx).length > 0) ask(T9_REQ_ACTION, T9_ACTION_DELETE);
  for (std::uint16_t i = 0; i < n; ++i)
    if (ask(T9_REQ_CHAR, word[i] < 32 ? ' ' : word[i]) != T9_STATUS_DONE) {
      t9_text_copy_back();
      return false;
    }
  const bool kept = ask(T9_REQ_ACTION, T9_ACTION_SPELL_KEEP) == T9_STATUS_DONE;
  if (kept) user_words_save();
  t9_text_copy_back();
  return kept;
}

bool t9_editor_opens(Ucs2Char* text, const EditorDescriptor* descriptor) {
  if (g.state == T9_STATE_SPELL && !(text == g.spell_text && descriptor == g.spell_descriptor)) return true;
  if (g.state == T9_STATE_SPELL || g.state == T9_STATE_RESUME) {
    g.state = T9_STATE_ON;
    g.spell_text = nullptr;
    g.spell_descriptor = nullptr;
    return true;
  }
  return false;
}

void t9_editor_closes() {
  if (g.state != T9_STATE_SPELL && g.state != T9_STATE_RESUME) t9_stop();
}

void t9_storage_set(const T9Storage* s) {
  g_storage = s;
  g_save_pending = false;
}

void t9_save_retry() {
  if (g_save_pending) user_words_save();
}
const std::uint8_t* t9_user_words() { return g_user.data(); }

void t9_reset() {
  free_context();
  g = Glue{};
}
