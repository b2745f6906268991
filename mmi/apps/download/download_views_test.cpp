// The download views over the real stores, with content made by independent tools: ringing
// tones by python3-gammu, picture messages and operator logos by netpbm and python3-gammu, and
// downloaded pictures from netpbm's bitmaps (laid out in page format here). The prompt, the
// options list and the discard query; a tone shown at once plays and stops on its end marker;
// saving a tone, a picture message, a logo, game data, a 3D saver and a screen saver.
#include "mmi/apps/download/download_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "browser/image/image_decoders.h"
#include "mmi/apps/download/download_encoders.h"
#include "gfx3d/effects/ss3d.h"
#include "host/services/phone_heap.h"
#include "mmi/apps/browser/browser_session.h"
#include "mmi/apps/common/app_helpers.h"
#include "mmi/apps/download/download_screen.h"
#include "mmi/apps/download/picture_crop.h"
#include "mmi/apps/download/picture_preview.h"
#include "mmi/apps/network/operator_logo.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/pictures/picture_screens.h"
#include "mmi/apps/standby/saver3d_store.h"
#include "mmi/apps/tones/personal_tones.h"
#include "mmi/apps/tones/ringtone_notes.h"
#include "mmi/apps/tones/tone_apps.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

// A queued event copied out of the ring with its arguments, because UiEventArgs is overwritten by
// the next one. Pointers in arg are kept as numbers; what they point to is neither copied nor
// owned.
struct Raised {
  std::uint16_t code;
  std::uint8_t count;
  std::array<std::uintptr_t, 3> arg;
};

// Gives whatever the command printed; its exit status is not looked at. A tool that cannot run
// shows as an empty string or as text without the expected words, so callers have to check the
// result before using it.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// Takes two digits at a time and drops an odd one at the end: "4A3" gives the single byte 0x4A.
// Text that does not start as a hexadecimal number makes std::stoi throw.
Bytes from_hex(const std::string& hex) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

// netpbm's drawing of a text (0/1 pixels, rows top down) and gammu's SMS content of it as an
// operator logo (72 x 14) or a picture message (72 x 28).
struct GammuPicture {
  std::string pixels;
  Bytes content;
};
GammuPicture gammu_picture(int w, int h, const std::string& text) {
  // Error output is merged into the text and read word by word like the rest. Words other than PBM
  // and SMS are skipped, so a script that fails early leaves content empty.
  std::istringstream in(run(std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_CONTENT_ORACLE + " picture " +
                            std::to_string(w) + " " + std::to_string(h) + " " + text + " 2>&1"));
  GammuPicture g;
  for (std::string word; in >> word;) {
    if (word == "PBM") {
      int pw = 0, ph = 0;
      in >> pw >> ph >> g.pixels;
    } else if (word == "SMS") {
      std::string port, hex;
      in >> port >> hex;
      g.content = from_hex(hex);
    }
  }
  return g;
}

// netpbm's drawing of a text into a w x h bitmap.
std::string netpbm_bits(int w, int h, const std::string& text) {
  // The drawing is padded or cut to w x h and printed as plain PBM: a format word, the two sizes,
  // then digits in lines. The lines are joined, so pixel (x, y) is bits[y * w + x].
  std::istringstream in(run("pbmtext -builtin fixed '" + text + "' | pamcut -left 0 -top 0 -width " + std::to_string(w) +
                            " -height " + std::to_string(h) + " -pad | pamtopnm -plain"));
  std::string magic, bits, row;
  int pw = 0, ph = 0;
  in >> magic >> pw >> ph;
  while (in >> row) bits += row;
  return bits;
}

// A multi-frame picture of the given frames' bits (frame f inverted when f is odd), each
// frame's delay in its header, in the page format: byte x + (y / 8) * w holds (x, y) in bit y % 8.
Bytes page_picture(int w, int h, const std::string& bits, int frames, std::uint16_t delay = 10) {
  // The height is rounded up to whole groups of eight rows, and four bytes of frame header are
  // added: 120 x 80 gives 120 * 10 + 4 = 1204 bytes, 96 x 65 gives 96 * 9 + 4 = 868.
  const std::uint32_t frame = static_cast<std::uint32_t>(w * ((h + 7) / 8) + 4);
  Bytes b(32 + frame * frames, 0);
  // Eight little-endian words make the 32-byte header. The width is at byte 12, the height at 16,
  // the frame count at 24 and the bytes of all frames together at 28.
  const std::uint32_t head[8] = {8, 0, 0, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 0,
                                 static_cast<std::uint32_t>(frames), frame * frames};
  for (int i = 0; i < 8; ++i) store_le32(b.data() + 4 * i, head[i]);
  for (int f = 0; f < frames; ++f) {
    std::uint8_t* at = b.data() + 32 + f * frame;
    // A later frame waits longer, 50 then 100 for a delay of 50, so a test can tell from the delay
    // which frame it is looking at.
    store_le16(at, static_cast<std::uint16_t>(delay * (f + 1)));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((bits[y * w + x] == '1') != (f % 2 == 1)) at[4 + x + (y / 8) * w] |= static_cast<std::uint8_t>(1 << (y % 8));
  }
  return b;
}
// The reverse of page_picture(): for x 13, y 9 in a picture 120 wide it reads byte 13 + 1 * 120 of
// the frame's pixels and takes bit 1.
int page_pixel(const Bytes& picture, int frame, int x, int y) {
  const std::uint32_t w = load_le32(picture.data() + 12), h = load_le32(picture.data() + 16);
  const std::size_t size = w * ((h + 7) / 8) + 4;
  return picture[32 + frame * size + 4 + x + (y / 8) * w] >> (y % 8) & 1;
}
// A picture of exactly the given size in bytes is not needed: the frame count sets it.
Bytes plain_picture(std::uint32_t w, std::uint32_t h, std::uint32_t frames) {
  // Uniform pixels do for tests that look at sizes and positions and not at the drawing.
  return page_picture(static_cast<int>(w), static_cast<int>(h), std::string(w * h, '1'), static_cast<int>(frames));
}

// The first tune python3-gammu encodes.
Bytes gammu_tone() {
  // Stops at the first CASE in the script's output and ignores what follows; without one the
  // result is empty.
  std::istringstream in(run(std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_RINGTONE_GAMMU_SCRIPT + " 2>&1"));
  for (std::string word; in >> word;)
    if (word == "CASE") {
      std::string name, hex;
      in >> name >> hex;
      return from_hex(hex);
    }
  return {};
}

// Globals, since the hook is a plain function pointer: the lambda that plays the games module
// cannot capture anything, so it reads its answer and leaves its data here.
int g_games_answer = 0;
Bytes g_games_data;

