// The command layer against tables of command sets, the menu's key rules and the logical texts,
// with the labels and the menu picture checked against references drawn in the test.
#include "java/commands/java_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "host/services/shell_files.h"
#include "java/gfx/java_gfx.h"
#include "java/screen/java_screen.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "platform/lib/text_id.h"
#include "platform/lib/text_test_english.h"

namespace {

using gfx_test::Image;
using gfx_test::plane_of;
using gfx_test::same;


// The English words of data/texts/en.txt, read here apart from the package.
std::map<int, std::u16string> english() {
  std::map<int, std::u16string> out;
  for (const auto& [id, text] : text_test::english()) {
    std::u16string& t = out[id];
    // Taking each character as unsigned keeps it from being sign-extended when it widens to 16
    // bits.
    for (unsigned char c : text) t.push_back(c);  // these words are ASCII
  }
  return out;
}

// Each test starts with a blank screen and no commands, then drives the layer through set() and
// press(). The expected soft-key line comes from labels(), which skips the command layer, so a
// wrong assignment cannot hide in its own reference.
class JavaCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gfx_test::heap_once();
    // A failed assertion returns from this function at once, so the steps below it would not run.
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    gfx_init();
    ppm_test::package_texts_use();
    // The language has to be the one english() reads, as the drawn labels are compared with those
    // words.
    text_language_set(LANG_FALLBACK);
  }
  void SetUp() override {
    java_screen_softkeys_set(true);
    java_overlay_clear();
    java_screen_create();
    gfx_bitmap_clear(gfx_screen_get());
    // The commands are reset once the screen exists, and TearDown goes the other way round:
    // commands first, then the screen.
    java_commands_reset();
  }
  void TearDown() override {
    java_commands_free();
    java_screen_free();
  }
  // Ids are 100 + the position in the screen's array.
  static void set(const std::vector<JavaCommandSpec>& specs) {
    bool ok = false;
    JavaCommand* list = java_commands_build(specs.data(), specs.size(), &ok);
    // This assertion leaves only the helper. The calling test would carry on with the command set
    // it had before.
    ASSERT_TRUE(ok);
    // The list belongs to the port from here on, so the tests never free it.
    java_commands_set(list, specs.size());
  }
  static int press(std::int32_t code, std::int32_t* value = nullptr) {
    JavaNativeEvent e{JAVA_EVENT_KEY_PRESSED, code, 0};
    // The return value is ignored. The kind left in the event shows what happened: still a key
    // press when it passed, otherwise a command or a dropped event.
    java_command_key(&e);
    if (value) *value = e.value;
    return e.kind;
  }
  static Image softkey_line(const GfxBitmap* b) {
    // The rows above the soft-key line are blanked rather than cut off, so both images keep the
    // full screen size and can be compared whole.
    Image out = plane_of(b, 0);
    const int top = JAVA_SCREEN_HEIGHT - java_softkey_line_height();
    for (int y = 0; y < top; ++y)
      for (int x = 0; x < out.width; ++x) out.set(x, y, false);
    return out;
  }
  // The soft-key line with these labels (empty: none), drawn by the label routine alone.
  static Image labels(const std::u16string& left, const std::u16string& right) {
    GfxBitmap* b = gfx_bitmap_create(JAVA_SCREEN_WIDTH, JAVA_SCREEN_HEIGHT, GFX_BITMAP_MASK);
    java_softkey_label_draw(b, 0, reinterpret_cast<const std::uint16_t*>(left.data()), left.size(), nullptr);
    java_softkey_label_draw(b, 1, reinterpret_cast<const std::uint16_t*>(right.data()), right.size(), nullptr);
    // The line is copied into an image before the bitmap is freed, so the returned reference does
    // not depend on it.
    Image out = softkey_line(b);
    gfx_bitmap_free(b);
    return out;
  }
};

// Takes the label first for readable tables and reorders the values to the struct's order. Type
// and priority are both plain integers, so swapping them would compile without a word.
JavaCommandSpec cmd(const char16_t* label, int type, int priority, std::uint32_t id) {
  return {priority, type, id, label};
}

