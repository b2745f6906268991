#include "mmi/apps/standby/welcome.h"

#include <algorithm>
#include <cstring>

#include "mmi/apps/phonebook/sim_alpha.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/paint/ui_image.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ui_key_events.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_record.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint16_t EV_OPTIONS = QUERY_EVENT_COMPLETE, EV_OPTIONS_KEY = 2450, EV_SAVE = 1210, EV_CLEAR = 1211, EV_MENU_BACK = 1515;
constexpr std::uint16_t EV_GREETING_NEXT = 1433, EV_GREETING_TIMER = 1435;
constexpr std::uint16_t kTimerGreeting = 50;
constexpr std::uintptr_t APPL_SIM_START_CHECK = 256;
constexpr std::uint16_t EV_SIM_CHECK_DONE = 1416;  // with 256; the greeting's own end is 1416 with 257
constexpr std::uint8_t kNoteDone = 3, kNoteTooLong = 30;
constexpr std::uint16_t kTextOptions = 928, kTextSave = 1688, kTextClear = 1686, kTextSaved = 1689,
                        kTextCleared = 1687, kTextTooLong = 1263;
constexpr std::uint8_t kOptionsList = 11;
constexpr std::uint32_t kOptionSoftkeys = 94;
constexpr std::uint8_t kEditorSoftkeys = 82, kEditorSoftkeysFilled = 81;
// Greeting-note kinds 65-67 by UI word 32.
constexpr std::uint8_t kGreetingNoteFirst = 64;
constexpr int kGreetingKinds = 4;

struct State {
  WelcomeHooks hooks;
  WelcomeNote edit{};
  EditorDescriptor editor{};
  // The inline references the startup text window shows: marker bytes and 36 characters.
  std::array<Ucs2Char, WELCOME_NOTE_CHARS + 2> shown_text{};
  MonoBitmap logo_bitmap{};
  std::uint8_t* logo = nullptr;  // owned while WIN_STARTUP_LOGO shows it
  int step = 0;
  bool options_open = false;
  // The power-up's wait for the SIM-start check (wait_for_sim_check).
  bool sim_checked = false;
  bool waiting = false;
  bool pushed_aside = false;
};
State g;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, const std::uint8_t* text) { raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text)); }

bool any_set(const std::uint8_t* bytes, std::size_t n) {
  return std::any_of(bytes, bytes + n, [](std::uint8_t b) { return b != 0; });
}

// The characters that fit 36 bytes in the coding a text needs.
std::uint16_t chars_that_fit(std::uint8_t coding) {
  switch (coding) {
    case 0: return 36;
    case 0x80: return 17;
    case 0x81: return 33;
    case 0x82: return 32;
    default: return coding;
  }
}

// Text into the shown buffer as an inline reference.
const std::uint8_t* shown_ref(const Ucs2Char* text) {
  g.shown_text.fill(0);
  for (std::size_t i = 0; i < WELCOME_NOTE_CHARS && text[i] != 0; ++i) g.shown_text[i] = text[i];
  return text_make_inline(reinterpret_cast<std::uint8_t*>(g.shown_text.data()));
}

void logo_forget() {
  if (g.logo != nullptr) os_mem_free(g.logo);
  g.logo = nullptr;
}

void items_close() {
  win_show(WIN_STARTUP_TEXT, nullptr);
  win_show(WIN_STARTUP_LOGO, nullptr);
  logo_forget();
}

// The logo record by a streamed write (open, one part, close); false leaves the old logo.
bool logo_write(const std::uint8_t* bytes) {
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(STARTUP_LOGO_BYTES));
  if (block == nullptr) return false;
  std::memcpy(block, bytes, STARTUP_LOGO_BYTES);
  std::uint8_t ticket = 0;
  if (pmm_record_write_open(STARTUP_LOGO_GROUP, 0, STARTUP_LOGO_BYTES, &ticket) != PMM_OK) {
    os_mem_free(block);
    return false;
  }
  // The record call takes the block over.
  return pmm_record_write_last(STARTUP_LOGO_GROUP, 0, block, STARTUP_LOGO_BYTES, &ticket) == PMM_OK;
}

