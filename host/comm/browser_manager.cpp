#include "host/comm/browser_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/comm/comm_manager.h"
#include "host/services/browser_settings_record.h"
#include "host/services/phone_heap.h"
#include "port/byte_order.h"

namespace {

std::unique_ptr<UiResult> record(std::int16_t type, std::string t1 = "", std::string t2 = "") {
  auto r = std::make_unique<UiResult>();
  r->type = type;
  r->texts[0] = std::move(t1);
  r->texts[1] = std::move(t2);
  return r;
}

std::unique_ptr<UiResult> nothing() { return record(kUiResultNone); }

// A settings text by id from the store, released here; empty when there is none.
std::string text_by_id(const BrowserServices& b, std::uint16_t id) {
  if (!b.set_text_read_narrow) return "";
  char* t = b.set_text_read_narrow(id);
  if (!t) return "";
  std::string s(t, strnlen(t, kSettingsFieldMaxChars));
  PhoneHeapFree(t);
  return s;
}

// Around every post into a phone task from this thread.
class IntLevel {
 public:
  explicit IntLevel(const BrowserManagerHooks& h) : h_(h) {
    if (h_.int_level_raise) h_.int_level_raise();
  }
  ~IntLevel() {
    if (h_.int_level_lower) h_.int_level_lower();
  }
  IntLevel(const IntLevel&) = delete;
  IntLevel& operator=(const IntLevel&) = delete;

 private:
  const BrowserManagerHooks& h_;
};

}  // namespace

std::string browser_text_narrow(const char16_t* text, std::size_t max) {
  std::string out;
  if (!text) return out;
  for (std::size_t i = 0; i < max && text[i] != 0; ++i)
    out.push_back(text[i] < 0x100 ? static_cast<char>(text[i]) : '?');
  return out;
}

NavigateResult browser_navigate(const BrowserServices& browser, const BrowserManagerHooks& hooks, const std::string& url) {
  const std::string text(url.c_str());  // up to the first 0
  if (text.empty() || text.size() > kBrowserUrlMaxChars) return NavigateResult::kRefused;
  IntLevel level(hooks);
  auto* block = static_cast<std::uint16_t*>(PhoneHeapAlloc((text.size() + 1) * sizeof(std::uint16_t)));
  if (!block) return NavigateResult::kRefused;
  for (std::size_t i = 0; i < text.size(); ++i) block[i] = static_cast<unsigned char>(text[i]);
  block[text.size()] = 0;
  // Now the browser or the session application frees the block.
  if (browser.app_exists && browser.open_url && browser.app_exists()) {
    browser.open_url(block);
    return NavigateResult::kBrowser;
  }
  if (browser.session_start && browser.session_start(block)) return NavigateResult::kSession;
  PhoneHeapFree(block);
  return NavigateResult::kRefused;
}

CBrowserManager& CBrowserManager::instance() {
  static CBrowserManager manager;
  return manager;
}

void CBrowserManager::trace(const char* format, ...) {
  if (!hooks_.trace) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  hooks_.trace(text);
}

bool CBrowserManager::present(const char* call) {
  if (browser_) return true;
  char text[128];
  std::snprintf(text, sizeof text, "** Error: CBrowserManager::%s(): No browser defined", call);
  if (hooks_.error) hooks_.error(text);
  return false;
}

std::unique_ptr<UiResult> CBrowserManager::PopHistory() {
  if (!present("PopHistory")) return nothing();
  return record(kUiResultHistoryPop);
}

std::unique_ptr<UiResult> CBrowserManager::ClearHistory() {
  if (!present("ClearHistory")) return nothing();
  return record(kUiResultHistoryClear, "clear");
}

std::unique_ptr<UiResult> CBrowserManager::PushHistory(const char16_t* text) {
  if (!present("PushHistory")) return nothing();
  if (!text) return nothing();
  return record(kUiResultHistoryPush, browser_text_narrow(text, kHistoryTextMaxChars), "12");
}

std::unique_ptr<UiResult> CBrowserManager::ClearVars() {
  if (!present("ClearVars")) return nothing();
  return record(kUiResultVarsClear, "clear");
}

std::unique_ptr<UiResult> CBrowserManager::ClearVars(const char16_t* name, const char16_t* value) {
  if (!present("ClearVars")) return nothing();
  return record(kUiResultVarsSet, browser_text_narrow(name, kVarNameMaxChars),
                browser_text_narrow(value, kVarValueMaxChars));
}

