// Suites over the air in the whole emulator, pages and files from the WSP fake: a suite
// installed from a card is updated from its options in the Java menu (the descriptor's
// address kept at the install is fetched again, the newer version's archive fetched and
// stored: the new descriptor's attribute is what the suite prints); and a suite whose SMS
// port another installed suite already owns is asked about, lists the owner and is never fetched.
// The archives' manifests are rewritten with Python's zipfile for each version.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/emulator/download_steps.h"

namespace {

using namespace std::chrono_literals;
using download_steps::KEY_DOWN;
using download_steps::KEY_SOFT_LEFT;
constexpr std::uint8_t KEY_SOFT_RIGHT = 26, KEY_END = 15, KEY_UP = 24;

// The browser keeps no page whose address is longer than its cache's 127 bytes: with this
// query (which the fake ignores) every descriptor and archive comes from the server, as an
// update must see the server's new version rather than the copy of the install.
const std::string kUncached = "?fresh=" + std::string(120, 'f');

// A card linking to two descriptors: Hello (or Push) first, the second suite below it.
std::string deck(const char* first, const char* second) {
  return std::string(R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="get" title="Get">
<p>Downloads</p>
<p><a href=")") + first + kUncached + R"(">First</a></p>
<p><a href=")" + second + kUncached + R"(">Second</a></p>
</card>
</wml>
)";
}

class OtaRun : public download_steps::Steps<remote_screen::RemoteScreen> {
 protected:
  std::string settings() const override {
    return "BrowserStartHost=fake.host\nTraceFilter=BrowserSession,Update,JAD,JAR,OTA,ota,Installed,Downloaded,Test\nTraceLog=1\n";
  }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/get.wmlc"}; }
  void SetUp() override {}
  void start(const std::string& wml) {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    std::ofstream(decks_ / "get.wml") << wml;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / "get.wmlc").string() + " " +
                            (decks_ / "get.wml").string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xml2wbxml failed";
    std::ofstream(decks_ / "get.wmlc.hdr") << "status 20\ntype 14\n";
    std::ofstream(decks_ / "notify") << "thanks";
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    Steps::SetUp();
  }
  // The test MIDlet's archive with its manifest's version set, served as name.jar, and its
  // descriptor (with extra lines) as name.jad.
  void serve_suite(const std::string& midlet, const std::string& name, const std::string& version,
                   const std::string& extra) {
    const std::filesystem::path source = std::filesystem::path(Z7K4_MIDLETS_DIR) / midlet / (midlet == "hello" ? "Hello.jar" : "Push.jar");
    const std::filesystem::path jar = decks_ / (name + ".jar");
    const std::string script =
        "import sys, zipfile\n"
        "src, dst, version = sys.argv[1], sys.argv[2], sys.argv[3]\n"
        "with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:\n"
        "    for item in zin.infolist():\n"
        "        data = zin.read(item.filename)\n"
        "        if item.filename == 'META-INF/MANIFEST.MF':\n"
        "            lines = [l for l in data.decode().splitlines() if not l.startswith('MIDlet-Version:')]\n"
        "            data = ('\\r\\n'.join(lines + ['MIDlet-Version: ' + version]) + '\\r\\n').encode()\n"
        "        zout.writestr(item, data)\n";
    const std::filesystem::path py = decks_ / "manifest.py";
    std::ofstream(py) << script;
    const std::string cmd = std::string(Z7K4_DEBIAN_PYTHON) + " " + py.string() + " " + source.string() + " " +
                            jar.string() + " " + version;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "zipfile failed";
    std::ofstream(decks_ / (name + ".jar.hdr")) << "status 20\ntype application/java-archive\n";
    std::ofstream(decks_ / (name + ".jad"))
        << "MIDlet-Version: " << version << "\nMIDlet-Vendor: Z7K4 tests\nMIDlet-Jar-URL: " << name
        << ".jar" << kUncached << "\nMIDlet-Jar-Size: " << std::filesystem::file_size(jar) << "\nMIDlet-Install-Notify: notify\n" << extra;
    std::ofstream(decks_ / (name + ".jad.hdr")) << "status 20\ntype text/vnd.sun.j2me.app-descriptor\n";
  }
  std::size_t count_of(const std::string& text) const {
    const std::string out = emu_.output();
    std::size_t n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
  // Waits until the fake has served `url` at least n times.
  bool fetched(const std::string& name, std::size_t n) const {
    const std::string line = "url http://fake.host/" + name + kUncached + " ";
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      if (count_of(line) >= n) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // The bodies the fake received at the notify address, in hex, in order.
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    const std::string text = emu_.output(), line = "url http://fake.host/notify ";
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
      const std::string l = text.substr(at, text.find('\n', at) - at);
      const std::size_t body = l.find(" body ");
      out.push_back(body == std::string::npos ? "" : l.substr(body + 6));
    }
    return out;
  }
  static std::string hex(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", c);
      out += two;
    }
    return out;
  }
  // The focused link followed from the card: the descriptor fetched, a question shows.
  void follow_focused_link(const std::string& jad, std::size_t times = 1) {
    ASSERT_TRUE(press(KEY_SOFT_LEFT, "the card")) << "the Options list";
    ASSERT_TRUE(tap(KEY_SOFT_LEFT)) << "its select entry";
    ASSERT_TRUE(fetched(jad, times)) << emu_.output();
    settled();
  }
  // The installer's question accepted: archive and report; the offer to start it declined.
  void install_accepted(const std::string& name, std::size_t times = 1) {
    ASSERT_TRUE(press(KEY_SOFT_LEFT, "the installer's question")) << "accepted";
    ASSERT_TRUE(fetched(name + ".jar", times)) << emu_.output();
    for (auto until = std::chrono::steady_clock::now() + 30s;
         reports().size() < times && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(100ms);
    ASSERT_GE(reports().size(), times) << emu_.output();
    settled();
  }
  // The settled screen is the golden one (else it is kept next to the test as NAME.actual.pbm).
  ::testing::AssertionResult screen_is(const std::string& name) {
    const std::string shown = settled();
    if (shown == remote_screen::golden_pixels(name)) return ::testing::AssertionSuccess();
    std::ofstream(std::filesystem::current_path() / (name + ".actual.pbm")) << "P1\n96 65\n" << shown << "\n";
    return ::testing::AssertionFailure() << "the screen is not " << name << "; trace:\n"
                                         << remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }
  std::filesystem::path decks_;
};

