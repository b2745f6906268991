// The picture editor in the whole emulator, from its start menu (the Z7K4_PICTURE_SHOW seam:
// no menu entry reaches it yet): a new 72 x 28 picture, the pen put down from the options and
// moved ten steps right, lifted by the up key and put down by the down key, the rectangle tool
// started, stretched and backed out of, and the picture saved; the status line shows the pen
// and the tool throughout. The factory store is full,
// so the saving tells so and the gallery of stored pictures chooses the one to overwrite. The screens are the frames tools/images/pictures_frames.py composes; what
// the store kept is read back from the page files the run left and decoded here by the
// record's byte layout.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/pmm/pmm_record.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/stored_pages.h"

namespace {

using namespace std::chrono_literals;

// The remote user interface's key codes: 23 the down key, 24 the up key (the handset's keys 24
// and 23 once the keyboard has read their ports).
constexpr std::uint8_t KEY_DOWN = 23, KEY_UP = 24, KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26, KEY_3 = 3, KEY_6 = 6;
constexpr std::uint8_t kPictureGroup = 131;
constexpr int kWidth = 72, kHeight = 28;

struct Box {
  int x0, y0, x1, y1;  // inclusive
};
// The editor's picture with the frame around it; the softkey row.
constexpr Box kEditorArea{11, 15, 84, 44};
constexpr Box kSoftkeys{0, 55, 95, 64};
constexpr Box kStatusLine{0, 0, 95, 8};
// Where the gallery shows a picture.
constexpr Box kGalleryPicture{12, 9, 83, 36};

// A plain PBM's bits.
std::vector<int> pbm_bits(const std::string& text, int* w, int* h) {
  std::string clean;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    }
    if (i < text.size()) clean.push_back(text[i]);
  }
  std::istringstream in(clean);
  std::string magic;
  in >> magic >> *w >> *h;
  std::vector<int> bits;
  for (char c; in >> c;)
    if (c == '0' || c == '1') bits.push_back(c - '0');
  return bits;
}

class PictureEditorRun : public remote_screen::RemoteScreen {
 protected:
  void SetUp() override {
    emu_.set_env("Z7K4_PICTURE_SHOW", "editor");
    RemoteScreen::SetUp();
  }
  // Frames until one shows the golden inside the boxes; the last frame is kept next to the
  // test as NAME.actual.pbm when none did.
  ::testing::AssertionResult boxes_become(const std::string& name, const std::vector<Box>& boxes) {
    const std::string golden = remote_screen::golden_pixels(name);
    if (golden.empty()) return ::testing::AssertionFailure() << "no golden frame " << name;
    auto same = [&](const std::string& shown) {
      if (shown.size() != golden.size()) return false;
      for (const Box& b : boxes)
        for (int y = b.y0; y <= b.y1; ++y)
          for (int x = b.x0; x <= b.x1; ++x)
            if (shown[y * 96 + x] != golden[y * 96 + x]) return false;
      return true;
    };
    std::string last;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      if (!r || r->kind != Record::kFrame) continue;
      last = RemoteUiClient::frame_to_pbm(r->frame);
      // Every frame looked at, next to the test when Z7K4_PE_FRAMES names a folder.
      if (const char* dir = std::getenv("Z7K4_PE_FRAMES"); dir != nullptr)
        std::ofstream(std::string(dir) + "/" + name + "_" + std::to_string(++dumped_) + ".pbm") << last;
      if (same(remote_screen::pixels_of(last))) return ::testing::AssertionSuccess();
    }
    const auto actual = std::filesystem::current_path() / (name + ".actual.pbm");
    std::ofstream(actual) << last;
    return ::testing::AssertionFailure() << "the screen never matched " << name << "; the last frame is in " << actual;
  }
  ::testing::AssertionResult tap_then(std::uint8_t k, const std::string& name, const std::vector<Box>& boxes) {
    if (auto t = tap(k); !t) return t;
    return boxes_become(name, boxes);
  }
  // A tap into a list or menu whose frames no golden names: the screen moves on.
  ::testing::AssertionResult tap_changes(std::uint8_t k, const char* what) {
    std::string before;
    for (auto r = receive(300ms); r; r = receive(300ms))
      if (r->kind == Record::kFrame) before = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
    if (auto t = tap(k); !t) return t;
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      if (r && r->kind == Record::kFrame && remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) != before)
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << " changed nothing on the screen";
  }
  int dumped_ = 0;
  // The stored record of a picture, read from the page files the run left.
  std::vector<std::uint8_t> stored(std::uint8_t index) {
    std::vector<std::uint8_t> bytes;
    PhoneHeapCreate();
    stored_pages::load_pages(emu_.dir());
    std::uint32_t size = 0;
    if (pmm_record_size(kPictureGroup, index, &size) == PMM_OK && size > 0) {
      bytes.resize(size);
      if (pmm_record_read(kPictureGroup, index, 0, PMM_TO_END, bytes.data()) != PMM_OK) bytes.clear();
    }
    pmm_task_link_set(nullptr);
    PhoneHeapDestroy();
    return bytes;
  }
};

