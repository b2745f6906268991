// A ringing tone previewed from the profile's tone list through the real emulator: the menu
// path from the first screen to the list, the highlight that previews after its delay, and
// the notes in the WAV file measured against the package tune's note text (data/tones.txt).
// The tone chosen there rings when a partner calls (Z7K4_PARTNER_BUTTONS presses its button),
// and still does after a restart on the same files. Every factory profile but General has its
// screen saver on at the shortest time-out: once Outdoor is active, idle shows Outdoor's saver
// picture 5 s after the last key (frame by tools/images/standby_run_frames.py), a key on the
// saver ends it and does what it does in idle, and a call coming in over it shows the
// incoming-call screen as it does over the first screen. The active profile's name shows in
// idle under the operator's name (frames by tools/images/idle_frames.py), except General's.
// A call coming in over the ringing-tone list closes the list, and a tone highlighted during
// a call previews nothing. A tune composed, saved in a personal slot and chosen as the ringing
// tone rings with its notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/emulator/partner_buttons.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/tune_notes.h"

namespace {

using namespace std::chrono_literals;
using tune_notes::notes_of;
using tune_notes::Piece;
using tune_notes::rising_hz;

constexpr std::uint8_t KEY_SEND = 14, KEY_DOWN = 23, KEY_SELECT = 25, KEY_BACK = 26;
constexpr const char* kPartnerMessage = PartnerButtons::kMessage;
constexpr const char* kFirstScreen = "first_screen";
constexpr const char* kOutdoorSaver = "idle_saver_outdoor";
constexpr const char* kOutdoorIdle = "idle_profile_outdoor";
constexpr int kOutdoor = 3, kMyStyle2 = 5;  // in the profile list

class ProfileTones : public remote_screen::RemoteScreen {
 protected:
  void SetUp() override {
    wav_ = emu_.dir() / "sound.wav";
    emu_.set_env("Z7K4_AUDIO", "wav:" + wav_.string());
    partners_.use(emu_);
    RemoteScreen::SetUp();
  }
  // The partners' registration shows in the trace.
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  // The idle screen settles on the golden frame: the first screen, or the active profile's
  // saver once its time-out has run.
  ::testing::AssertionResult idle_shows(const std::string& name) {
    const std::string want =
        remote_screen::pixels_of(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;)
      if (settled() == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "idle never showed " << name;
  }
  // From idle as it shows (the first screen, or the saver, which the key ends on its way to
  // the menu): Menu, Profiles, the profile list (on the profile in focus: General until another
  // is activated), n profiles down, its options (on Activate).
  void open_options(int n, const char* idle = kFirstScreen) {
    if (std::string(idle) == kFirstScreen) {
      // Idle as the frames back to it left it (no frame comes while idle stands still), or as
      // it comes after the start.
      if (screen_.empty() || screen_ != remote_screen::golden_pixels(idle)) {
        ASSERT_TRUE(frame_becomes(idle));
      }
    } else {
      ASSERT_TRUE(idle_shows(idle));
    }
    ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
    ASSERT_TRUE(key(KEY_DOWN, "menu_main_2"));
    ASSERT_TRUE(key(KEY_DOWN, "menu_main_3"));  // Profiles
    ASSERT_TRUE(press(KEY_SELECT));  // the profile list
    for (int i = 0; i < n; ++i) ASSERT_TRUE(press(KEY_DOWN));
    ASSERT_TRUE(press(KEY_SELECT));  // the profile's options
  }
  // Then Personalise, Ringing tone: the list opens on its first tone.
  void open_ringing_tones(int n = 0, const char* idle = kFirstScreen) {
    ASSERT_NO_FATAL_FAILURE(open_options(n, idle));
    ASSERT_TRUE(press(KEY_DOWN));
    ASSERT_TRUE(press(KEY_SELECT));  // Personalise
    ASSERT_TRUE(press(KEY_SELECT));  // Ringing tone
  }
  // Back through the menus to idle: the screen `idle`, or the saver `saver` that may already
  // have followed it (an activation's note stands over idle while the saver's time-out runs).
  void back_to_idle(const char* idle = kFirstScreen, const char* saver = nullptr) {
    const std::string first = remote_screen::golden_pixels(idle);
    const std::string after = saver != nullptr ? remote_screen::golden_pixels(saver) : std::string();
    ASSERT_FALSE(first.empty()) << "no golden " << idle;
    auto in_idle = [&](const std::string& now) { return now == first || (saver != nullptr && now == after); };
    for (int i = 0; i < 6 && !in_idle(settled()); ++i) ASSERT_TRUE(press(KEY_BACK));
    ASSERT_TRUE(in_idle(settled())) << "not back in idle";
  }
  // Outdoor active: idle shows its name, and its saver after the time-out.
  void back_to_outdoor_idle() { back_to_idle(kOutdoorIdle, kOutdoorSaver); }
  // Whether a frame since the last `forget_frames` showed the golden picture.
  bool showed(const std::string& name) const {
    const std::string want = remote_screen::golden_pixels(name);
    return std::find(seen_.begin(), seen_.end(), want) != seen_.end();
  }
  void forget_frames() { seen_.clear(); }
  // The partner registers with the network (its first two messages), then calls while idle
  // shows `idle`; the notes the handset rings with. After a restart the incoming-call screen's
  // right edge is drawn otherwise than its golden, so only the first run checks the screen.
  std::vector<Piece> partner_call_rings(bool screen = true, const char* idle = kFirstScreen,
                                        std::size_t wanted = rising_hz().size(),
                                        std::chrono::milliseconds last_note = 500ms) {
    EXPECT_TRUE(trace_reaches("Function=ServStateInterrupt", 1)) << "no registration";
    EXPECT_TRUE(trace_reaches("UI_SIM_INIT_OK", 1)) << "no SIM start-up";
    std::this_thread::sleep_for(3s);  // a preview's end
    if (std::string(idle) != kFirstScreen) {
      EXPECT_TRUE(idle_shows(idle));
    }
    press_partner('1');
    EXPECT_TRUE(trace_reaches(kPartnerMessage, 2)) << "the partner did not register";
    const std::size_t before_call = pcm().size();
    call_at_ = before_call;
    press_partner('1');
    if (screen) {
      EXPECT_TRUE(frame_becomes("incoming_12345"));
    }
    return notes_after(before_call, wanted, last_note);
  }
  // Waits until the notes after sample `from` are as many as wanted, then long enough for the
  // last one to end.
  std::vector<Piece> notes_after(std::size_t from, std::size_t wanted,
                                 std::chrono::milliseconds last_note = 500ms) const {
    auto tail = [&] {
      std::vector<std::int16_t> all = pcm();
      return std::vector<std::int16_t>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    };
    for (auto until = std::chrono::steady_clock::now() + 30s;
         notes_of(tail(), 22050).size() < wanted && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(500ms);
    std::this_thread::sleep_for(last_note);
    return notes_of(tail(), 22050);
  }
  // The notes after sample `from`, runs of one pitch joined (the start of a tone piece may
  // break one window's pitch), once `wanted` notes have sounded and a second of silence follows.
  std::vector<Piece> tune_after(std::size_t from, std::size_t wanted) const {
    std::vector<Piece> joined;
    for (auto until = std::chrono::steady_clock::now() + 40s; std::chrono::steady_clock::now() < until;) {
      const std::vector<std::int16_t> all = pcm();
      const std::vector<std::int16_t> tail(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
      joined.clear();
      // Pieces of one note join within 5 %: a busy machine's pieces measure a little apart, and
      // the tune's two notes lie three semitones (19 %) apart.
      for (const Piece& p : notes_of(tail, 22050))
        if (!joined.empty() && std::abs(joined.back().hz - p.hz) < 0.05 * p.hz)
          joined.back().ms += p.ms + 10;
        else
          joined.push_back(p);
      const bool quiet = tail.size() > 22050 && std::all_of(tail.end() - 22050, tail.end(), [](std::int16_t v) {
                           return std::abs(int(v)) < 500;
                         });
      if (joined.size() >= wanted && quiet) break;
      std::this_thread::sleep_for(250ms);
    }
    return joined;
  }
  std::size_t call_at_ = 0;  // the WAV's length when partner 1 called
  void press_partner(char partner) const { partners_.press(partner); }
  static void expect_rising(const std::vector<Piece>& got) {
    const std::vector<double> want = rising_hz();
    ASSERT_GE(got.size(), want.size()) << "notes heard";
    // The sixteenths sound 120 ms less the 20 ms gap of the natural style, the eighth 220 ms;
    // the file is written as the sound plays, so a busy machine stretches a note a little.
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      EXPECT_NEAR(got[i].hz, want[i], want[i] * 0.05);
      EXPECT_NEAR(got[i].ms, i + 1 < want.size() ? 100 : 220, 60);
    }
  }
  PartnerButtons partners_;
  // The frames settle: the last one of a quiet second is the screen.
  std::string settled() {
    for (auto quiet = std::chrono::steady_clock::now() + 1s, until = quiet + 10s;
         std::chrono::steady_clock::now() < quiet && std::chrono::steady_clock::now() < until;)
      if (auto r = receive(100ms); r && r->kind == Record::kFrame) {
        screen_ = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
        seen_.push_back(screen_);
        quiet = std::chrono::steady_clock::now() + 1s;
      }
    return screen_;
  }
  // A press held until the screen changes, as a person holds a key past the debounce.
  ::testing::AssertionResult press(std::uint8_t k) {
    std::string err;
    if (auto up = phone_up(); !up) return up;
    const std::string before = settled();
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    bool changed = false;
    for (auto until = std::chrono::steady_clock::now() + 20s; !changed && std::chrono::steady_clock::now() < until;)
      if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
        // The frame is the screen now, also for the next settle when no other frame follows.
        screen_ = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
        seen_.push_back(screen_);
        changed = screen_ != before;
      }
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    if (!changed) return ::testing::AssertionFailure() << "the screen stayed after key " << int(k) << "; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // The screen settles with a left softkey label (the start-up logo has none).
  bool left_softkey_shows() {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      const std::string px = settled();
      for (std::size_t y = 57; y < 65 && px.size() == 96 * 65; ++y) {
        const auto set = std::count(px.begin() + static_cast<std::ptrdiff_t>(y * 96 + 1),
                                    px.begin() + static_cast<std::ptrdiff_t>(y * 96 + 30), '1');
        if (set > 0 && set < 20) return true;  // a label's row, not the logo's frame
      }
    }
    return false;
  }
  // A key held past the composer's note timer (33 ticks of 24 ms), which dots the note.
  ::testing::AssertionResult hold(std::uint8_t k) {
    std::string err;
    const std::string before = settled();
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    std::this_thread::sleep_for(1500ms);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    if (settled() == before) return ::testing::AssertionFailure() << "the screen stayed after key " << int(k);
    return ::testing::AssertionSuccess();
  }
  std::string screen_;
  std::vector<std::string> seen_;  // the frames `press` and `settled` took
  std::vector<std::int16_t> pcm() const { return tune_notes::wav_samples(wav_); }
  std::filesystem::path wav_;
};

TEST_F(ProfileTones, AHighlightedRingingToneSoundsItsNotesAfterTheDelay) {
  open_ringing_tones();
  ASSERT_TRUE(press(KEY_DOWN));  // "Rising"
  const std::vector<Piece> got = notes_after(0, rising_hz().size());
  ASSERT_TRUE(emu_.terminate());
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  expect_rising(got);
}

// "Rising" chosen as General's ringing tone: partner 1 calls and the handset rings with it.
TEST_F(ProfileTones, ACallRingsWithTheChosenRingingTone) {
  open_ringing_tones();
  ASSERT_TRUE(press(KEY_DOWN));    // "Rising"
  ASSERT_TRUE(press(KEY_SELECT));  // chosen
  ASSERT_NO_FATAL_FAILURE(back_to_idle());
  const std::vector<Piece> got = partner_call_rings();
  ASSERT_TRUE(emu_.terminate());
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  expect_rising(got);
}

// Outdoor activated, then given "Rising": the call rings with the active profile's tone
// whatever profile the list left in focus. Outdoor's saver shows in idle after its time-out,
// the menu opens from it, and the call comes in over it.
TEST_F(ProfileTones, TheActiveProfilesChosenToneRings) {
  ASSERT_NO_FATAL_FAILURE(open_options(kOutdoor));
  ASSERT_TRUE(press(KEY_SELECT));  // Activate
  ASSERT_NO_FATAL_FAILURE(back_to_outdoor_idle());
  ASSERT_TRUE(idle_shows(kOutdoorSaver)) << "Outdoor's saver after its time-out";
  // The list opens on the profile in focus, Outdoor since its activation.
  ASSERT_NO_FATAL_FAILURE(open_ringing_tones(0, kOutdoorSaver));
  ASSERT_TRUE(press(KEY_DOWN));    // "Rising"
  ASSERT_TRUE(press(KEY_SELECT));  // chosen
  ASSERT_NO_FATAL_FAILURE(back_to_outdoor_idle());
  const std::vector<Piece> got = partner_call_rings(true, kOutdoorSaver);
  ASSERT_TRUE(emu_.terminate());
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  expect_rising(got);
}

// The other order: Outdoor given "Rising" first, then activated.
TEST_F(ProfileTones, AProfilesChosenToneRingsOnceActivated) {
  ASSERT_NO_FATAL_FAILURE(open_ringing_tones(kOutdoor));
  ASSERT_TRUE(press(KEY_DOWN));    // "Rising"
  ASSERT_TRUE(press(KEY_SELECT));  // chosen
  ASSERT_NO_FATAL_FAILURE(back_to_idle());
  ASSERT_NO_FATAL_FAILURE(open_options(kOutdoor));
  ASSERT_TRUE(press(KEY_SELECT));  // Activate
  ASSERT_NO_FATAL_FAILURE(back_to_outdoor_idle());
  const std::vector<Piece> got = partner_call_rings(false, kOutdoorSaver);
  ASSERT_TRUE(emu_.terminate());
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  expect_rising(got);
}

// Outdoor activated and given "Rising" stays the active profile over a restart: idle shows
// its saver, and the call after it rings with Outdoor's tone.
TEST_F(ProfileTones, TheActiveProfileOutlivesARestart) {
  ASSERT_NO_FATAL_FAILURE(open_options(kOutdoor));
  ASSERT_TRUE(press(KEY_SELECT));  // Activate
  ASSERT_NO_FATAL_FAILURE(back_to_outdoor_idle());
  ASSERT_NO_FATAL_FAILURE(open_ringing_tones(0, kOutdoorSaver));  // on Outdoor, in focus
  ASSERT_TRUE(press(KEY_DOWN));    // "Rising"
  ASSERT_TRUE(press(KEY_SELECT));  // chosen
  ASSERT_NO_FATAL_FAILURE(back_to_outdoor_idle());
  ASSERT_TRUE(restart());
  ASSERT_TRUE(phone_up());
  const std::vector<Piece> got = partner_call_rings(false, kOutdoorSaver);
  ASSERT_TRUE(emu_.terminate());
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  expect_rising(got);
}

// General shows no profile name in idle. Activating Outdoor through the profile menu shows
// "Outdoor" under the operator's name; its saver follows 5 s later, so the name is looked for
// in the frames idle drew before it. My style 2 (whose saver is off) changes the name, and it
// is still shown after a restart.
TEST_F(ProfileTones, TheActiveProfilesNameShowsInIdle) {
  constexpr const char* kMyStyle2Idle = "idle_profile_my_style_2";
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(frame_becomes(kFirstScreen));
  EXPECT_EQ(settled(), remote_screen::golden_pixels(kFirstScreen)) << "General's idle shows only the operator";

  ASSERT_NO_FATAL_FAILURE(open_options(kOutdoor));
  forget_frames();
  ASSERT_TRUE(press(KEY_SELECT));  // Activate
  ASSERT_NO_FATAL_FAILURE(back_to_outdoor_idle());
  EXPECT_TRUE(showed(kOutdoorIdle)) << "Outdoor's name never showed in idle";

  // The list opens on Outdoor, in focus since its activation.
  ASSERT_NO_FATAL_FAILURE(open_options(kMyStyle2 - kOutdoor, kOutdoorSaver));
  ASSERT_TRUE(press(KEY_SELECT));  // Activate
  ASSERT_NO_FATAL_FAILURE(back_to_idle(kMyStyle2Idle));

  ASSERT_TRUE(restart());
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(frame_becomes(kMyStyle2Idle));
  EXPECT_EQ(settled(), remote_screen::golden_pixels(kMyStyle2Idle)) << "the name after the restart";
  ASSERT_TRUE(emu_.terminate());
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
}

// The tone chosen for General is kept with the profile: after a restart on the same files the
// call still rings with it (General's factory tone is a package tone the package does not
// have, and sounds nothing).
TEST_F(ProfileTones, TheChosenToneOutlivesARestart) {
  open_ringing_tones();
  ASSERT_TRUE(press(KEY_DOWN));    // "Rising"
  ASSERT_TRUE(press(KEY_SELECT));  // chosen
  ASSERT_NO_FATAL_FAILURE(back_to_idle());
  ASSERT_TRUE(restart());
  ASSERT_TRUE(phone_up());
  const std::vector<Piece> got = partner_call_rings(false);
  ASSERT_TRUE(emu_.terminate());
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  expect_rising(got);
}

// A tune composed in application 37 (no menu entry reaches it: Z7K4_APPL_START starts it at
// the first idle) is saved in personal slot 1 and chosen as General's ringing tone: partner 1's
// call rings with it.
class ComposedTone : public ProfileTones {
 protected:
  void SetUp() override {
    emu_.set_env("Z7K4_APPL_START", "37");
    ProfileTones::SetUp();
  }
};

TEST_F(ComposedTone, ACallRingsWithATuneComposedAndSavedInSlot1) {
  constexpr std::uint8_t KEY_SHARP = 11, KEY_OCTAVE = 12, KEY_SHORTER = 8;
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(left_softkey_shows()) << "the personal-tone list after the start-up logo";
  ASSERT_TRUE(press(KEY_SELECT));  // its first slot: composing
  // "4c2 8.#d2": c (a quarter in octave 1 to start), an octave up, d held for the dot, one
  // duration step shorter, sharp.
  ASSERT_TRUE(press(1));
  ASSERT_TRUE(press(KEY_OCTAVE));
  ASSERT_TRUE(hold(2));
  ASSERT_TRUE(press(KEY_SHORTER));
  ASSERT_TRUE(press(KEY_SHARP));
  ASSERT_TRUE(press(KEY_SELECT));  // Ok: the title editor
  ASSERT_TRUE(press(KEY_SELECT));  // Ok, no title: the slot list, on the tune's own slot 0
  ASSERT_TRUE(press(KEY_DOWN));    // slot 1
  ASSERT_TRUE(press(KEY_SELECT));  // the replace question
  ASSERT_TRUE(press(KEY_SELECT));  // Ok: saved
  ASSERT_NO_FATAL_FAILURE(back_to_idle());

  // The ringing tones list the package's three tones, then the seven personal slots.
  ASSERT_NO_FATAL_FAILURE(open_ringing_tones());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(press(KEY_DOWN));
  ASSERT_TRUE(press(KEY_SELECT));  // chosen
  ASSERT_NO_FATAL_FAILURE(back_to_idle());
  partner_call_rings(true, kFirstScreen, 1, 0ms);
  // On a busy machine the ringing may start over, cutting a play short: the tune is heard
  // when one whole play of it is in the recording.
  const std::vector<Piece> heard = tune_after(call_at_, 2);
  ASSERT_TRUE(emu_.terminate());
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();

  // The composer's tempo is UI word 192 as its power-up step leaves it: code 13, a quarter of
  // 540 ms. The natural style sounds a note 20 ms short of its length, in pieces of at most
  // 1000 ms, each a whole number of 24 ms units: the quarter c2 (520 ms) 21 units, the dotted
  // eighth (405 ms) d sharp 2 (385 ms) 16; both fall in the first bar (2160 ms). a1 is 880 Hz;
  // c2 is 3 semitones above it, d sharp 2 6.
  const Piece want[] = {{880.0 * std::pow(2.0, 3 / 12.0), 21 * 24}, {880.0 * std::pow(2.0, 6 / 12.0), 16 * 24}};
  // The file is written as the sound plays: a note's end may come late on a busy machine.
  auto is = [&](const Piece& got, int i) {
    return std::abs(got.hz - want[i].hz) <= want[i].hz * 0.05 && std::abs(got.ms - want[i].ms) <= 60.0;
  };
  bool whole = false;
  for (std::size_t i = 0; i + 1 < heard.size() && !whole; ++i) whole = is(heard[i], 0) && is(heard[i + 1], 1);
  std::string listed;
  for (const Piece& p : heard) listed += " " + std::to_string(int(p.hz)) + " Hz " + std::to_string(int(p.ms)) + " ms;";
  EXPECT_TRUE(whole) << "no whole play of c2 (" << want[0].ms << " ms) then d sharp 2 (" << want[1].ms
                     << " ms) among:" << listed;
}

// A call coming in over the ringing-tone list closes the list; answered, the personalising menu
// is back, and the list opened again during the call previews nothing.
TEST_F(ProfileTones, APreviewDuringACallPlaysNothing) {
  open_ringing_tones();
  const std::string list = settled();
  ASSERT_TRUE(trace_reaches("Function=ServStateInterrupt", 1)) << "no registration";
  press_partner('1');
  ASSERT_TRUE(trace_reaches(kPartnerMessage, 2)) << "the partner did not register";
  press_partner('1');
  bool rang = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !rang && std::chrono::steady_clock::now() < until;)
    rang = settled() != list;
  ASSERT_TRUE(rang) << "no incoming call over the list";
  const std::string incoming = screen_;
  const std::size_t asked = trace_count("Message read: Name=CCMailbox");
  ASSERT_TRUE(press(KEY_SEND));  // answered
  ASSERT_TRUE(trace_grows("Message read: Name=CCMailbox", asked)) << "the answer never reached the call control";
  ASSERT_NE(settled(), incoming);
  ASSERT_TRUE(press(KEY_SELECT));  // Ringing tone, in the call
  ASSERT_EQ(settled(), list) << "the list as it was before the call";
  ASSERT_TRUE(press(KEY_DOWN));  // "Rising"
  std::this_thread::sleep_for(300ms);  // the key's own tone
  const std::size_t highlighted = pcm().size();
  std::this_thread::sleep_for(4s);  // past the preview's delay and the tune's first notes
  const std::vector<std::int16_t> all = pcm();
  const std::vector<std::int16_t> after(all.begin() + static_cast<std::ptrdiff_t>(std::min(highlighted, all.size())),
                                        all.end());
  EXPECT_TRUE(notes_of(after, 22050).empty()) << notes_of(after, 22050).size() << " notes previewed in a call";
  ASSERT_TRUE(emu_.terminate());
  EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
}

}  // namespace