class Views : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    // The heap is created first and destroyed last, so blocks taken by the fixture, the stores and
    // the views are released while it still exists.
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    // Words, event ring and arguments are global, so what a former test left there would show up
    // in this one.
    UiWords = {};
    UiEventRing = {};
    UiEventArgs = {};
    menu_dyn_reset();
    download_views_reset();
    tone_apps_reset();
    Plmn = PlmnState{};
    g_games_data.clear();
  }
  void TearDown() override {
    // Frees a record the view still holds. Blocks travelling in queued events are found by the
    // loop after it; a test that takes such an event out of the ring has to free its blocks
    // itself.
    download_views_reset();
    for (const Raised& r : events()) free_of(r);
    if (query_is_open()) query_close();
    tone_apps_reset();
    menu_dyn_reset();
    win_reset();
    status_reset();
    editor_reset();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // What the raised events hand over (the tune and its notes, a record back to the session).
  static void free_of(const Raised& r) {
    // The view allocates both blocks of a tune and leaves them to the player. With no player
    // running here, the test frees them in its place.
    if (r.code == 412) {
      auto* t = reinterpret_cast<ToneRecord*>(r.arg[0]);
      os_mem_free(const_cast<std::uint8_t*>(t->sequence));
      os_mem_free(t);
    }
    if (r.code == MCD_EVENT_DONE && r.arg[0]) {
      auto* d = reinterpret_cast<DownloadRecord*>(r.arg[0]);
      download_record_free(&d);
    }
  }
  // Empties the ring, so a second call right after gives nothing. The ring puts an event's
  // arguments in UiEventArgs, from where they are copied before the next event replaces them.
  static std::vector<Raised> events() {
    std::vector<Raised> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.count, UiEventArgs.arg});
    return out;
  }
  // Gives the first match as a pointer into r. When r is a temporary, as in find(events(), code),
  // the result may be compared with null but not kept.
  static const Raised* find(const std::vector<Raised>& r, std::uint16_t code) {
    for (const Raised& e : r)
      if (e.code == code) return &e;
    return nullptr;
  }
  // Calls a handler directly, without the application manager. Arguments not given are zero, and
  // the array has room for three. Inside the tests this hides the shell helper of the same name,
  // which is then reached as ::run.
  static std::uint16_t run(std::uint16_t (*view)(std::uint16_t), std::uint16_t code,
                           std::vector<std::uintptr_t> args = {}) {
    UiEventArgs.count = static_cast<std::uint8_t>(args.size());
    UiEventArgs.arg = {};
    for (std::size_t i = 0; i < args.size(); ++i) UiEventArgs.arg[i] = args[i];
    return view(code);
  }
  // The data gets a block of its own because the view may free it, as it does when a cut picture
  // takes its place. Once a view has been entered with the record, the record is the view's until
  // MCD_EVENT_DONE.
  static DownloadRecord* record(std::uint16_t flags, const Bytes& data) {
    DownloadRecord* d = download_record_new();
    d->view_flags = flags;
    d->data = static_cast<std::uint8_t*>(pmm_test::block(data));
    d->length = static_cast<std::uint16_t>(data.size());
    return d;
  }
  static std::uintptr_t ptr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
  // The picture of saver slot n (group 128): the record is the value 30, two reserved zero
  // bytes and the picture; empty when the head is not that.
  Bytes slot_picture(std::uint16_t n) {
    const Bytes rec = read(MCD_SAVER_GROUP, n);
    if (rec.size() < 4 || load_le16(rec.data()) != 30 || rec[2] != 0 || rec[3] != 0) return {};
    return Bytes(rec.begin() + 4, rec.end());
  }
  // Slots 0 to used - 1 of group 128 hold a record.
  void slots_used(int used) {
    // The filler's first word reads 257 and not 30, so it is no proper saver record. That is
    // enough here: a slot counts as used when a record exists in it, whatever it holds.
    for (int n = 0; n < 6; ++n) {
      if (n < used)
        ASSERT_EQ(pmm_record_write(MCD_SAVER_GROUP, static_cast<std::uint16_t>(n), pmm_test::block(Bytes(44, 1)), 44,
                                   nullptr),
                  PMM_OK);
      else
        pmm_record_delete(MCD_SAVER_GROUP, static_cast<std::uint16_t>(n), nullptr);
    }
    drain();
  }
  // A text reference holds the text's number high byte first after one leading byte: 3 and 226
  // give 3 * 256 + 226 = 994.
  static std::uint16_t text_of(const std::uint8_t* ref) { return static_cast<std::uint16_t>(ref[1] << 8 | ref[2]); }
  static std::uint16_t note_text(const Raised& r) { return text_of(reinterpret_cast<const std::uint8_t*>(r.arg[1])); }
  // Enters a view with a record; the prompt's start is checked and dropped.
  static void enter(std::uint16_t (*view)(std::uint16_t), std::uint16_t appl, DownloadRecord* d) {
    // Everything queued is thrown away, which suits records announced by the prompt. For one shown
    // at once it would drop MCD_EVENT_SHOW as well.
    EXPECT_EQ(run(view, APPL_ENTER, {appl, 2, ptr(d)}), APPL_HANDLED);
    events();
  }
  // The record comes back with 6100: left by a back step (0) or otherwise (1).
  static void expect_done(const std::vector<Raised>& r, DownloadRecord* d, std::uintptr_t how) {
    // Frees the record once it has been checked, so d must not be read afterwards. The view is
    // done with it by then: leave() clears its own pointer as it raises the event.
    const Raised* done = find(r, MCD_EVENT_DONE);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->arg[0], ptr(d));
    EXPECT_EQ(done->arg[1], 1u);
    EXPECT_EQ(done->arg[2], how);
    free_of(*done);
  }
  static std::vector<std::uint16_t> list_events(std::vector<std::uint16_t>* texts = nullptr) {
    std::vector<std::uint16_t> out;
    const DynMenuHeader* h = menu_dyn_header(MCD_OPTIONS_LIST);
    if (!h) return out;
    // Item 0 is the header, so the entries run from 1 up to and including count.
    for (std::uint8_t n = 1; n <= h->count; ++n) {
      const DynMenuItem* item = menu_dyn_item_get(MCD_OPTIONS_LIST, n);
      out.push_back(item->event);
      if (texts) texts->push_back(text_of(item->data));
    }
    return out;
  }
};

TEST_F(Views, TheOptionsListFollowsTheFlags) {
  struct Case {
    std::uint16_t flags;
    std::uint8_t second;
    std::vector<std::uint16_t> events, texts;
  };
  // The play and set-tone texts need MCD_OPT_TONE. The set-as entry needs both the at-once flag
  // and the view's own MCD_OPT_SET_AS, so the first row goes without it although its view could do
  // it.
  const Case cases[] = {
      {MCD_FLAG_MORE, MCD_OPT_SHOW | MCD_OPT_SET_AS, {6132, 6131, 6133}, {986, 987, 993}},
      {MCD_FLAG_MORE | MCD_FLAG_SHOW_AT_ONCE, MCD_OPT_SHOW | MCD_OPT_SET_AS | MCD_OPT_TONE,
       {6132, 6131, 6130, 6133}, {985, 987, 988, 993}},
      {MCD_FLAG_MORE | MCD_FLAG_SHOW_AT_ONCE, MCD_OPT_SHOW | MCD_OPT_SET_AS, {6132, 6131, 6130, 6133},
       {986, 987, 990, 993}},
      {MCD_FLAG_SAVE, MCD_OPT_SHOW, {6131, 6133}, {987, 993}},
      {MCD_FLAG_MORE, 0, {6131, 6133}, {987, 993}},
      {MCD_FLAG_SHOW_AT_ONCE, MCD_OPT_SHOW, {6133}, {993}},
      {0, MCD_OPT_SHOW | MCD_OPT_SET_AS, {6133}, {993}},
  };
  for (const Case& c : cases) {
    // The option flags are widened for the message, since an eight-bit value would print as a
    // character.
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " second " << int(c.second));
    ASSERT_TRUE(content_options_build(MCD_OPTIONS_LIST, c.flags, c.second, text_ref(1012)));
    std::vector<std::uint16_t> texts;
    EXPECT_EQ(list_events(&texts), c.events);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(text_of(menu_dyn_item_get(MCD_OPTIONS_LIST, 0)->data), 1012) << "the header";
    EXPECT_TRUE(events().empty()) << "not opened";
  }
  // Building again replaces the list; the open flag opens it at once.
  ASSERT_TRUE(content_options_build(MCD_OPTIONS_LIST, MCD_FLAG_MORE, MCD_OPT_OPEN, text_ref(1012)));
  // MCD_OPT_OPEN stands alone here, without MCD_OPT_SHOW, so save and discard are what the list
  // holds.
  EXPECT_EQ(list_events(), (std::vector<std::uint16_t>{6131, 6133}));
  const auto r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, MENU_EVENT_LIST);
  EXPECT_EQ(r[0].arg[0], MCD_OPTIONS_LIST);
}

