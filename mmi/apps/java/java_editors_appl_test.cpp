// The permission question (application 148): its answer routine hears 1 on acceptance, 0 on
// refusal, and exactly once, also when the question is left without an answer.
#include "mmi/apps/java/java_editors_appl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "java/commands/java_commands.h"
#include "java/editors/java_editors.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/lib/text_test_english.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_manager.h"

namespace {

std::vector<int> g_answers;
void answer(int yes) { g_answers.push_back(yes); }

class JavaPermission : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    g_answers.clear();
    java_editors_appl_install();
  }
  void TearDown() override {
    editor_close(0);
    win_reset();
    PhoneHeapDestroy();
  }
  // The start event as the application manager hands it on: 148, the routine, the text.
  static void enter(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    UiEventArgs.count = 3;
    UiEventArgs.arg[0] = JAVA_PERMISSION_APPL;
    UiEventArgs.arg[1] = reinterpret_cast<std::uintptr_t>(&answer);
    UiEventArgs.arg[2] = reinterpret_cast<std::uintptr_t>(java_inline_text(reinterpret_cast<const Ucs2Char*>(text), n));
    ASSERT_EQ(java_permission_appl_handler(APPL_ENTER), APPL_HANDLED);
  }
  static std::uint16_t run(std::uint16_t code) {
    UiEventArgs.count = 0;
    UiEventArgs.arg = {};
    return java_permission_appl_handler(code);
  }
};

TEST_F(JavaPermission, YesAndNoReachTheAnswerRoutineOnceAndTheQuestionCloses) {
  struct Case {
    std::uint16_t event;
    int answer;
  };
  for (const Case c : {Case{840, 1}, Case{1515, 0}}) {
    SCOPED_TRACE(c.event);
    g_answers.clear();
    enter(u"Allow network access?");
    EXPECT_TRUE(editor_is_open()) << "the question is shown in the editor";
    EXPECT_EQ(run(c.event), UI_EVENT_NONE);
    ASSERT_EQ(g_answers, std::vector<int>{c.answer});
    EXPECT_EQ(run(APPL_BACK), APPL_CLOSE_BACKSTEP);
    EXPECT_FALSE(editor_is_open());
    // The manager's leave request after the back step does not answer again.
    EXPECT_EQ(run(APPL_LEAVE_REQ), APPL_CLOSE_DONE);
    EXPECT_EQ(g_answers, std::vector<int>{c.answer});
  }
}

TEST_F(JavaPermission, LeftWithoutAnAnswerIsARefusal) {
  enter(u"Send 1 message?");
  EXPECT_EQ(run(APPL_LEAVE_REQ), APPL_CLOSE_DONE);
  EXPECT_EQ(g_answers, std::vector<int>{0});
  EXPECT_EQ(run(840), UI_EVENT_NONE);
  EXPECT_EQ(g_answers, std::vector<int>{0}) << "a late key press answers nothing";
}

TEST_F(JavaPermission, NothingIsAskedWithoutAnAnswerRoutine) {
  EXPECT_FALSE(java_permission_ask(nullptr, nullptr, 0));
}

}  // namespace

namespace {

// The date field's parsing through the clock, as the natives use it: day, month and a
// four-digit year up to 9999 in the default layout; hours and minutes.
TEST(JavaDateFieldClock, DatesAndTimesParseByTheCalendarsRules) {
  java_editors_appl_install();
  const JavaDateHooks& h = java_date_hooks();
  ASSERT_NE(h.date_parse, nullptr);
  const std::uint16_t layout = 0xF036;  // dd.mm.yyyy
  struct Case {
    const char* text;
    bool ok;
    int year, month, day;
  };
  const Case cases[] = {
      {"15.03.2031", true, 2031, 3, 15}, {"29.02.2024", true, 2024, 2, 29}, {"29.02.2023", false, 0, 0, 0},
      {"29.02.2000", true, 2000, 2, 29}, {"29.02.2100", false, 0, 0, 0},   {"31.12.9999", true, 9999, 12, 31},
      {"31.04.2020", false, 0, 0, 0},    {"00.01.2020", false, 0, 0, 0},   {"01.13.2020", false, 0, 0, 0},
      {"dd.mm.yyyy", false, 0, 0, 0},    {"1.1.2020", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(h.date_parse(c.text, layout, &y, &m, &d), c.ok);
    if (c.ok) {
      EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{c.year, c.month, c.day}));
    }
  }
  char out[JAVA_DATEFIELD_TEXT] = {};
  EXPECT_EQ(h.date_format(2031, 3, 5, layout, out), 10u);
  EXPECT_STREQ(out, "05.03.2031");
  EXPECT_EQ(h.time_format(7, 5, out), 5u);
  EXPECT_STREQ(out, "07:05");
  int hour = -1, minute = -1;
  EXPECT_TRUE(h.time_parse("23:59", &hour, &minute));
  EXPECT_EQ(hour * 100 + minute, 2359);
  EXPECT_FALSE(h.time_parse("24:00", &hour, &minute));
  EXPECT_FALSE(h.time_parse("hh:mm", &hour, &minute));
}

}  // namespace

