#include "host/services/shell_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_notes;
void note(const char* text) { g_notes.emplace_back(text); }

class ShellFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("z7k4_files_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ShellSetWorkingDirectory(dir_.string());
    ShellFileSetReporters(note, note);
    g_notes.clear();
  }
  void TearDown() override {
    ShellFileSetReporters(nullptr, nullptr);
    ShellSetWorkingDirectory("");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(ShellFiles, CreateWriteLengthAndReadBack) {
  const char data[] = "page data";
  const std::uint32_t rel = kShellFileRelative;
  EXPECT_EQ(ShellFileAccess("State\\pmm_page_0", (void*)data, 0, 9, rel | kShellFileCreate | kShellFileWrite, nullptr), 1u);
  EXPECT_TRUE(fs::exists(dir_ / "State" / "pmm_page_0"));
  EXPECT_EQ(ShellFileAccess("State\\pmm_page_0", nullptr, 0, 0, rel | kShellFileLength, nullptr), 9u);
  char back[4] = {};
  EXPECT_EQ(ShellFileAccess("State/pmm_page_0", back, 5, 4, rel | kShellFileRead, nullptr), 1u);
  EXPECT_EQ(std::string(back, 4), "data");
  // Asking past the end of a file that holds nothing more is fine; a short read in the
  // middle is not.
  char big[64] = {};
  EXPECT_EQ(ShellFileAccess("State/pmm_page_0", big, 0, 64, rel | kShellFileRead, nullptr), 1u);
  EXPECT_TRUE(g_notes.empty());
}

TEST_F(ShellFiles, FailuresAreReportedUnlessQuiet) {
  char buf[4];
  EXPECT_EQ(ShellFileAccess("missing.dat", buf, 0, 4, kShellFileRead | kShellFileRelative, nullptr), 0u);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].rfind("File missing.dat not found\n\nFilesystem error message:\n", 0), 0u) << g_notes[0];
  EXPECT_EQ(ShellFileAccess("missing.dat", buf, 0, 4, kShellFileRead | kShellFileRelative | kShellFileQuiet, nullptr), 0u);
  EXPECT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(ShellFileAccess("missing.dat", buf, 0, 4, kShellFileRead | kShellFileRelative, "Language package x does not exists"), 0u);
  EXPECT_EQ(g_notes.back(), "Language package x does not exists");
  std::ofstream(dir_ / "empty.dat").close();
  EXPECT_EQ(ShellFileAccess("empty.dat", buf, 0, 4, kShellFileRead | kShellFileRelative, nullptr), 0u);
  EXPECT_EQ(g_notes.back().rfind("File empty.dat not valid", 0), 0u);
}

TEST_F(ShellFiles, RelativePathsCannotLeaveTheWorkingDirectory) {
  char buf[4];
  for (const char* bad : {"..\\secret", "a/../../secret", "/etc/passwd", ""}) {
    EXPECT_EQ(ShellFileAccess(bad, buf, 0, 4, kShellFileCreate | kShellFileWrite | kShellFileRelative | kShellFileQuiet, nullptr), 0u) << bad;
  }
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "secret"));
}

TEST(ShellPackage, NameIsCutToItsBuffer) {
  char out[kShellPackageNameBytes];
  ShellSetPackageName(std::string(300, 'p'));
  EXPECT_EQ(std::string(ShellPackageName(out)).size(), 251u);
  ShellSetPackageName("english.lpk");
  EXPECT_STREQ(ShellPackageName(out), "english.lpk");
}

}  // namespace