TEST_F(Views, ThePromptLeadsToTheOptionsAndADiscardIsAskedFirst) {
  const GammuPicture logo = gammu_picture(72, 14, "Op");
  ASSERT_FALSE(logo.content.empty()) << "gammu made no logo";
  DownloadRecord* d = record(MCD_FLAG_MORE, logo.content);
  EXPECT_EQ(run(mcd_logo_view, APPL_ENTER, {APPL_LOGO_VIEW, 2, ptr(d)}), APPL_HANDLED);
  auto r = events();
  // One event: the options list has been built by now, but it is not opened before the prompt has
  // been answered.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, APPL_START);
  EXPECT_EQ(r[0].arg[0], APPL_CONTENT_PROMPT);
  EXPECT_EQ(text_of(reinterpret_cast<const std::uint8_t*>(r[0].arg[2])), 998) << "the logo's title";
  EXPECT_EQ(list_events(), (std::vector<std::uint16_t>{6132, 6131, 6133}));

  // The prompt: its query shows the title; accepting it goes back to the view's options.
  EXPECT_EQ(run(mcd_prompt_appl, APPL_ENTER, {APPL_CONTENT_PROMPT, 0, r[0].arg[2]}), APPL_HANDLED);
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(text_of(query_descriptor_get()->prompt), 998);
  events();
  run(mcd_prompt_appl, QUERY_EVENT_COMPLETE);
  r = events();
  // Back comes before re-enter: the first closes the prompt, the second is meant for the view
  // below it. The handlers are called by hand here, so the test checks the order in the queue and
  // then plays both steps itself.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].code, APPL_BACK);
  EXPECT_EQ(r[1].code, APPL_REENTER);
  EXPECT_EQ(run(mcd_prompt_appl, APPL_BACK), APPL_CLOSE_BACKSTEP);
  EXPECT_FALSE(query_is_open());
  // Its right softkey asks to discard instead.
  run(mcd_prompt_appl, APPL_ENTER, {APPL_CONTENT_PROMPT, 0, 0});
  EXPECT_EQ(text_of(query_descriptor_get()->prompt), MCD_TEXT_PROMPT_DEFAULT) << "no title given";
  events();
  run(mcd_prompt_appl, 1515);
  r = events();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].code, APPL_BACK);
  EXPECT_EQ(r[1].code, MCD_EVENT_DISCARD);
  run(mcd_prompt_appl, APPL_BACK);

  // The resume must not open anything by itself: the single event counted below comes from the
  // re-enter.
  EXPECT_EQ(run(mcd_logo_view, APPL_RESUME, {APPL_RESUME_BACKSTEP}), APPL_HANDLED);
  EXPECT_EQ(run(mcd_logo_view, APPL_REENTER), APPL_HANDLED);
  r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, MENU_EVENT_LIST) << "the options open";

  // Discard, then think better of it: the options again.
  run(mcd_logo_view, MCD_EVENT_DISCARD);
  EXPECT_TRUE(query_is_open());
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_DISCARD);
  EXPECT_EQ(text_of(query_descriptor_get()->prompt), MCD_TEXT_DISCARD_QUERY);
  // The back event answers the query with no. The view returns to IDLE, the state from which show
  // and save work again.
  run(mcd_logo_view, 1515);
  EXPECT_FALSE(query_is_open());
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_IDLE);
  ASSERT_NE(find(events(), MENU_EVENT_LIST), nullptr);

  // Leaving unsaved asks first; the query's answer discards with the view's note.
  EXPECT_EQ(run(mcd_logo_view, APPL_LEAVE_REQ), APPL_HANDLED) << "not left yet";
  // APPL_HANDLED in place of APPL_LEAVE_OK holds the leaving back, as the logo is neither saved
  // nor discarded.
  EXPECT_TRUE(query_is_open());
  events();
  // Asking again while the question stands must not open a second query or queue anything.
  EXPECT_EQ(run(mcd_logo_view, APPL_BACK), APPL_HANDLED) << "the query is still open";
  EXPECT_TRUE(events().empty());
  run(mcd_logo_view, QUERY_EVENT_COMPLETE);
  r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, 550);
  // Kind 70 with the logo's own text 1018 marks a discard; the note for unreadable content has
  // kind 0.
  EXPECT_EQ(r[0].arg[0], 70u);
  EXPECT_EQ(note_text(r[0]), 1018);
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_FINISHED);
  // Closing the note is what leaves: the view queues APPL_BACK for itself, and that finds the
  // state FINISHED and asks no question.
  run(mcd_logo_view, 552);
  r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, APPL_BACK);
  EXPECT_EQ(run(mcd_logo_view, APPL_BACK), APPL_CLOSE_BACKSTEP);
  expect_done(events(), d, 0);
  EXPECT_EQ(menu_dyn_header(MCD_OPTIONS_LIST), nullptr) << "the list goes with the view";
  OperatorLogoRecord stored{};
  EXPECT_FALSE(operator_logo_read(&stored)) << "nothing stored";
}

// Each kind of downloaded content, stored as the browser's download stores it, reaches its own
// view, which announces it and offers it: nothing plays or shows before the user asks.
TEST_F(Views, DownloadedContentIsOfferedByTheViewOfItsKind) {
  // The two functions set here serve the WBMP row; the reset at the end of the test takes them
  // back.
  DownloadServices& services = download_services();
  services.wbmp_size = wbmp_size;
  services.wbmp_decode = download_wbmp_decode;
  const std::string wbmp = ::run("pbmtext -builtin fixed 'Hi' | pamcut -left 0 -top 0 -width 40 -height 16 -pad | pbmtowbmp");
  struct Case {
    const char* name;
    std::uint32_t code;
    Bytes content;
    std::uint16_t (*view)(std::uint16_t);
    std::uint16_t appl, title, event, store_kind;
    std::vector<std::uint16_t> options;
  };
  const std::vector<std::uint16_t> all = {MCD_EVENT_SHOW, MCD_EVENT_SAVE, MCD_EVENT_DISCARD};
  const Case cases[] = {
      {"ringing tone", CT_RINGTONE, gammu_tone(), mcd_tone_view, APPL_TONE_VIEW, 1002, 6101, STORE_KIND_TONE, all},
      {"picture message", CT_PICTURE_MESSAGE, gammu_picture(72, 28, "Msg").content, mcd_picture_message_view,
       APPL_PICTURE_MESSAGE_VIEW, 999, 6110, STORE_KIND_PICTURE, all},
      {"operator logo", CT_OPERATOR_LOGO, gammu_picture(72, 14, "Op").content, mcd_logo_view, APPL_LOGO_VIEW, 998,
       6109, STORE_KIND_PICTURE, all},
      {"WBMP picture", CT_WBMP, Bytes(wbmp.begin(), wbmp.end()), mcd_picture_view, APPL_PICTURE_VIEW, 997, 6102,
       STORE_KIND_PICTURE, all},
      {"3D screen saver", CT_SAVER_3D, pmm_test::pattern(SAVER_3D_MAX, 4), mcd_saver_3d_view, APPL_SAVER_3D_VIEW, 991,
       6104, STORE_KIND_PICTURE, all},
      {"game data", CT_GAME_DATA, pmm_test::pattern(64, 5), mcd_game_data_view, APPL_GAME_DATA_VIEW, 996, 6108,
       STORE_KIND_PICTURE, {MCD_EVENT_SAVE, MCD_EVENT_DISCARD}},
  };
  // Flipped at the start of a round, so the tone leaves by the time-out, the picture message by
  // the key, and so on in turn. Both ways out have to give the same result.
  bool by_time_out = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    by_time_out = !by_time_out;
    ASSERT_FALSE(c.content.empty()) << "the tool made no content";
    DownloadRecord* d = download_record_new();
    ASSERT_EQ(content_store(d, c.code, c.content.data(), static_cast<std::uint32_t>(c.content.size()), 2), CONTENT_OK);
    EXPECT_EQ(d->store_kind, c.store_kind);
    // Stored this way the record lacks the at-once flag, and that is why the view below announces
    // it instead of playing or showing it.
    EXPECT_EQ(d->view_flags, MCD_FLAG_SAVE | MCD_FLAG_MORE);
    EXPECT_EQ(content_type_event_of(d->type_code), c.event);

    // The session starts the kind's view with the record.
    browser_session_reset();
    // The session's start event is checked and then acted out by hand: the view is entered with
    // the same three arguments.
    EXPECT_EQ(run(browser_session_handler, c.event, {ptr(d)}), UI_EVENT_NONE);
    auto r = events();
    const Raised* started = find(r, APPL_START);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->arg[0], c.appl);
    EXPECT_EQ(started->arg[1], 2u);
    EXPECT_EQ(started->arg[2], ptr(d));

    EXPECT_EQ(run(c.view, APPL_ENTER, {c.appl, 2, ptr(d)}), APPL_HANDLED);
    r = events();
    ASSERT_EQ(r.size(), 1u) << "only the prompt: nothing played or shown";
    EXPECT_EQ(r[0].code, APPL_START);
    EXPECT_EQ(r[0].arg[0], APPL_CONTENT_PROMPT);
    EXPECT_EQ(text_of(reinterpret_cast<const std::uint8_t*>(r[0].arg[2])), c.title);
    // Game data lacks the show entry, since its view has nothing to show; the other kinds offer
    // all three.
    EXPECT_EQ(list_events(), c.options);
    EXPECT_EQ(mcd_view_info().state, MCD_VIEW_IDLE);
    // Discarded, the record goes back to the session.
    run(c.view, MCD_EVENT_DISCARD);
    ASSERT_TRUE(query_is_open());
    events();
    run(c.view, QUERY_EVENT_COMPLETE);
    events();
    // Its note ends on a key (552) or on its time-out (1433, without a 552): either leaves.
    run(c.view, by_time_out ? 1433 : 552);
    bool back = false;
    for (const auto& e : events()) back = back || e.code == APPL_BACK;
    EXPECT_TRUE(back) << (by_time_out ? "the note's time-out" : "the note's key");
    EXPECT_EQ(run(c.view, APPL_BACK), APPL_CLOSE_BACKSTEP);
    expect_done(events(), d, 0);
    // The record has already been freed by expect_done(). This clears the view's state and hooks
    // before the next kind.
    download_views_reset();
  }
  download_services_reset();
}