namespace {

// The options list of the text box: the screen's commands in their ranked order but a negative
// first one, then the editor's own entries for ANY, or the number's fixed entry while empty.
class JavaTextBoxOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    java_editors_appl_install();
    java_commands_reset();
  }
  void TearDown() override {
    java_commands_free();
    java_editors_reset();
    PhoneHeapDestroy();
  }
  static void commands(const std::vector<std::pair<int, std::uint32_t>>& types_ids) {
    std::vector<JavaCommandSpec> specs;
    for (const auto& [type, id] : types_ids) specs.push_back({1, type, id, u"C"});
    bool ok = false;
    JavaCommand* list = java_commands_build(specs.data(), specs.size(), &ok);
    ASSERT_TRUE(ok || specs.empty());
    java_commands_set(list, specs.size());
  }
};

TEST_F(JavaTextBoxOptionsTest, EntriesByCommandsAndConstraints) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint32_t>> commands;
    std::int32_t constraints;
    const char16_t* text;
    std::vector<std::int32_t> ids;
    bool editor_entries, fixed_entry;
  };
  const Case cases[] = {
      {"none, ANY", {}, JAVA_TC_ANY, u"", {}, true, false},
      {"OK and HELP, ANY", {{JAVA_COMMAND_OK, 5}, {JAVA_COMMAND_HELP, 6}}, JAVA_TC_ANY, u"x", {5, 6}, true, false},
      {"a negative first is left out", {{JAVA_COMMAND_OK, 5}, {JAVA_COMMAND_BACK, 7}}, JAVA_TC_NUMERIC, u"", {5}, false,
       false},
      {"three, EXIT first and left out", {{JAVA_COMMAND_OK, 1}, {JAVA_COMMAND_HELP, 2}, {JAVA_COMMAND_EXIT, 3}},
       JAVA_TC_URL, u"", {1, 2}, false, false},
      {"PHONENUMBER empty: the fixed entry", {{JAVA_COMMAND_OK, 5}}, JAVA_TC_PHONENUMBER, u"", {5}, false, true},
      {"PHONENUMBER with a number: none", {{JAVA_COMMAND_OK, 5}}, JAVA_TC_PHONENUMBER, u"12", {5}, false, false},
      {"ANY | PASSWORD keeps the editor's entries", {}, JAVA_TC_ANY | JAVA_TC_PASSWORD, u"", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commands(c.commands);
    JavaTextBox& b = java_textbox();
    b.constraints = c.constraints;
    b.text.fill(0);
    for (std::size_t i = 0; c.text[i] != 0; ++i) b.text[i] = c.text[i];
    const JavaTextBoxOptions plan = java_textbox_options_plan();
    EXPECT_EQ(std::vector<std::int32_t>(plan.ids, plan.ids + plan.commands), c.ids);
    EXPECT_EQ(plan.editor_entries, c.editor_entries);
    EXPECT_EQ(plan.fixed_entry, c.fixed_entry);
  }
}

}  // namespace

namespace {

// Application 147 on its own: the request taken, the descriptor by the constraints, the
// options list taking the editor's place and giving it back with the cursor where it was.
class JavaTextBoxAppl : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    java_editors_appl_install();
    java_commands_reset();
  }
  void TearDown() override {
    editor_close(0);
    menu_dyn_reset();
    java_commands_free();
    java_editors_reset();
    win_reset();
    PhoneHeapDestroy();
  }
  static std::uint16_t run(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0) {
    UiEventArgs.count = 2;
    UiEventArgs.arg = {a, b, 0};
    return java_textbox_appl_handler(code);
  }
  // The start as the natives post it.
  static void enter(const char16_t* text, std::int32_t max, std::int32_t constraints) {
    auto* r = static_cast<TextBoxRequest*>(os_mem_alloc(sizeof(TextBoxRequest)));
    const char16_t title[] = u"Memo";
    r->title = java_inline_text(reinterpret_cast<const Ucs2Char*>(title), 4);
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    r->text = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
    std::memcpy(r->text, text, (n + 1) * sizeof(Ucs2Char));
    r->max_size = max;
    r->constraints = constraints;
    ASSERT_EQ(run(APPL_ENTER, JAVA_TEXTBOX_APPL, reinterpret_cast<std::uintptr_t>(r)), APPL_HANDLED);
    EXPECT_EQ(run(JAVA_TB_EVENT_OPEN), UI_EVENT_NONE);
  }
};

