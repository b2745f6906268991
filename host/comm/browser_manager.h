// The browser manager: what a remote user interface asks of the handset's WAP browser (go
// home, open a URL, read and change the connection sets, work the history and the script
// variables) goes to the browser through BrowserServices. One instance, attached by
// EsimDLLInit; the comm manager's packet thread calls it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/comm/browser_commands.h"
#include "host/comm/ui_manager.h"
#include "host/services/browser_services.h"

// Record types of the answers.
constexpr std::int16_t kUiResultVarsSet = 10;
constexpr std::int16_t kUiResultVarsClear = 11;
constexpr std::int16_t kUiResultHistoryPush = 12;
constexpr std::int16_t kUiResultHistoryClear = 13;
constexpr std::int16_t kUiResultHistoryPop = 14;
constexpr std::int16_t kUiResultSettings = 21;

// Longest texts taken from the peer, in characters; longer ones are cut.
constexpr std::size_t kHistoryTextMaxChars = 1049;
constexpr std::size_t kVarNameMaxChars = 299;
constexpr std::size_t kVarValueMaxChars = 999;
// A URL goes to the browser as UCS-2 in one phone-heap block of this many characters and its
// terminator; a longer one is refused.
constexpr std::size_t kBrowserUrlMaxChars = 1024;
constexpr std::uint8_t kNavigateKey = 18;

struct BrowserManagerHooks {
  void (*error)(const char* text) = nullptr;  // EmulatorError
  void (*trace)(const char* text) = nullptr;
  // The phone kernel's interrupt-level count, raised around every post into a phone task.
  void (*int_level_raise)() = nullptr;
  void (*int_level_lower)() = nullptr;
  // Where navigation queues its key press and release; unset, ShellKeyEvent.
  void (*key_event)(std::uint8_t key, bool pressed, bool also_release) = nullptr;
};

class CBrowserManager final : public BrowserCommands {
 public:
  static CBrowserManager& instance();

  // Null: no browser, and every call reports so.
  void attach(const BrowserServices* browser) { browser_ = browser; }
  void set_hooks(const BrowserManagerHooks& hooks) { hooks_ = hooks; }
  const BrowserManagerHooks& hooks() const { return hooks_; }

  std::unique_ptr<UiResult> PopHistory();
  std::unique_ptr<UiResult> ClearHistory();
  // text: UCS-2, 0-terminated; null gives no record.
  std::unique_ptr<UiResult> PushHistory(const char16_t* text);
  std::unique_ptr<UiResult> ClearVars();
  std::unique_ptr<UiResult> ClearVars(const char16_t* name, const char16_t* value);
  void NavigateHome();
  // packet: the whole PHMSG_SETTINGS_SET packet, the settings record from byte 4.
  void SetSettings(const Packet& packet);
  void NavigateTo(const std::string& url);
  std::unique_ptr<UiResult> RequestSetting(const Packet& packet);

  // BrowserCommands, for the comm manager's phone messages.
  std::unique_ptr<UiResult> settings_request(const Packet& packet) override { return RequestSetting(packet); }
  void settings_set(const Packet& packet) override { SetSettings(packet); }
  void navigate_home() override { NavigateHome(); }
  void navigate_to(const std::string& url) override { NavigateTo(url); }

 private:
  bool present(const char* call);
  void trace(const char* format, ...);

  const BrowserServices* browser_ = nullptr;
  BrowserManagerHooks hooks_;
};

enum class NavigateResult { kRefused, kBrowser, kSession };

// Opens url in the browser (BROWSER_OPEN_URL) or, before the browser application exists,
// starts the browser session with it. Refused when the URL is empty or too long, the block
// could not be allocated or nothing took it; then nothing is sent and nothing is left
// allocated.
NavigateResult browser_navigate(const BrowserServices& browser, const BrowserManagerHooks& hooks, const std::string& url);

// The peer's wide text in the phone's 8-bit code page, cut to max characters: Latin-1
// characters as they are, any other as '?'; the text ends at its first 0.
std::string browser_text_narrow(const char16_t* text, std::size_t max);
