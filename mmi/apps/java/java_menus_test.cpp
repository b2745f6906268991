// The Java menus in the UI task's real chain (rules, manager, menus, query editor, viewer,
// routers) over a real file store: the lists a user walks through, what each choice writes,
// starts or removes. Expected texts come from the English words of the language package and
// the sizes of the files the tests write.
#include "mmi/apps/java/java_menus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "java/suite/suite_folder.h"
#include "java/suite/suite_text.h"
#include "java/task/java_task.h"
#include "java/vm/jar_testutil.h"
#include "java/sms/java_sms_push.h"
#include "mmi/apps/java/java_appl.h"
#include "mmi/apps/java/java_push_appl.h"
#include "mmi/apps/java/suite_install.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/menu/menu_test_fixture.h"
#include "platform/fs/fs_fixture.h"

namespace {

using fs_test::Bytes;
using fs_test::P;
using menu_test::Bench;
using menu_test::record;

// One start that reached the Java application: who got it and the archive path it was given.
struct Started {
  std::uint16_t appl;
  std::string path;
};
std::vector<Started> g_started;
std::vector<std::pair<int, std::string>> g_browser;

std::uint16_t fake_java(std::uint16_t code) {
  if (code == APPL_ENTER) {
    auto* path = reinterpret_cast<char*>(UiEventArgs.arg[1]);
    g_started.push_back({JAVA_APPL, path != nullptr ? path : ""});
    if (path != nullptr) os_mem_free(path);
    return APPL_HANDLED;
  }
  return appl_stand_in(code);
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The descriptor carries no MIDlet-n line unless extra adds one, so the MIDlet names a menu shows
// must otherwise come from the archive's manifest. Each line in extra needs its own newline.
std::string jad_of(const std::string& name, const std::string& extra, std::size_t jar_size) {
  return "MIDlet-Name: " + name + "\nMIDlet-Version: 1.2.3\nMIDlet-Vendor: Orvel Labs\nMIDlet-Jar-URL: " + name +
         ".jar\nMIDlet-Jar-Size: " + std::to_string(jar_size) + "\n" + extra;
}
// Every suite gets the same two MIDlets, and padding makes the archives differ in size for the
// tests that count memory.
Bytes jar_of(const std::string& name, std::size_t padding) {
  const std::string manifest = "MIDlet-Name: " + name + "\nMIDlet-Version: 1.2.3\nMIDlet-Vendor: Orvel Labs\n"
                               "MicroEdition-Profile: MIDP-1.0\nMicroEdition-Configuration: CLDC-1.0\n"
                               "MIDlet-1: First, /a.png, a.First\nMIDlet-2: Second, , b.Second\n";
  return jvm::testutil::make_zip({{"META-INF/MANIFEST.MF", manifest, false}, {"pad.bin", std::string(padding, 'p'), false}});
}

class JavaMenus : public fs_test::FsTest {
 protected:
  // The file store comes up first, then the language package and the bench. The fake Java
  // application is set after java_menus_install, so it is the handler in place when a test begins.
  // The recorders are emptied because they are globals that outlive a test.
  void SetUp() override {
    FsTest::SetUp();
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    gfx_init();
    phone([this] { bench_.up(); });
    java_menus_install();
    appl_handler_set(JAVA_APPL, fake_java);
    g_started.clear();
    g_browser.clear();
    // Notes are kept as kind and text in one string, such as "3:Network access refused", so one
    // comparison checks both. The texts are copied here, since the pointers belong to the caller.
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
      const std::string n = name;
      if (n == "note_show") record().notes.push_back(std::to_string(a) + ":" + menu_test::text_of(reinterpret_cast<const void*>(b)));
      if (n == "browser_launch") g_browser.push_back({static_cast<int>(a), b ? reinterpret_cast<const char*>(b) : ""});
    });
  }
  // The bench goes down while the file store's set-up still stands, and the base class goes last.
  // Root 0 is selected again because a test may have ended in the games root, and code such as
  // suite_netaccess_get builds its paths from the selected root.
  void TearDown() override {
    phone([this] { bench_.down(); });
    ppm_test::package_unload();
    gfx_font_table_load();
    text_hooks_set({});
    suite_root_select(0);
    FsTest::TearDown();
  }

