// The phonebook in the whole emulator, keys pressed as a person would: a name added through the
// phonebook menu, found by its first letter beside the SIM's entry, erased after the
// confirmation, and an entry that outlives a restart on the same files. The frames are matched
// against golden frames that tools/images/phonebook_frames.py composes from the fonts, the
// texts and the phonebook's layout.
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/sim_file.h"

#include <fstream>
#include <thread>

#include "platform/servers/sim/sim_image.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes: the digits 1-9 and 10 for 0, 12 "*", 23 down, 25 the
// left softkey, 26 the right one ("Names" on the first screen).
constexpr std::uint8_t KEY_DOWN = 23, KEY_LEFT = 25, KEY_RIGHT = 26, KEY_NAMES = 26, KEY_STAR = 12;

class PhonebookEntries : public remote_screen::RemoteScreen {
 protected:
  // Whether a frame shows the golden picture within the time.
  bool shows_within(const std::string& name, std::chrono::milliseconds limit) {
    const std::string golden =
        remote_screen::pixels_of(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      auto r = receive(200ms);
      if (r && r->kind == Record::kFrame && remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) == golden)
        return true;
    }
    return false;
  }
  void SetUp() override {
    // The SIM holds one entry, "Bob", at its first location; the phone memory starts empty.
    SimImage image = sim_default_image();
    std::fill_n(image.begin() + sim_field::ADN, sim_field::ADN_RECORDS * sim_field::ADN_RECORD, 0);
    const char name[] = "Bob", number[] = "5550100";
    std::copy_n(name, 3, image.begin() + sim_field::ADN);
    std::copy_n(number, 7, image.begin() + sim_field::ADN + sim_field::ADN_NAME);
    sim_file::write(emu_.dir(), image);
    RemoteScreen::SetUp();
  }
  // A press past the debounce and its release, then a pause before the next.
  ::testing::AssertionResult press(std::uint8_t k) {
    if (auto up = phone_up(); !up) return up;
    if (auto r = tap(k); !r) return r;
    std::this_thread::sleep_for(250ms);
    return ::testing::AssertionSuccess();
  }
  // Letters by multi-tap: each letter its key pressed that many times; the same key again for
  // the next letter only after the pending one has been taken.
  ::testing::AssertionResult letters(const std::vector<std::pair<std::uint8_t, int>>& taps) {
    std::uint8_t last = 0;
    for (const auto& [k, times] : taps) {
      // The editor keeps a pending key until another key comes: "*" (which opens the special
      // characters) and Back end it without typing.
      if (k == last) {
        if (auto r = press(KEY_STAR); !r) return r;
        if (auto r = press(KEY_RIGHT); !r) return r;
      }
      for (int i = 0; i < times; ++i)
        if (auto r = press(k); !r) return r;
      last = k;
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult digits(const std::string& number) {
    for (char c : number)
      if (auto r = press(c == '0' ? 10 : static_cast<std::uint8_t>(c - '0')); !r) return r;
    return ::testing::AssertionSuccess();
  }
  // "Names", "Add name", the name, the number, the location offered: "Saved", then the
  // phonebook menu again.
  void add_anna() {
    ASSERT_TRUE(key(KEY_NAMES, "phonebook_menu_1"));
    ASSERT_TRUE(key(KEY_DOWN, "phonebook_menu_2"));
    ASSERT_TRUE(key_leaves(KEY_LEFT, "phonebook_menu_2")) << "the name editor opens";
    ASSERT_TRUE(letters({{2, 1}, {6, 2}, {6, 2}, {2, 1}}));  // A n n a
    ASSERT_TRUE(frame_becomes("phonebook_name_anna"));
    ASSERT_TRUE(press(KEY_LEFT)) << "the number query follows";
    ASSERT_TRUE(digits("5551234"));
    ASSERT_TRUE(frame_becomes("phonebook_number_5551234"));
    ASSERT_TRUE(press(KEY_LEFT));
    // The SIM's second location, behind "Bob", asked about.
    ASSERT_TRUE(frame_becomes("phonebook_location_2")) << "the location prompt follows";
    ASSERT_TRUE(key(KEY_LEFT, "phonebook_note_saved")) << "the location offered taken";
    ASSERT_TRUE(frame_becomes("phonebook_menu_1")) << "back in the phonebook menu, the prompt gone";
  }
};

// The SIM's entry is "Bob": after "Anna" in name order, on the SIM and so still there once
// she is erased.
TEST_F(PhonebookEntries, AddedFoundBesideTheSimEntryAndErased) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_NO_FATAL_FAILURE(add_anna());
  ASSERT_TRUE(key(2, "phonebook_find_anna")) << "the key of A on the search item finds her";
  EXPECT_TRUE(key(KEY_DOWN, "phonebook_find_bob")) << "the next name is the SIM's";
  EXPECT_TRUE(key(KEY_DOWN, "phonebook_find_anna")) << "and the list wraps";
  ASSERT_TRUE(key(KEY_LEFT, "phonebook_options_1"));
  ASSERT_TRUE(key(KEY_DOWN, "phonebook_options_2"));
  // Erase shows the entry first; only its confirmation erases it.
  ASSERT_TRUE(key_leaves(KEY_LEFT, "phonebook_options_2"));
  // The entry is shown in the name editor, as it was typed, before it is erased.
  ASSERT_TRUE(frame_becomes("phonebook_name_anna")) << "the entry shown before it is erased";
  ASSERT_TRUE(key(KEY_LEFT, "phonebook_note_erased"));
  // Once the note has gone the list is back at the next name; leaving it, the menu's erase
  // item lists what is left: the SIM's entry alone.
  ASSERT_TRUE(frame_becomes("phonebook_find_bob"));
  ASSERT_TRUE(key(KEY_RIGHT, "phonebook_menu_1"));
  ASSERT_TRUE(key(KEY_DOWN, "phonebook_menu_2"));
  ASSERT_TRUE(key(KEY_DOWN, "phonebook_menu_3"));
  EXPECT_TRUE(key(KEY_LEFT, "phonebook_pick_bob"));
}

// After the first start's factory settings the memory in use is the SIM: the entry lives in
// the SIM's working image, which reaches sim_init.sd only when the exit saves it.
TEST_F(PhonebookEntries, AnEntryOutlivesARestart) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_NO_FATAL_FAILURE(add_anna());
  ASSERT_TRUE(restart());
  // The file itself: the second location of the SIM's phonebook, behind "Bob".
  const std::string sim = remote_screen::read_file(emu_.dir() / "sim_init.sd");
  ASSERT_GE(sim.size(), sim_field::ADN + 2 * sim_field::ADN_RECORD);
  const std::string record = sim.substr(sim_field::ADN + sim_field::ADN_RECORD, sim_field::ADN_RECORD);
  EXPECT_EQ(record.substr(0, 4), "Anna");
  EXPECT_EQ(record.substr(sim_field::ADN_NAME, 8), std::string("5551234") + '\0');
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(key(KEY_NAMES, "phonebook_menu_1"));
  // Until the SIM's phonebook has started again a letter search is refused with a note and the
  // menu stays: the key is tried again a few times.
  bool found = false;
  for (int attempt = 0; attempt < 10 && !found; ++attempt) {
    ASSERT_TRUE(press(2));
    found = shows_within("phonebook_find_anna", 6s);
  }
  EXPECT_TRUE(found) << "the entry added before the restart was never found";
}

}  // namespace