TEST_F(Views, ContentThatCannotBeReadEndsWithTheNote) {
  struct Case {
    const char* name;
    std::uint16_t (*view)(std::uint16_t);
    std::uint16_t appl;
    Bytes data;
  };
  // A 10 x 10 frame takes 10 * 2 + 4 = 24 bytes, so the picture has 56 with its header. Taking one
  // away leaves 55, and the sizes in the header no longer fit.
  Bytes short_picture = plain_picture(10, 10, 1);
  short_picture.pop_back();
  const Case cases[] = {
      {"a tone over 300 bytes", mcd_tone_view, APPL_TONE_VIEW, Bytes(MCD_TONE_MAX + 1, 0x4A)},
      {"a picture message of another version", mcd_picture_message_view, APPL_PICTURE_MESSAGE_VIEW, Bytes{'1', 2, 0, 1, 0}},
      {"a logo without its bitmap", mcd_logo_view, APPL_LOGO_VIEW, Bytes{0x32, 0xF0, 0x30}},
      {"a picture whose header disagrees", mcd_picture_view, APPL_PICTURE_VIEW, short_picture},
      {"a 3D saver over 5120 bytes", mcd_saver_3d_view, APPL_SAVER_3D_VIEW, Bytes(SAVER_3D_MAX + 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both flags are set to show that the content is checked before either is followed: no prompt
    // and no show event come out, just the note.
    DownloadRecord* d = record(MCD_FLAG_MORE | MCD_FLAG_SHOW_AT_ONCE, c.data);
    run(c.view, APPL_ENTER, {c.appl, 2, ptr(d)});
    auto r = events();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, 550);
    EXPECT_EQ(r[0].arg[0], 0u);
    EXPECT_EQ(note_text(r[0]), 994);
    EXPECT_EQ(mcd_view_info().state, MCD_VIEW_FINISHED);
    // In the FINISHED state both events are dropped; otherwise the view would work on content it
    // could not read.
    run(c.view, MCD_EVENT_SHOW);
    run(c.view, MCD_EVENT_SAVE);
    EXPECT_TRUE(events().empty()) << "nothing shown or saved";
    run(c.view, 552);
    // Unreadable content is let go without the discard question, as FINISHED counts as settled
    // even though nothing was saved.
    EXPECT_EQ(run(c.view, APPL_BACK), APPL_CLOSE_BACKSTEP);
    expect_done(events(), d, 0);
  }
}

TEST_F(Views, AToneShownAtOncePlaysAndStopsOnTheEndMarker) {
  const Bytes tone = gammu_tone();
  ASSERT_FALSE(tone.empty()) << "gammu made no tone";
  DownloadRecord* d = record(MCD_FLAG_SHOW_AT_ONCE, tone);
  EXPECT_EQ(run(mcd_tone_view, APPL_ENTER, {APPL_TONE_VIEW, 2, ptr(d)}), APPL_HANDLED);
  auto r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, MCD_EVENT_SHOW) << "no prompt and no options";
  run(mcd_tone_view, MCD_EVENT_SHOW);
  r = events();
  // The order is checked too: the key sample event, then the tune, then the note.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].code, 7001) << "the key tones are held back";
  EXPECT_EQ(r[0].arg[1], 255u);
  ASSERT_EQ(r[1].code, 412);
  const auto* tune = reinterpret_cast<const ToneRecord*>(r[1].arg[0]);
  EXPECT_EQ(tune->channel, 3);
  EXPECT_EQ(tune->flags, 12);
  EXPECT_EQ(tune->length, RINGTONE_LIST_SHORT);
  std::uint8_t* expected = ringtone_to_notes(tone.data(), tone.size(), RINGTONE_LIST_SHORT);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(std::memcmp(tune->sequence, expected + RINGTONE_HEADER_BYTES, RINGTONE_LIST_SHORT), 0);
  os_mem_free(expected);
  EXPECT_EQ(r[1].arg[1], 242u);
  EXPECT_EQ(r[2].code, 550);
  EXPECT_EQ(r[2].arg[0], 84u);
  EXPECT_EQ(note_text(r[2]), 1150);
  // The tune must not be read after this: the test has taken the player's part and freed it with
  // its notes.
  free_of(r[1]);
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_SHOWING);

  // Another report of the player goes on; the end marker stops the tune.
  run(mcd_tone_view, 1350, {0, 3});
  EXPECT_TRUE(events().empty());
  // The marker is the second argument. The event is answered with its own code, so it also goes on
  // to others, and what is left in the ring is the stop for the tune.
  EXPECT_EQ(run(mcd_tone_view, 1350, {0, 14}), 1350);
  r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, 401);
  EXPECT_EQ(r[0].arg[0], 42u);
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_IDLE);
  // Shown at once: back from a prompt leaves.
  run(mcd_tone_view, APPL_REENTER);
  r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, APPL_BACK);
}

TEST_F(Views, AToneIsSavedAsAPersonalToneAndTheRingingTone) {
  const Bytes tone = gammu_tone();
  ASSERT_FALSE(tone.empty());
  DownloadRecord* d = record(MCD_FLAG_MORE | MCD_FLAG_SAVE, tone);
  enter(mcd_tone_view, APPL_TONE_VIEW, d);
  EXPECT_EQ(list_events(), (std::vector<std::uint16_t>{6132, 6131, 6133}));
  // Sent directly: the list checked above has no such entry without the at-once flag, but the view
  // accepts the event while it is IDLE or SHOWING.
  run(mcd_tone_view, MCD_EVENT_SAVE_AND_SET);
  auto r = events();
  const Raised* start = find(r, APPL_START);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->arg[0], APPL_TONE_SAVE);
  const auto* req = reinterpret_cast<const ToneSaveRequest*>(start->arg[1]);
  // The request points at the record's own bytes, so the record has to outlive the save screen.
  EXPECT_EQ(req->tune, d->data);
  EXPECT_EQ(req->length, tone.size());
  EXPECT_EQ(req->set_ringing, 1);
  EXPECT_EQ(req->slot, 0u);
  const std::uint16_t texts[4] = {1024, 1025, 1155, 1152};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text_of(req->texts[i]), texts[i]);

  // The personal tones' save screen stores it in the chosen slot 1.
  EXPECT_EQ(run(tone_save_handler, APPL_ENTER, {APPL_TONE_SAVE, start->arg[1], 0}), APPL_HANDLED);
  events();
  // The first value plus one stands for slot 1, the record that is read back below.
  run(tone_save_handler, 450, {PERSONAL_TONE_VALUE_FIRST + 1});
  run(tone_save_handler, QUERY_EVENT_COMPLETE);
  drain();
  events();
  const Bytes stored = read(PERSONAL_TONE_GROUP, 1);
  ASSERT_EQ(stored.size(), PERSONAL_TONE_BYTES);
  // In the stored record the tune follows a head of four bytes. The record's size is fixed and
  // does not tell the tune's length, so just as many bytes as the tune has are compared.
  EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 4 + static_cast<long>(tone.size())), tone);
  EXPECT_EQ(ui_word(168), PERSONAL_TONE_VALUE_FIRST + 1) << "the ringing tone";
  // Closing as done reaches the view as APPL_RESUME_DONE. No manager runs in this test, so the
  // next step passes that on by hand.
  EXPECT_EQ(run(tone_save_handler, APPL_BACK), APPL_CLOSE_DONE);

  // Back in the view, the saved content leaves without asking.
  EXPECT_EQ(run(mcd_tone_view, APPL_RESUME, {APPL_RESUME_DONE}), APPL_HANDLED);
  r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, APPL_BACK);
  EXPECT_EQ(run(mcd_tone_view, APPL_BACK), APPL_CLOSE_BACKSTEP);
  expect_done(events(), d, 0);
}

