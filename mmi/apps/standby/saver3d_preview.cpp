/*
 * Runs a full-screen animation as an event handler around one shared state. Entering starts the
 * engine and posts a frame event; handling that event fetches an image, shows it and arms a
 * one-tick timer for the next. Leaving or going back ends in stop, which a later call may repeat
 * without harm. Engine calls go through a replaceable table, and an unset entry falls back to the
 * built-in function.
 */
#include "mmi/apps/standby/saver3d_preview.h"

#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kTimerFrame = 119, kFrameTicks = 1;
constexpr std::uint16_t EV_FRAME = 6890, kEventNote = 550;
constexpr std::uint16_t kTextCannotStart = 994;
constexpr std::uint8_t kNoteFailed = 0;

struct State {
  Saver3dEngine engine;
  std::uintptr_t item = 0;  // 0: downloaded content
  bool running = false;
  MonoBitmap frame{};
};
State g;

// A null content pointer fails here, before the engine is asked; an item number is passed on
// unchecked, and the engine's answer decides.
bool start(std::uintptr_t n, const Saver3dItem* content) {
  if (n == 0) {
    if (content == nullptr) return false;
    return g.engine.start_content != nullptr ? g.engine.start_content(*content) : ss3d_start_content(*content);
  }
  return g.engine.start != nullptr ? g.engine.start(static_cast<int>(n)) : ss3d_start(static_cast<int>(n));
}

// The timer and window are cleared even when nothing runs, but the engine is stopped once per
// successful start. The window lets go of the frame first because its pixels belong to the engine.
void stop() {
  os_timer_stop(kTimerFrame);
  win_show(WIN_FULL_SCREEN_SAVER, nullptr);
  if (!g.running) return;
  g.running = false;
  if (g.engine.stop != nullptr)
    g.engine.stop();
  else
    ss3d_stop();
}

void frame_step() {
  // A frame event still queued after a stop or a failed start ends here, so it neither draws nor
  // arms the timer again.
  if (!g.running) return;
  const Ss3dImage image = g.engine.next_frame != nullptr ? g.engine.next_frame() : ss3d_next_frame();
  // Without a bitmap the previous picture stays up, and the timer is armed all the same to try
  // again.
  if (image.bitmap != nullptr) {
    // The engine keeps its frame until it stops; the window only reads it while painting.
    g.frame = {const_cast<std::uint8_t*>(image.bitmap), image.width, image.height};
    win_show(WIN_FULL_SCREEN_SAVER, &g.frame);
  }
  os_timer_start(kTimerFrame, kFrameTicks);
}

}  // namespace

void saver3d_engine_set(const Saver3dEngine& engine) { g.engine = engine; }

std::uint16_t saver3d_preview_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // Started as APPL_START's arguments: the application, then the item and the content.
      g.item = UiEventArgs.arg[1];
      g.running = start(g.item, reinterpret_cast<const Saver3dItem*>(UiEventArgs.arg[2]));
      if (!g.running) {
        ui_event_raise(ui_event_word(kEventNote, 2), kNoteFailed, reinterpret_cast<std::uintptr_t>(text_ref(kTextCannotStart)));
        // Back is queued behind the note, and the frame event raised below comes last, when it
        // finds nothing running.
        ui_event_raise(ui_event_word(APPL_BACK, 0));
      }
      ui_event_raise(ui_event_word(EV_FRAME, 0));
      return APPL_HANDLED;
    case EV_FRAME:
      frame_step();
      return UI_EVENT_NONE;
    case 870: case 871: case 890: case 891:
      ui_event_raise(ui_event_word(APPL_BACK, 0));
      return UI_EVENT_NONE;
    case 202:
      // A downloaded scene is only looked at: its keys go nowhere.
      return g.item == 0 ? UI_EVENT_NONE : code;
    case APPL_CONSUMED:
      ui_event_raise(ui_event_word(EV_FRAME, 0));
      return APPL_HANDLED;
    case 5000:
      // Only the window is emptied: the engine and timer go on, so the next frame fills it again.
      win_show(WIN_FULL_SCREEN_SAVER, nullptr);
      return code;
    case APPL_LEAVE_REQ:
      stop();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      stop();
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

void saver3d_preview_install() {
  // Must come before the reset, which clears the running flag; after that a running engine would
  // not be told to stop. The engine table is carried over.
  stop();
  g = State{g.engine};
  appl_handler_set(APPL_SAVER3D_PREVIEW, saver3d_preview_handler);
}
