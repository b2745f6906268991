// The picture viewer's state machine, its display copy and the area it hands over, with its
// window requests and the dialog service caught by doubles.
#include "browser/image/picture_viewer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "mmi/framework/task/ui_words.h"
#include "objui/widgets/picture.h"
#include "platform/kernel/os_heap_test_env.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"

namespace {

// One caught message with its first two argument words; the third is not kept.
struct Call {
  std::uint32_t message;
  ObjWord a, b;
};
std::vector<Call> g_calls;         // the viewer's window requests
std::vector<Call> g_done;          // what reached the requester
// Points at the viewer's own request and not at a copy, so it is usable only while the viewer
// keeps its options list.
DialogListRequest* g_list = nullptr;  // the list the dialog shows
// Holds copies of the bytes, because the hook frees the block it is given.
std::vector<std::vector<std::uint8_t>> g_handed;
// The options' texts by the value they answer.
const std::map<std::uint16_t, std::uint16_t> kOptionTexts = {
    {PICVIEW_OPTION_PREVIOUS, 435}, {PICVIEW_OPTION_NEXT, 432}, {PICVIEW_OPTION_SAVE, 436}};

// Notes the request and does nothing else. No window really opens or closes, so the tests must
// send PANELAPP_OPENED and PANELAPP_CLOSED themselves to move the viewer on.
ObjWord record(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  g_calls.push_back({id, a, b});
  return 0;
}
constexpr MessageMapEntry kWindowMap[] = {
    {PANELAPP_OPEN, record}, {PANELAPP_CLOSE, record}, {PANELAPP_COMMAND, record}, {0, nullptr}};
// Derives from the real viewer class and catches just the three window requests; other messages go
// on to the viewer's own handlers. The instance size is the same, so a plain PictureViewer can
// carry this class.
const ClassDescriptor TestViewer_Class = {&TestViewer_Class, &PictureViewer_Class, kWindowMap, 3, sizeof(PictureViewer),
                                          "TestViewer"};

// Swallows whatever the viewer sends to the dialog service and remembers only list requests. The
// answer comes later from answer_list.
ObjWord dialog(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  if (id == DIALOG_LIST) g_list = word_ptr<DialogListRequest>(b);
  return 0;
}
ObjWord requester(Object*, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  g_done.push_back({id, a, b});
  return 0;
}
constexpr MessageMapEntry kDialogMap[] = {{OBJ_CATCH_ALL, dialog}, {0, nullptr}};
constexpr MessageMapEntry kRequesterMap[] = {{OBJ_CATCH_ALL, requester}, {0, nullptr}};
const ClassDescriptor Dialog_Class = {&Dialog_Class, &Object_Class, kDialogMap, 1, sizeof(Object), "DialogDouble"};
const ClassDescriptor Requester_Class = {&Requester_Class, &Object_Class, kRequesterMap, 1, sizeof(Object),
                                         "RequesterDouble"};

// A w x h picture of `frames` frames with pixel (x, y) of frame f set when black(f, x, y).
std::uint8_t* make_picture(std::uint16_t w, std::uint16_t h, std::uint16_t frames,
                           bool (*black)(std::uint16_t, int, int)) {
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(PICTURE_HEADER_SIZE + picture_frames_size(w, h, frames)));
  picture_init(p, w, h, frames);
  // This header word and the 10 + f in each frame header are marks: the tests look for them again
  // in the area and the display copy to see that headers are carried over.
  store_le32(p, 8);
  for (std::uint16_t f = 0; f < frames; ++f) {
    store_le16(picture_frame_header(p, f), static_cast<std::uint16_t>(10 + f));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture_set_pixel(p, f, x, y, black(f, x, y));
  }
  return p;
}

// Diagonal stripes: a pixel is black where x + y is a multiple of 7, so (3, 4) is black and (4, 4)
// is white.
bool corners(std::uint16_t, int x, int y) { return (x == 0 && y == 0) || (x + y) % 7 == 0; }