void CBrowserManager::NavigateHome() {
  if (!browser_ || !browser_->set_record_read) {
    trace("CBrowserManager::NavigateHome(): no connection-set store\n");
    return;
  }
  std::uint8_t set[kBrowserSetRecordBytes];
  if (!browser_->set_record_read(kBrowserActiveSet, set)) {
    trace("CBrowserManager::NavigateHome(): the active set cannot be read\n");
    return;
  }
  const std::string home = text_by_id(*browser_, load_le16(set + 2));
  if (home.empty()) {
    trace("CBrowserManager::NavigateHome(): the active set has no home page\n");
    return;
  }
  NavigateTo(home);
}

void CBrowserManager::SetSettings(const Packet& p) {
  if (!browser_) {
    trace("CBrowserManager::SetSettings(): no browser\n");
    return;
  }
  if (p.size() < kSettingsRecordAt + kSettingsHeaderBytes) {
    trace("CBrowserManager::SetSettings(): refused, the record of %d bytes is shorter than its header\n",
          static_cast<int>(p.size() > kSettingsRecordAt ? p.size() - kSettingsRecordAt : 0));
    return;
  }
  const std::uint8_t* r = p.data() + kSettingsRecordAt;
  const std::size_t size = p.size() - kSettingsRecordAt;
  const std::uint8_t selector = r[0];
  if (selector < kBrowserSets) {
    if (size < kSettingsRecordBytes) {
      trace("CBrowserManager::SetSettings(): refused, the record of %d bytes for set %d is shorter than %d\n",
            static_cast<int>(size), selector, static_cast<int>(kSettingsRecordBytes));
      return;
    }
    if (!browser_->set_write || !browser_->set_write(r, kSettingsRecordBytes))
      trace("CBrowserManager::SetSettings(): set %d could not be written\n", selector);
    return;
  }
  if (selector >= kSettingsActivateBase && selector < kSettingsActivateBase + kBrowserSets) {
    std::uint8_t index[2] = {};
    if (!browser_->set_index_read || !browser_->set_index_write || !browser_->set_index_read(index, sizeof index)) {
      trace("CBrowserManager::SetSettings(): the set index cannot be read\n");
      return;
    }
    index[1] = static_cast<std::uint8_t>(selector - kSettingsActivateBase);
    if (!browser_->set_index_write(index, sizeof index))
      trace("CBrowserManager::SetSettings(): set %d could not be made active\n", index[1]);
    return;
  }
  trace("CBrowserManager::SetSettings(): refused, selector %d names no set\n", selector);
}

void CBrowserManager::NavigateTo(const std::string& url) {
  if (!browser_) {
    trace("CBrowserManager::NavigateTo(): no browser\n");
    return;
  }
  const std::string text(url.c_str());
  const NavigateResult to = browser_navigate(*browser_, hooks_, text);
  if (to == NavigateResult::kRefused) {
    trace("CBrowserManager::NavigateTo(): the URL of %d characters was not opened\n", static_cast<int>(text.size()));
    return;
  }
  trace("CBrowserManager::NavigateTo(): %.200s %s\n", text.c_str(),
        to == NavigateResult::kBrowser ? "opened in the browser" : "starts the browser session (138)");
  // A press alone would leave the key held and repeating.
  (hooks_.key_event ? hooks_.key_event : ShellKeyEvent)(kNavigateKey, true, true);
}

std::unique_ptr<UiResult> CBrowserManager::RequestSetting(const Packet&) {
  if (!present("RequestSetting")) return nothing();
  std::uint8_t set[kBrowserSetRecordBytes];
  if (!browser_->set_active_get || !browser_->set_record_read || !browser_->set_record_read(kBrowserActiveSet, set)) {
    trace("CBrowserManager::RequestSetting(): the active set cannot be read\n");
    return nothing();
  }
  const int active = browser_->set_active_get();
  if (active < 0 || active >= kBrowserSets) {
    trace("CBrowserManager::RequestSetting(): the active set %d names no set\n", active);
    return nothing();
  }
  SettingsTexts texts;
  texts[kSettingsHomePage] = text_by_id(*browser_, load_le16(set + 2));
  texts[kSettingsName] = text_by_id(*browser_, load_le16(set + 4));
  for (std::size_t k = kSettingsSessionMode; k < kSettingsFields; ++k) {
    char field[kSettingsFieldBytes] = {};
    if (browser_->set_field_read &&
        browser_->set_field_read(kBrowserActiveSet, static_cast<std::uint8_t>(k), field, sizeof field))
      texts[k] = std::string(field, strnlen(field, kSettingsFieldMaxChars));
  }
  const auto bytes = settings_record_make(static_cast<std::uint8_t>(active), texts);
  auto r = record(kUiResultSettings, std::string(1, static_cast<char>('0' + active)), texts[kSettingsHomePage]);
  r->texts[2].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return r;
}