TEST_F(Views, APictureMessageGoesToTheFirstFreeSlotOrTheChooser) {
  const GammuPicture pic = gammu_picture(72, 28, "New");
  // Filler for the slots, with another drawing than the new message, so that reading a slot back
  // tells which of the two it holds.
  const GammuPicture old = gammu_picture(72, 28, "Old");
  ASSERT_FALSE(pic.content.empty());
  ASSERT_EQ(pic.pixels.size(), 72u * 28u);
  std::uint8_t kind = 0;
  auto* old_record = static_cast<PictureMessageRecord*>(picture_message_read(nullptr, old.content.data(), old.content.size(), &kind));
  ASSERT_NE(old_record, nullptr);
  struct Case {
    std::uint8_t stored_before;
    int slot;  // -1: the chooser
  };
  // An empty store, three stored and a full store: the count before is also the slot the new
  // message takes, until none is left and the chooser comes in.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{PICTURE_STORE_COUNT, -1}}) {
    SCOPED_TRACE(testing::Message() << int(c.stored_before) << " stored before");
    // Sets the store up afresh in each round, since the slot filled in the round before would
    // change the count.
    for (std::uint8_t i = 0; i < PICTURE_STORE_COUNT; ++i) {
      if (i < c.stored_before)
        ASSERT_TRUE(picture_write(i, old_record));
      else
        picture_delete(i);
    }
    drain();
    DownloadRecord* d = record(MCD_FLAG_MORE, pic.content);
    enter(mcd_picture_message_view, APPL_PICTURE_MESSAGE_VIEW, d);
    EXPECT_EQ(list_events(), (std::vector<std::uint16_t>{6132, 6131, 6133}));
    run(mcd_picture_message_view, MCD_EVENT_SAVE);
    drain();
    auto r = events();
    const Raised* n = find(r, 550);
    ASSERT_NE(n, nullptr);
    int slot = c.slot;
    if (c.slot >= 0) {
      // Kind 3 reports a success. The refusal in the other branch has kind 7 and leaves the view
      // waiting in SAVING.
      EXPECT_EQ(n->arg[0], 3u);
      EXPECT_EQ(note_text(*n), 825);
      EXPECT_EQ(mcd_view_info().state, MCD_VIEW_FINISHED);
      run(mcd_picture_message_view, 552);
      EXPECT_NE(find(events(), APPL_BACK), nullptr);
    } else {
      EXPECT_EQ(n->arg[0], 7u);
      EXPECT_EQ(note_text(*n), 440);
      const Raised* start = find(r, APPL_START);
      ASSERT_NE(start, nullptr);
      EXPECT_EQ(start->arg[0], APPL_PICTURE_SLOT_8);
      // The chooser (slots 0-7) replaces the slot it shows, here slot 0.
      EXPECT_EQ(run(picture_slot8_appl, APPL_ENTER, {APPL_PICTURE_SLOT_8, 0, start->arg[2]}), APPL_HANDLED);
      EXPECT_EQ(run(picture_slot8_appl, EV_PICTURE_SLOT_CHOSEN), APPL_CLOSE_DONE);
      drain();
      events();
      // Here the view learns from the resume that the message was stored, and it leaves without a
      // note of its own.
      run(mcd_picture_message_view, APPL_RESUME, {APPL_RESUME_DONE});
      EXPECT_NE(find(events(), APPL_BACK), nullptr);
      slot = 0;
    }
    // Replacing does not raise the number, so a full store stays at its limit.
    EXPECT_EQ(picture_count(), c.slot >= 0 ? c.stored_before + 1 : PICTURE_STORE_COUNT);
    PictureMessageRecord* back = picture_read(static_cast<std::uint8_t>(slot));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->picture, nullptr);
    ASSERT_EQ(back->picture->width, 72);
    ASSERT_EQ(back->picture->height, 28);
    std::string bits;
    // The stored pixels run row by row with the leftmost one in the highest bit. A row of 72 fills
    // nine bytes exactly, so one running index over the 2016 pixels needs no care at row ends.
    for (int i = 0; i < 72 * 28; ++i) bits += (back->picture->pixels[i / 8] >> (7 - i % 8) & 1) ? '1' : '0';
    EXPECT_EQ(bits, pic.pixels) << "netpbm's pixels";
    picture_record_free(&back);
    EXPECT_EQ(run(mcd_picture_message_view, APPL_BACK), APPL_CLOSE_BACKSTEP);
    expect_done(events(), d, 0);
  }
  // This record was never given to a view, so the test frees it after the last round.
  picture_message_free(old_record);
}

TEST_F(Views, AnOperatorLogoIsStoredForTheServingNetwork) {
  const GammuPicture logo = gammu_picture(72, 14, "Op");
  ASSERT_EQ(logo.pixels.size(), 72u * 14u);
  ASSERT_GT(logo.content.size(), 3u);
  struct Case {
    const char* name;
    PlmnCode serving;
    PlmnCode stored;
  };
  // The first three bytes of the content are the network code as sent. It has to survive when the
  // serving network is not known.
  const PlmnCode received = {logo.content[0], logo.content[1], logo.content[2]};
  const Case cases[] = {
      {"serving network known", {0x62, 0xF2, 0x10}, {0x62, 0xF2, 0x10}},
      {"serving network not read", PLMN_UNREAD, received},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the view is entered, because the code is copied into the logo at that point and
    // not when it is saved.
    Plmn.serving = c.serving;
    DownloadRecord* d = record(MCD_FLAG_MORE | MCD_FLAG_SAVE, logo.content);
    enter(mcd_logo_view, APPL_LOGO_VIEW, d);
    // Shown with its softkeys, closed by the right one.
    run(mcd_logo_view, MCD_EVENT_SHOW);
    EXPECT_EQ(mcd_view_info().state, MCD_VIEW_SHOWING);
    // Unlike the previews run by other applications, the logo's window belongs to the view, which
    // ends it on the back event and swallows that event.
    EXPECT_EQ(run(mcd_logo_view, 1515), UI_EVENT_NONE);
    EXPECT_EQ(mcd_view_info().state, MCD_VIEW_IDLE);
    ASSERT_NE(find(events(), MENU_EVENT_LIST), nullptr) << "back to the options";
    run(mcd_logo_view, MCD_EVENT_SAVE);
    drain();
    auto r = events();
    const Raised* n = find(r, 550);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->arg[0], 3u);
    EXPECT_EQ(note_text(*n), MCD_TEXT_LOGO_SAVED);
    OperatorLogoRecord stored{};
    ASSERT_TRUE(operator_logo_read(&stored));
    EXPECT_EQ(load_le16(stored.data() + OPERATOR_LOGO_VALUE_AT), MCD_FLAG_MORE | MCD_FLAG_SAVE) << "the record's flags";
    EXPECT_EQ(PlmnCode({stored[OPERATOR_LOGO_PLMN_AT], stored[OPERATOR_LOGO_PLMN_AT + 1], stored[OPERATOR_LOGO_PLMN_AT + 2]}),
              c.stored);
    std::string bits;
    // The same bit order as in the picture messages: 72 x 14 pixels are 126 bytes, the leftmost
    // pixel in the highest bit.
    for (int i = 0; i < 72 * 14; ++i) bits += (stored[OPERATOR_LOGO_PICTURE_AT + i / 8] >> (7 - i % 8) & 1) ? '1' : '0';
    EXPECT_EQ(bits, logo.pixels) << "netpbm's pixels";
    run(mcd_logo_view, 552);
    // Leaving by request and not by a back step makes the record come back with 1 as its last
    // argument.
    EXPECT_EQ(run(mcd_logo_view, APPL_LEAVE_REQ), APPL_LEAVE_OK) << "saved: no question";
    expect_done(events(), d, 1);
  }
}