void options_open() {
  menu_dyn_delete(kOptionsList);
  if (!menu_dyn_create(kOptionsList, MENU_A_LIST_VIEW, 0, 0, text_ref(kTextOptions))) return;
  menu_dyn_item_add(kOptionsList, 0, {text_ref(kTextSave), nullptr, nullptr, 0, MENU_NO_ICON, EV_SAVE, kOptionSoftkeys, 0, 0, 0});
  menu_dyn_item_add(kOptionsList, 0, {text_ref(kTextClear), nullptr, nullptr, 0, MENU_NO_ICON, EV_CLEAR, kOptionSoftkeys, 0, 0, 0});
  g.options_open = true;
  menu_dyn_open(kOptionsList, 1);
}

void options_close() {
  if (!g.options_open) return;
  g.options_open = false;
  menu_hide();
  menu_dyn_delete(kOptionsList);
}

void editor_start() {
  g.editor = EditorDescriptor{};
  g.editor.max_length = WELCOME_NOTE_CHARS;
  g.editor.window = WIN_QUERY_WAKEUP_MSG;
  g.editor.accept_event = EV_OPTIONS;
  g.editor.softkeys_empty = kEditorSoftkeys;
  g.editor.softkeys_filled = kEditorSoftkeysFilled;
  raise(APPL_MODE_ON_EVENT);
  editor_open(g.edit.data(), &g.editor);
}

}  // namespace

void welcome_hooks_set(const WelcomeHooks& hooks) { g.hooks = hooks; }

void welcome_note_read(WelcomeNote* out) {
  out->fill(0);
  std::array<std::uint8_t, WELCOME_VAR_BYTES> v{};
  if (!ee_var_read(v.data(), v.size(), WELCOME_NOTE_VAR)) return;
  // A length past the field is an erased or broken variable: no note.
  const std::size_t length = v[0];
  if (length == 0 || length > WELCOME_NOTE_CODED_MAX) return;
  sim_alpha_decode(v.data() + 1, length, out->data(), out->size());
}

bool welcome_note_write(const Ucs2Char* text) {
  std::array<std::uint8_t, WELCOME_VAR_BYTES> v{};
  std::fill(v.begin() + 1, v.end(), 0xFF);
  bool fits = true;
  if (text != nullptr && text[0] != 0) {
    std::size_t remaining = 0;
    fits = sim_alpha_fits(WELCOME_NOTE_CODED_MAX, text, &remaining, nullptr);
    if (fits) {
      sim_alpha_encode(text, v.data() + 1, WELCOME_NOTE_CODED_MAX);
      // The coded text without the end marks the field's room leaves.
      v[0] = static_cast<std::uint8_t>(WELCOME_NOTE_CODED_MAX - remaining);
    }
  }
  if (!fits) std::fill(v.begin() + 1, v.end(), 0xFF);
  return ee_var_write(v.data(), v.size(), WELCOME_NOTE_VAR) && fits;
}

bool startup_logo_load(std::uint8_t* buffer) {
  std::uint16_t count = 0;
  if (pmm_record_count(STARTUP_LOGO_GROUP, &count) == PMM_OK && count == 0) {
    const GfxImage* image = ui_image_get(STARTUP_LOGO_IMAGE);
    if (image != nullptr && image->data != nullptr && image->width == STARTUP_LOGO_WIDTH &&
        image->height == STARTUP_LOGO_HEIGHT && logo_write(image->data)) {
      // The record may still be on its way to the flash: the picture is the one just written.
      std::memcpy(buffer, image->data, STARTUP_LOGO_BYTES);
      return any_set(buffer, STARTUP_LOGO_BYTES);
    }
  }
  if (pmm_record_read(STARTUP_LOGO_GROUP, 0, 0, static_cast<std::int32_t>(STARTUP_LOGO_BYTES), buffer) != PMM_OK) {
    buffer[0] = 0;
    return false;
  }
  return any_set(buffer, STARTUP_LOGO_BYTES);
}

void sim_welcome_read(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  std::memset(buffer, 0, size);
  char sim[21] = {};
  if (g.hooks.sim_welcome_message != nullptr) g.hooks.sim_welcome_message(sim);
  if (sim[0] != 0) {
    std::strncpy(buffer, sim, size - 1);
    return;
  }
  std::array<char, WELCOME_VAR_BYTES> v{};
  // An erased variable reads as 0xFF bytes: no text.
  if (!ee_var_read(v.data(), v.size(), SIM_WELCOME_VAR) || static_cast<std::uint8_t>(v[0]) == 0xFF) return;
  v.back() = 0;
  std::strncpy(buffer, v.data(), size - 1);
}

