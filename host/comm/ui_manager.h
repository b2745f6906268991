// The user interfaces that show the handset's display: the handset window (NativeUI) and a
// remote one over UDP (RemoteUI). CUIManager hands each LCD frame, the size, a blank-screen
// request and vibra to each of them; what a remote one must send comes back as UiResult
// records for the comm manager.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Phone-message types of the records.
constexpr std::int16_t kUiResultNone = -1;
constexpr std::int16_t kUiResultFrame = 3;
constexpr std::int16_t kUiResultSize = 94;

struct UiResult {
  std::int16_t type = kUiResultNone;
  std::array<std::string, 3> texts;  // bytes; a frame's text holds zeros
  std::unique_ptr<UiResult> next;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  virtual void vibra(int milliseconds) = 0;
  virtual std::unique_ptr<UiResult> clear() = 0;
  // frame: width x pages bytes in the display controller's page format.
  virtual std::unique_ptr<UiResult> frame(const std::uint8_t* data, float light) = 0;
  virtual std::unique_ptr<UiResult> size(std::uint16_t width, std::uint16_t height) = 0;

 protected:
  std::unique_ptr<UiResult> blank_frame();
  std::uint16_t pages_ = 0;
  std::uint16_t height_ = 0;
  std::uint16_t width_ = 0;
  bool sized_ = false;
};

class NativeUI final : public UserInterface {
 public:
  NativeUI();
  void vibra(int milliseconds) override;
  std::unique_ptr<UiResult> clear() override;
  std::unique_ptr<UiResult> frame(const std::uint8_t* data, float light) override;
  std::unique_ptr<UiResult> size(std::uint16_t width, std::uint16_t height) override;

 private:
  bool view_has_size_ = false;  // the size reached a view (it may have come before one existed)
};

class RemoteUI final : public UserInterface {
 public:
  void vibra(int milliseconds) override;
  std::unique_ptr<UiResult> clear() override;
  std::unique_ptr<UiResult> frame(const std::uint8_t* data, float light) override;
  std::unique_ptr<UiResult> size(std::uint16_t width, std::uint16_t height) override;

 private:
  std::unique_ptr<UiResult> size_record(std::uint16_t width, std::uint16_t height);
};

class CUIManager {
 public:
  static constexpr int kMaxInterfaces = 2;
  enum Type { kRemote = 0, kNative = 1 };

  static CUIManager& instance();

  // True when added; a third interface or an unknown type is refused.
  bool AddUI(int type);
  void Vibra(int milliseconds);
  // The record of the last interface called.
  std::unique_ptr<UiResult> LcdClear();
  std::unique_ptr<UiResult> LcdFrame(const std::uint8_t* data, float light);
  std::unique_ptr<UiResult> LcdSize(std::uint16_t width, std::uint16_t height);
  int count() const { return count_; }
  // Tests start from an empty manager.
  void reset();

 private:
  // Frames come on the LCD refresh thread, clear on the UI thread.
  std::mutex mutex_;
  std::uint16_t count_ = 0;
  std::array<std::unique_ptr<UserInterface>, kMaxInterfaces> uis_;
};
