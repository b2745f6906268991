// Installing suites from the PC into a real file store: the copies equal the PC's files, the
// size rules, a descriptor made from the manifest, and the per-suite network setting.
#include "mmi/apps/java/suite_install.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/services/emulator_report.h"
#include "java/vm/jar_testutil.h"
#include "platform/fs/fs_fixture.h"

namespace {

using fs_test::Bytes;

std::vector<std::string> g_infos;

class SuiteInstall : public fs_test::FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    g_infos.clear();
    EmulatorReportHooks hooks;
    hooks.info_box = [](const char* text) { g_infos.push_back(text); };
    EmulatorReportSetHooks(hooks);
  }
  void TearDown() override {
    EmulatorReportSetHooks({});
    FsTest::TearDown();
  }
  std::string host(const std::string& name, const Bytes& bytes) {
    const std::string path = (std::filesystem::path(dir_.path()) / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
  int install(const std::string& path) {
    int r = 0;
    phone([&] { r = suite_install_from_host(path, false, nullptr); });
    return r;
  }
  Bytes stored(const char16_t* path) {
    Bytes b;
    phone([&] { b = fs_test::read_file(path); });
    return b;
  }
};

TEST_F(SuiteInstall, AnArchiveAndItsDescriptorAreCopiedByteForByte) {
  const Bytes jar = fs_test::pattern(5000, 1), jad = bytes_of("MIDlet-Name: A\nMIDlet-Jar-URL: App.jar\n");
  const std::string path = host("App.jar", jar);
  host("App.jad", jad);
  EXPECT_EQ(install(path), 1);
  EXPECT_EQ(stored(u"/PMM/Java/MyApps/App/App.jar"), jar);
  EXPECT_EQ(stored(u"/PMM/Java/MyApps/App/App.jad"), jad);
  std::vector<std::u16string> names;
  phone([&] { names = fs_test::names(u"/PMM/Java/MyApps/App", PMM_DIR_FOLDERS); });
  EXPECT_EQ(names, std::vector<std::u16string>{u"SMS"});
  EXPECT_TRUE(g_infos.empty());
}

TEST_F(SuiteInstall, ADescriptorBringsTheArchiveItNamesNotItsWholeFolder) {
  const Bytes jar = fs_test::pattern(3000, 4), jad = bytes_of("MIDlet-Name: D\r\nMIDlet-Jar-URL:  other.jar \r\n");
  host("other.jar", jar);
  host("unrelated.txt", bytes_of("not part of the suite"));
  EXPECT_EQ(install(host("D.jad", jad)), 1);
  EXPECT_EQ(stored(u"/PMM/Java/MyApps/D/D.jad"), jad);
  // Stored under the descriptor's name, where the Java task looks for the classes.
  EXPECT_EQ(stored(u"/PMM/Java/MyApps/D/D.jar"), jar);
  std::vector<std::u16string> files;
  phone([&] { files = fs_test::names(u"/PMM/Java/MyApps/D", PMM_DIR_FILES); });
  EXPECT_EQ(files.size(), 2u);
  EXPECT_TRUE(g_infos.empty());
}

TEST_F(SuiteInstall, SizesAbove64kWarnAndAbove100kAreStoredButNotInstalled) {
  const Bytes big = fs_test::pattern(70000, 2), huge = fs_test::pattern(110000, 3);
  EXPECT_EQ(install(host("Big.jar", big)), 1);
  ASSERT_EQ(g_infos.size(), 1u);
  EXPECT_EQ(g_infos[0], "The midlet is larger than the phone can handle max is 64k");
  EXPECT_EQ(stored(u"/PMM/Java/MyApps/Big/Big.jar"), big);
  g_infos.clear();
  EXPECT_EQ(install(host("Huge.jar", huge)), 0);
  EXPECT_TRUE(g_infos.empty());
  EXPECT_EQ(stored(u"/PMM/Java/MyApps/Huge/Huge.jar"), huge);
}

TEST_F(SuiteInstall, AFileNameThatNamesNoFolderIsRefused) {
  for (const char* name : {"..jar", "...jar", ".jar"}) {
    g_infos.clear();
    EXPECT_EQ(install(host(name, fs_test::pattern(100, 5))), 0) << name;
    ASSERT_EQ(g_infos.size(), 1u) << name;
    EXPECT_EQ(g_infos[0], "Unable to create java directory in phone");
  }
  std::vector<std::u16string> files;
  phone([&] { files = fs_test::names(u"/PMM/Java/MyApps", PMM_DIR_FILES); });
  EXPECT_TRUE(files.empty());
}

TEST_F(SuiteInstall, AnArchiveWithoutItsDescriptorGetsOneFromItsManifest) {
  const std::string manifest = "MIDlet-Name: M\r\nMIDlet-1: M, , M\r\n";
  const auto zip = jvm::testutil::make_zip({{"META-INF/MANIFEST.MF", manifest, true}});
  const Bytes jar(zip.begin(), zip.end());
  // The descriptor beside it is missing: no descriptor.
  EXPECT_EQ(install(host("M.jar", jar)), 1);
  EXPECT_TRUE(stored(u"/PMM/Java/MyApps/M/M.jad").empty());
  // Unreadable (a folder of that name): one is made from the manifest.
  std::filesystem::create_directory(std::filesystem::path(dir_.path()) / "N.jad");
  EXPECT_EQ(install(host("N.jar", jar)), 1);
  const std::string want =
      "MIDlet-Name: M\nMIDlet-1: M, , M\nMIDlet-Jar-URL: N.jar\nMIDlet-Jar-Size: " + std::to_string(jar.size()) + "\n";
  EXPECT_EQ(stored(u"/PMM/Java/MyApps/N/N.jad"), bytes_of(want));
}

TEST_F(SuiteInstall, CopyResultsOfMissingAndOverlongSources) {
  long missing = 1, overlong = 1;
  phone([&] {
    missing = host_file_copy((std::filesystem::path(dir_.path()) / "none.jar").string(), u"/PMM/Java/MyApps/x.jar");
    overlong = host_file_copy(std::string(261, 'a'), u"/PMM/Java/MyApps/x.jar");
  });
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(overlong, -2);
}

TEST_F(SuiteInstall, TheNetworkSettingIsReadAsALittleEndianNumber) {
  struct Case {
    Bytes file;  // empty: no file
    int setting;
  };
  const Case cases[] = {{{}, 2}, {{3, 0, 0, 0}, 3}, {{1, 0, 0, 0}, 1}, {{7, 0, 0, 0}, 7}, {{2, 0}, 1}};
  for (const Case& c : cases) {
    int got = 0;
    phone([&] {
      pmm_mkdir(fs_test::P(u"/PMM/Java/MyApps/S"));
      pmm_remove(fs_test::P(u"/PMM/Java/MyApps/S/netaccess"));
      if (!c.file.empty()) fs_test::write_file(u"/PMM/Java/MyApps/S/netaccess", c.file);
      got = suite_netaccess_get(u"S");
    });
    EXPECT_EQ(got, c.setting) << c.file.size() << " bytes";
  }
}

}  // namespace
