// The over-the-air installer in a real file store, with doubles for the browser and its
// session; archives are written by Python's zipfile.
#include "java/ota/ota_install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_folder.h"
#include "java/suite/suite_text.h"
#include "platform/fs/fs_fixture.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fs_test::P;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::u16string u(const std::string& s) { return utf8_to_u16(s); }
// A null pointer gives the empty string, so the doubles can record any address they are handed.
std::string utf8(const Ucs2Char* s) {
  std::u16string t;
  for (; s != nullptr && *s != 0; ++s) t.push_back(static_cast<char16_t>(*s));
  return u16_to_utf8(t);
}

// A JAR with this manifest and one class entry, written by zipfile.
Bytes jar_fixture(const std::string& manifest) {
  // Each test runs in a process of its own, side by side with the others.
  const std::string dir = ::testing::TempDir() + "/ota_" + std::to_string(getpid());
  const std::string mf = dir + ".mf", out = dir + ".jar";
  FILE* f = std::fopen(mf.c_str(), "wb");
  std::fwrite(manifest.data(), 1, manifest.size(), f);
  std::fclose(f);
  // The program's line breaks sit inside the shell's double quotes, so Python gets a real
  // multi-line script. The two paths follow unquoted as argv[1] and argv[2] and must therefore
  // contain no spaces.
  const std::string cmd = "python3 -c \"import sys,zipfile\nwith zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED) as z:\n"
                          " z.writestr('META-INF/MANIFEST.MF',open(sys.argv[1],'rb').read())\n"
                          " z.writestr('a.class',b'x'*40)\" " + mf + " " + out;
  // An empty result means that the command failed; RelativeJarAddressIsFetchedStoredAndReported
  // turns that into a message naming python3.
  if (std::system(cmd.c_str()) != 0) return {};
  Bytes b;
  f = std::fopen(out.c_str(), "rb");
  for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  std::remove(mf.c_str());
  std::remove(out.c_str());
  return b;
}

// The defaults agree with those of jad(), so a test makes a mismatch between archive and
// descriptor by changing one argument on one side.
std::string manifest(const std::string& name = "Worm", const std::string& version = "1.0.0",
                     const std::string& vendor = "Orvel", const std::string& configuration = "CLDC-1.0") {
  return "MIDlet-Name: " + name + "\nMIDlet-Version: " + version + "\nMIDlet-Vendor: " + vendor +
         "\nMicroEdition-Profile: MIDP-1.0\nMicroEdition-Configuration: " + configuration +
         "\nMIDlet-1: Worm, /w.png, Worm\n";
}
std::string jad(std::size_t jar_size, const std::string& version = "1.0.0", const std::string& name = "Worm",
                const std::string& jar_url = "worm/Worm.jar", const std::string& vendor = "Orvel") {
  return "MIDlet-Name: " + name + "\nMIDlet-Version: " + version + "\nMIDlet-Vendor: " + vendor +
         "\nMIDlet-Jar-URL: " + jar_url + "\nMIDlet-Jar-Size: " + std::to_string(jar_size) +
         "\nMIDlet-Install-Notify: ../notify?id=7\n";
}

struct Post {
  std::string address;
  std::string body;
  Bytes headers;
  std::uint8_t method;
};
struct Event {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};
// Everything the doubles observe lands here. The service entries are plain function pointers, so
// their lambdas cannot capture and need the global g_seen. Tests with several cases assign a fresh
// Seen{} before each one, otherwise notes and questions of the previous case would still count.
struct Seen {
  std::vector<Event> events;
  std::vector<std::uint16_t> notes;
  std::vector<std::string> fetched;
  // Only looked at by send_fetched_jar, to check that a fetch took place and to compare address
  // pointers; the fixture never frees it.
  OtaJarRequest* request = nullptr;
  std::vector<Post> posts;
  std::uint32_t free = 1000000;
  std::map<long, std::pair<std::u16string, std::u16string>> owners;
  int reloads = 0;
  // Sticky: one browser call made at a non-zero interrupt level keeps it true until the next
  // Seen{}.
  bool raised_level_at_network = false;
};
Seen g_seen;

constexpr const char* kJadUrl = "http://h.test/apps/Worm.jad";