// Drives one viewer by messages alone, with a new object registry for each test. The dialog double
// is found through the registry, while the requester is passed to the viewer by pointer and needs
// no registration.
class PictureViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_done.clear();
    g_list = nullptr;
    g_handed.clear();
    // Language 1 gives the 28-row area; the short-area test overrides it after this.
    ui_word(UI_WORD_LANGUAGE) = 1;
    ComMgr_Init(&reg_);
    viewer_.app.cl.head.cls = &TestViewer_Class;
    Object_Send0(&viewer_.app.cl.head, OBJ_INIT);
    dialog_.cls = &Dialog_Class;
    requester_.cls = &Requester_Class;
    ASSERT_EQ(ComMgr_RegisterObject(&dialog_, DIALOG_OBJECT_ID, 0), 0);
    // Answering true makes the hook the owner of the copy, so it saves the bytes first and then
    // frees the block.
    picture_viewer_set_hand_over([](std::uint8_t* copy) {
      g_handed.emplace_back(copy, copy + picture_total_size(copy));
      os_mem_free(copy);
      return true;
    });
  }
  // The hook is global and must be reset, or it would stay in force for later tests. The pictures
  // are freed here because they remain the sender's; the viewer frees only its entries and the
  // opening record.
  void TearDown() override {
    picture_viewer_set_hand_over(nullptr);
    ComMgr_UnregisterObject(&dialog_);
    ComMgr_Exit();
    for (std::uint8_t* p : pictures_) os_mem_free(p);
  }
  Object* v() { return &viewer_.app.cl.head; }

  // Opens the viewer on the pictures (the flag: savable) at `first`, and lets the window open.
  void open(std::vector<std::pair<std::uint8_t*, bool>> pictures, std::uint16_t first = 0) {
    auto* entries = static_cast<PictureEntry*>(os_mem_alloc(pictures.size() * sizeof(PictureEntry)));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      entries[i] = {pictures[i].first, static_cast<std::uint8_t>(pictures[i].second)};
      pictures_.push_back(pictures[i].first);
    }
    auto* rec = static_cast<PictureViewOpen*>(os_mem_alloc(sizeof(PictureViewOpen)));
    *rec = {first, static_cast<std::uint16_t>(pictures.size()), entries};
    Object_Send(v(), PICVIEW_OPEN, obj_word(&requester_), obj_word(rec), 0);
    // Stands in for the window's report that it is open, which takes the viewer from
    // PICVIEW_OPENING to PICVIEW_SHOWN.
    Object_Send0(v(), PANELAPP_OPENED);
  }
  void event(ObjWord e) { Object_Send(v(), PANELAPP_EVENT, e, 0, 0); }
  void closed() { Object_Send0(v(), PANELAPP_CLOSED); }
  void answer_list(ObjWord result, std::uint16_t value) {
    ASSERT_NE(g_list, nullptr);
    // The choice travels in the request itself; the result message carries only the result code
    // and the request's pointer.
    g_list->selected = value;
    Object_Send(v(), DLG_RESULT, 3, result, obj_word(g_list));
  }
  // Collects the values up to the item without a text, which ends the list. With no list shown the
  // result is empty.
  std::vector<std::uint16_t> list_values() {
    std::vector<std::uint16_t> out;
    for (const DialogListItem* i = g_list ? g_list->items : nullptr; i && i->text; ++i) out.push_back(i->value);
    return out;
  }
  std::vector<ObjWord> commands() {
    std::vector<ObjWord> out;
    for (const Call& c : g_calls)
      if (c.message == PANELAPP_COMMAND) out.push_back(c.a);
    return out;
  }
  int count(std::uint32_t message) {
    int n = 0;
    for (const Call& c : g_calls) n += c.message == message;
    return n;
  }

  ComMgrRegistry reg_{64, 0, nullptr};
  PictureViewer viewer_{};
  Object dialog_{};
  Object requester_{};
  std::vector<std::uint8_t*> pictures_;
};

TEST_F(PictureViewerTest, OneUnsavablePictureHasNoOptionsAndScrollingGoesNowhere) {
  open({{make_picture(20, 10, 1, corners), false}});
  EXPECT_EQ(viewer_.state, PICVIEW_SHOWN);
  EXPECT_EQ(commands(), (std::vector<ObjWord>{107, 108, 112}));  // 112: the left label emptied
  // Forgets the opening requests, so that the emptiness check below speaks only of the three
  // events that follow.
  g_calls.clear();
  event(102);  // left soft key
  event(110);  // up at the top
  event(111);  // down at the bottom
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_list, nullptr);
  EXPECT_EQ(viewer_.state, PICVIEW_SHOWN);
  event(103);  // right soft key closes
  EXPECT_EQ(count(PANELAPP_CLOSE), 1);
  // Asking the window to close is not yet the end: the requester is told only after
  // PANELAPP_CLOSED has come in.
  EXPECT_TRUE(g_done.empty());
  closed();
  EXPECT_EQ(viewer_.state, PICVIEW_IDLE);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].message, PICVIEW_DONE);
  EXPECT_EQ(viewer_.entries, nullptr);
  EXPECT_EQ(viewer_.display, nullptr);
}