TEST_F(Views, GameDataGoesToTheGamesModule) {
  struct Case {
    const char* name;
    bool hooked;
    int answer;
    std::uint8_t kind;
    std::uint16_t text;
  };
  // A hook that answers 0 and no hook at all have to look the same to the user: kind 0 with text
  // 1009.
  const Case cases[] = {
      {"accepted", true, 1, 3, 1010},
      {"refused", true, 0, 0, 1009},
      {"no games module", false, 0, 0, 1009},
  };
  const Bytes data = pmm_test::pattern(700, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    McdViewHooks hooks;
    if (c.hooked)
      hooks.games_data_handover = [](const std::uint8_t* p, std::size_t n) {
        g_games_data.assign(p, p + n);
        return g_games_answer;
      };
    g_games_answer = c.answer;
    g_games_data.clear();
    mcd_view_hooks_set(hooks);
    DownloadRecord* d = record(MCD_FLAG_MORE, data);
    enter(mcd_game_data_view, APPL_GAME_DATA_VIEW, d);
    EXPECT_EQ(list_events(), (std::vector<std::uint16_t>{6131, 6133})) << "nothing to show";
    // The game view has no show function, so the event ends without effect.
    run(mcd_game_data_view, MCD_EVENT_SHOW);
    EXPECT_TRUE(events().empty());
    run(mcd_game_data_view, MCD_EVENT_SAVE);
    const auto r = events();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].arg[0], c.kind);
    EXPECT_EQ(note_text(r[0]), c.text);
    EXPECT_EQ(g_games_data, c.hooked ? data : Bytes{});
    // saved follows the hook's answer. A refusal still finishes the view, so the steps below leave
    // in the same way in all three rows.
    EXPECT_EQ(mcd_view_info().saved, c.answer != 0);
    run(mcd_game_data_view, 552);
    EXPECT_EQ(run(mcd_game_data_view, APPL_BACK), APPL_CLOSE_BACKSTEP);
    expect_done(events(), d, 0);
  }
}

TEST_F(Views, A3dSaverIsPreviewedAndHandedToTheGallery) {
  const Bytes scene = pmm_test::pattern(SAVER_3D_MAX, 9);
  DownloadRecord* d = record(MCD_FLAG_MORE | MCD_FLAG_SAVE, scene);
  enter(mcd_saver_3d_view, APPL_SAVER_3D_VIEW, d);
  EXPECT_EQ(list_events(), (std::vector<std::uint16_t>{6132, 6131, 6133}));
  run(mcd_saver_3d_view, MCD_EVENT_SHOW);
  auto r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].arg[0], 197u);
  EXPECT_EQ(r[0].arg[1], 0u) << "downloaded content, no gallery item";
  const auto* shown = reinterpret_cast<const Saver3dItem*>(r[0].arg[2]);
  EXPECT_EQ(Bytes(shown->data, shown->data + shown->length), scene);
  // The resume ends the preview and the view frees its item, so shown is not to be used from here
  // on.
  run(mcd_saver_3d_view, APPL_RESUME, {APPL_RESUME_BACKSTEP});
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_IDLE);
  EXPECT_NE(find(events(), MENU_EVENT_LIST), nullptr);

  run(mcd_saver_3d_view, MCD_EVENT_SAVE_AND_SET);
  r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].arg[0], 198u);
  EXPECT_EQ(r[0].arg[2], 1u) << "set as the screen saver";
  auto* given = reinterpret_cast<Saver3dItem*>(r[0].arg[1]);
  EXPECT_EQ(Bytes(given->data, given->data + given->length), scene);
  EXPECT_NE(given->data, d->data) << "a copy the gallery owns";
  // The test stands in for the saving application, which owns the copy once it has been started,
  // and frees it.
  saver3d_engine_item_free(given);
  run(mcd_saver_3d_view, APPL_RESUME, {APPL_RESUME_DONE});
  EXPECT_NE(find(events(), APPL_BACK), nullptr);
  EXPECT_EQ(run(mcd_saver_3d_view, APPL_LEAVE_REQ), APPL_LEAVE_OK);
  expect_done(events(), d, 1);
}

