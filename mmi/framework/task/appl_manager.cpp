#include "mmi/framework/task/appl_manager.h"

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"

ApplHistory appl_history;

namespace {

constexpr std::uint16_t kOverlayStatusMode = 6;
// Trace id of a start naming no application.
constexpr std::uint16_t kTraceBadStart = 0x0502;

const ApplEntry& row(std::uint16_t n) { return ApplTable[n < APPL_TABLE_ROWS ? n : 0]; }
std::uint16_t call(std::uint16_t n, std::uint16_t code) {
  ApplHandler h = row(n).handler;
  return h != nullptr ? h(code) : appl_stand_in(code);
}
std::uint8_t mode_now() { return static_cast<std::uint8_t>(ui_word(UI_WORD_MODE) & 0xFF); }
void raise_mode(std::uint8_t mode) { ui_event_raise(mode == 1 ? APPL_MODE_ON_EVENT : APPL_MODE_OFF_EVENT); }

}  // namespace

std::uint16_t appl_current() { return ui_word(UI_WORD_APPLICATION); }

void appl_current_set(std::uint16_t n) {
  ui_word(UI_WORD_APPLICATION) = n;
  if (row(n).softkey_set != 0) ui_services().softkey_set_show(row(n).softkey_set);
}

void appl_softkeys_restore() {
  const std::uint8_t set = row(appl_current()).softkey_set;
  if (set != 0) ui_services().softkey_set_show(set);
}

std::uint16_t appl_query(std::uint16_t n) { return call(n, APPL_QUERY); }

void appl_ui_close() {
  const UiServices& s = ui_services();
  s.pb_namelist_close();
  s.query_close();
  s.editor_close();
  s.menu_deactivate();
  win_close_flagged();
  os_timer_stop(APPL_KEY_TIMER);
}

std::uint16_t appl_manager(std::uint16_t code) {
  const UiServices& s = ui_services();
  ApplHistory& h = appl_history;
  if (code == UI_RESET_IDLE) {
    win_reset();
    h = {};
    appl_current_set(APPL_IDLE);
  }
  bool switched = false, back = false;
  std::uint16_t target = 0;
  std::uint8_t target_mode = 0;
  auto& arg = UiEventArgs.arg;

  for (;;) {
    const std::uint16_t r = call(appl_current(), code);
    bool close = false;
    switch (r) {
      case APPL_HANDLED:
        return APPL_HANDLED;
      case APPL_LEAVE_OK:
        arg[0] = back ? APPL_RESUME_BACKSTEP : APPL_RESUME_EXIT;
        close = true;
        break;
      case APPL_START: {
        const std::uintptr_t wanted = arg[0];
        if (wanted == 0 || wanted >= APPL_TABLE_ROWS) {
          mcu_trace_long(kTraceBadStart, static_cast<std::uint32_t>(wanted));
          return APPL_START;
        }
        const auto n = static_cast<std::uint16_t>(wanted);
        if (n == appl_current()) {
          code = APPL_REENTER;
          continue;
        }
        const ApplEntry& next = row(n);
        if ((next.flags & APPL_FLAG_STACKABLE) && h.depth < APPL_HISTORY_DEPTH) {
          const bool overlay = (next.flags & APPL_FLAG_OVERLAY) != 0;
          if (overlay) {
            h.saved_softkey_set = s.softkey_current_get();
            h.saved_status_layout = ui_word(UI_WORD_STATUS_LAYOUT);
            s.menu_suspend();
            s.query_suspend();
            s.editor_suspend();
            s.status_mode_set(kOverlayStatusMode);
            os_timer_stop(APPL_KEY_TIMER);
          } else {
            appl_ui_close();
          }
          h.level[h.depth].application = appl_current();
          h.level[h.depth].overlay_pushed = overlay;
          // The child sees the parent's step (some read it on entry) but cannot leave its own there.
          h.level[h.depth].state = ui_word(UI_WORD_APPL_STATE);
          ++h.depth;
        } else {
          // Not stackable, or the history is full: the current application must agree to go.
          if (call(appl_current(), APPL_LEAVE_REQ) != APPL_LEAVE_OK) return APPL_START;
          appl_ui_close();
          if (row(appl_current()).flags & APPL_FLAG_CLOSE_MODE) raise_mode(h.level[h.depth].mode);
        }
        s.menu_level_prepare();
        appl_current_set(n);
        h.level[h.depth].mode = mode_now();
        h.level[h.depth].overlay_pushed = false;
        switched = true;
        if (next.flags & APPL_FLAG_START_813)
          ui_event_raise(APPL_MODE_OFF_EVENT);
        else if (next.flags & APPL_FLAG_START_812)
          ui_event_raise(APPL_MODE_ON_EVENT);
        code = APPL_ENTER;
        continue;
      }
      case APPL_CLOSE_DONE:
        arg[0] = APPL_RESUME_DONE;
        close = true;
        break;
      case APPL_BACK:
        back = true;
        code = APPL_LEAVE_REQ;
        continue;
      case APPL_CLOSE:
        close = true;
        break;
      case APPL_CLOSE_BACKSTEP:
        arg[0] = APPL_RESUME_BACKSTEP;
        close = true;
        break;
      case APPL_CONSUMED:
        return UI_EVENT_NONE;
      case APPL_CLOSE_TO:
        if (call(appl_current(), APPL_LEAVE_REQ) != APPL_LEAVE_OK) return APPL_CLOSE_TO;
        target = static_cast<std::uint16_t>(arg[1]);
        target_mode = static_cast<std::uint8_t>(arg[2] & 0xFF);
        close = true;
        break;
      default:
        if (!switched) return r;
        arg[0] = APPL_RESUME_FORCED;
        close = true;
        break;
    }
    if (!close) continue;

    // Close the current application.
    const ApplEntry& closing = row(appl_current());
    if (closing.flags & APPL_FLAG_CLOSE_MODE) raise_mode(h.level[h.depth].mode);
    // Only an overlay that really pushed a level pops it the overlay way.
    if ((closing.flags & APPL_FLAG_OVERLAY) && h.depth > 0 && h.level[h.depth - 1].overlay_pushed) {
      s.menu_deactivate();
      os_timer_stop(APPL_KEY_TIMER);
      --h.depth;
      h.level[h.depth].overlay_pushed = false;
      ui_word(UI_WORD_APPL_STATE) = h.level[h.depth].state;
      appl_current_set(h.level[h.depth].application);
      s.softkey_set_show(h.saved_softkey_set);
      s.status_mode_set(h.saved_status_layout);
      s.query_resume();
      s.menu_resume();
      s.editor_resume();
      code = APPL_CONSUMED;
      continue;
    }
    appl_ui_close();
    if (h.depth > 0) {
      --h.depth;
      ui_word(UI_WORD_APPL_STATE) = h.level[h.depth].state;
      appl_current_set(h.level[h.depth].application);
      if (target != 0 && target != appl_current()) {
        code = APPL_LEAVE_REQ;  // unwinding asks each application in turn to leave
        continue;
      }
      switched = true;
      if (target != 0) raise_mode(target_mode);
      code = APPL_RESUME;
    } else {
      appl_current_set(APPL_IDLE);
      s.menu_level_prepare();
      UiEventArgs.count = 0;
      if (target == APPL_IDLE) raise_mode(target_mode);
      code = APPL_ENTER;
    }
  }
}