bool sim_welcome_write(const char* text) {
  std::array<char, WELCOME_VAR_BYTES> v{};
  if (text != nullptr) {
    const std::size_t n = std::strlen(text);
    if (n > WELCOME_NOTE_CHARS) return false;
    std::memcpy(v.data(), text, n);
  }
  return ee_var_write(v.data(), v.size(), SIM_WELCOME_VAR);
}

bool welcome_item_show(int kind) {
  switch (kind) {
    case 1: {
      WelcomeNote n;
      welcome_note_read(&n);
      if (n[0] == 0) return false;
      return win_show(WIN_STARTUP_TEXT, shown_ref(n.data()));
    }
    case 2: {
      const std::uint16_t w = ui_word(32);
      if (w < 1 || w > 3) return false;
      note(static_cast<std::uint8_t>(kGreetingNoteFirst + w), nullptr);
      return true;
    }
    case 3: {
      logo_forget();
      g.logo = static_cast<std::uint8_t*>(os_mem_alloc(STARTUP_LOGO_BUFFER));
      if (g.logo == nullptr) return false;
      std::memset(g.logo, 0, STARTUP_LOGO_BUFFER);
      if (!startup_logo_load(g.logo)) {
        logo_forget();
        return false;
      }
      g.logo_bitmap = {g.logo, STARTUP_LOGO_WIDTH, STARTUP_LOGO_HEIGHT};
      return win_show(WIN_STARTUP_LOGO, &g.logo_bitmap);
    }
    case 4: {
      char text[WELCOME_VAR_BYTES] = {};
      sim_welcome_read(text, sizeof text);
      if (text[0] == 0) return false;
      WelcomeNote n{};
      for (std::size_t i = 0; i < WELCOME_NOTE_CHARS && text[i] != 0; ++i) n[i] = static_cast<std::uint8_t>(text[i]);
      return win_show(WIN_STARTUP_TEXT, shown_ref(n.data()));
    }
    default:
      items_close();
      return false;
  }
}

WelcomeReadReply* welcome_settings_read() {
  auto* r = static_cast<WelcomeReadReply*>(os_mem_alloc(sizeof(WelcomeReadReply)));
  if (r == nullptr) return nullptr;
  *r = WelcomeReadReply{};
  r->note = static_cast<Ucs2Char*>(os_mem_alloc(sizeof(WelcomeNote)));
  r->sim_text = static_cast<char*>(os_mem_alloc(WELCOME_VAR_BYTES));
  r->logo = static_cast<std::uint8_t*>(os_mem_alloc(STARTUP_LOGO_BUFFER));
  if (r->note == nullptr || r->sim_text == nullptr || r->logo == nullptr) {
    welcome_reply_free(r);
    return nullptr;
  }
  WelcomeNote n;
  welcome_note_read(&n);
  std::memcpy(r->note, n.data(), sizeof n);
  sim_welcome_read(r->sim_text, WELCOME_VAR_BYTES);
  r->note_present = n[0] != 0 ? 1 : 0;
  r->sim_text_present = r->sim_text[0] != 0 ? 1 : 0;
  std::memset(r->logo, 0, STARTUP_LOGO_BUFFER);
  if (startup_logo_load(r->logo)) {
    r->logo_height = STARTUP_LOGO_HEIGHT;
    r->logo_width = STARTUP_LOGO_WIDTH;
  } else {
    os_mem_free(r->logo);
    r->logo = nullptr;
  }
  return r;
}

void welcome_reply_free(WelcomeReadReply* reply) {
  if (reply == nullptr) return;
  for (void* p : {static_cast<void*>(reply->note), static_cast<void*>(reply->sim_text), static_cast<void*>(reply->logo)})
    if (p != nullptr) os_mem_free(p);
  os_mem_free(reply);
}

