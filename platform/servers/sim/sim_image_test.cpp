#include "platform/servers/sim/sim_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/services/emulator_report.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"

namespace {

namespace fs = std::filesystem;
using namespace sim_field;

std::vector<std::string> g_notes;

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
std::size_t traced(const std::string& text) {
  std::size_t n = 0;
  for (const auto& line : trace_ring_snapshot()) n += line.find(text) != std::string::npos;
  return n;
}

class SimImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sim_image_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    sim_image_reset();
    sim_file_dir_set(dir_.string());
    trace_ring_reset();
    trace_filter_set({"ALL"});
    esim_switches().trace_ring = true;
    g_notes.clear();
    EmulatorReportHooks hooks;
    hooks.info_box = [](const char* t) { g_notes.emplace_back(t); };
    EmulatorReportSetHooks(hooks);
  }
  void TearDown() override {
    EmulatorReportReset();
    esim_switches().trace_ring = false;
    trace_ring_reset();
    sim_image_reset();
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  fs::path file() const { return dir_ / "sim_init.sd"; }
  fs::path dir_;
};

TEST_F(SimImageFile, AFirstStartMakesTheDefaultImageWithTheSettingsCodes) {
  SimCodes codes;
  codes.pin = "2468";
  codes.puk2 = "11223344";
  sim_default_codes_set(codes);
  sim_read();
  const auto bytes = file_bytes(file());
  ASSERT_EQ(bytes.size(), SIM_IMAGE_SIZE);
  const SimImage want = sim_default_image();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), want.begin()));
  EXPECT_EQ(sim_image, want);
  EXPECT_EQ(sim_text(PIN, 8), "2468");
  EXPECT_EQ(sim_text(PUK2, 8), "11223344");
  EXPECT_EQ(sim_text(PIN2, 8), "0958");
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(traced("File sim_init.sd has been created."), 1u);
  EXPECT_EQ(traced("Using found"), 0u);
  // The next start finds it; a different default no longer matters.
  sim_image_reset();
  sim_file_dir_set(dir_.string());
  sim_read();
  EXPECT_EQ(traced("sim_read: Using found sim_init.sd file."), 1u);
  EXPECT_EQ(traced("has been created"), 1u);
  EXPECT_EQ(sim_image, want);
  for (const auto& line : trace_ring_snapshot()) {
    EXPECT_EQ(line.find("2468"), std::string::npos) << line;
    EXPECT_EQ(line.find("11223344"), std::string::npos) << line;
  }
}

TEST_F(SimImageFile, ShortAndLongFilesAreTakenAsFarAsTheyGoAndReported) {
  const SimImage def = sim_default_image();
  struct Case {
    std::size_t size;
    const char* word;
  } cases[] = {{100, "fewer"}, {SIM_IMAGE_SIZE + 5, "more"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    sim_image_reset();
    sim_file_dir_set(dir_.string());
    g_notes.clear();
    std::vector<std::uint8_t> bytes(c.size, 0x5A);
    write_bytes(file(), bytes);
    sim_read();
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find(c.word), std::string::npos) << g_notes[0];
    const std::size_t held = std::min(c.size, SIM_IMAGE_SIZE);
    for (std::size_t i = 0; i < SIM_IMAGE_SIZE; ++i)
      ASSERT_EQ(sim_image[i], i < held ? 0x5A : def[i]) << "byte " << i;
    EXPECT_EQ(sim_image[PIN_FUNCTIONS], c.size > PIN_FUNCTIONS ? 0x5A : 1);
    sim_write();
    EXPECT_EQ(fs::file_size(file()), SIM_IMAGE_SIZE) << "saved whole";
  }
}

TEST_F(SimImageFile, AFailedSaveLeavesThePreviousFileWhole) {
  sim_read();
  const auto before = file_bytes(file());
  sim_image[PIN_COUNT] = 2;
  // Half-way: the file-size limit stops the write after 4096 bytes.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tiny = old;
  tiny.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  sim_write();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(file_bytes(file()), before);
  EXPECT_EQ(g_notes.size(), 1u);
  sim_write();  // reported once
  EXPECT_FALSE(fs::exists(dir_ / "sim_init.sd.new"));
  // A save that works again writes the change.
  sim_write();
  EXPECT_EQ(file_bytes(file())[PIN_COUNT], 2);
}

// The exit's save: a phonebook write made while running reaches the file; a run that changed
// nothing, or only tidied the image at its start, leaves the file untouched (same inode: a
// save always renames a new file over the old one).
TEST_F(SimImageFile, TheExitSavesOnlyAChangedImage) {
  struct Case {
    const char* what;
    bool write, settle, saved;
  };
  for (const Case& c : {Case{"nothing changed", false, false, false}, Case{"a phonebook write", true, false, true},
                        Case{"the start's tidying", true, true, false}}) {
    SCOPED_TRACE(c.what);
    sim_image_reset();
    sim_file_dir_set(dir_.string());
    write_bytes(file(), std::vector<std::uint8_t>(SIM_IMAGE_SIZE, 0));
    sim_read();
    struct stat before {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    if (c.write) std::copy_n("Anna", 4, sim_image.begin() + ADN + ADN_RECORD);
    if (c.settle) sim_image_settled();
    sim_write_changed();
    struct stat after {};
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.saved);
    EXPECT_EQ(file_bytes(file())[ADN + ADN_RECORD] == 'A', c.saved);
  }
}

TEST_F(SimImageFile, AReReadKeepsUnsavedChangesUnlessTheFileWasEdited) {
  sim_read();
  sim_image[ACM1] = 9;  // changed in the working image only
  sim_read();           // the idle reset
  EXPECT_EQ(sim_image[ACM1], 9) << "an untouched file is not read again";
  auto bytes = file_bytes(file());
  bytes[PIN_FUNCTIONS] = 0;
  write_bytes(file() += ".edit", bytes);
  fs::rename(dir_ / "sim_init.sd.edit", file());
  sim_read();
  EXPECT_EQ(sim_image[PIN_FUNCTIONS], 0) << "an edited file takes effect";
  EXPECT_EQ(sim_image[ACM1], 0);
}

}  // namespace