class Ota : public fs_test::FsTest {
 protected:
  // The doubles are in place before ota_reset runs. The update address and the remembered notify
  // address are cleared separately, so that no test depends on ota_reset covering them.
  void SetUp() override {
    FsTest::SetUp();
    g_seen = Seen{};
    ota_services_reset();
    OtaServices& s = ota_services();
    // Records the fetch and returns without delivering anything. The archive arrives only when the
    // test calls send_fetched_jar, which leaves room to inspect the state between request and
    // reply.
    s.open_url = [](const Ucs2Char* address, OtaJarRequest* request) {
      g_seen.fetched.push_back(utf8(address));
      g_seen.request = request;
      g_seen.raised_level_at_network |= os_int_level() != 0;
    };
    s.http_post = [](const Ucs2Char* address, const OtaPostRecord* p) {
      g_seen.raised_level_at_network |= os_int_level() != 0;
      g_seen.posts.push_back({utf8(address), std::string(p->body, p->body + p->body_length),
                              Bytes(p->headers, p->headers + p->headers_length), p->method});
    };
    // For the start and SMS conflict questions b is a heap block that the receiver has to release,
    // so the double frees it as the session would. For other questions it may be a plain number,
    // such as the missing bytes of OTA_ASK_MEMORY, and must not be freed.
    s.event = [](std::uint16_t code, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_seen.events.push_back({code, a, b, c});
      if (code == OTA_EVENT_QUESTION && (a == OTA_ASK_START || a == OTA_ASK_SMS_CONFLICTS))
        os_mem_free(reinterpret_cast<void*>(b));
    };
    s.note = [](std::uintptr_t, std::uint16_t text) { g_seen.notes.push_back(text); };
    s.free_space = [] { return g_seen.free; };
    s.push_reload = [] { ++g_seen.reloads; };
    // The outputs are written only when the port has an owner; otherwise they keep the caller's
    // values.
    s.sms_push_owner = [](long port, std::u16string* jar, std::u16string* name) {
      auto it = g_seen.owners.find(port);
      if (it == g_seen.owners.end()) return false;
      *jar = it->second.first;
      *name = it->second.second;
      return true;
    };
    phone([] { ota_reset(); });
    ota_update_url_set(u"");
    ota_notify_forget();
  }
  void TearDown() override {
    phone([] { ota_reset(); });
    ota_services_reset();
    FsTest::TearDown();
  }

  // Makes the heap block that the receive functions take over, which is why no test frees it. The
  // extra byte keeps the request above zero for empty input and is not part of the length passed
  // on.
  static std::uint8_t* heap(const Bytes& b) {
    auto* p = static_cast<std::uint8_t*>(os_mem_alloc(b.size() + 1));
    std::memcpy(p, b.data(), b.size());
    return p;
  }
  // The address vector dies with the lambda, so whatever the installer needs of it later has to be
  // its own copy. 259 is OTA_CONTENT_JAD.
  void send_jad(const std::string& text, const std::string& url = kJadUrl) {
    phone([&] {
      const std::u16string a = u(url);
      std::vector<Ucs2Char> addr(a.begin(), a.end());
      addr.push_back(0);
      ota_jad_received(addr.data(), 259, heap(bytes_of(text)), static_cast<std::uint32_t>(text.size()));
    });
  }
  // Answers the latest fetch. A failing ASSERT here leaves only this helper, not the test that
  // called it, so the test's later expectations still run.
  void send_fetched_jar(const Bytes& jar) {
    ASSERT_NE(g_seen.request, nullptr);
    // The browser hands back an address of its own: the same text, another block.
    ASSERT_FALSE(g_seen.fetched.empty());
    const std::u16string a = u(g_seen.fetched.back());
    std::vector<Ucs2Char> copy(a.begin(), a.end());
    copy.push_back(0);
    // Guarantees that the reply really comes from another block; a match by pointer instead of by
    // text would then fail the tests that use this helper.
    ASSERT_NE(copy.data(), g_seen.request->jar_address);
    phone([&] { ota_jar_received(copy.data(), 260, heap(jar), static_cast<std::uint32_t>(jar.size())); });
  }
  void confirm() { phone([] { ota_install_confirmed(); }); }
  Bytes file(const char16_t* path) {
    Bytes b;
    phone([&] { b = fs_test::read_file(path); });
    return b;
  }
  bool exists(const char16_t* path) {
    bool e = false;
    phone([&] { e = pmm_file_exists(path); });
    return e;
  }
  // Searches all events since the last Seen{}. The code is compared first because the first
  // argument of OTA_EVENT_UPDATE_END is not a question kind.
  bool asked(std::uintptr_t kind) const {
    for (const Event& e : g_seen.events)
      if (e.code == OTA_EVENT_QUESTION && e.a == kind) return true;
    return false;
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const Post& p : g_seen.posts) out.push_back(p.body);
    return out;
  }
};

