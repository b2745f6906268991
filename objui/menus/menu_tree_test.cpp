// The tree's own answers: stepping over hidden items with wrap-around, the semi-dynamic range,
// the install checks and the dump. No server is running: the tree's calls to it go nowhere.
#include "objui/menus/menu_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "objui/menus/menu_test_tree.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/com_mgr.h"

namespace {

using menu_test::Tree;

// Status of each child of a sub-menu: 1 shown.
void set_shown(Object* sub, const std::string& shown) {
  for (std::size_t i = 0; i < shown.size(); ++i)
    menu_item(submenu_child(sub, static_cast<std::uint8_t>(i + 1)))->d->status = shown[i] == '1';
}

TEST(MenuTree, StepSkipsItemsNotShownAndWrapsBothWays) {
  Tree t;
  std::vector<Object*> kids;
  for (std::uint16_t i = 1; i <= 5; ++i) kids.push_back(t.item(static_cast<std::uint16_t>(10 + i), "x"));
  Object* sub = t.submenu(10, "m", 1, kids);
  struct Case {
    const char* shown;
    ObjWord direction, from, want;
  } const cases[] = {
      {"11111", MENU_NAV_DOWN, 2, 3}, {"11111", MENU_NAV_DOWN, 5, 1}, {"11111", MENU_NAV_UP, 1, 5},
      {"10101", MENU_NAV_DOWN, 1, 3}, {"10101", MENU_NAV_DOWN, 5, 1}, {"10101", MENU_NAV_UP, 1, 5},
      {"10101", MENU_NAV_UP, 3, 1},   {"01110", MENU_NAV_DOWN, 4, 2}, {"01110", MENU_NAV_UP, 2, 4},
      {"00000", MENU_NAV_DOWN, 3, 3}, {"00100", MENU_NAV_DOWN, 3, 3}, {"11111", 12, 4, 4},
  };
  for (const Case& c : cases) {
    set_shown(sub, c.shown);
    EXPECT_EQ(Object_Send2(sub, SUBMENU_STEP, c.direction, c.from), c.want)
        << c.shown << " direction " << c.direction << " from " << c.from;
  }
  // The visible index counts the shown items up to a position.
  set_shown(sub, "10101");
  const ObjWord visible[] = {static_cast<ObjWord>(-1), 0, 0, 1, 1, 2};
  for (ObjWord p = 0; p <= 5; ++p) EXPECT_EQ(Object_Send1(sub, SUBMENU_VISIBLE_INDEX, p), visible[p]) << p;
}

std::uint8_t* install_payload(std::uint16_t id, std::uint8_t rows, std::uint8_t per, std::uint16_t focus,
                              std::size_t values_size) {
  auto* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(MENU_INSTALL_HEADER + values_size));
  std::memset(p, 0, MENU_INSTALL_HEADER + values_size);
  p[1] = MENU_REQ_INSTALL;
  p[2] = static_cast<std::uint8_t>(id >> 8);
  p[3] = static_cast<std::uint8_t>(id & 0xFF);
  p[4] = rows;
  p[5] = per;
  p[6] = static_cast<std::uint8_t>(focus & 0xFF);
  p[7] = static_cast<std::uint8_t>(focus >> 8);
  return p;
}
std::size_t full(std::uint8_t rows, std::uint8_t per) { return MENU_INSTALL_VALUE_BYTES * rows * per; }

void install_cases();

// Install payloads are message blocks of the phone heap: a running kernel.
class MenuTreeKernel : public os_test::KernelTest {};

TEST_F(MenuTreeKernel, InstallKeepsOnlyContentWhoseSizeAndFocusHoldAndTheSemiDynamicRangeWraps) {
  start({3});
  run_in(3, [] { install_cases(); });
}

