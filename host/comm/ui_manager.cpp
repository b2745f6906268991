#include "host/comm/ui_manager.h"

#include <string>

#include "host/comm/view_bridge.h"

namespace {
constexpr std::uint16_t kLcdWidth = 96;
constexpr std::uint16_t kLcdHeight = 65;

std::unique_ptr<UiResult> none() { return std::make_unique<UiResult>(); }

// The remote interface is added before the native one, whose records are always empty: an
// empty record must not hide the remote one's.
void keep_last_to_send(std::unique_ptr<UiResult>& kept, std::unique_ptr<UiResult> r) {
  if (r->type != kUiResultNone || kept->type == kUiResultNone) kept = std::move(r);
}
}  // namespace

std::unique_ptr<UiResult> UserInterface::blank_frame() {
  if (!sized_) return none();
  std::string zeros(std::size_t{width_} * pages_, '\0');
  return frame(reinterpret_cast<const std::uint8_t*>(zeros.data()), 1.0f);
}

NativeUI::NativeUI() = default;

void NativeUI::vibra(int milliseconds) { shell_view_vibra_start(milliseconds); }

std::unique_ptr<UiResult> NativeUI::clear() { return blank_frame(); }

std::unique_ptr<UiResult> NativeUI::frame(const std::uint8_t* data, float light) {
  // A size that came before the view existed reaches it with the first frame it can show.
  if (!view_has_size_) view_has_size_ = shell_view_lcd_set_size(sized_ ? width_ : kLcdWidth, sized_ ? height_ : kLcdHeight);
  shell_view_lcd_update(data, light);
  return none();
}

std::unique_ptr<UiResult> NativeUI::size(std::uint16_t width, std::uint16_t height) {
  if (!sized_) {
    width_ = width;
    height_ = height;
    pages_ = static_cast<std::uint16_t>((height + 7) / 8);
    sized_ = true;
    view_has_size_ = shell_view_lcd_set_size(width, height);
  }
  return none();
}

void RemoteUI::vibra(int) {}

std::unique_ptr<UiResult> RemoteUI::clear() { return blank_frame(); }

std::unique_ptr<UiResult> RemoteUI::size_record(std::uint16_t width, std::uint16_t height) {
  width_ = width;
  height_ = height;
  pages_ = static_cast<std::uint16_t>((height + 7) / 8);
  sized_ = true;
  auto r = std::make_unique<UiResult>();
  r->type = kUiResultSize;
  r->texts[0] = std::string{static_cast<char>(width), static_cast<char>(height)};
  return r;
}

std::unique_ptr<UiResult> RemoteUI::size(std::uint16_t width, std::uint16_t height) {
  if (sized_) return none();
  return size_record(width, height);
}

std::unique_ptr<UiResult> RemoteUI::frame(const std::uint8_t* data, float) {
  std::unique_ptr<UiResult> first;
  if (!sized_) first = size_record(kLcdWidth, kLcdHeight);
  auto r = std::make_unique<UiResult>();
  r->type = kUiResultFrame;
  const std::size_t bytes = std::size_t{width_} * pages_;
  r->texts[0].assign(reinterpret_cast<const char*>(data), bytes);
  r->texts[1] = std::to_string(bytes);
  if (!first) return r;
  first->next = std::move(r);
  return first;
}

CUIManager& CUIManager::instance() {
  static CUIManager manager;
  return manager;
}

bool CUIManager::AddUI(int type) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ >= kMaxInterfaces) return false;
  if (type == kRemote)
    uis_[count_] = std::make_unique<RemoteUI>();
  else if (type == kNative)
    uis_[count_] = std::make_unique<NativeUI>();
  else
    return false;
  ++count_;
  return true;
}

void CUIManager::Vibra(int milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i) uis_[i]->vibra(milliseconds);
}

std::unique_ptr<UiResult> CUIManager::LcdClear() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<UiResult> r = none();
  for (int i = 0; i < count_; ++i) keep_last_to_send(r, uis_[i]->clear());
  return r;
}

std::unique_ptr<UiResult> CUIManager::LcdFrame(const std::uint8_t* data, float light) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<UiResult> r = none();
  for (int i = 0; i < count_; ++i) keep_last_to_send(r, uis_[i]->frame(data, light));
  return r;
}

std::unique_ptr<UiResult> CUIManager::LcdSize(std::uint16_t width, std::uint16_t height) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<UiResult> r = none();
  for (int i = 0; i < count_; ++i) keep_last_to_send(r, uis_[i]->size(width, height));
  return r;
}

void CUIManager::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& ui : uis_) ui.reset();
  count_ = 0;
}