// The expected order is the ranking, and the soft keys follow from it. With OK, HELP and EXIT,
// EXIT ranks first and takes the right key, and the two left over go behind the menu on the left.
// With two commands each gets a key of its own and no menu is needed. In the case of equal types,
// priority 1 leads, the two with priority 2 keep their array order, and 5 comes last.
TEST_F(JavaCommands, CommandSetsGiveTheirSoftKeysLabelsAndMenuOrder) {
  struct Case {
    const char* name;
    std::vector<JavaCommandSpec> specs;
    std::int32_t left, right;
    std::u16string left_label, right_label;
    std::vector<std::int32_t> order;  // ids after ranking
  };
  const std::u16string options = english()[JAVA_TEXT_MENU];
  const Case cases[] = {
      {"none", {}, JAVA_SOFTKEY_NONE, JAVA_SOFTKEY_NONE, u"", u"", {}},
      {"one OK", {cmd(u"Go", JAVA_COMMAND_OK, 1, 100)}, 100, JAVA_SOFTKEY_NONE, u"Go", u"", {100}},
      {"one BACK", {cmd(u"Away", JAVA_COMMAND_BACK, 1, 100)}, JAVA_SOFTKEY_NONE, 100, u"", u"Away", {100}},
      {"OK and EXIT",
       {cmd(u"Go", JAVA_COMMAND_OK, 1, 100), cmd(u"Quit", JAVA_COMMAND_EXIT, 1, 101)},
       100, 101, u"Go", u"Quit", {101, 100}},
      {"OK, HELP, EXIT",
       {cmd(u"Go", JAVA_COMMAND_OK, 1, 100), cmd(u"Info", JAVA_COMMAND_HELP, 1, 101),
        cmd(u"Quit", JAVA_COMMAND_EXIT, 1, 102)},
       JAVA_SOFTKEY_MENU_OPEN, 102, options, u"Quit", {102, 100, 101}},
      {"equal types by priority, then index",
       {cmd(u"C", JAVA_COMMAND_SCREEN, 5, 100), cmd(u"A", JAVA_COMMAND_SCREEN, 2, 101),
        cmd(u"B", JAVA_COMMAND_SCREEN, 2, 102), cmd(u"D", JAVA_COMMAND_SCREEN, 1, 103)},
       JAVA_SOFTKEY_MENU_OPEN, 103, options, u"D", {103, 101, 102, 100}},
      {"a negative first command of two goes right",
       {cmd(u"Go", JAVA_COMMAND_SCREEN, 1, 100), cmd(u"Halt", JAVA_COMMAND_STOP, 1, 101)},
       100, 101, u"Go", u"Halt", {101, 100}},
      {"a positive first command of two stays left",
       {cmd(u"Item", JAVA_COMMAND_ITEM, 1, 100), cmd(u"Go", JAVA_COMMAND_OK, 1, 101)},
       101, 100, u"Go", u"Item", {101, 100}},
      {"an unknown type ranks last",
       {cmd(u"X", 12, 0, 100), cmd(u"Go", JAVA_COMMAND_HELP, 9, 101)},
       101, 100, u"Go", u"X", {101, 100}},
  };
  // The cases share one fixture without a reset between them, so each set also has to replace the
  // list and labels of the one before.
  for (const Case& c : cases) {
    set(c.specs);
    EXPECT_EQ(java_softkey_command(JAVA_KEYCODE_SOFT_LEFT), c.left) << c.name;
    EXPECT_EQ(java_softkey_command(JAVA_KEYCODE_SOFT_RIGHT), c.right) << c.name;
    // The select key is no soft key, so it holds nothing whatever the set is.
    EXPECT_EQ(java_softkey_command(JAVA_KEYCODE_SELECT), JAVA_SOFTKEY_NONE) << c.name;
    std::vector<std::int32_t> order;
    for (std::size_t i = 0; i < java_commands_count(); ++i) order.push_back(java_command_id_at(i));
    EXPECT_EQ(order, c.order) << c.name;
    EXPECT_TRUE(same(softkey_line(java_screen_bitmap()), labels(c.left_label, c.right_label))) << c.name;
    // The same labels must be on the LCD as well as in the Java screen's bitmap, without a refresh
    // by the test.
    EXPECT_TRUE(same(softkey_line(gfx_screen_get()), labels(c.left_label, c.right_label))) << c.name << " on the LCD";
  }
}