// A record's picture as rows of 0 and 1, decoded by the record's layout: flags, sender count
// and type, the digits, the text kind and its big-endian length, the text, then the header
// {0, width, height, 1} and the rows, most significant bit first, not padded between rows.
::testing::AssertionResult record_picture(const std::vector<std::uint8_t>& r, std::uint16_t* flags,
                                          std::vector<int>* bits) {
  if (r.size() < 11) return ::testing::AssertionFailure() << "a record of " << r.size() << " bytes";
  *flags = static_cast<std::uint16_t>(r[0] | r[1] << 8);
  if (r[2] != 0 || r[3] != 129) return ::testing::AssertionFailure() << "a sender: " << int(r[2]) << "/" << int(r[3]);
  std::size_t at = 4;  // no digits
  const std::size_t text = static_cast<std::size_t>(r[at + 1] << 8 | r[at + 2]);
  at += 3 + text;
  if (text != 0) return ::testing::AssertionFailure() << "a text of " << text << " bytes";
  if (at + 4 > r.size() || r[at] != 0 || r[at + 1] != kWidth || r[at + 2] != kHeight || r[at + 3] != 1)
    return ::testing::AssertionFailure() << "not a 72 x 28 picture header";
  at += 4;
  const std::size_t n = static_cast<std::size_t>(kWidth) * kHeight;
  if (at + (n + 7) / 8 > r.size()) return ::testing::AssertionFailure() << "the pixels run past the record";
  bits->clear();
  for (std::size_t i = 0; i < n; ++i) bits->push_back((r[at + i / 8] >> (7 - i % 8)) & 1);
  return ::testing::AssertionSuccess();
}

TEST_F(PictureEditorRun, APenLineIsSavedOverThePictureTheGalleryChoseAndABackedOutToolDrawsNothing) {
  ASSERT_TRUE(phone_up());
  // The start menu at "New picture", then the size choice at 72 x 28.
  ASSERT_TRUE(frame_becomes("pe_start_menu"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("pe_size_choice"));
  ASSERT_TRUE(tap_then(KEY_SOFT_LEFT, "pe_editor_new", {kEditorArea, kStatusLine}));
  // Options, "Pen down" (the first item) puts the pen down on the pointed pixel; ten steps
  // right (key 6) draw on.
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT, "Options"));
  ASSERT_TRUE(tap_then(KEY_SOFT_LEFT, "pe_editor_pen_down", {kEditorArea, kStatusLine}));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(tap(KEY_6));
  ASSERT_TRUE(boxes_become("pe_editor_line", {kEditorArea, kStatusLine}));
  // The up key lifts the pen, the down key puts it down again (on a pixel already black).
  ASSERT_TRUE(tap_then(KEY_UP, "pe_editor_line_pen_up", {kEditorArea, kStatusLine}));
  ASSERT_TRUE(tap_then(KEY_DOWN, "pe_editor_line_pen_down", {kEditorArea, kStatusLine}));

  // Options, Tools (the third item), Rectangle (the second): three steps up-right (key 3)
  // stretch its preview; Back leaves it undrawn.
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT, "Options"));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(tap_changes(KEY_DOWN, "Down in the options"));
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT, "Select on Tools"));
  ASSERT_TRUE(tap_changes(KEY_DOWN, "Down in the tools"));
  ASSERT_TRUE(tap_then(KEY_SOFT_LEFT, "pe_rectangle_started", {kEditorArea, kStatusLine}));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tap(KEY_3));
  ASSERT_TRUE(boxes_become("pe_rectangle_preview", {kEditorArea, kStatusLine}));
  ASSERT_TRUE(tap_then(KEY_SOFT_RIGHT, "pe_editor_line_moved", {kEditorArea, kStatusLine}));

  // Options, Save (the ninth item): all fourteen pictures are used, a note says so and the
  // gallery opens on picture 0; Down steps to picture 1, its Select saves there.
  ASSERT_TRUE(tap_changes(KEY_SOFT_LEFT, "Options"));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(tap_changes(KEY_DOWN, "Down in the options"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("picture_store_full_note"));
  ASSERT_TRUE(boxes_become("pe_gallery_0", {kGalleryPicture, kSoftkeys}));
  ASSERT_TRUE(tap_then(KEY_DOWN, "pe_gallery_1", {kGalleryPicture, kSoftkeys}));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  ASSERT_TRUE(frame_becomes("picture_slot_saved_note"));
  ASSERT_TRUE(boxes_become("pe_editor_line_moved", {kEditorArea, kStatusLine}));

  // Ended in order, the store read back: picture 1 is the line, picture 0 the factory's.
  std::string err;
  peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
  ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  int w = 0, h = 0;
  const std::vector<int> line = pbm_bits(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) /
                                                                   "pe_saved_line.pbm"),
                                         &w, &h);
  ASSERT_EQ(w * h, kWidth * kHeight);
  std::uint16_t flags = 0;
  std::vector<int> bits;
  ASSERT_TRUE(record_picture(stored(1), &flags, &bits));
  EXPECT_EQ(flags, 30) << "a new picture's flags";
  EXPECT_EQ(bits, line) << "the saved picture is not the pen's line";
  const std::vector<int> factory =
      pbm_bits(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "../../data/images/0950.pbm"), &w, &h);
  ASSERT_TRUE(record_picture(stored(0), &flags, &bits));
  EXPECT_EQ(bits, factory) << "picture 0 was written too";
}

}  // namespace