  // The bench's set-up without its heap: the kernel owns the heap here.
  struct UiBench : Bench {
    // These two open the fixture's protected set-up and tear-down to JavaMenus. The empty TestBody
    // is needed because a gtest fixture cannot be created as an object without one.
    void up() { SetUp(); }
    void down() { TearDown(); }
    void TestBody() override {}
    using Bench::rows;
    using Bench::run;
    using Bench::shown_text;
    using Bench::status_text;
  };

  void run(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0) {
    phone([&] { UiBench::run(code, a, b); });
  }
  // Raises the start event as another application would, then runs the chain with no event of its
  // own, so the start has been handled and the menu stands when this returns.
  void start(std::uint16_t appl, std::uintptr_t argument) {
    phone([&] {
      UiEventArgs = {2, {appl, argument, 0}};
      ui_event_raise(ui_event_word(APPL_START, 2), appl, argument);
      UiBench::run(UI_EVENT_NONE);
    });
  }
  // Writes the suite straight into the store, without going through suite_install_from_host. The
  // archive is built first because the descriptor must state its real size. A failed ASSERT leaves
  // only the lambda, so the test itself goes on.
  void install(const std::string& root, const std::string& name, const std::string& jad_extra, std::size_t padding) {
    phone([&] {
      const std::u16string folder = utf8_to_u16(root + "/" + name);
      ASSERT_EQ(pmm_mkdir(u16_path(folder)), 0);
      ASSERT_EQ(pmm_mkdir(u16_path(folder + u"/SMS")), 0);
      const Bytes jar = jar_of(name, padding);
      ASSERT_TRUE(fs_test::write_file((folder + u"/" + utf8_to_u16(name) + u".jar").c_str(), jar));
      ASSERT_TRUE(fs_test::write_file((folder + u"/" + utf8_to_u16(name) + u".jad").c_str(),
                                      bytes_of(jad_of(name, jad_extra, jar.size()))));
    });
  }
  // The display has two rows, and the highlighted one is in brackets: "[Start] Network access" is
  // the top of a list of five.
  std::string rows() {
    std::string r;
    phone([&] { r = UiBench::rows(); });
    return r;
  }
  std::string header() {
    std::string r;
    phone([&] { r = UiBench::status_text(8); });
    return r;
  }
  std::string window_text(std::uint8_t id) {
    std::string r;
    phone([&] { r = UiBench::shown_text(id); });
    return r;
  }
  std::vector<std::u16string> stored(const char16_t* folder) {
    std::vector<std::u16string> r;
    phone([&] { r = fs_test::names(folder); });
    return r;
  }
  // Empty when no note has been shown, so a comparison fails cleanly instead of reading past an
  // empty list.
  std::string last_note() { return record().notes.empty() ? "" : record().notes.back(); }

  UiBench bench_;
};

constexpr const char* kApps = "/PMM/Java/MyApps";

TEST_F(JavaMenus, TheMainMenuReachesTheListOfInstalledSuites) {
  install(kApps, "Alpha", "", 100);
  install(kApps, "Beta", "MIDlet-Info-URL: http://beta.example/\n", 200);
  start(JAVA_MENU_APPL, 0);
  EXPECT_EQ(rows(), "[Select application] Download");
  run(MENU_EVENT_SELECTED, 1);
  EXPECT_EQ(rows(), "[Alpha] Beta");
  EXPECT_EQ(header(), "Applications");
  // The games root of category 1 is empty.
  run(APPL_LEAVE_REQ);
  // Forgets the open applications and returns to idle, so that the second start does not come back
  // to the first one's menus.
  phone([] { appl_history = {}; appl_current_set(APPL_IDLE); });
  start(JAVA_MENU_APPL, 1);
  EXPECT_EQ(header(), "Games");
  // 840 chooses the highlighted row, here the first one, as the Select key would.
  run(840);
  EXPECT_EQ(rows(), "[(empty)]");
}