TEST_F(JavaTextBoxAppl, TheEditorOpensByTheConstraintsAndTheOptionsListKeepsTheCursor) {
  enter(u"0123", 500, JAVA_TC_NUMERIC | JAVA_TC_PASSWORD);
  const JavaTextBox& b = java_textbox();
  EXPECT_EQ(b.max, 459) << "a larger maximum is cut to the editor's";
  ASSERT_TRUE(java_textbox_editing());
  const EditorDescriptor* d = editor_descriptor_get();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->window, 64);
  EXPECT_EQ(d->flags7, 10);
  EXPECT_EQ(d->flags8, 0x800A);
  EXPECT_EQ(d->max_length, 459);
  EXPECT_EQ(editor_cursor_get(), 4) << "the cursor starts at the end";
  editor_cursor_place(2);

  EXPECT_EQ(run(1429), UI_EVENT_NONE);
  EXPECT_TRUE(b.options_open);
  EXPECT_FALSE(java_textbox_editing()) << "the options list takes the editor's place";
  EXPECT_EQ(b.saved_cursor, 2);
  EXPECT_EQ(run(202, '5'), UI_EVENT_NONE) << "characters are not the list's";

  EXPECT_EQ(run(MENU_EVENT_BACK), UI_EVENT_NONE);
  EXPECT_FALSE(b.options_open);
  ASSERT_TRUE(java_textbox_editing());
  EXPECT_EQ(editor_cursor_get(), 2) << "the cursor comes back where it was";

  EXPECT_EQ(run(APPL_LEAVE_REQ, 0), UI_EVENT_NONE) << "only the Java side closes the box";
  EXPECT_EQ(run(APPL_LEAVE_REQ, JAVA_EDITOR_LEAVE_MARKER), APPL_LEAVE_OK);
  EXPECT_FALSE(editor_is_open());
  EXPECT_EQ(b.title, nullptr);
}

TEST_F(JavaTextBoxAppl, ConstraintsAndTheRightSoftKeysCommandChangeTheOpenEditor) {
  enter(u"", 10, JAVA_TC_ANY);
  std::vector<JavaCommandSpec> specs = {{1, JAVA_COMMAND_BACK, 9, u"Back"}};
  bool ok = false;
  java_commands_set(java_commands_build(specs.data(), specs.size(), &ok), specs.size());
  ASSERT_TRUE(ok);
  EXPECT_EQ(run(JAVA_TB_EVENT_CONSTRAINTS, JAVA_TC_URL), UI_EVENT_NONE);
  EXPECT_EQ(run(JAVA_TB_EVENT_OPEN), UI_EVENT_NONE);
  const EditorDescriptor* d = editor_descriptor_get();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->flags10, 0x1000);
  EXPECT_EQ(d->softkeys_empty, 203u) << "one BACK command, URL: its label on the left of set 203";
  EXPECT_EQ(d->softkeys_filled, 203u);
}

}  // namespace

namespace {


// The English word of a text id, read from data/texts/en.txt apart from the package.
using text_test::english;

// Application 149 opens its query on the value, or on the language's empty template.
class JavaDateFieldQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    ppm_test::package_texts_use();
    text_language_set(LANG_FALLBACK);
    java_editors_appl_install();
  }
  void TearDown() override {
    query_close();
    win_reset();
    ppm_test::package_unload();
    text_hooks_set({});
    java_editors_reset();
    PhoneHeapDestroy();
  }
  static std::string opened(int mode, bool value) {
    JavaDateField& f = java_datefield();
    f = JavaDateField{};
    f.mode = mode;
    f.initialised = value;
    f.year = 2031;
    f.month = 3;
    f.day = 5;
    f.hour = 7;
    f.minute = 5;
    UiEventArgs.count = 1;
    UiEventArgs.arg = {JAVA_DATEFIELD_APPL, 0, 0};
    EXPECT_EQ(java_datefield_appl_handler(APPL_ENTER), APPL_HANDLED);
    EXPECT_TRUE(query_is_open());
    return reinterpret_cast<const char*>(f.text.data());
  }
};

TEST_F(JavaDateFieldQuery, TheQueryShowsTheValueOrTheTemplateOfTheLanguage) {
  EXPECT_EQ(opened(JAVA_DATEFIELD_DATE, false), english(720)) << "text 720 without a value";
  EXPECT_EQ(opened(JAVA_DATEFIELD_TIME, false), english(1603)) << "text 1603 without a value";
  EXPECT_EQ(opened(JAVA_DATEFIELD_DATE, true), "05.03.2031");
  EXPECT_EQ(opened(JAVA_DATEFIELD_TIME, true), "07:05");
  UiEventArgs.count = 0;
  EXPECT_EQ(java_datefield_appl_handler(1515), UI_EVENT_NONE) << "a refusal is the right soft key's";
}

}  // namespace