TEST_F(Views, SavingAPictureAsAScreenSaver) {
  struct Case {
    const char* name;
    Bytes picture;
    std::uint16_t event;
    int used;             // slots holding a record before
    std::uint16_t note;   // the first note, 0: none
    std::uint16_t start;  // the application started, 0 none
    int slot;             // where it is stored (after the gallery's choice of kind 22), -1 nowhere
    std::uint16_t saved;  // the note once stored
  };
  // The frame count sets the size. A 56 x 65 frame is 56 * 9 + 4 = 508 bytes, and 8 of them plus
  // the 32-byte header make 4096, which is still taken. An 89 x 24 frame is 271 bytes, and 15 of
  // them plus 32 make 4097, which is refused.
  const Case cases[] = {
      {"120 x 80 asks to crop", plain_picture(120, 80, 1), MCD_EVENT_SAVE, 0, 0, 49, -1, 0},
      {"4096 bytes into the first slot", plain_picture(56, 65, 8), MCD_EVENT_SAVE, 0, 1014, 0, 0, 1014},
      {"set as the saver, the first free slot", plain_picture(56, 65, 8), MCD_EVENT_SAVE_AND_SET, 4, 1015, 0, 4, 1015},
      {"all six used: the gallery chooses", plain_picture(56, 65, 8), MCD_EVENT_SAVE, 6, 440, 220, 2, 1014},
      {"all six used, set as the saver", plain_picture(56, 65, 8), MCD_EVENT_SAVE_AND_SET, 6, 440, 220, 2, 1015},
      {"4097 bytes", plain_picture(89, 24, 15), MCD_EVENT_SAVE, 0, 1016, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_word(180) = 0;
    ui_word(176) = 0;
    slots_used(c.used);
    DownloadRecord* d = record(MCD_FLAG_MORE | MCD_FLAG_SAVE, c.picture);
    enter(mcd_picture_view, APPL_PICTURE_VIEW, d);
    run(mcd_picture_view, c.event);
    drain();
    auto r = events();
    std::uint16_t note = 0, start = 0;
    for (const Raised& e : r) {
      // Keeps the first note. With all six slots used that is 440, raised ahead of the gallery's
      // start.
      if (e.code == 550 && note == 0) note = note_text(e);
      if (e.code == APPL_START) start = static_cast<std::uint16_t>(e.arg[0]);
    }
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(mcd_view_info().crop_asked, c.start == 49);
    if (c.start == 220) {
      EXPECT_EQ(read(MCD_SAVER_GROUP, 2), Bytes(44, 1)) << "nothing replaced before the choice";
      // The gallery's choice: kind 22 is record 2 of group 128.
      run(mcd_picture_view, 1984, {22});
      drain();
      r = events();
      const Raised* n = find(r, 550);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(note_text(*n), c.saved);
    }
    if (c.slot >= 0) {
      EXPECT_EQ(slot_picture(static_cast<std::uint16_t>(c.slot)), c.picture);
      EXPECT_EQ(mcd_view_info().state, MCD_VIEW_FINISHED);
      // Starts at c.used, as the lower slots hold the filler. Of the rest, just the chosen one may
      // have a record.
      for (int other = c.used; other < 6; ++other)
        if (other != c.slot) {
          EXPECT_TRUE(read(MCD_SAVER_GROUP, static_cast<std::uint16_t>(other)).empty()) << other;
        }
      const bool set = c.event == MCD_EVENT_SAVE_AND_SET;
      // The word holds the kind, 20 plus the slot: 24 for slot 4 and 22 for slot 2. A plain save
      // leaves both words at the 0 set above.
      EXPECT_EQ(ui_word(180), set ? 20 + c.slot : 0);
      EXPECT_EQ(ui_word(176), set ? 1 : 0);
    }
    // No row leaves the view by itself, so the record is still held here. The reset frees it, and
    // the loop clears what is left in the ring.
    download_views_reset();
    for (const Raised& e : events()) free_of(e);
  }
}

TEST_F(Views, ALargePictureIsCutInThePreviewAndSavedCut) {
  const std::string bits = netpbm_bits(120, 80, "Z7K4 crop test");
  ASSERT_EQ(bits.size(), 120u * 80u) << "netpbm made no bitmap";
  // Two frames, the second inverted and with a delay of 20, so that the cut can be checked frame
  // by frame.
  const Bytes picture = page_picture(120, 80, bits, 2);
  DownloadRecord* d = record(MCD_FLAG_MORE | MCD_FLAG_SAVE, picture);
  enter(mcd_picture_view, APPL_PICTURE_VIEW, d);
  run(mcd_picture_view, MCD_EVENT_SAVE);
  auto r = events();
  const Raised* start = find(r, APPL_START);
  ASSERT_NE(start, nullptr);
  ASSERT_EQ(start->arg[0], APPL_PICTURE_PREVIEW);
  EXPECT_EQ(start->arg[2], 1u) << "crop mode";

  EXPECT_EQ(run(mcd_preview_appl, APPL_ENTER, {start->arg[0], start->arg[1], start->arg[2]}), APPL_HANDLED);
  McdPreviewView v = mcd_preview_view();
  EXPECT_EQ(v.window, 4) << "higher than 54 rows: the whole screen";
  EXPECT_TRUE(v.frame_on);
  // Key 5 centres the window at ((120 - 96) / 2, (80 - 65) / 2) = (12, 7), and 9 moves it one step
  // right and down to (13, 8).
  for (char k : {'5', '9'}) run(mcd_preview_appl, 202, {static_cast<std::uintptr_t>(k)});
  v = mcd_preview_view();
  EXPECT_EQ(v.x, 13u);
  EXPECT_EQ(v.y, 8u);
  run(mcd_preview_appl, MCD_EVENT_FRAME_OFF);
  v = mcd_preview_view();
  EXPECT_EQ(v.window, 5);
  EXPECT_FALSE(v.frame_on);
  // Cleared so that the pointer and the length read below come from the handler's answer and not
  // from an earlier event.
  UiEventArgs.arg = {};
  ASSERT_EQ(mcd_preview_appl(840), APPL_CLOSE_DONE);
  const std::uintptr_t cut = UiEventArgs.arg[1], cut_length = UiEventArgs.arg[2];
  ASSERT_NE(cut, 0u);
  EXPECT_FALSE(mcd_preview_view().open);

  // As the application manager hands it back: the resume code first.
  run(mcd_picture_view, APPL_RESUME, {APPL_RESUME_DONE, cut, cut_length});
  drain();
  r = events();
  EXPECT_EQ(find(r, APPL_START), nullptr) << "a free slot takes it without the gallery";
  const Bytes saved = slot_picture(0);
  ASSERT_GE(saved.size(), 32u);
  EXPECT_EQ(load_le32(saved.data() + 12), 96u);
  EXPECT_EQ(load_le32(saved.data() + 16), 65u);
  EXPECT_EQ(load_le32(saved.data() + 24), 2u);
  // Two frames of 96 * 9 + 4 = 868 bytes and the 32-byte header make 1768.
  ASSERT_EQ(saved.size(), 32u + 2u * (96u * 9u + 4u));
  // Pixel (x, y) of the cut has to be (x + 13, y + 8) of the original, inverted in the second
  // frame. Mismatches are counted, so a failure gives one number and not a message for each of
  // 12480 pixels.
  int wrong = 0;
  for (int f = 0; f < 2; ++f)
    for (int y = 0; y < 65; ++y)
      for (int x = 0; x < 96; ++x)
        if (page_pixel(saved, f, x, y) != ((bits[(y + 8) * 120 + x + 13] == '1') != (f == 1))) ++wrong;
  EXPECT_EQ(wrong, 0) << "the cut window of netpbm's pixels";
  // The second frame starts at 32 + 868 = 900, and its delay there is 10 * 2 = 20.
  EXPECT_EQ(load_le16(saved.data() + 32 + 96 * 9 + 4), 20) << "the second frame keeps its header";
  run(mcd_picture_view, 552);
  EXPECT_EQ(run(mcd_picture_view, APPL_BACK), APPL_CLOSE_BACKSTEP);
  expect_done(events(), d, 0);
}

TEST_F(Views, ThePreviewMovesWithinThePicture) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    const char* keys;
    std::uint32_t x, y;
    std::uint8_t window;
  };
  // The keys move as they lie on the keypad, one pixel a step, and stop at the edges. On 100 x 70
  // the corner can go as far as (4, 5): 9993 is three steps right and down to (3, 3), then one
  // right and up to (4, 2).
  const Case cases[] = {
      {"up and left stop at the corner", 100, 70, "1247", 0, 1, 4},
      {"right stops at width - 96", 100, 70, "666666", 4, 0, 4},
      {"down stops at height - 65", 100, 70, "88888888", 0, 5, 4},
      {"diagonals", 100, 70, "9993", 4, 2, 4},
      {"5 centres", 100, 70, "665", 2, 2, 4},
      {"a picture the screen holds does not move", 40, 30, "69835", 0, 0, 5},
      {"tall", 30, 120, "8882", 0, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRecord* d = record(MCD_FLAG_MORE, plain_picture(c.w, c.h, 1));
    // Entered directly, without a view in front of it. The preview does not take the record over,
    // so the test frees it at the end of the round.
    ASSERT_EQ(run(mcd_preview_appl, APPL_ENTER, {APPL_PICTURE_PREVIEW, ptr(d), 0}), APPL_HANDLED);
    EXPECT_EQ(mcd_preview_view().window, c.window);
    EXPECT_FALSE(mcd_preview_view().frame_on) << "no crop frame outside crop mode";
    for (const char* k = c.keys; *k; ++k) run(mcd_preview_appl, 202, {static_cast<std::uintptr_t>(*k)});
    EXPECT_EQ(mcd_preview_view().x, c.x);
    EXPECT_EQ(mcd_preview_view().y, c.y);
    EXPECT_EQ(run(mcd_preview_appl, 840), APPL_CLOSE_BACKSTEP) << "only crop mode cuts";
    download_record_free(&d);
  }
  // Nothing readable: the note, and back.
  DownloadRecord* bad = record(MCD_FLAG_MORE, Bytes(40, 0));
  // Forty zero bytes have room for a header but describe no picture. The preview closes within its
  // first event, even when asked to crop.
  EXPECT_EQ(run(mcd_preview_appl, APPL_ENTER, {APPL_PICTURE_PREVIEW, ptr(bad), 1}), APPL_CLOSE_BACKSTEP);
  const auto r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(note_text(r[0]), 994);
  download_record_free(&bad);
}

TEST_F(Views, ThePreviewAnimatesByTheFrameDelays) {
  // Delays of 50 and 100 hundredths: 20 and 41 ticks of 24 ms.
  DownloadRecord* d = record(MCD_FLAG_MORE, page_picture(20, 20, std::string(400, '1'), 2, 50));
  ASSERT_EQ(run(mcd_preview_appl, APPL_ENTER, {APPL_PICTURE_PREVIEW, ptr(d), 0}), APPL_HANDLED);
  // Ticks are rounded down: 500 ms / 24 = 20.8 gives 20, and the second frame's 1000 ms / 24 =
  // 41.7 gives 41.
  EXPECT_EQ(os_timer_remaining(MCD_TIMER_FRAME), 20);
  EXPECT_EQ(mcd_preview_view().frame, 0u);
  // The step is sent by hand, so the test does not have to wait for the timer to run out.
  EXPECT_EQ(run(mcd_preview_appl, MCD_EVENT_FRAME_STEP), UI_EVENT_NONE);
  EXPECT_EQ(mcd_preview_view().frame, 1u);
  EXPECT_EQ(os_timer_remaining(MCD_TIMER_FRAME), 41);
  run(mcd_preview_appl, MCD_EVENT_FRAME_STEP);
  EXPECT_EQ(mcd_preview_view().frame, 0u) << "round again";
  EXPECT_EQ(run(mcd_preview_appl, APPL_BACK), APPL_CLOSE_BACKSTEP);
  // A timer left running would go on stepping through a record that is freed on the next line.
  EXPECT_EQ(os_timer_remaining(MCD_TIMER_FRAME), 0) << "stopped on leaving";
  download_record_free(&d);
}