TEST_F(JavaMenus, OptionsDetailsAndStart) {
  install(kApps, "Alpha", "MIDlet-Description: A game of letters\n", 3000);
  install(kApps, "Beta", "MIDlet-Info-URL: http://beta.example/info\n", 200);
  start(SUITE_LIST_APPL, 0);
  // 2450 opens the options of the highlighted suite, and the header then carries the suite's name.
  run(2450);
  EXPECT_EQ(header(), "Alpha");
  EXPECT_EQ(rows(), "[Start] Network access");
  phone([] { EXPECT_EQ(menu_dyn_header(MENU_SUITE_OPTIONS)->count, 5); });
  // Details: name, vendor, version and size, the description, each MIDlet's name.
  for (int i = 0; i < 4; ++i) run(906);
  EXPECT_NE(rows().find("[Details]"), std::string::npos) << rows();
  run(840);
  const std::string text = u16_to_utf8(suite_text_shown());
  std::size_t jar_size = 0;
  phone([&] { jar_size = fs_test::read_file(u"/PMM/Java/MyApps/Alpha/Alpha.jar").size(); });
  // Form feeds part the pages of the text. The size is rounded down here: an archive of 3500 bytes
  // would read as 3 KB. The two MIDlets come from the manifest, as this descriptor names none.
  EXPECT_EQ(text, "Alpha\nOrvel Labs\fVersion: 1.2.3\nSize: " + std::to_string(jar_size / 1024) +
                      " KB\fA game of letters\fMIDlets:\n* First\n* Second\n");
  run(1515);
  EXPECT_EQ(suite_text_shown(), u"");
  EXPECT_EQ(window_text(WIN_MESSAGE_READ), "") << "the closed view leaves no text behind";
  EXPECT_NE(rows().find("[Details]"), std::string::npos) << rows();
  // Start runs the suite's archive.
  run(906);
  run(840);
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0].path, "/PMM/Java/MyApps/Alpha/Alpha.jar");

  // The second suite has a web page: six options, and the address goes to the browser.
  phone([] { appl_history = {}; appl_current_set(APPL_IDLE); });
  start(SUITE_LIST_APPL, 0);
  run(906);
  run(2450);
  EXPECT_EQ(header(), "Beta");
  phone([] { EXPECT_EQ(menu_dyn_header(MENU_SUITE_OPTIONS)->count, 6); });
  // The same four steps that reached Details in the list of five now land on the web page, so its
  // option is inserted and not added at the end.
  for (int i = 0; i < 4; ++i) run(906);
  EXPECT_NE(rows().find("[Web page]"), std::string::npos) << rows();
  run(840);
  ASSERT_EQ(g_browser.size(), 1u);
  EXPECT_EQ(g_browser[0], (std::pair<int, std::string>{10, "http://beta.example/info"}));
}

// The address has 19 + 150 = 169 characters, and the comparison with the whole string would show
// any cut on the way from the descriptor to the browser.
TEST_F(JavaMenus, ALongInfoAddressIsHandedOverWhole) {
  const std::string url = "http://example.org/" + std::string(150, 'x');
  install(kApps, "Gamma", "MIDlet-Info-URL: " + url + "\n", 10);
  start(SUITE_LIST_APPL, 0);
  run(2450);
  // 1566 is the web page option's own event, raised directly instead of walking down to it.
  run(1566);
  ASSERT_EQ(g_browser.size(), 1u);
  EXPECT_EQ(g_browser[0].second, url);
}