std::uint8_t welcome_settings_write(WelcomeWriteRequest* q) {
  if (q == nullptr) return WELCOME_WRITE_NOTHING;
  bool written = false;
  // Each part is checked against its room before anything of it is stored.
  if (q->write_note != 0 && q->note != nullptr) {
    std::uint16_t n = 0;
    while (n <= WELCOME_NOTE_CHARS && q->note[n] != 0) ++n;
    if (n <= WELCOME_NOTE_CHARS) written = welcome_note_write(q->note) || written;
  }
  if (q->write_sim_text != 0 && q->sim_text != nullptr && std::memchr(q->sim_text, 0, WELCOME_NOTE_CHARS + 1) != nullptr)
    written = sim_welcome_write(q->sim_text) || written;
  if (q->write_logo != 0 && q->logo != nullptr && q->logo_length >= STARTUP_LOGO_BYTES) written = logo_write(q->logo) || written;
  for (void* p : {static_cast<void*>(q->note), static_cast<void*>(q->sim_text), static_cast<void*>(q->logo)})
    if (p != nullptr) os_mem_free(p);
  os_mem_free(q);
  return written ? WELCOME_WRITE_DONE : WELCOME_WRITE_NOTHING;
}

void welcome_event(std::uint16_t code) {
  // The remote link's reply entry takes nothing in the emulator: the answers end here.
  if (code == 1872) {
    welcome_reply_free(welcome_settings_read());
  } else if (code == 1873) {
    welcome_settings_write(reinterpret_cast<WelcomeWriteRequest*>(UiEventArgs.arg[0]));
    UiEventArgs.arg[0] = 0;
  }
}

std::uint16_t welcome_edit_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      welcome_note_read(&g.edit);
      editor_start();
      return APPL_HANDLED;
    case APPL_REENTER:
      editor_start();
      return APPL_HANDLED;
    case EV_OPTIONS_KEY:
      // The editor's softkeys (sets 81 and 82) give Options as 2450, which ends the editor
      // as its completion would.
      if (!editor_is_open()) return code;
      editor_close(0);
      [[fallthrough]];
    case EV_OPTIONS:
      raise(APPL_MODE_OFF_EVENT);
      options_open();
      return APPL_HANDLED;
    case EV_SAVE: {
      options_close();
      if (g.edit[0] == 0) return welcome_edit_handler(EV_CLEAR);
      std::size_t remaining = 0;
      std::uint8_t coding = 0;
      if (!sim_alpha_fits(WELCOME_NOTE_CODED_MAX, g.edit.data(), &remaining, &coding)) {
        note(kNoteTooLong, text_format(text_ref(kTextTooLong), {static_cast<int>(chars_that_fit(coding))}));
        raise(APPL_START, 1, APPL_WELCOME_EDIT);
        return APPL_CLOSE_DONE;
      }
      welcome_note_write(g.edit.data());
      note(kNoteDone, text_ref(kTextSaved));
      return APPL_CLOSE_DONE;
    }
    case EV_CLEAR:
      options_close();
      g.edit.fill(0);
      welcome_note_write(g.edit.data());
      note(kNoteDone, text_ref(kTextCleared));
      return APPL_CLOSE_DONE;
    case EV_MENU_BACK:
      if (!g.options_open) return code;
      options_close();
      raise(APPL_START, 1, APPL_WELCOME_EDIT);
      return UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      options_close();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

namespace {

// A key that ends the greeting belongs to the idle screen: the greeting leaves before the
// key's rules run, so they see the idle screen's open digit query and the key does there what
// it always does. Raised from the greeting itself it would come too late: the rules would
// have passed it by with no query open, and a digit would be lost.
std::uint16_t greeting_key_hook(std::uint16_t code) {
  if (appl_current() != APPL_GREETING) return code;
  const UiEventArgsRecord key = UiEventArgs;
  appl_manager(APPL_LEAVE_REQ);
  UiEventArgs = key;
  return code;
}
constexpr UiEventHookEntry kGreetingKeyHook = {UI_KEY_DOWN, UI_HOOK_BEFORE_RULES, greeting_key_hook};

// The SIM-start check's end, whichever application is current: a waiting greeting begins its
// items; one the PIN request pushed aside before it showed any comes again on the idle screen.
std::uint16_t sim_check_done_hook(std::uint16_t code) {
  if (UiEventArgs.arg[0] != APPL_SIM_START_CHECK || g.sim_checked) return code;
  g.sim_checked = true;
  if (appl_current() == APPL_GREETING && g.waiting) {
    g.waiting = false;
    os_timer_stop(kTimerGreeting);
    raise(EV_GREETING_TIMER);
  } else if (g.pushed_aside && appl_current() == APPL_IDLE) {
    g.pushed_aside = false;
    raise(APPL_START, 1, APPL_GREETING);
  }
  return code;
}
constexpr UiEventHookEntry kSimCheckDoneHook = {EV_SIM_CHECK_DONE, UI_HOOK_BEFORE_APPL, sim_check_done_hook};

}  // namespace