void install_cases() {
  Tree t;
  Object* semi = t.submenu(40, "s", 1, {t.template_item(41, 2)}, 0, true);
  Object* plain = t.submenu(50, "p", 1, {t.item(51, "x")});
  // Without content the step and the position stay.
  EXPECT_EQ(Object_Send2(semi, SUBMENU_STEP, MENU_NAV_DOWN, 2), 2u);
  struct Case {
    std::uint8_t rows, per;
    std::uint16_t focus;
    std::size_t size;
    ObjWord want;
  } const cases[] = {
      {0, 2, 0, full(1, 2), MENU_INSTALL_EMPTY},      // no rows
      {3, 0, 0, full(3, 1), MENU_INSTALL_EMPTY},      // no actions
      {3, 7, 0, full(3, 7), MENU_INSTALL_TOO_WIDE},   // seven actions a row
      {3, 2, 0, full(3, 2) - 1, MENU_INSTALL_EMPTY},  // one byte short of the last value
      {3, 2, 0, full(2, 2), MENU_INSTALL_EMPTY},      // a row short
      {3, 2, 44, full(3, 2), MENU_INSTALL_EMPTY},     // the focus beyond the rows
      {3, 2, 40, full(3, 2), MENU_INSTALL_EMPTY},     // the focus is the sub-menu itself
      {3, 2, 43, full(3, 2), MENU_INSTALL_DONE},
  };
  for (const Case& c : cases) {
    std::uint8_t* p = install_payload(40, c.rows, c.per, c.focus, c.size);
    const ObjWord got = Object_Send2(semi, SUBMENU_INSTALL, 0, obj_word(p));
    EXPECT_EQ(got, c.want) << int{c.rows} << "x" << int{c.per} << " focus " << c.focus << " size " << c.size;
    if (got != MENU_INSTALL_DONE) ComMgr_FreeMessage(p);
  }
  EXPECT_NE(obj_cast<SemiDynSubMenu>(semi)->content, nullptr);
  // Three rows: positions 1 to 3, wrapping.
  const ObjWord down[] = {0, 2, 3, 1}, up[] = {0, 3, 1, 2};
  for (ObjWord p = 1; p <= 3; ++p) {
    EXPECT_EQ(Object_Send2(semi, SUBMENU_STEP, MENU_NAV_DOWN, p), down[p]) << p;
    EXPECT_EQ(Object_Send2(semi, SUBMENU_STEP, MENU_NAV_UP, p), up[p]) << p;
  }
  EXPECT_EQ(Object_Send1(semi, SUBMENU_ITEM_ID, 2), 42u);
  // An id of the range answers the template, renamed.
  auto* found = word_ptr<MenuItem>(Object_Send1(semi, SUBMENU_FIND_ITEM, 43));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->id, 43);
  EXPECT_EQ(Object_Send1(semi, SUBMENU_FIND_ITEM, 44), 0u);

  EXPECT_EQ(Object_Send0(semi, SUBMENU_UNINSTALL), MENU_UNINSTALL_DONE);
  EXPECT_EQ(Object_Send0(semi, SUBMENU_UNINSTALL), MENU_UNINSTALL_NONE);
  EXPECT_EQ(Object_Send0(plain, SUBMENU_UNINSTALL), MENU_UNINSTALL_NOT_SEMI);
}

std::string dump(Object* root, ObjWord levels) {
  trace_ring_reset();
  trace_filter_set({"ALL"});
  Object_Send2(root, SUBMENU_DUMP, 1, levels);
  std::string all;
  for (const std::string& line : trace_ring_snapshot()) all += line;
  return all;
}

TEST(MenuTree, TheDumpShowsSemiDynamicSubMenusIndentedByDepthDownToTheLevelsAsked) {
  esim_switches().trace_ring = true;
  Tree t;
  Object* deep = t.submenu(30, "deep", 0, {t.template_item(31, 1)}, 0x08, true);
  Object* middle = t.submenu(20, "middle", 0, {t.item(21, "x"), deep}, 0, true);
  Object* plain = t.submenu(25, "plain", 0, {t.item(26, "y")});
  Object* root = t.submenu(10, "root", 0, {t.item(11, "z"), middle, plain}, 0, true);
  menu_item(middle)->d->mode = 1;
  menu_item(middle)->d->appear = 2;
  const std::string root_line = "|--SM(ID=10, Mode=0, Appear=0, HelpRef=0x0, Status=0x0, Flags=0x0, Installed=0)\n";
  const std::string middle_line = "|   |--SM(ID=20, Mode=1, Appear=2, HelpRef=0x0, Status=0x0, Flags=0x0, Installed=0)\n";
  const std::string deep_line =
      "|   |   |--SM(ID=30, Mode=0, Appear=0, HelpRef=0x0, Status=0x0, Flags=0x8, Installed=0)\n";
  struct Case {
    ObjWord levels;
    std::string want;
  } const cases[] = {{0, ""}, {1, root_line}, {2, root_line + middle_line}, {3, root_line + middle_line + deep_line},
                     {9, root_line + middle_line + deep_line}};
  for (const Case& c : cases) EXPECT_EQ(dump(root, c.levels), c.want) << "levels " << c.levels;
  trace_ring_reset();
  esim_switches().trace_ring = false;
}

}  // namespace