TEST(UrlResolve, ReferencesAgainstTheDescriptorAddress) {
  struct Case {
    const char* base;
    const char* ref;
    const char* want;  // null: refused
  };
  // The rules behind the rows: ".." stops at the root, so three of them from /a/b/ still give
  // /s.jar; the base's query is dropped while the reference's is kept; a base without a path gains
  // a "/"; "//host" takes over the base's scheme; schemes match in either case and keep their
  // spelling.
  const Case cases[] = {
      {"http://h/a/b/s.jad", "s.jar", "http://h/a/b/s.jar"},
      {"http://h/a/b/s.jad", "./x/s.jar", "http://h/a/b/x/s.jar"},
      {"http://h/a/b/s.jad", "../s.jar", "http://h/a/s.jar"},
      {"http://h/a/b/s.jad", "../../../s.jar", "http://h/s.jar"},
      {"http://h/a/b/s.jad", "/abs/s.jar", "http://h/abs/s.jar"},
      {"http://h/a/b/s.jad", "/abs/../s.jar", "http://h/s.jar"},
      {"http://h/a/b/s.jad", "//other:8080/x", "http://other:8080/x"},
      {"https://h/a/s.jad", "//other/x", "https://other/x"},
      {"http://h/a/b/s.jad", "http://o/s.jar", "http://o/s.jar"},
      {"http://h/a/b/s.jad", "HTTPS://o/s.jar", "HTTPS://o/s.jar"},
      {"http://h/a/b/s.jad", "HtTp://o/s.jar", "HtTp://o/s.jar"},
      {"http://h/a/b/s.jad", "s.jar?v=2", "http://h/a/b/s.jar?v=2"},
      {"http://h/a/b/s.jad?id=1", "s.jar", "http://h/a/b/s.jar"},
      {"http://h:81", "s.jar", "http://h:81/s.jar"},
      {"http://h/a/", "s.jar", "http://h/a/s.jar"},
      {"HTTP://h/a/s.jad", "s.jar", "HTTP://h/a/s.jar"},
      {"http://h/a/b/s.jad", "ftp://o/s.jar", nullptr},
      {"http://h/a/b/s.jad", "file:/etc/passwd", nullptr},
      {"http://h/a/b/s.jad", "javascript:x", nullptr},
      {"file:///a/s.jad", "s.jar", nullptr},
      {"s.jad", "s.jar", nullptr},
  };
  for (const Case& c : cases) {
    // Passed in as the reference and overwritten with the absolute address; after a refusal its
    // content is not checked.
    std::u16string a = u(c.ref);
    const bool ok = url_resolve(u(c.base), &a);
    EXPECT_EQ(ok, c.want != nullptr) << c.base << " + " << c.ref;
    if (ok && c.want != nullptr) {
      EXPECT_EQ(u16_to_utf8(a), c.want) << c.base << " + " << c.ref;
    }
  }
  std::u16string base;
  EXPECT_TRUE(url_base(u"http://h/a/s.jad", &base));
  EXPECT_EQ(base, u"http://h/a");
  EXPECT_FALSE(url_base(u"nothing", &base));
}

