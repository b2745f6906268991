// Suite folders in a real file store: sizes summed over subfolders, removal of everything
// below a suite, and the installed version.
#include "java/suite/suite_folder.h"

#include <gtest/gtest.h>

#include "java/suite/suite_descriptor.h"
#include "platform/fs/fs_fixture.h"

namespace {

using fs_test::P;

// Raised by the hook that SetUp installs, and reset there so that each test counts from zero.
int g_reloads = 0;

// Gives each test a store with two suites: Worm has a JAD, a JAR and nested folders, Other only a
// JAR. The store calls run inside phone.
class SuiteFolder : public fs_test::FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    g_reloads = 0;
    suite_push_reload_hook_set([] { ++g_reloads; });
    // A suite as the installer and the Java storage leave it.
    phone([] {
      ASSERT_EQ(pmm_mkdir(P(u"/PMM/Java/MyApps/Worm")), 0);
      ASSERT_EQ(pmm_mkdir(P(u"/PMM/Java/MyApps/Worm/RMS")), 0);
      ASSERT_EQ(pmm_mkdir(P(u"/PMM/Java/MyApps/Worm/SMS")), 0);
      ASSERT_EQ(pmm_mkdir(P(u"/PMM/Java/MyApps/Worm/RMS/deep")), 0);
      ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Worm/Worm.jar", fs_test::pattern(3000, 1)));
      // The two lines are 18 and 22 bytes long, the first 40 in the expected sums.
      const std::string jad = "MIDlet-Name: Worm\nMIDlet-Version: 2.3.4\n";
      ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Worm/Worm.jad", fs_test::Bytes(jad.begin(), jad.end())));
      ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Worm/RMS/scores", fs_test::pattern(700, 2)));
      ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Worm/RMS/deep/x", fs_test::pattern(5, 3)));
      ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Worm/SMS/m1", fs_test::pattern(40, 4)));
      ASSERT_EQ(pmm_mkdir(P(u"/PMM/Java/MyApps/Other")), 0);
      ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Other/Other.jar", fs_test::pattern(11, 5)));
    });
  }
  void TearDown() override {
    // The hook is global and would otherwise stay installed after this fixture.
    suite_push_reload_hook_set(nullptr);
    FsTest::TearDown();
  }
};

TEST_F(SuiteFolder, SizesSumEveryFileBelowTheFolder) {
  phone([] {
    // 3785 bytes in all; the 5 come from "RMS/deep/x", two levels down, so they show that the walk
    // recurses.
    EXPECT_EQ(folder_size(u"/PMM/Java/MyApps/Worm"), 3000 + 40 + 700 + 5 + 40);
    EXPECT_EQ(folder_size(u"/PMM/Java/MyApps"), 3000 + 40 + 700 + 5 + 40 + 11);
    // An empty folder gives 0, while a file or a missing path gives -1.
    EXPECT_EQ(folder_size(u"/PMM/Java/JavaGames"), 0);
    EXPECT_EQ(folder_size(u"/PMM/Java/MyApps/Worm/Worm.jar"), -1);
    EXPECT_EQ(folder_size(u"/PMM/Java/Missing"), -1);
  });
}

TEST_F(SuiteFolder, RemovingASuiteTakesEverythingBelowIt) {
  phone([] {
    EXPECT_EQ(suite_folder_remove(u"Worm", u"/PMM/Java/MyApps"), 0);
    PmmStat st{};
    EXPECT_NE(pmm_stat(P(u"/PMM/Java/MyApps/Worm"), &st), 0);
    EXPECT_EQ(fs_test::names(u"/PMM/Java/MyApps"), std::vector<std::u16string>{u"Other"});
    EXPECT_EQ(pmm_current_folder(), FS_ROOT);
    // Nothing to remove, or a name that would climb out: nothing else goes.
    EXPECT_EQ(suite_folder_remove(u"Worm", u"/PMM/Java/MyApps"), -1);
    // Joined to the parent, ".." would lead back to MyApps; the name check refuses it before
    // anything is deleted.
    EXPECT_EQ(suite_folder_remove(u"..", u"/PMM/Java/MyApps/Other"), -1);
    EXPECT_EQ(suite_folder_remove(u"", u"/PMM/Java/MyApps"), -1);
    EXPECT_EQ(fs_test::names(u"/PMM/Java/MyApps"), std::vector<std::u16string>{u"Other"});
  });
  // One removal that works and three that fail, each calling the hook once.
  EXPECT_EQ(g_reloads, 4);
}

TEST_F(SuiteFolder, TheInstalledVersionComesFromTheStoredJad) {
  phone([] {
    EXPECT_EQ(suite_version_installed(u"Worm", 0), u"2.3.4");
    // Other has no JAD, and category 1 looks under JavaGames, so both fall back to the default.
    EXPECT_EQ(suite_version_installed(u"Other", 0), u"0.0.0");
    EXPECT_EQ(suite_version_installed(u"Worm", 1), u"0.0.0");
    EXPECT_EQ(suite_version_installed(u"..", 0), u"0.0.0");
  });
}

}  // namespace