// The items are shown in order, each for 208 ticks; a key or the leave request ends it.
std::uint16_t greeting_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // The UI task's start empties the hook list: the hooks go in with each greeting.
      ui_event_hooks_remove(&kGreetingKeyHook, 1);
      ui_event_hooks_add(&kGreetingKeyHook, 1);
      ui_event_hooks_remove(&kSimCheckDoneHook, 1);
      ui_event_hooks_add(&kSimCheckDoneHook, 1);
      g.step = 1;
      if (g.hooks.wait_for_sim_check && !g.sim_checked) {
        // A blank screen while the SIM starts: the idle screen's bars belong after the greeting.
        win_show(WIN_RF_BAR, nullptr);
        win_show(WIN_BATTERY_BAR, nullptr);
        g.waiting = true;
        os_timer_start(kTimerGreeting, GREETING_SIM_WAIT_TICKS);
        return APPL_HANDLED;
      }
      raise(EV_GREETING_TIMER);
      return APPL_HANDLED;
    case UI_KEY_DOWN:
      raise(APPL_LEAVE_REQ);
      return UI_EVENT_NONE;
    case EV_GREETING_NEXT:
      // The time-out of a note that stands over the greeting (the SIM check's "accepted"
      // before the greeting began) is the note's: taken here, the note would never close.
      // The greeting keeps its own pace on timer 50.
      if (note_state() != 0 || g.waiting) return code;
      [[fallthrough]];
    case EV_GREETING_TIMER:
      g.waiting = false;  // the wait for the SIM ran out: the items all the same
      win_show(WIN_SOFTKEY_A, nullptr);
      win_show(WIN_SOFTKEY_B, nullptr);
      if (g.step != 0) {
        welcome_item_show(0);
        for (int kind = g.step; kind <= kGreetingKinds; ++kind) {
          if (!welcome_item_show(kind)) continue;
          g.step = kind + 1;
          os_timer_start(kTimerGreeting, GREETING_ITEM_TICKS);
          return APPL_HANDLED;
        }
      }
      g.step = 0;
      raise(APPL_LEAVE_REQ);
      return APPL_HANDLED;
    case APPL_START:
      // Another application comes over the greeting (a MIDlet's question, the PIN request):
      // the items go at once, or they would stand over it; the greeting itself ends when it
      // is resumed or asked to leave.
      if (UiEventArgs.arg[0] != APPL_GREETING) {
        // Pushed aside before any item showed (the PIN request at power-up): the greeting
        // comes again once the SIM-start check has ended.
        if (g.waiting) g.pushed_aside = true;
        g.waiting = false;
        g.step = 0;
        os_timer_stop(kTimerGreeting);
        welcome_item_show(0);
      }
      return code;
    case APPL_LEAVE_REQ:
    case APPL_RESUME:
    case APPL_BACK:
      g.step = 0;
      g.waiting = false;
      os_timer_stop(kTimerGreeting);
      welcome_item_show(0);
      raise(EV_GREETING_DONE, 1, APPL_GREETING);
      return APPL_LEAVE_OK;
    case 1506:
      items_close();
      return code;
    default:
      return code;
  }
}

WelcomeNote* welcome_edit_text() { return &g.edit; }

void welcome_reset() {
  logo_forget();
  const WelcomeHooks hooks = g.hooks;
  g = State{};
  g.hooks = hooks;
}

void welcome_install() {
  welcome_reset();
  appl_handler_set(APPL_WELCOME_EDIT, welcome_edit_handler);
}

void greeting_install() { appl_handler_set(APPL_GREETING, greeting_handler); }