TEST_F(JavaCommands, LabelsAreCutAt127CharactersAndLookedUpById) {
  set({cmd(std::u16string(200, u'w').c_str(), JAVA_COMMAND_OK, 1, 7)});
  // The buffer is larger than the 200 characters given, so the 127 that come back are the limit on
  // the stored label and not that of the buffer.
  std::vector<std::uint16_t> buf(300);
  EXPECT_EQ(java_command_label(7, buf.data(), buf.size()), JAVA_COMMAND_LABEL_MAX);
  EXPECT_EQ(java_command_label(8, buf.data(), buf.size()), 0u);
  EXPECT_EQ(java_command_type(7), JAVA_COMMAND_OK);
  EXPECT_EQ(java_command_type(8), 0);
  // One command is set, so index 1 is the first beyond the list.
  EXPECT_EQ(java_command_id_at(1), -1);
}

// Soft keys outside the menu: a command id becomes a command event, none passes unchanged.
TEST_F(JavaCommands, SoftKeyPressesBecomeCommandsOrPass) {
  set({cmd(u"Go", JAVA_COMMAND_OK, 1, 100)});
  std::int32_t v = 0;
  EXPECT_EQ(press(JAVA_KEYCODE_SOFT_LEFT, &v), JAVA_EVENT_COMMAND);
  // The event's value changes from the key code -6 to the command id 100.
  EXPECT_EQ(v, 100);
  EXPECT_EQ(press(JAVA_KEYCODE_SOFT_RIGHT, &v), JAVA_EVENT_KEY_PRESSED);
  EXPECT_EQ(v, JAVA_KEYCODE_SOFT_RIGHT);
  EXPECT_EQ(press(JAVA_KEYCODE_DOWN, &v), JAVA_EVENT_KEY_PRESSED) << "no menu: down is a key";
  // Only presses are rewritten. The release of the same key passes, although its press became a
  // command.
  JavaNativeEvent released{JAVA_EVENT_KEY_RELEASED, JAVA_KEYCODE_SOFT_LEFT, 0};
  EXPECT_EQ(java_command_key(&released), 0);
  EXPECT_EQ(released.kind, JAVA_EVENT_KEY_RELEASED);
}

// The menu's key rules on n items with the rows the medium font leaves (two on this screen):
// each step's selected row, top and highlighted item.
TEST_F(JavaCommands, MenuKeysFollowTheWrapAndScrollRules) {
  // The state expected after one key press. The item is counted from the first menu item, so it
  // can differ from the row once the list has scrolled.
  struct Step {
    std::int32_t key;
    int selected, top;
    int item;  // highlighted, 0 = the first menu item
  };
  struct Case {
    const char* name;
    int items;
    std::vector<Step> steps;
  };
  // The highlighted item is top + selected, modulo the number of items. With five items on two
  // rows, down first moves the bar to row 1 and then scrolls under it: top 3 shows item 4, and top
  // 4 gives (4 + 1) mod 5 = 0, the wrap. Up moves the bar to row 0 first, and then top goes from 0
  // to 4. With two items everything fits, so top stays 0 and only the row wraps.
  const Case cases[] = {
      {"two items fit: down wraps, up from the top goes to the last",
       2,
       {{JAVA_KEYCODE_DOWN, 1, 0, 1}, {JAVA_KEYCODE_DOWN, 0, 0, 0}, {JAVA_KEYCODE_UP, 1, 0, 1}, {JAVA_KEYCODE_UP, 0, 0, 0}}},
      {"five items scroll",
       5,
       {{JAVA_KEYCODE_DOWN, 1, 0, 1}, {JAVA_KEYCODE_DOWN, 1, 1, 2}, {JAVA_KEYCODE_DOWN, 1, 2, 3},
        {JAVA_KEYCODE_DOWN, 1, 3, 4}, {JAVA_KEYCODE_DOWN, 1, 4, 0}, {JAVA_KEYCODE_DOWN, 1, 0, 1},
        {JAVA_KEYCODE_UP, 0, 0, 0}, {JAVA_KEYCODE_UP, 0, 4, 4}, {JAVA_KEYCODE_UP, 0, 3, 3},
        {JAVA_KEYCODE_DOWN, 1, 3, 4}}},
  };
  for (const Case& c : cases) {
    std::vector<JavaCommandSpec> specs = {cmd(u"Quit", JAVA_COMMAND_EXIT, 0, 100)};
    // EXIT takes the right soft key, which leaves exactly these items in the menu. The rising
    // priorities keep them in order, so item i has the id 101 + i.
    for (int i = 0; i < c.items; ++i) specs.push_back(cmd(u"Item", JAVA_COMMAND_SCREEN, i, 101 + i));
    set(specs);
    std::int32_t v = 0;
    // The steps below need an open menu, so the test stops here if the press did not open it.
    ASSERT_EQ(press(JAVA_KEYCODE_SOFT_LEFT, &v), JAVA_EVENT_COMMAND) << c.name;
    EXPECT_EQ(v, JAVA_COMMAND_EVENT_MENU_OPENED);
    ASSERT_TRUE(java_menu_state().open);
    ASSERT_EQ(java_menu_state().rows, 2) << "the menu's rows on a 53-row screen";
    for (const Step& s : c.steps) {
      // A key the menu uses is dropped, so the screen below never sees it.
      EXPECT_EQ(press(s.key), JAVA_EVENT_DROPPED) << c.name;
      EXPECT_EQ(java_menu_state().selected, s.selected) << c.name;
      EXPECT_EQ(java_menu_state().top, s.top) << c.name;
      EXPECT_EQ(java_menu_highlighted(), 101 + s.item) << c.name;
    }
    // The key passes this layer even with the menu open, and its value is left alone.
    EXPECT_EQ(press('5', &v), JAVA_EVENT_KEY_PRESSED) << "other keys pass";
    EXPECT_EQ(press(JAVA_KEYCODE_SOFT_RIGHT, &v), JAVA_EVENT_COMMAND);
    EXPECT_EQ(v, JAVA_COMMAND_EVENT_MENU_CLOSED);
    EXPECT_FALSE(java_menu_state().open);
    EXPECT_EQ(java_softkey_command(JAVA_KEYCODE_SOFT_LEFT), JAVA_SOFTKEY_MENU_OPEN) << "the keys come back";
  }
}