TEST_F(JavaMenus, NetworkAccessIsStoredAndRefusesTheNextStart) {
  install(kApps, "Alpha", "", 10);
  start(SUITE_LIST_APPL, 0);
  run(2450);
  run(906);
  run(840);
  // Absent, the setting reads as allowed: the menu opens on its second item.
  EXPECT_EQ(header(), "Network access");
  EXPECT_EQ(rows(), "[Allowed] Not allowed");
  // From Allowed one step down is Not allowed, the third choice, which is stored as 3.
  run(906);
  run(840);
  EXPECT_EQ(last_note(), "3:Network access refused");
  Bytes stored_value;
  phone([&] { stored_value = fs_test::read_file(u"/PMM/Java/MyApps/Alpha/netaccess"); });
  // The setting is a 32-bit number with its low byte first, the layout suite_netaccess_get puts
  // together again.
  EXPECT_EQ(stored_value, (Bytes{3, 0, 0, 0}));
  // The options come back; the Java task reads the setting when the suite starts.
  EXPECT_EQ(header(), "Alpha");
  // Only the getter is hooked up, so the value must come from the file just written. The stored 3
  // arrives as 2 in the task's socket setting. The empty hooks at the end keep this one out of
  // later tests.
  JavaTaskHooks hooks;
  hooks.suite_netaccess_get = suite_netaccess_get;
  java_task_hooks_set(hooks);
  phone([] { java_netaccess_load(u"Alpha"); });
  EXPECT_EQ(java_netaccess().socket, 2);
  java_task_hooks_set({});
}