TEST(OtaConfiguration, CldcAndMidpUpToOneZero) {
  struct Case {
    const char16_t* configuration;
    const char16_t* profile;
    bool ok;
  };
  // The prefix is case-sensitive and the version needs a minor part, so "CLDC-1" is refused while
  // "CLDC-1.0.0" passes. Trailing letters and a long run of leading zeros are refused too.
  const Case cases[] = {
      {u"CLDC-1.0", u"MIDP-1.0", true},  {u"CLDC-0.9", u"MIDP-1.0", true},   {u"CLDC-1.0.0", u"MIDP-1.0", true},
      {u"CLDC-1.1", u"MIDP-1.0", false}, {u"CLDC-1.0", u"MIDP-2.0", false},  {u"CLDC-1", u"MIDP-1.0", false},
      {u"cldc-1.0", u"MIDP-1.0", false}, {u"CLDC-1.0", u"CLDC-1.0", false},  {u"", u"MIDP-1.0", false},
      {u"CLDC-", u"MIDP-1.0", false},    {u"CLDC-1.0x", u"MIDP-1.0", false}, {u"CLDC-00000001.0", u"MIDP-1.0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ota_configuration_supported(c.configuration, c.profile), c.ok) << u16_to_utf8(c.configuration);
}

TEST_F(Ota, RelativeJarAddressIsFetchedStoredAndReported) {
  const Bytes jar = jar_fixture(manifest());
  ASSERT_FALSE(jar.empty()) << "python3 zipfile";
  const std::string descriptor = jad(jar.size());
  send_jad(descriptor);
  ASSERT_TRUE(asked(OTA_ASK_INSTALL));
  // The descriptor alone must not start a transfer; the fetch waits for the user's confirmation.
  EXPECT_TRUE(g_seen.fetched.empty());
  confirm();
  ASSERT_EQ(g_seen.fetched, std::vector<std::string>{"http://h.test/apps/worm/Worm.jar"});
  send_fetched_jar(jar);
  ASSERT_EQ(g_seen.posts.size(), 1u);
  EXPECT_EQ(g_seen.posts[0].address, "http://h.test/notify?id=7");
  EXPECT_EQ(g_seen.posts[0].body, "900 Success");
  EXPECT_EQ(g_seen.posts[0].headers, (Bytes{0x91, 0x83}));
  EXPECT_EQ(g_seen.posts[0].method, OTA_POST_METHOD);
  EXPECT_TRUE(asked(OTA_ASK_START));
  EXPECT_TRUE(g_seen.notes.empty());
  EXPECT_EQ(file(u"/PMM/Java/MyApps/Worm/Worm.jad"), bytes_of(descriptor));
  EXPECT_EQ(file(u"/PMM/Java/MyApps/Worm/Worm.jar"), jar);
  // The bookmark holds the descriptor's address with two bytes per character, low byte first and
  // no terminator: the 27 characters of kJadUrl make 54 bytes.
  Bytes bookmark;
  for (char c : std::string(kJadUrl)) bookmark.insert(bookmark.end(), {static_cast<std::uint8_t>(c), 0});
  EXPECT_EQ(file(u"/PMM/Java/MyApps/Worm/bookmark"), bookmark);
  EXPECT_EQ(g_seen.reloads, 1);
  EXPECT_FALSE(g_seen.raised_level_at_network);
  // The record is released once the installation ends, but the notify address outlives it so that
  // the server's reply can still be recognised. Only ota_notify_forget drops it.
  phone([] {
    EXPECT_EQ(ota_record_get(), nullptr);
    const std::u16string notify = u"http://h.test/notify?id=7";
    std::vector<Ucs2Char> a(notify.begin(), notify.end());
    a.push_back(0);
    EXPECT_TRUE(ota_is_notify_reply(a.data()));
    ota_notify_forget();
    EXPECT_FALSE(ota_is_notify_reply(a.data()));
  });
}

TEST_F(Ota, ArchiveFailuresAreReportedAndStoreNothing) {
  struct Case {
    const char* what;
    std::string manifest;
    long size_delta;
    const char* status;
    std::uint16_t note;
  };
  // The first row lets the descriptor claim one byte more than the archive has. The last two share
  // status 905 but differ in the note: an unsupported configuration gets a note of its own, 183,
  // instead of 187.
  const Case cases[] = {
      {"another size", manifest(), 1, "904 JAR size mismatch", OTA_NOTE_MISMATCH},
      {"another version", manifest("Worm", "1.0.1"), 0, "905 Attribute Mismatch", OTA_NOTE_MISMATCH},
      {"CLDC-1.1", manifest("Worm", "1.0.0", "Orvel", "CLDC-1.1"), 0, "905 Attribute Mismatch", OTA_NOTE_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    g_seen = Seen{};
    const Bytes jar = jar_fixture(c.manifest);
    // The sum is formed in signed arithmetic so that size_delta could also be negative.
    send_jad(jad(static_cast<std::size_t>(static_cast<long>(jar.size()) + c.size_delta)));
    confirm();
    send_fetched_jar(jar);
    EXPECT_EQ(statuses(), std::vector<std::string>{c.status}) << c.what;
    EXPECT_EQ(g_seen.notes, std::vector<std::uint16_t>{c.note}) << c.what;
    EXPECT_FALSE(exists(u"/PMM/Java/MyApps/Worm/Worm.jar")) << c.what;
    EXPECT_FALSE(exists(u"/PMM/Java/MyApps/Worm/Worm.jad")) << c.what;
    // A failed installation has to release its record as well; the next case starts without a
    // reset in between.
    phone([] { EXPECT_EQ(ota_record_get(), nullptr); });
  }
}

TEST_F(Ota, SizeLimitsOfDescriptorAndArchive) {
  struct Case {
    std::string size;
    bool fetched;
  };
  // The sizes are text so that a negative one can be written into the descriptor. 61440 is
  // OTA_JAR_MAX and still allowed; "-1" is refused with the same too-large note as 61441.
  const Case cases[] = {{"61440", true}, {"61441", false}, {"-1", false}};
  for (const Case& c : cases) {
    g_seen = Seen{};
    send_jad("MIDlet-Name: Worm\nMIDlet-Version: 1.0.0\nMIDlet-Vendor: Orvel\nMIDlet-Jar-URL: W.jar\n"
             "MIDlet-Jar-Size: " + c.size + "\n");
    confirm();
    EXPECT_EQ(g_seen.fetched.size(), c.fetched ? 1u : 0u) << c.size;
    if (!c.fetched) {
      EXPECT_EQ(g_seen.notes, std::vector<std::uint16_t>{OTA_NOTE_TOO_LARGE}) << c.size;
    }
    // The accepted case is still waiting for its archive here; without the reset it would run into
    // the next case.
    phone([] { ota_reset(); });
  }
  // Descriptors of 2047 and 2048 bytes.
  for (std::size_t length : {2047u, 2048u}) {
    g_seen = Seen{};
    std::string text = jad(100);
    while (length - text.size() > 100) text += "X-Pad: " + std::string(100 - 8, 'p') + "\n";
    // Each full padding line is 100 bytes: 7 for "X-Pad: ", 92 letters and the line break. The
    // basic descriptor has 150 bytes, so 18 such lines bring it to 1950, and this last line fills
    // the remaining 97 or 98. The remainder must be at least 8, or the letter count would wrap
    // around.
    text += "X-Pad: " + std::string(length - text.size() - 8, 'p') + "\n";
    ASSERT_EQ(text.size(), length);
    send_jad(text);
    EXPECT_EQ(asked(OTA_ASK_INSTALL), length == 2047) << length;
    EXPECT_EQ(g_seen.notes, length == 2047 ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{OTA_NOTE_INVALID});
  }
  // An archive that arrives too large.
  g_seen = Seen{};
  // The descriptor claims exactly 61440 and passes, then 61441 bytes arrive. The expected note is
  // the too-large one, so the limit wins over the size mismatch that is also present.
  send_jad(jad(61441 - 1));
  confirm();
  send_fetched_jar(Bytes(61441, 7));
  EXPECT_EQ(g_seen.notes, std::vector<std::uint16_t>{OTA_NOTE_TOO_LARGE});
  EXPECT_FALSE(exists(u"/PMM/Java/MyApps/Worm/Worm.jar"));
}

TEST_F(Ota, DescriptorsThatWouldFetchOrWriteElsewhereAreInvalid) {
  struct Case {
    const char* what;
    std::string text;
    std::string url;
    std::uint16_t note;
  };
  const std::string long_url = "http://h.test/" + std::string(241, 'a') + ".jad";  // 259 characters
  // Together with long_url this brackets the address limit: 254 characters are accepted and 259
  // refused.
  const std::string fits_url = "http://h.test/" + std::string(240 - 4, 'a') + ".jad";  // 254
  // The suite's name becomes a folder and file name, so separators and ".." could lead out of
  // MyApps. The overlong archive address is relative and short of nothing but room: resolved, it
  // has 19 + 264 = 283 characters. Only the incomplete descriptor gets the mismatch note.
  const Case cases[] = {
      {"ftp archive", jad(10, "1.0.0", "Worm", "ftp://h.test/Worm.jar"), kJadUrl, OTA_NOTE_INVALID},
      {"name with a separator", jad(10, "1.0.0", "../Worm"), kJadUrl, OTA_NOTE_INVALID},
      {"name ..", jad(10, "1.0.0", ".."), kJadUrl, OTA_NOTE_INVALID},
      {"name with a backslash", jad(10, "1.0.0", "a\\b"), kJadUrl, OTA_NOTE_INVALID},
      {"address too long", jad(10), long_url, OTA_NOTE_INVALID},
      {"archive address too long", jad(10, "1.0.0", "Worm", std::string(260, 'j') + ".jar"), kJadUrl, OTA_NOTE_INVALID},
      {"incomplete", "MIDlet-Name: Worm\nMIDlet-Version: 1.0.0\n", kJadUrl, OTA_NOTE_MISMATCH},
  };
  for (const Case& c : cases) {
    g_seen = Seen{};
    // There is no confirm() in this loop: these descriptors are refused on arrival, before the
    // user is asked anything.
    send_jad(c.text, c.url);
    EXPECT_EQ(g_seen.notes, std::vector<std::uint16_t>{c.note}) << c.what;
    EXPECT_FALSE(asked(OTA_ASK_INSTALL)) << c.what;
    phone([] { EXPECT_EQ(ota_record_get(), nullptr); });
  }
  g_seen = Seen{};
  ASSERT_EQ(fits_url.size(), 254u);
  send_jad(jad(10), fits_url);
  EXPECT_TRUE(asked(OTA_ASK_INSTALL));
}

TEST_F(Ota, AnotherSuiteInTheFolderStaysAsItWas) {
  struct Case {
    const char* what;
    std::string installed_name, installed_vendor, new_name;
  };
  // Folder and file names keep only the first 35 characters of a suite's name, so names ending in
  // "A" and "B" after 35 equal letters meet in the same folder.
  const std::string long35 = std::string(35, 'W');
  const Case cases[] = {
      {"another vendor", "Worm", "Other", "Worm"},
      {"names sharing 35 characters", long35 + "A", "Orvel", long35 + "B"},
  };
  for (const Case& c : cases) {
    g_seen = Seen{};
    const std::u16string folder = u"/PMM/Java/MyApps/" + u(c.new_name.substr(0, 35));
    const std::string old_jad = "MIDlet-Name: " + c.installed_name + "\nMIDlet-Version: 1.0.0\nMIDlet-Vendor: " +
                                c.installed_vendor + "\n";
    const Bytes old_jar(50, 3);
    // The two parent folders may already exist in the second pass, so their results are ignored.
    // The suite's folder must be new, which relies on its removal at the end of each pass.
    phone([&] {
      pmm_mkdir(P(u"/PMM/Java"));
      pmm_mkdir(P(u"/PMM/Java/MyApps"));
      ASSERT_EQ(pmm_mkdir(P(folder.c_str())), 0);
      ASSERT_TRUE(fs_test::write_file((folder + u"/" + u(c.new_name.substr(0, 35)) + u".jad").c_str(), bytes_of(old_jad)));
      ASSERT_TRUE(fs_test::write_file((folder + u"/" + u(c.new_name.substr(0, 35)) + u".jar").c_str(), old_jar));
    });
    const Bytes jar = jar_fixture(manifest(c.new_name, "2.0.0"));
    send_jad(jad(jar.size(), "2.0.0", c.new_name));
    confirm();
    // The occupied folder is enough to bring up the update question. That it belongs to a
    // different suite leads to the refusal only after the archive has been delivered, and the old
    // files must survive that.
    ASSERT_TRUE(asked(OTA_ASK_UPDATE)) << c.what;
    phone([] { ota_update_confirmed(); });
    send_fetched_jar(jar);
    EXPECT_EQ(statuses(), std::vector<std::string>{"905 Attribute Mismatch"}) << c.what;
    // The server is told 905, as for other mismatches, but the user sees the not-stored note, 182.
    EXPECT_EQ(g_seen.notes, std::vector<std::uint16_t>{OTA_NOTE_NOT_STORED}) << c.what;
    const std::u16string base = folder + u"/" + u(c.new_name.substr(0, 35));
    EXPECT_EQ(file((base + u".jad").c_str()), bytes_of(old_jad)) << c.what;
    EXPECT_EQ(file((base + u".jar").c_str()), old_jar) << c.what;
    phone([&] { suite_folder_remove(u(c.new_name.substr(0, 35)), u"/PMM/Java/MyApps"); });
  }
}

TEST_F(Ota, UpdatesByInstalledAndOfferedVersion) {
  const Bytes old_jar = jar_fixture(manifest("Worm", "1.2.0"));
  send_jad(jad(old_jar.size(), "1.2.0"));
  confirm();
  send_fetched_jar(old_jar);
  ASSERT_EQ(statuses(), std::vector<std::string>{"900 Success"});
  // Stands for data the installed suite has saved; refused and successful updates alike must leave
  // it untouched.
  phone([] {
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/Java/MyApps/Worm/RMS")), 0);
    ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Worm/RMS/scores", fs_test::pattern(30, 1)));
  });
  struct Case {
    const char* offered;
    bool replaced;
  };
  // The order matters: both refused versions are compared with the installed 1.2.0 and old_jar,
  // and only the last row replaces them. Equal versions count as not newer.
  const Case cases[] = {{"1.2.0", false}, {"1.1.9", false}, {"1.2.1", true}};
  const std::string update_url = "http://h.test/apps/Worm.jad";
  for (const Case& c : cases) {
    g_seen = Seen{};
    // Has to be set again in each pass, because one descriptor uses it up.
    ota_update_url_set(u(update_url));
    const Bytes jar = jar_fixture(manifest("Worm", c.offered));
    send_jad(jad(jar.size(), c.offered), update_url);
    EXPECT_FALSE(asked(OTA_ASK_INSTALL)) << c.offered;
    if (c.replaced) {
      // With a newer version the fetch starts straight away; an update check needs no confirm().
      ASSERT_EQ(g_seen.fetched.size(), 1u);
      send_fetched_jar(jar);
      EXPECT_EQ(statuses(), std::vector<std::string>{"900 Success"});
      EXPECT_EQ(file(u"/PMM/Java/MyApps/Worm/Worm.jar"), jar);
    } else {
      EXPECT_TRUE(g_seen.fetched.empty()) << c.offered;
      EXPECT_EQ(file(u"/PMM/Java/MyApps/Worm/Worm.jar"), old_jar);
    }
    // An update check reports its outcome through this single event, whose second value is 0 or a
    // note number. The ordinary note service stays silent, and no start question follows.
    ASSERT_EQ(g_seen.events.size(), 1u) << c.offered;
    EXPECT_EQ(g_seen.events[0].code, OTA_EVENT_UPDATE_END);
    EXPECT_EQ(g_seen.events[0].b, c.replaced ? 0u : OTA_NOTE_NO_NEWER) << c.offered;
    EXPECT_TRUE(g_seen.notes.empty());
    EXPECT_EQ(file(u"/PMM/Java/MyApps/Worm/RMS/scores"), fs_test::pattern(30, 1)) << c.offered;
  }
  // The update address is used once: the next descriptor from it is an ordinary install,
  // which finds the suite and asks whether to update it.
  g_seen = Seen{};
  send_jad(jad(100, "1.3.0"), update_url);
  EXPECT_TRUE(asked(OTA_ASK_INSTALL));
  confirm();
  EXPECT_TRUE(asked(OTA_ASK_UPDATE));
  // The archive has not been delivered yet, so the record is still there and shows install_kind 1
  // for the accepted update.
  phone([] {
    ota_update_confirmed();
    ASSERT_NE(ota_record_get(), nullptr);
    EXPECT_EQ(ota_record_get()->install_kind, 1);
  });
  EXPECT_EQ(g_seen.fetched.size(), 1u);
}

TEST_F(Ota, ArchiveServedAloneInstallsFromItsManifestWithoutAReport) {
  // The manifest names a notify address on purpose: an archive that came without a descriptor is
  // installed without posting to it.
  const Bytes jar = jar_fixture(manifest() + "MIDlet-Install-Notify: http://h.test/n\n");
  const std::u16string address = u"http://h.test/Worm.jar";
  phone([&] {
    std::vector<Ucs2Char> a(address.begin(), address.end());
    a.push_back(0);
    ota_jar_received(a.data(), 260, heap(jar), static_cast<std::uint32_t>(jar.size()));
  });
  ASSERT_TRUE(asked(OTA_ASK_INSTALL));
  confirm();
  EXPECT_TRUE(g_seen.fetched.empty());
  EXPECT_TRUE(g_seen.posts.empty());
  EXPECT_TRUE(asked(OTA_ASK_START));
  EXPECT_EQ(file(u"/PMM/Java/MyApps/Worm/Worm.jar"), jar);
  // No descriptor was downloaded, yet the stored suite still gets a ".jad" file with content.
  EXPECT_FALSE(file(u"/PMM/Java/MyApps/Worm/Worm.jad").empty());
  // No manifest: note 187, nothing kept.
  g_seen = Seen{};
  phone([&] {
    std::vector<Ucs2Char> a(address.begin(), address.end());
    a.push_back(0);
    ota_jar_received(a.data(), 260, heap(Bytes(100, 1)), 100);
    EXPECT_EQ(ota_record_get(), nullptr);
  });
  EXPECT_EQ(g_seen.notes, std::vector<std::uint16_t>{OTA_NOTE_MISMATCH});
}

TEST_F(Ota, MissingSpaceIsAskedForThenTheInstallContinues) {
  const Bytes jar = jar_fixture(manifest());
  const std::string text = jad(jar.size()) + "MIDlet-Data-Size: 500\n";
  send_jad(text);
  // Lowered only after the descriptor was accepted, so the shortage is met on confirmation: the
  // first event is the install question, the second the memory question.
  g_seen.free = 100;
  confirm();
  ASSERT_EQ(g_seen.events.size(), 2u);
  EXPECT_EQ(g_seen.events[1].a, OTA_ASK_MEMORY);
  // The need is archive plus descriptor plus bookmark, at two bytes per address character, plus
  // the 500 bytes from MIDlet-Data-Size. The question carries the shortfall, not the total, and
  // free space equal to the need is enough to go on.
  const std::uintptr_t needed = jar.size() + text.size() + 2 * std::strlen(kJadUrl) + 500;
  EXPECT_EQ(g_seen.events[1].b, needed - 100);
  EXPECT_TRUE(g_seen.fetched.empty());
  g_seen.free = static_cast<std::uint32_t>(needed);
  phone([] { ota_continue(); });
  EXPECT_EQ(g_seen.fetched.size(), 1u);
}

TEST_F(Ota, SmsPortsOwnedByOtherSuites) {
  const std::u16string mine = u"/PMM/Java/MyApps/Worm/Worm.jar";
  g_seen.owners[5000] = {u"/PMM/Java/MyApps/Chat/Chat.jar", u"Chat"};
  g_seen.owners[5001] = {mine, u"Worm"};
  g_seen.owners[5002] = {u"/PMM/Java/MyApps/Chat/Chat.jar", u"Chat"};
  g_seen.owners[5003] = {u"/PMM/Java/JavaGames/Pong/Pong.jar", u"Pong"};
  struct Case {
    std::string handlers;
    int result;
    std::u16string list;
  };
  // A port without an owner or owned by the suite itself is no conflict. Ports 5000 and 5002 both
  // belong to Chat, which is listed once, and the "com.orvel.sms:" form of the third line is
  // recognised as well.
  const Case cases[] = {
      {"", 1, u""},
      {"Orvel-SMS-Handler-1: sms://:5001, W\n", 1, u""},
      {"Orvel-SMS-Handler-1: sms://:4999, W\n", 1, u""},
      {"Orvel-SMS-Handler-1: sms://:5000, W\nOrvel-SMS-Handler-2: sms://:5002, W\n"
       "Orvel-SMS-Handler-3: com.orvel.sms://:5003, W\n", 0, u"Chat\nPong\n"},
      {"Orvel-SMS-Handler-2: sms://:5000, W\n", 1, u""},  // the lines start at 1
  };
  for (const Case& c : cases) {
    std::u16string list;
    EXPECT_EQ(sms_port_conflicts(mine, jad(10) + c.handlers, &list), c.result) << c.handlers;
    EXPECT_EQ(list, c.list) << c.handlers;
  }
  // A conflict takes the place of the install question, which is not asked at this stage.
  send_jad(jad(10) + "Orvel-SMS-Handler-1: sms://:5000, W\n");
  EXPECT_TRUE(asked(OTA_ASK_SMS_CONFLICTS));
  EXPECT_FALSE(asked(OTA_ASK_INSTALL));
}

}  // namespace