// Each case opens the same viewer again, so the loop also shows that closing leaves it ready for
// another opening.
TEST_F(PictureViewerTest, OptionsOfferWhatApplies) {
  struct Case {
    const char* name;
    std::vector<bool> savable;
    std::uint16_t first;
    std::vector<std::uint16_t> values;
  };
  const std::vector<Case> cases = {
      {"one savable picture", {true}, 0, {PICVIEW_OPTION_SAVE}},
      {"first of three, unsavable", {false, true, false}, 0, {PICVIEW_OPTION_NEXT}},
      {"middle of three, savable", {false, true, false}, 1, {PICVIEW_OPTION_PREVIOUS, PICVIEW_OPTION_NEXT, PICVIEW_OPTION_SAVE}},
      {"last of two", {false, false}, 1, {PICVIEW_OPTION_PREVIOUS}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::uint8_t*, bool>> pics;
    for (bool s : c.savable) pics.push_back({make_picture(20, 10, 1, corners), s});
    open(pics, c.first);
    event(102);
    ASSERT_EQ(viewer_.state, PICVIEW_OPTIONS);
    EXPECT_EQ(list_values(), c.values);
    EXPECT_EQ(g_list->title, obj_word(text_ref(430)));
    for (const DialogListItem* i = g_list->items; i->text; ++i)
      EXPECT_EQ(i->text, obj_word(text_ref(kOptionTexts.at(i->value)))) << "a text reference, not a bare id";
    EXPECT_EQ(g_list->selected, 1);
    EXPECT_EQ(g_list->flags, 16);
    // The right soft key of the list (result 3) returns to the picture; back (6) closes.
    answer_list(3, 0);
    EXPECT_EQ(viewer_.state, PICVIEW_SHOWN);
    EXPECT_EQ(viewer_.options, nullptr);
    event(102);
    answer_list(6, 0);
    EXPECT_EQ(viewer_.state, PICVIEW_CLOSING);
    closed();
    EXPECT_EQ(viewer_.state, PICVIEW_IDLE);
    // Drops the old pointer, so the next case cannot pass on a list left from this one.
    g_list = nullptr;
  }
  // The calls are not cleared between cases, so four cases must have produced four PICVIEW_DONE
  // messages.
  EXPECT_EQ(g_done.size(), cases.size());
}

TEST_F(PictureViewerTest, ScrollingPastTheEndsChangesPictureInAFreshWindow) {
  open({{make_picture(20, 10, 1, corners), false}, {make_picture(30, 12, 1, corners), false}});
  event(110);  // up at the top of the first: nothing
  EXPECT_EQ(viewer_.state, PICVIEW_SHOWN);
  EXPECT_EQ(count(PANELAPP_CLOSE), 0);
  event(111);
  EXPECT_EQ(viewer_.state, PICVIEW_CHANGING);
  // The index moves at once, but the new picture's window is requested only after the old one has
  // closed.
  EXPECT_EQ(viewer_.index, 1);
  EXPECT_EQ(count(PANELAPP_CLOSE), 1);
  closed();
  EXPECT_EQ(viewer_.state, PICVIEW_OPENING);
  EXPECT_EQ(count(PANELAPP_OPEN), 2);
  Object_Send0(v(), PANELAPP_OPENED);
  EXPECT_EQ(picture_width(viewer_.display), 96);
  event(111);  // down at the bottom of the last: nothing
  EXPECT_EQ(viewer_.index, 1);
  event(110);
  EXPECT_EQ(viewer_.index, 0);
  EXPECT_TRUE(g_done.empty());
}

// A reference for the display copy: every frame centred in max(w, 96) x max(h, 45).
TEST_F(PictureViewerTest, SmallPictureIsCentredAndItsAreaHandedOverAtOnce) {
  // The pattern depends on the frame number, so mixed-up frames would show as wrong pixels.
  auto black = [](std::uint16_t f, int x, int y) { return (x * 3 + y + f) % 5 == 0; };
  open({{make_picture(60, 20, 2, black), true}});
  ASSERT_NE(viewer_.display, nullptr);
  EXPECT_EQ(picture_width(viewer_.display), 96);
  EXPECT_EQ(picture_height(viewer_.display), 45);
  EXPECT_EQ(picture_frame_count(viewer_.display), 2);
  ASSERT_EQ(viewer_.display_props[0], 5u);
  EXPECT_EQ(viewer_.display_props[2], obj_word(viewer_.display));
  for (std::uint16_t f = 0; f < 2; ++f) {
    EXPECT_EQ(load_le16(picture_frame_header(viewer_.display, f)), 10 + f);
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 96; ++x) {
        // The 60 x 20 picture starts at column (96 - 60) / 2 = 18 and row (45 - 20) / 2 = 12,
        // rounded down. It covers columns 18 to 77 and rows 12 to 31; all else must be white.
        const bool inside = x >= 18 && x < 78 && y >= 12 && y < 32;
        ASSERT_EQ(picture_pixel(viewer_.display, f, x, y), inside && black(f, x - 18, y - 12)) << x << "," << y;
      }
  }
  event(102);
  answer_list(2, PICVIEW_OPTION_SAVE);
  // No area screen: the area at (12, 8) of the display copy goes out, then the picture again.
  EXPECT_EQ(viewer_.state, PICVIEW_CLOSING_TAKEN);
  ASSERT_EQ(g_handed.size(), 1u);
  const std::uint8_t* a = g_handed[0].data();
  EXPECT_EQ(load_le32(a), 8u);
  EXPECT_EQ(picture_width(a), 72);
  EXPECT_EQ(picture_height(a), 28);
  EXPECT_EQ(picture_frame_count(a), 2);
  for (std::uint16_t f = 0; f < 2; ++f)
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 72; ++x) {
        // Maps an area pixel back to the source: add the area's offset in the display copy, (96 -
        // 72) / 2 = 12 and (45 - 28) / 2 = 8, then take off the picture's own offset. Area pixel
        // (6, 4) is therefore source pixel (0, 0).
        const int px = x + 12 - 18, py = y + 8 - 12;
        const bool want = px >= 0 && px < 60 && py >= 0 && py < 20 && black(f, px, py);
        ASSERT_EQ(picture_pixel(a, f, x, y), want) << x << "," << y;
      }
  closed();
  EXPECT_EQ(viewer_.state, PICVIEW_OPENING);
  EXPECT_TRUE(g_done.empty());
}

