// An update check in the whole emulator reads the server's descriptor, not the browser's cached
// copy: the WSP fake serves Hello's descriptor at a short address (which the browser's cache
// keeps, the fake sending no cache headers) and installs version 1.0 from it; the server then
// offers 1.1 at the same address, and the suite's Update option fetches the descriptor again
// from the server, stores the newer version and the suite prints the new greeting. The archive
// keeps an address too long for the cache, so only the descriptor's road is under test.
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

// Past the cache's 127-byte addresses (the fake ignores the query).
const std::string kUncached = "?fresh=" + std::string(120, 'f');

// The card the update test uses (its golden ota_two_links_card): Hello's descriptor first.
constexpr const char* kDeck = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="get" title="Get">
<p>Downloads</p>
<p><a href="Hello.jad">First</a></p>
<p><a href="none.jad">Second</a></p>
</card>
</wml>
)";

class FreshUpdate : public download_steps::Steps<remote_screen::RemoteScreen> {
 protected:
  std::string settings() const override {
    return "BrowserStartHost=fake.host\nTraceFilter=BrowserSession,Update,JAD,JAR,OTA,ota,Installed,Downloaded,Test\nTraceLog=1\n";
  }
  std::vector<std::string> extra_args() const override { return {"-url", "http://fake.host/get.wmlc"}; }
  void SetUp() override {
    decks_ = emu_.dir() / "decks";
    std::filesystem::create_directories(decks_);
    std::ofstream(decks_ / "get.wml") << kDeck;
    const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + (decks_ / "get.wmlc").string() + " " +
                            (decks_ / "get.wml").string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "xml2wbxml failed";
    std::ofstream(decks_ / "get.wmlc.hdr") << "status 20\ntype 14\n";
    std::ofstream(decks_ / "notify") << "thanks";
    emu_.set_env("Z7K4_WSP_FAKE", decks_.string());
    Steps::SetUp();
  }
  // Hello's archive with its manifest's version set, and its descriptor at Hello.jad.
  void serve(const std::string& version, const std::string& greeting) {
    const std::filesystem::path source = std::filesystem::path(Z7K4_MIDLETS_DIR) / "hello" / "Hello.jar";
    const std::filesystem::path jar = decks_ / "Hello.jar";
    const std::filesystem::path py = decks_ / "manifest.py";
    std::ofstream(py) << "import sys, zipfile\n"
                         "src, dst, version = sys.argv[1], sys.argv[2], sys.argv[3]\n"
                         "with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:\n"
                         "    for item in zin.infolist():\n"
                         "        data = zin.read(item.filename)\n"
                         "        if item.filename == 'META-INF/MANIFEST.MF':\n"
                         "            lines = [l for l in data.decode().splitlines() if not l.startswith('MIDlet-Version:')]\n"
                         "            data = ('\\r\\n'.join(lines + ['MIDlet-Version: ' + version]) + '\\r\\n').encode()\n"
                         "        zout.writestr(item, data)\n";
    const std::string cmd = std::string(Z7K4_DEBIAN_PYTHON) + " " + py.string() + " " + source.string() + " " +
                            jar.string() + " " + version;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "zipfile failed";
    std::ofstream(decks_ / "Hello.jar.hdr") << "status 20\ntype application/java-archive\n";
    std::ofstream(decks_ / "Hello.jad") << "MIDlet-Name: Hello\nMIDlet-Version: " << version
                                        << "\nMIDlet-Vendor: Z7K4 tests\nMIDlet-1: Hello, , Hello\nMIDlet-Jar-URL: Hello.jar"
                                        << kUncached << "\nMIDlet-Jar-Size: " << std::filesystem::file_size(jar)
                                        << "\nMIDlet-Install-Notify: notify\nHello-Greeting: " << greeting << "\n";
    std::ofstream(decks_ / "Hello.jad.hdr") << "status 20\ntype text/vnd.sun.j2me.app-descriptor\n";
  }
  std::size_t count_of(const std::string& text) const {
    const std::string out = emu_.output();
    std::size_t n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
  // Waits until the fake has served the address at least n times.
  bool served(const std::string& address, std::size_t n) const {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      if (count_of("url http://fake.host/" + address + " ") >= n) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::size_t reports() const { return count_of("url http://fake.host/notify "); }
  bool reported(std::size_t n) const {
    for (auto until = std::chrono::steady_clock::now() + 30s; reports() < n && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(100ms);
    return reports() >= n;
  }
  std::filesystem::path decks_;
};

TEST_F(FreshUpdate, TheUpdateCheckFetchesTheDescriptorFromTheServerNotTheCache) {
  ASSERT_NO_FATAL_FAILURE(serve("1.0", "first version"));
  ASSERT_TRUE(frame_becomes("ota_two_links_card")) << emu_.output();
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the card")) << "the Options list";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT)) << "its select entry";
  ASSERT_TRUE(served("Hello.jad", 1)) << emu_.output();
  settled();
  ASSERT_TRUE(press(KEY_SOFT_LEFT, "the installer's question")) << "accepted";
  ASSERT_TRUE(served("Hello.jar" + kUncached, 1)) << emu_.output();
  ASSERT_TRUE(reported(1)) << emu_.output();
  settled();
  ASSERT_TRUE(press(KEY_SOFT_RIGHT, "the offer to start the suite")) << "not now";
  ASSERT_TRUE(frame_becomes("ota_two_links_card")) << "the card again";
  ASSERT_TRUE(key(KEY_END, "first_screen")) << "the browser ended";
  ASSERT_NO_FATAL_FAILURE(serve("1.1", "second version"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_9"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_8"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_menu_1"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_list_hello_only"));
  ASSERT_TRUE(key(KEY_SOFT_LEFT, "java_options_hello_1"));
  ASSERT_TRUE(key(KEY_DOWN, "java_options_hello_2"));
  ASSERT_TRUE(key(KEY_DOWN, "java_options_hello_3")) << "Update";
  ASSERT_TRUE(tap(KEY_SOFT_LEFT));
  // The cached copy would name the installed version: no newer one, nothing fetched.
  ASSERT_TRUE(served("Hello.jad", 2)) << "the update check read the cache; " << emu_.output();
  ASSERT_TRUE(served("Hello.jar" + kUncached, 2)) << emu_.output();
  ASSERT_TRUE(reported(2)) << emu_.output();
  ASSERT_TRUE(frame_becomes("java_options_hello_3")) << emu_.output();
  ASSERT_TRUE(key_leaves(KEY_UP, "java_options_hello_3"));
  ASSERT_TRUE(key(KEY_UP, "java_options_hello_1"));
  ASSERT_TRUE(tap(KEY_SOFT_LEFT)) << "Start";
  EXPECT_TRUE(emu_.wait_output("greeting: second version\n", 60s)) << emu_.output();
}

}  // namespace
