#include "mmi/apps/simtk/simtk_feed.h"

#include <atomic>
#include <utility>

#include "mmi/apps/simtk/simtk.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "platform/kernel/os_mem.h"

namespace {

std::vector<std::vector<std::uint8_t>> g_commands;
std::size_t g_next = 0;
std::atomic<bool> g_started{false};
bool g_feeding = false, g_again = false;
bool g_on_its_way = false;  // a command was handed over and its answer has not come

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint16_t intake_event(std::uint8_t type) {
  switch (type) {
    case SIMTK_SETUP_MENU: return SIMTK_EV_SETUP_MENU;
    case SIMTK_SELECT_ITEM: return SIMTK_EV_SELECT_ITEM;
    case SIMTK_SEND_SMS: return SIMTK_EV_SEND_SMS;
    case SIMTK_SETUP_CALL: return SIMTK_EV_SETUP_CALL;
    case SIMTK_DISPLAY_TEXT: return SIMTK_EV_DISPLAY_TEXT;
    case SIMTK_GET_INKEY: return SIMTK_EV_GET_INKEY;
    case SIMTK_GET_INPUT: return SIMTK_EV_GET_INPUT;
    case SIMTK_SEND_SS: return SIMTK_EV_SEND_SS;
    case SIMTK_SEND_USSD: return SIMTK_EV_SEND_USSD;
    case SIMTK_SEND_DTMF: return SIMTK_EV_SEND_DTMF;
    default: return 0;
  }
}

// One command from the list: decoded and raised, or answered at once when it cannot run.
// True when one is on its way (its answer brings the next).
bool feed_one() {
  while (g_next < g_commands.size()) {
    const auto& bytes = g_commands[g_next++];
    SimtkCommand* c = simtk_command_alloc();
    if (c == nullptr) return false;
    const SimtkDecode d = simtk_command_decode(bytes.data(), bytes.size(), c);
    if (d == SimtkDecode::dropped) {
      simtk_command_release(c);
      continue;  // a SIM never hears of it; the next line goes
    }
    const std::uint16_t event = d == SimtkDecode::ok ? intake_event(c->type) : 0;
    if (event == 0) {
      simtk_command_refuse(c, d == SimtkDecode::beyond ? SIMTK_BEYOND_CAPABILITY
                              : d == SimtkDecode::ok   ? SIMTK_TYPE_UNKNOWN
                                                       : SIMTK_INCONSISTENT);
      return true;
    }
    if (!ui_event_raise(ui_event_word(event, 1), reinterpret_cast<std::uintptr_t>(c))) {
      simtk_command_release(c);
      return false;
    }
    return true;
  }
  return false;
}

// The poster checked the lines already; a batch that no longer reads is dropped whole.
std::uint16_t feed_lines_hook(std::uint16_t) {
  auto* text = reinterpret_cast<char*>(UiEventArgs.arg[0]);
  if (text == nullptr) return UI_EVENT_NONE;
  std::vector<std::vector<std::uint8_t>> commands;
  std::size_t bad_line = 0;
  const bool ok = simtk_feed_parse(text, &commands, &bad_line);
  os_mem_free(text);
  if (ok) simtk_feed_append(std::move(commands));
  return UI_EVENT_NONE;
}

}  // namespace

bool simtk_feed_parse(std::string_view text, std::vector<std::vector<std::uint8_t>>* out, std::size_t* bad_line) {
  out->clear();
  std::size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char ch : line) {
      if (ch == ' ' || ch == '\t' || ch == '\r') {
        if (high >= 0) break;
        continue;
      }
      const int d = hex_digit(ch);
      if (d < 0) {
        high = -2;
        break;
      }
      if (high < 0) {
        high = d;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | d));
        high = -1;
      }
    }
    if (high != -1 || bytes.size() > SIMTK_COMMAND_BYTES + 3) {
      *bad_line = line_no;
      return false;
    }
    if (!bytes.empty()) out->push_back(std::move(bytes));
  }
  return true;
}

void simtk_feed_load(std::vector<std::vector<std::uint8_t>> commands) {
  g_commands = std::move(commands);
  g_next = 0;
  g_started = false;
  g_on_its_way = false;
}

void simtk_feed_start() {
  if (g_started) return;
  static const UiEventHookEntry lines = {SIMTK_EV_FEED_LINES, UI_HOOK_BEFORE_RULES, feed_lines_hook};
  ui_event_hooks_remove(&lines, 1);
  ui_event_hooks_add(&lines, 1);
  g_started = true;
  simtk_feed_next();
}

void simtk_feed_next() {
  if (!g_started) return;
  // An answer given while a command is being fed (one refused at once) asks again here.
  if (g_feeding) {
    g_again = true;
    return;
  }
  g_feeding = true;
  do {
    g_again = false;
    g_on_its_way = feed_one();
  } while (g_again);
  g_feeding = false;
}

void simtk_feed_append(std::vector<std::vector<std::uint8_t>> commands) {
  for (auto& c : commands) g_commands.push_back(std::move(c));
  // An answer is still to come, or is being given now: that brings the next one.
  if (g_on_its_way || g_feeding) return;
  simtk_feed_next();
}

bool simtk_feed_started() { return g_started; }

std::size_t simtk_feed_left() { return g_commands.size() - g_next; }

void simtk_feed_reset() {
  g_commands.clear();
  g_next = 0;
  g_started = false;
  g_feeding = g_again = g_on_its_way = false;
}
