// A ringing tone downloaded through a real WAP gateway is previewed before it is saved: Debian's
// kannel on loopback passes on the tone python3-gammu encodes (a scale up, a quarter note each)
// from a python http.server, the tone's view announces it, and its options' first item plays
// it. The emulator's WAV output (Z7K4_AUDIO=wav:FILE) holds the scale's twelve notes at the
// pitches gammu's note names give, a quarter of tempo 125 each.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "tests/emulator/download_steps.h"
#include "tests/emulator/tune_notes.h"
#include "tests/wap/kannel_gateway.h"

namespace {

using namespace std::chrono_literals;
using download_steps::KEY_SOFT_LEFT;

std::string g_decks;
kannel_test::SuiteGateway g_gateway;
std::vector<std::uint8_t> g_tone;  // tone.ott: the first tone ringtone_gammu.py encodes

// That tone: C to B of the octave from 523 Hz (gammu's scale 880, where A is 880 Hz), one
// quarter note of 480 ms each.
std::vector<double> scale_hz() {
  std::vector<double> out;
  for (int semitones_from_a = -9; semitones_from_a <= 2; ++semitones_from_a)
    out.push_back(880.0 * std::pow(2.0, semitones_from_a / 12.0));
  return out;
}
constexpr double kQuarterMs = 480;

class TonePreview : public download_steps::Steps<remote_screen::RemoteScreen> {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = "/tmp/z7k4_tone_preview_XXXXXX";
    g_decks = mkdtemp(tmpl.data());
    std::ofstream(g_decks + "/get.wml") << download_steps::kDownloadDeck;
    g_tone = download_steps::gammu_tone(g_decks + "/tone.ott");
    g_gateway.open("tone_preview", g_decks.c_str());
  }
  static void TearDownTestSuite() {
    g_gateway.close();
    std::filesystem::remove_all(g_decks);
  }
  void SetUp() override {
    if (g_gateway.failed()) FAIL() << g_gateway.skip;
    if (!g_gateway.skip.empty()) GTEST_SKIP() << g_gateway.skip;
    wav_ = emu_.dir() / "sound.wav";
    emu_.set_env("Z7K4_AUDIO", "wav:" + wav_.string());
    Steps::SetUp();
  }
  void TearDown() override {
    Steps::TearDown();
    if (HasFailure()) std::cerr << g_gateway.gateway->logs();
  }
  std::string settings() const override { return "TraceFilter=BrowserSession,WSP,WTP,WDP\nTraceLog=1\n"; }
  std::vector<std::string> extra_args() const override { return {"-url", g_gateway.gateway->url("get.wml")}; }
  std::filesystem::path wav_;
};

TEST_F(TonePreview, ADownloadedRingingToneIsPlayedFromItsViewWithItsNotes) {
  ASSERT_FALSE(g_tone.empty()) << "python3-gammu made no tone";
  ASSERT_TRUE(frame_becomes("browser_download_card")) << emu_.output();
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "browser_options_open")) << "the Options list, the link's select entry focused";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("download_tone_prompt")) << "the tone view's announcement";
  shown("download_tone_prompt");
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the announcement")) << "the view's options";
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the options' play item")) << "the tune's note";
  // Twelve quarters, and the file written as the sound plays.
  std::this_thread::sleep_for(7s);
  ASSERT_TRUE(shut_down());
  bool fetched = false;
  for (const std::string& line : g_gateway.gateway->http_requests()) fetched = fetched || line.rfind("GET /tone.ott", 0) == 0;
  EXPECT_TRUE(fetched) << "the tone came from the origin server";

  // The scale is a run of the notes measured (the keys' clicks sound in the same file): pitch
  // within 3 %, length within 15 % and 30 ms (the natural style ends each note a little early).
  const std::vector<tune_notes::Piece> got = tune_notes::notes_of(tune_notes::wav_samples(wav_), 22050);
  const std::vector<double> want = scale_hz();
  const auto fits = [&](std::size_t at) {
    for (std::size_t k = 0; k < want.size(); ++k) {
      const tune_notes::Piece& p = got[at + k];
      if (std::abs(p.hz - want[k]) > 0.03 * want[k] || std::abs(p.ms - kQuarterMs) > 0.15 * kQuarterMs + 30) return false;
    }
    return true;
  };
  bool found = false;
  for (std::size_t at = 0; !found && at + want.size() <= got.size(); ++at) found = fits(at);
  std::ostringstream notes;
  for (const tune_notes::Piece& p : got) notes << " " << std::lround(p.hz) << " Hz " << std::lround(p.ms) << " ms;";
  EXPECT_TRUE(found) << "the scale is not in the WAV; its notes:" << notes.str();
}

}  // namespace