// Select (the left soft key or the select key) sends the highlighted command and gives the
// screen back as it was before the menu.
TEST_F(JavaCommands, SelectSendsTheHighlightedCommandAndRestoresTheScreen) {
  // Both keys must do the same. The second pass starts from the screen the first one restored.
  for (std::int32_t how : {JAVA_KEYCODE_SOFT_LEFT, JAVA_KEYCODE_SELECT}) {
    set({cmd(u"Go", JAVA_COMMAND_OK, 1, 100), cmd(u"Info", JAVA_COMMAND_HELP, 1, 101),
         cmd(u"Quit", JAVA_COMMAND_EXIT, 1, 102)});
    gfx_rect_fill(java_screen_bitmap(), 10, 10, 30, 20, GFX_OP_SET);
    // The rectangle has to reach the LCD before the snapshot, since that is where the restored
    // picture is compared.
    java_screen_refresh(0, 0, 96, 65);
    const Image before = plane_of(gfx_screen_get(), 0);
    ASSERT_EQ(press(JAVA_KEYCODE_SOFT_LEFT), JAVA_EVENT_COMMAND);
    // The press only reports that the menu was opened. Painting is a separate call, made here by
    // the test.
    java_menu_paint();
    EXPECT_FALSE(same(plane_of(gfx_screen_get(), 0), before)) << "the menu shows";
    // One screen is saved while the menu is open. The count must be back at 0 after the selection,
    // or a saved copy would be left behind.
    EXPECT_EQ(java_saved_screen_count(), 1u);
    EXPECT_EQ(press(JAVA_KEYCODE_DOWN), JAVA_EVENT_DROPPED);
    std::int32_t v = 0;
    EXPECT_EQ(press(how, &v), JAVA_EVENT_COMMAND);
    // EXIT is on the right key, so the menu holds OK (100) and HELP (101), and one press of down
    // reaches the second.
    EXPECT_EQ(v, 101) << "HELP, the second item";
    EXPECT_FALSE(java_menu_state().open);
    EXPECT_EQ(java_saved_screen_count(), 0u);
    EXPECT_TRUE(same(plane_of(gfx_screen_get(), 0), before));
  }
}

