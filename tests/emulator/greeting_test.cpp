// The greeting at power-up in the whole emulator: on the first start the built-in start-up
// logo (its art, data/images/0334.pbm, drawn from the top left) stands on the screen before
// the first screen; a welcome note stored in the EEPROM greets the next power-up (its frame
// drawn by tools/images/welcome_frames.py), and a key pressed while it shows ends it and
// still does its work in the idle screen. With the SIM's PIN on, the PIN request comes first
// and the greeting follows the right PIN.
#include "tests/emulator/code_entry.h"
#include "tests/emulator/sim_file.h"

#include <array>
#include <fstream>

#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/servers/sim/sim_image.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_5 = 5;
constexpr std::int32_t kWelcomeNoteVariable = 1859;

// The note as the next power-on finds it: byte 0 the coded length, then the letters in the
// SIM's default alphabet, where these five have their ASCII codes.
::testing::AssertionResult store_note(const std::filesystem::path& dir, const std::string& text) {
  std::array<std::uint8_t, 37> bytes{};
  bytes[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + 1);
  ShellSetWorkingDirectory(dir.string());
  flash_reset_for_test();
  if (!dev_flash_init()) return ::testing::AssertionFailure() << "no page files in " << dir;
  ee_init();
  if (!ee_var_write(bytes.data(), bytes.size(), kWelcomeNoteVariable))
    return ::testing::AssertionFailure() << "variable " << kWelcomeNoteVariable << " not written";
  flash_lock_final();
  if (!flash_pages_save()) return ::testing::AssertionFailure() << "the page files were not saved";
  // Read back from the page files, as the emulator will.
  flash_reset_for_test();
  if (!dev_flash_init()) return ::testing::AssertionFailure() << "the page files went";
  ee_init();
  std::array<std::uint8_t, 37> back{};
  if (!ee_var_read(back.data(), back.size(), kWelcomeNoteVariable) || back != bytes)
    return ::testing::AssertionFailure() << "the page files do not keep the note";
  return ::testing::AssertionSuccess();
}

// The expected frame: the 96 x 64 logo from its art, the screen's last row blank.
std::string logo_frame() {
  std::istringstream in(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / ".." / ".." / "data" /
                                                 "images" / "0334.pbm"));
  std::string magic, token, bits;
  in >> magic;
  while (in >> token && token[0] == '#') std::getline(in, token);
  const int width = std::stoi(token);
  int height = 0;
  in >> height;
  if (magic != "P1" || width != 96 || height != 64) return "";
  for (char c; bits.size() < 96u * 64u && in >> c;) bits.push_back(c);
  return bits + std::string(96, '0');
}

class Greeting : public remote_screen::RemoteScreen {
 protected:
  // The first run writes the page files; the note goes into them before the second.
  ::testing::AssertionResult power_up_with_note(const std::string& text) {
    if (auto up = phone_up(); !up) return up;
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the first run ended with " << rc << "; " << emu_.output();
    phone_up_ = false;
    while (peer_.receive(0ms)) {
    }
    if (auto stored = store_note(emu_.dir(), text); !stored) return stored;
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(Greeting, TheStartUpLogoComesBeforeTheFirstScreen) {
  const std::string logo = logo_frame();
  ASSERT_EQ(logo.size(), 96u * 65u) << "the logo's art";
  const std::string first = remote_screen::pixels_of(
      remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "first_screen.pbm"));
  bool logo_seen = false, first_screen_before = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !logo_seen && std::chrono::steady_clock::now() < until;) {
    auto r = receive(500ms);
    if (!r || r->kind != Record::kFrame) continue;
    const std::string pixels = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
    logo_seen = pixels == logo;
    first_screen_before = first_screen_before || pixels == first;
  }
  EXPECT_TRUE(logo_seen) << emu_.output();
  EXPECT_FALSE(first_screen_before);
  EXPECT_TRUE(frame_becomes("first_screen")) << "the greeting gives way to the idle screen";
}

TEST_F(Greeting, AStoredNoteGreetsThePowerUpAndTheKeyThatEndsItTypesItsDigit) {
  ASSERT_TRUE(power_up_with_note("Hello"));
  ASSERT_TRUE(frame_becomes("welcome_note_hello"));
  // Pressed while the note shows, the digit ends the greeting and stands in the idle screen.
  EXPECT_TRUE(key(KEY_5, "first_screen_digit"));
}

class GreetingAfterPin : public code_entry::CodeEntryScreen {
 protected:
  static constexpr char kPin[] = "73916248";
  void SetUp() override {
    SimCodes codes;
    codes.pin = kPin;
    sim_default_codes_set(codes);
    SimImage image = sim_default_image();
    image[sim_field::PIN_REQUEST] = 1;
    sim_file::write(emu_.dir(), image);
    CodeEntryScreen::SetUp();
  }
};

TEST_F(GreetingAfterPin, ThePinRequestComesFirstAndTheLogoFollowsTheRightPin) {
  const std::string logo = logo_frame();
  ASSERT_EQ(logo.size(), 96u * 65u) << "the logo's art";
  const std::string pin = remote_screen::pixels_of(
      remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "pin_request.pbm"));
  bool pin_seen = false, logo_before = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !pin_seen && std::chrono::steady_clock::now() < until;) {
    auto r = receive(500ms);
    if (!r || r->kind != Record::kFrame) continue;
    const std::string pixels = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
    pin_seen = pixels == pin;
    logo_before = logo_before || pixels == logo;
  }
  ASSERT_TRUE(pin_seen) << emu_.output();
  EXPECT_FALSE(logo_before) << "the greeting waits for the SIM's checks";
  ASSERT_TRUE(code(kPin));
  bool logo_seen = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !logo_seen && std::chrono::steady_clock::now() < until;) {
    auto r = receive(500ms);
    if (r && r->kind == Record::kFrame)
      logo_seen = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) == logo;
  }
  EXPECT_TRUE(logo_seen) << "the greeting after the PIN";
  EXPECT_TRUE(frame_becomes("first_screen"));
}

}  // namespace