// The choices are stored as 1 to 3, and 7 is none of them. The getter hands the number on as it
// is, and the last check shows that opening the menu does not rewrite the file.
TEST_F(JavaMenus, AStoredAccessValueOutsideTheChoicesOpensOnTheFirst) {
  install(kApps, "Alpha", "", 10);
  phone([] { ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Alpha/netaccess", Bytes{7, 0, 0, 0})); });
  start(SUITE_LIST_APPL, 0);
  run(2450);
  run(1563);
  EXPECT_EQ(rows(), "[Ask first] Allowed");
  phone([] { EXPECT_EQ(suite_netaccess_get(u"Alpha"), 7); });
}

TEST_F(JavaMenus, DeletingBothSuitesLeavesTheEmptyList) {
  install(kApps, "Alpha", "MIDlet-Delete-Confirm: Your scores will be lost\n", 10);
  install(kApps, "Beta", "", 10);
  // A record store inside the suite's folder makes the deletion go through a filled subfolder, not
  // just the two files at the top.
  phone([] {
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/Java/MyApps/Alpha/RMS")), 0);
    ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Alpha/RMS/scores", Bytes(50, 1)));
  });
  start(SUITE_LIST_APPL, 0);
  run(2450);
  run(1565);
  // The suite's own text first, then the question with its name.
  EXPECT_EQ(window_text(WIN_CONFIRMATION_QUERY_PROMPT), "Your scores will be lost");
  // The first 840 only accepts the suite's own warning; nothing is deleted before the second one
  // answers the question that names the suite.
  run(840);
  EXPECT_EQ(window_text(WIN_CONFIRMATION_QUERY_PROMPT), "Delete Alpha?");
  run(840);
  EXPECT_EQ(last_note(), "70:Alpha deleted");
  EXPECT_EQ(stored(u"/PMM/Java/MyApps"), std::vector<std::u16string>{u"Beta"});
  EXPECT_EQ(rows(), "[Beta]");
  // Back out of a question: nothing goes.
  run(2450);
  run(1565);
  EXPECT_EQ(window_text(WIN_CONFIRMATION_QUERY_PROMPT), "Delete Beta?");
  // 1515 closes the question without deleting and leaves Beta's options open, so the next 1565 can
  // ask again from the same place.
  run(1515);
  EXPECT_EQ(window_text(WIN_CONFIRMATION_QUERY_PROMPT), "");
  EXPECT_EQ(header(), "Beta");
  run(1565);
  run(840);
  EXPECT_EQ(rows(), "[(empty)]");
  EXPECT_TRUE(stored(u"/PMM/Java/MyApps").empty());
  // The empty item has no options.
  run(2450);
  EXPECT_EQ(rows(), "[(empty)]");
}

// Each root's files are added up first and rounded up once. An archive of 3400 bytes with a
// descriptor of 120 gives 3520 bytes, shown as 4 KB; rounding each file by itself would give 4 + 1
// = 5. Free memory is rounded down instead.
TEST_F(JavaMenus, TheMemoryOverviewAddsUpBothRoots) {
  install(kApps, "Alpha", "", 3000);
  install("/PMM/Java/JavaGames", "Worm", "", 5000);
  long apps = 0, games = 0;
  std::uint32_t free_bytes = 0;
  phone([&] {
    for (const char16_t* f : {u"/PMM/Java/MyApps/Alpha/Alpha.jar", u"/PMM/Java/MyApps/Alpha/Alpha.jad"})
      apps += static_cast<long>(fs_test::read_file(f).size());
    for (const char16_t* f : {u"/PMM/Java/JavaGames/Worm/Worm.jar", u"/PMM/Java/JavaGames/Worm/Worm.jad"})
      games += static_cast<long>(fs_test::read_file(f).size());
    free_bytes = pmm_path_free_space(P(u"/PMM"));
  });
  start(SUITE_MEMORY_APPL, 0);
  EXPECT_EQ(u16_to_utf8(suite_text_shown()), "Free: " + std::to_string(free_bytes / 1024) + " KB\nOf: 180 KB\nApplications: " +
                                                 std::to_string((apps + 1023) / 1024) + " KB\nGames: " +
                                                 std::to_string((games + 1023) / 1024) + " KB");
}

TEST_F(JavaMenus, FreeingMemoryDeletesExactlyTheMarkedSuites) {
  install(kApps, "Alpha", "", 2000);
  install(kApps, "Beta", "", 5000);
  install("/PMM/Java/JavaGames", "Worm", "", 9000);
  // Whole folders are measured here, as the list counts what deleting a suite gives back.
  long sizes[3] = {};
  phone([&] {
    sizes[0] = folder_size(u"/PMM/Java/MyApps/Alpha");
    sizes[1] = folder_size(u"/PMM/Java/MyApps/Beta");
    sizes[2] = folder_size(u"/PMM/Java/JavaGames/Worm");
  });
  const long needed = sizes[0] + sizes[2] - 100;  // more than Worm alone, less than Worm and Alpha
  // The header rounds to the nearest KB but shows at least 1: 11900 bytes read as 12 KB, and 300
  // bytes as 1 KB and not 0.
  auto kb = [](long b) { return std::to_string(std::max<long>(1, (b + 512) / 1024)); };
  start(SUITE_FREE_APPL, static_cast<std::uintptr_t>(needed));
  EXPECT_EQ(rows(), "[Alpha] Beta");
  EXPECT_EQ(header(), "Free " + kb(needed) + " KB");
  // Worm first: not enough yet, its details are shown.
  run(906);
  run(906);
  run(840);
  EXPECT_TRUE(suite_free_marked(2));
  EXPECT_EQ(header(), "Free " + kb(needed - sizes[2]) + " KB");
  // The note rounds the size up, unlike the header, which rounds to the nearest KB.
  EXPECT_EQ(last_note(), "11:Worm\n1.2.3\n" + std::to_string((sizes[2] + 1023) / 1024) + " KB\nOrvel Labs");
  // Alpha covers the rest: the confirmation asks about two suites.
  run(906);
  run(840);
  EXPECT_EQ(window_text(WIN_CONFIRMATION_QUERY_PROMPT), "Delete 2 applications?");
  run(840);
  // Beta was passed over without a mark and must survive although it lies between the two that go.
  EXPECT_EQ(stored(u"/PMM/Java/MyApps"), std::vector<std::u16string>{u"Beta"});
  EXPECT_TRUE(stored(u"/PMM/Java/JavaGames").empty());
}

TEST_F(JavaMenus, DecliningTheConfirmationClearsTheMarks) {
  install(kApps, "Alpha", "", 2000);
  install(kApps, "Beta", "", 10);
  long alpha = 0;
  phone([&] { alpha = folder_size(u"/PMM/Java/MyApps/Alpha"); });
  // The amount asked for is exactly Alpha's size, so a single mark is enough and the question
  // comes at once, in its wording for one suite.
  start(SUITE_FREE_APPL, static_cast<std::uintptr_t>(alpha));
  run(840);
  EXPECT_EQ(window_text(WIN_CONFIRMATION_QUERY_PROMPT), "Delete application?");
  // 1409 turns the question down. The mark goes, both folders stay, and the header asks for the
  // full amount again.
  run(1409);
  EXPECT_FALSE(suite_free_marked(0));
  EXPECT_EQ(stored(u"/PMM/Java/MyApps"), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
  EXPECT_EQ(header(), "Free " + std::to_string(std::max<long>(1, (alpha + 512) / 1024)) + " KB");
}

}  // namespace

// The push notice application over a suite whose handler port got a message.
class JavaPush : public JavaMenus {
 protected:
  void SetUp() override {
    JavaMenus::SetUp();
    java_push_appl_install();
    sms_push_reset();
    // The handler line ties port 5002 to a.First. That class is also MIDlet-1 of the descriptor,
    // which the application checks before it starts a suite.
    install(kApps, "Chat", "MIDlet-1: First, , a.First\nOrvel-SMS-Handler-1: sms://:5002, x, a.First\n", 10);
    // Marked only once the files are in the store, so that the reload finds this suite's handler
    // line.
    sms_push_reload_mark();
  }
  void TearDown() override {
    sms_push_reset();
    JavaMenus::TearDown();
  }
  // Sends n messages of two bytes to the suite's port. Eleven are more than its inbox takes, which
  // the tests use to get lost messages; two all fit.
  void arrive(int n) {
    const std::uint8_t hi[] = {'h', 'i'};
    phone([&] {
      for (int i = 0; i < n; ++i) sms_java_arrival(5002, hi, 2, "+111", "+100", 0, SMS_FILE_GSM);
    });
  }
};

TEST_F(JavaPush, StartRunsTheHandlerSuiteAndLostMessagesAreToldFirst) {
  arrive(11);
  ASSERT_NE(sms_push_pending(), nullptr);
  start(JAVA_PUSH_APPL, 0);
  EXPECT_EQ(header(), "a.First");
  EXPECT_NE(rows().find("Start"), std::string::npos) << rows();
  EXPECT_NE(rows().find("Ignore"), std::string::npos);
  run(JAVA_PUSH_START);
  EXPECT_EQ(last_note(), "2:Messages were lost: Java inbox full");
  EXPECT_TRUE(g_started.empty()) << "the lost messages are told before the start";
  // The loss is told once, so the same choice now goes through.
  run(JAVA_PUSH_START);
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0].path, "/PMM/Java/MyApps/Chat/Chat.jar");
  // A start that was accepted also settles the notice.
  EXPECT_EQ(sms_push_pending(), nullptr);
}