TEST_F(Views, ThePreviewDrawsTheVisibleWindowCentredWithTheCropFrame) {
  gfx_init();
  picture_preview_install();
  const std::string big = netpbm_bits(120, 80, "Z7K4 crop test");
  const std::string small = netpbm_bits(40, 30, "Ab");
  ASSERT_EQ(small.size(), 40u * 30u);
  struct Case {
    const char* name;
    int w, h;
    const std::string* bits;
    std::uintptr_t crop;
    const char* keys;
    int x, y;          // the visible window's corner in the picture
    int left, top;     // where it lands on the screen
    bool frame;
  };
  // The small picture is centred sideways at (96 - 40) / 2 = 28. The large one starts from its
  // centre (12, 7), and two presses of 9 bring it to (14, 9); it fills the screen, so it lands at
  // (0, 0).
  const Case cases[] = {
      // A 65-row window counts as 64: (64 - 30) / 2 rows above.
      {"small, crop frame", 40, 30, &small, 1, "", 0, 0, 28, 17, true},
      {"small, no crop", 40, 30, &small, 0, "", 0, 0, 28, 17, false},
      {"large, moved", 120, 80, &big, 0, "599", 14, 9, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRecord* d = record(MCD_FLAG_MORE, page_picture(c.w, c.h, *c.bits, 1));
    ASSERT_EQ(run(mcd_preview_appl, APPL_ENTER, {APPL_PICTURE_PREVIEW, ptr(d), c.crop}), APPL_HANDLED);
    for (const char* k = c.keys; *k; ++k) run(mcd_preview_appl, 202, {static_cast<std::uintptr_t>(*k)});
    WinInstance* w = win_lookup(mcd_preview_view().window, 0);
    ASSERT_NE(w, nullptr);
    // The window is laid over the whole 96 x 65 screen, so that window and screen coordinates are
    // the same in the check below.
    w->x = 0;
    w->y = 0;
    w->width = 96;
    w->height = 65;
    // The comparison covers the whole screen, so what an earlier round drew has to go first.
    scr_clear();
    win_paint(w, WIN_PAINT_DRAW);
    // What can be seen is the smaller of picture and screen in each direction: 40 x 30 stays as it
    // is, 120 x 80 becomes 96 x 65.
    const int vw = std::min(c.w, 96), vh = std::min(c.h, 65);
    int wrong = 0;
    for (int y = 0; y < 65; ++y)
      for (int x = 0; x < 96; ++x) {
        // Counted from the picture's top left corner, so that -1 and vw or vh are the lines just
        // outside the picture, where the crop frame lies.
        const int px = x - c.left, py = y - c.top;
        int want = 0;
        if (px >= 0 && px < vw && py >= 0 && py < vh) want = (*c.bits)[(py + c.y) * c.w + px + c.x] == '1';
        // Every other pixel of the rectangle around it: even offsets from the picture's corner.
        const bool sides = (px == -1 || px == vw) && py >= -1 && py <= vh && (py + 1) % 2 == 1;
        // The same spacing along the rows: for a picture 40 wide the dots are at px 0, 2, 4 and on
        // to 40, while px -1 stays dark in the row above.
        const bool rows = (py == -1 || py == vh) && px >= -1 && px <= vw && (px + 1) % 2 == 1;
        const bool on_frame = sides || rows;
        if (c.frame && on_frame) want = 1;
        if (scr_pixel_get(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    run(mcd_preview_appl, APPL_BACK);
    download_record_free(&d);
  }
}

// The application manager carries the events: the prompt closes back to the view, the
// preview's cut comes back in the resume, and the gallery's choice follows its close.
TEST_F(Views, ThroughTheApplicationManagerACutPictureReachesTheChosenSlot) {
  // The handlers are set by the real installer, so the events below find the views by their
  // application number.
  appl_table_reset();
  download_views_install();
  ui_services() = ui_services_default();
  appl_manager(UI_RESET_IDLE);
  events();
  // Events the applications pass on; what the manager answers is dropped.
  std::vector<std::uint16_t> passed;
  // Gives one event to the manager and then works the ring until it is empty, so one call plays
  // the whole chain that follows from it. An event the manager returns unchanged is noted in
  // passed.
  auto send = [&](std::uint16_t code, std::array<std::uintptr_t, 3> a = {}) {
    UiEventArgs.count = 3;
    UiEventArgs.arg = a;
    const std::uint16_t r = appl_manager(code);
    if (r == code) passed.push_back(code);
    for (std::uint16_t next; (next = ui_event_ring_next()) != UI_QUEUE_EMPTY;) {
      // No browser session runs here to take the record back, so it is freed at this point and the
      // event is kept from the manager.
      if (next == MCD_EVENT_DONE) {
        free_of({next, UiEventArgs.count, UiEventArgs.arg});
        passed.push_back(next);
        continue;
      }
      const std::uint16_t rr = appl_manager(next);
      if (rr == next) passed.push_back(next);
    }
  };
  const std::string bits = netpbm_bits(120, 80, "Z7K4 crop test");
  ASSERT_EQ(bits.size(), 120u * 80u);
  const Bytes picture = page_picture(120, 80, bits, 1);
  // With all six slots used, the cut picture cannot go into a free one and has to take the way
  // through the gallery.
  slots_used(6);
  DownloadRecord* d = record(MCD_FLAG_MORE, picture);
  send(APPL_START, {APPL_PICTURE_VIEW, 2, ptr(d)});
  EXPECT_EQ(appl_current(), APPL_CONTENT_PROMPT);
  send(QUERY_EVENT_COMPLETE);
  EXPECT_EQ(appl_current(), APPL_PICTURE_VIEW);
  ASSERT_FALSE(passed.empty());
  EXPECT_EQ(passed.back(), MENU_EVENT_LIST) << "the options open";
  send(MCD_EVENT_SAVE_AND_SET);
  EXPECT_EQ(appl_current(), APPL_PICTURE_PREVIEW);
  EXPECT_TRUE(mcd_preview_view().crop);
  send(202, {'5'});
  // Accepting the crop sets off a long chain within this one call: the preview closes, the view
  // takes the cut, finds no free slot and starts the gallery.
  send(840);
  EXPECT_FALSE(mcd_preview_view().open);
  EXPECT_EQ(appl_current(), 220) << "the gallery";
  // The gallery posts its choice and closes.
  ui_event_raise(ui_event_word(1984, 1), 23);
  // The close goes to the manager before the ring is drained, so the choice queued above is dealt
  // with after the gallery's close, the order picture_own() allows for.
  send(APPL_CLOSE_DONE);
  EXPECT_EQ(appl_current(), APPL_PICTURE_VIEW);
  drain();
  // Kind 23 names slot 3. One frame of 868 bytes and the 32-byte header make 900.
  const Bytes saved = slot_picture(3);
  ASSERT_EQ(saved.size(), 32u + 96u * 9u + 4u);
  int wrong = 0;
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 96; ++x)
      if (page_pixel(saved, 0, x, y) != (bits[(y + 7) * 120 + x + 12] == '1')) ++wrong;
  EXPECT_EQ(wrong, 0) << "centred: (12, 7)";
  EXPECT_EQ(ui_word(180), 23);
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_FINISHED);
  passed.clear();
  // The closed note raises APPL_BACK, the view hands back its record and the manager returns to
  // idle. passed was cleared above, so the event looked for below comes from this step.
  send(552);
  EXPECT_EQ(appl_current(), APPL_IDLE) << "left once the note closed";
  EXPECT_NE(std::find(passed.begin(), passed.end(), MCD_EVENT_DONE), passed.end());
  // The handler table is global, so it is emptied again for the tests that follow.
  appl_table_reset();
}

}  // namespace
