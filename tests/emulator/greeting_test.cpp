// The greeting at power-up in the whole emulator: on the first start the built-in start-up
// logo (its art, data/images/0334.pbm, drawn from the top left) stands on the screen before
// the first screen, which comes once it has been shown.
#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;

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

using Greeting = remote_screen::RemoteScreen;

TEST_F(Greeting, TheStartUpLogoComesBeforeTheFirstScreen) {
  const std::string logo = logo_frame();
  ASSERT_EQ(logo.size(), 96u * 65u) << "the logo's art";
  bool logo_seen = false, first_screen_before = false;
  const std::string first = remote_screen::pixels_of(
      remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "first_screen.pbm"));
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

}  // namespace