// The new set must win over the menu: the saved screen is gone, and the left key holds the new
// command instead of the menu's select.
TEST_F(JavaCommands, ANewSetWhileTheMenuIsOpenClosesIt) {
  set({cmd(u"Go", JAVA_COMMAND_OK, 1, 100), cmd(u"Info", JAVA_COMMAND_HELP, 1, 101),
       cmd(u"Quit", JAVA_COMMAND_EXIT, 1, 102)});
  ASSERT_EQ(press(JAVA_KEYCODE_SOFT_LEFT), JAVA_EVENT_COMMAND);
  set({cmd(u"Go", JAVA_COMMAND_OK, 1, 100)});
  EXPECT_FALSE(java_menu_state().open);
  EXPECT_EQ(java_saved_screen_count(), 0u);
  EXPECT_EQ(java_softkey_command(JAVA_KEYCODE_SOFT_LEFT), 100);
}

// The menu picture from its rules: title lines either side of the title at half the small
// font's ascent, rows an item height plus 2 apart from one row below the title, the
// highlighted row a black bar, and the menu's own soft-key labels.
TEST_F(JavaCommands, TheMenuIsDrawnByItsLayoutRules) {
  set({cmd(u"Go", JAVA_COMMAND_OK, 1, 100), cmd(u"Info", JAVA_COMMAND_HELP, 1, 101),
       cmd(u"Quit", JAVA_COMMAND_EXIT, 1, 102)});
  ASSERT_EQ(press(JAVA_KEYCODE_SOFT_LEFT), JAVA_EVENT_COMMAND);
  java_menu_paint();
  const Image got = plane_of(gfx_screen_get(), 0);
  int ta = 0, td = 0, tl = 0, ia = 0, id = 0, il = 0;
  java_font_metrics(0, 0, JAVA_SIZE_SMALL, &ta, &td, &tl);
  java_font_metrics(0, 0, JAVA_SIZE_MEDIUM, &ia, &id, &il);
  const std::u16string title = english()[JAVA_TEXT_MENU];
  const int tw = java_text_width(java_font_choose(0, JAVA_SIZE_SMALL), reinterpret_cast<const std::uint16_t*>(title.data()),
                                 title.size());
  for (int x = 0; x < 96; ++x) {
    // The title is centred with a gap on both sides. For a title 30 wide the lines cover x 0 to 30
    // and 64 to 95; the columns between are not checked here.
    const bool line = x <= (96 - tw) / 2 - 3 || x >= (96 + tw) / 2 + 1;
    if (line) {
      EXPECT_TRUE(got.get(x, ta / 2)) << "title line at x " << x;
    }
  }
  const int ih = ia + id + il, list_top = ta + td + 1;
  // Row 0 highlighted: columns 0 and 1 (left of the text) black over the bar, white below it.
  for (int y = list_top; y < list_top + ih; ++y) {
    EXPECT_TRUE(got.get(0, y) && got.get(1, y)) << "bar row " << y;
    // The last column shows that the bar runs the full width and not just behind the text.
    EXPECT_TRUE(got.get(95, y)) << "bar row " << y;
  }
  // The second item is not highlighted, so column 0 has to stay white from the end of the bar down
  // to the soft-key line.
  for (int y = list_top + ih; y < JAVA_SCREEN_HEIGHT - java_softkey_line_height(); ++y)
    EXPECT_FALSE(got.get(0, y)) << "below the bar, row " << y;
  const std::map<int, std::u16string> words = english();
  EXPECT_TRUE(same(softkey_line(gfx_screen_get()), labels(words.at(JAVA_TEXT_MENU_SELECT), words.at(JAVA_TEXT_MENU_BACK))));
}

TEST_F(JavaCommands, LogicalTextsAreTheLanguagesWordsAndDashesOutside) {
  const std::map<int, std::u16string> words = english();
  // The text ids in the order of the logical indexes 0 to 16, written out here so that the table
  // under test is not checked against itself.
  const int ids[] = {1487, 1516, 1476, 1480, 1505, 1525, 1500, 1489, 1514, 1481, 1479, 770, 422, 204, 206, 205, 1491};
  for (int i = 0; i < 17; ++i) {
    // Checked before the lookup below, as at() throws on a missing id.
    ASSERT_TRUE(words.count(ids[i])) << "no English word for text " << ids[i];
    // The expected word is cut to 20 characters, the limit of a logical text.
    EXPECT_EQ(java_logical_text(i), words.at(ids[i]).substr(0, 20)) << i;
    EXPECT_FALSE(java_logical_text(i).empty()) << i;
  }
  // 17 is the first index past the table; the others lie below it and far beyond.
  for (int i : {17, -1, 1000}) EXPECT_EQ(java_logical_text(i), u"---") << i;
}

}  // namespace
