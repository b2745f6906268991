// Whole-emulator runs that step through screens: each key pressed, then the frames of a
// bounded while taken and the last one kept, so a golden can be checked against the screen as
// it stands.
#pragma once

#include <cstdlib>
#include <fstream>

#include "tests/emulator/remote_screen.h"

namespace settled_screen {

using namespace std::chrono_literals;

class SettledScreen : public remote_screen::RemoteScreen {
 protected:
  // Presses a key and lets the screen settle (written next to the test under the step's name
  // when the variable frames_env_ names a folder).
  ::testing::AssertionResult tap(std::uint8_t k, const std::string& step) {
    std::string err;
    if (auto up = phone_up(); !up) return up;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    settle(300ms);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    settle(settle_after_);
    if (const char* dir = frames_env_ != nullptr ? std::getenv(frames_env_) : nullptr; dir != nullptr && last_)
      std::ofstream(std::string(dir) + "/" + step + ".pbm") << RemoteUiClient::frame_to_pbm(last_->frame);
    return ::testing::AssertionSuccess();
  }
  void settle(std::chrono::milliseconds d) {
    for (auto until = std::chrono::steady_clock::now() + d; std::chrono::steady_clock::now() < until;)
      if (auto r = receive(100ms); r && r->kind == Record::kFrame) last_ = r;
  }
  // Whether the last frame that came shows the golden.
  bool showing(const std::string& name) {
    const std::string golden = remote_screen::pixels_of(
        remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    return last_ && !golden.empty() && remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(last_->frame)) == golden;
  }
  // The golden is on the screen: the last frame that came, or one still to come.
  ::testing::AssertionResult shows(const std::string& name) {
    if (showing(name)) return ::testing::AssertionSuccess();
    return frame_becomes(name);
  }
  // Frames until one's softkey rows (the last 11) are the golden's.
  ::testing::AssertionResult softkeys_become(const std::string& name) {
    constexpr std::size_t kSoftkeyRows = 11;
    const std::string golden = remote_screen::golden_pixels(name);
    if (golden.size() != 96u * 65u) return ::testing::AssertionFailure() << "no golden frame " << name;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      if (!r || r->kind != Record::kFrame) continue;
      last_ = r;
      const std::string pixels = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
      if (pixels.size() == golden.size() &&
          pixels.compare(pixels.size() - 96 * kSoftkeyRows, std::string::npos, golden, golden.size() - 96 * kSoftkeyRows) == 0)
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the softkeys never became those of " << name;
  }
  std::chrono::milliseconds settle_after_ = 500ms;  // after the release
  const char* frames_env_ = nullptr;
  std::optional<Record> last_;
};

}  // namespace settled_screen