TEST_F(OtaRun, ASuiteIsUpdatedFromItsOptionsToTheNewerVersion) {
  ASSERT_NO_FATAL_FAILURE(start(deck("Hello.jad", "none.jad")));
  ASSERT_NO_FATAL_FAILURE(serve_suite("hello", "Hello", "1.0", "MIDlet-Name: Hello\nMIDlet-1: Hello, , Hello\n"
                                                               "Hello-Greeting: first version\n"));
  ASSERT_TRUE(frame_becomes("ota_two_links_card")) << emu_.output();
  ASSERT_NO_FATAL_FAILURE(follow_focused_link("Hello.jad"));
  ASSERT_NO_FATAL_FAILURE(install_accepted("Hello"));
  ASSERT_TRUE(press(KEY_SOFT_RIGHT, "the offer to start the suite")) << "not now";
  ASSERT_TRUE(frame_becomes("ota_two_links_card")) << "the card again";
  ASSERT_TRUE(key(KEY_END, "first_screen")) << "the browser ended";
  // The server now offers version 1.1.
  ASSERT_NO_FATAL_FAILURE(serve_suite("hello", "Hello", "1.1", "MIDlet-Name: Hello\nMIDlet-1: Hello, , Hello\n"
                                                               "Hello-Greeting: second version\n"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_9"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_8"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_menu_1"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_list_hello_only"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_options_hello_1"));
  ASSERT_TRUE(key(KEY_DOWN, "java_options_hello_2"));
  ASSERT_TRUE(key(KEY_DOWN, "java_options_hello_3")) << "Update";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  // The descriptor's address kept at the install is fetched again: a newer version is stored
  // without a question, its archive fetched and reported, and the options come back.
  ASSERT_TRUE(fetched("Hello.jad", 2)) << emu_.output();
  ASSERT_TRUE(fetched("Hello.jar", 2)) << emu_.output();
  for (auto until = std::chrono::steady_clock::now() + 30s; reports().size() < 2 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(100ms);
  const std::vector<std::string> sent = reports();
  ASSERT_EQ(sent.size(), 2u) << emu_.output();
  EXPECT_EQ(sent[1], hex("900 Success"));
  ASSERT_TRUE(frame_becomes("java_options_hello_3")) << emu_.output();
  // Started from its options, the suite reads the new descriptor.
  ASSERT_TRUE(key_leaves(KEY_UP, "java_options_hello_3"));
  ASSERT_TRUE(key(KEY_UP, "java_options_hello_1"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT)) << "Start";
  EXPECT_TRUE(emu_.wait_output("greeting: second version\n", 60s)) << emu_.output();
  EXPECT_EQ(count_of("greeting: first version\n"), 0u);
}

TEST_F(OtaRun, ASuiteWhoseSmsPortIsTakenListsItsOwnerAndIsNeverFetched) {
  ASSERT_NO_FATAL_FAILURE(start(deck("Push.jad", "Other.jad")));
  ASSERT_NO_FATAL_FAILURE(serve_suite("smspush", "Push", "1.0", "MIDlet-Name: Push\nMIDlet-1: Push, , PushMidlet\n"
                                                                 "Orvel-SMS-Handler-1: sms://:5002, *, PushMidlet\n"));
  ASSERT_NO_FATAL_FAILURE(serve_suite("smspush", "Other", "1.0", "MIDlet-Name: Other\nMIDlet-1: Other, , PushMidlet\n"
                                                                  "Orvel-SMS-Handler-1: sms://:5002, *, PushMidlet\n"));
  ASSERT_TRUE(frame_becomes("ota_two_links_card")) << emu_.output();
  ASSERT_NO_FATAL_FAILURE(follow_focused_link("Push.jad"));
  ASSERT_NO_FATAL_FAILURE(install_accepted("Push"));
  ASSERT_TRUE(press(KEY_SOFT_RIGHT, "the offer to start the suite")) << "not now";
  ASSERT_TRUE(frame_becomes("ota_two_links_card")) << "the card again";
  ASSERT_TRUE(press(KEY_DOWN, "the card")) << "the second link";
  ASSERT_NO_FATAL_FAILURE(follow_focused_link("Other.jad"));
  ASSERT_TRUE(screen_is("ota_port_conflict_question")) << emu_.output();
  // Accepted, the owners are listed; leaving the list ends the question as declined: the
  // session stays on the card and the suite is never fetched.
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "ota_port_conflict_list")) << "the suites that own the ports";
  ASSERT_TRUE(press(KEY_SOFT_RIGHT, "the list"));
  EXPECT_NE(settled(), remote_screen::golden_pixels("ota_port_conflict_list"));
  EXPECT_FALSE(fetched("Other.jar", 1)) << emu_.output();
  EXPECT_EQ(reports().size(), 1u) << "only Push's install was reported";
}

}  // namespace