// At 80 columns the picture is wider than the 72 of the area, so the user has to choose a part on
// the second screen.
TEST_F(PictureViewerTest, WidePictureOpensTheAreaScreen) {
  open({{make_picture(80, 20, 1, corners), true}});
  event(102);
  answer_list(2, PICVIEW_OPTION_SAVE);
  EXPECT_EQ(viewer_.state, PICVIEW_CLOSING_TO_AREA);
  closed();
  EXPECT_EQ(viewer_.state, PICVIEW_OPENING_AREA);
  g_calls.clear();
  Object_Send0(v(), PANELAPP_OPENED);
  EXPECT_EQ(viewer_.state, PICVIEW_AREA_SHOWN);
  EXPECT_EQ(commands(), (std::vector<ObjWord>{107, 108, 109}));
  ASSERT_NE(viewer_.area_frame, nullptr);
  EXPECT_EQ(viewer_.area_frame->w, 72);
  EXPECT_EQ(viewer_.area_frame->h, 28);
  // The bitmap widget moved the frame: the area comes from there.
  viewer_.area_frame->x = 8;
  viewer_.area_frame->y = 18;  // 18 + 28 > 45: outside the copy, so the area is white
  event(104);
  ASSERT_EQ(g_handed.size(), 1u);
  // The area is not clipped: its first row lies inside the copy, on picture rows with black
  // pixels, and is still expected white because the last row falls outside.
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 72; ++x) ASSERT_FALSE(picture_pixel(g_handed[0].data(), 0, x, y));
  EXPECT_EQ(viewer_.state, PICVIEW_CLOSING_TAKEN);
  closed();
  Object_Send0(v(), PANELAPP_OPENED);
  // The right soft key of the area screen closes the viewer.
  event(102);
  answer_list(2, PICVIEW_OPTION_SAVE);
  closed();
  Object_Send0(v(), PANELAPP_OPENED);
  event(105);
  EXPECT_EQ(viewer_.state, PICVIEW_CLOSING);
  closed();
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].message, PICVIEW_DONE);
}

// In language 33 the area has 26 rows, so a picture of 27 rows needs the area screen, although it
// would fit the 28 rows of language 1.
TEST_F(PictureViewerTest, ShortAreaLanguagesAndASecondOpening) {
  ui_word(UI_WORD_LANGUAGE) = 33;
  open({{make_picture(72, 27, 1, corners), true}});  // above 26 rows: the area screen
  event(102);
  answer_list(2, PICVIEW_OPTION_SAVE);
  EXPECT_EQ(viewer_.state, PICVIEW_CLOSING_TO_AREA);
  // A second opening while this one runs is ignored (and its record freed).
  auto* entries = static_cast<PictureEntry*>(os_mem_alloc(sizeof(PictureEntry)));
  auto* rec = static_cast<PictureViewOpen*>(os_mem_alloc(sizeof(PictureViewOpen)));
  *rec = {0, 1, entries};
  Object_Send(v(), PICVIEW_OPEN, obj_word(&requester_), obj_word(rec), 0);
  EXPECT_EQ(viewer_.state, PICVIEW_CLOSING_TO_AREA);
  closed();
  Object_Send0(v(), PANELAPP_OPENED);
  ASSERT_NE(viewer_.area_frame, nullptr);
  EXPECT_EQ(viewer_.area_frame->h, 26);
  event(105);
  closed();
  // The ignored opening gets no PICVIEW_DONE of its own; the single message belongs to the first
  // one.
  EXPECT_EQ(g_done.size(), 1u);
}

}  // namespace