TEST_F(JavaPush, DeleteAsksAndRemovesTheStoredMessages) {
  arrive(2);
  start(JAVA_PUSH_APPL, 0);
  run(JAVA_PUSH_DELETE);
  // Two messages bring the plural wording of the question.
  EXPECT_EQ(window_text(WIN_CONFIRMATION_QUERY_PROMPT), "Delete messages?");
  run(840);
  EXPECT_EQ(last_note(), "3:Messages deleted");
  // The port's folder is checked for its contents: the messages have to be gone from the store and
  // not only from the pending list.
  EXPECT_TRUE(stored(u"/PMM/Java/MyApps/Chat/SMS/5002").empty());
}

TEST_F(JavaPush, ANoteThatTimesOutReturnsToTheListOrLeavesAfterIgnore) {
  arrive(11);
  start(JAVA_PUSH_APPL, 0);
  run(JAVA_PUSH_START);
  ASSERT_EQ(last_note(), "2:Messages were lost: Java inbox full");
  run(1433);  // the note's time-out: no 552 comes
  std::uint16_t current = 0;
  phone([&] { current = appl_current(); });
  EXPECT_EQ(current, JAVA_PUSH_APPL) << "after the lost note the choice goes on";
  // The loss was already told at the start choice, so ignoring goes straight to the note that the
  // messages are kept.
  run(JAVA_PUSH_IGNORE);
  EXPECT_EQ(last_note().substr(0, 2), "3:") << last_note();
  run(1433);
  phone([&] { current = appl_current(); });
  EXPECT_NE(current, JAVA_PUSH_APPL) << "the note of the kept messages ends the application when it times out";
}
