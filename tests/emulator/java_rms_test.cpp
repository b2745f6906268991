// A MIDlet's record stores survive emulator runs: four runs of one suite on one working
// folder add records, read them back, fill the file store and find their records intact;
// the host copy under "RDS" follows the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/emulator/emulator_process.h"
#include "tests/emulator/java_menus_run.h"

namespace {

using namespace std::chrono_literals;

std::string jad() { return (std::filesystem::path(Z7K4_MIDLETS_DIR) / "rms" / "Rms.jad").string(); }

// One run to its end (the emulator closes with the MIDlet); its output.
std::string run_once(EmulatorProcess& emu) {
  if (!emu.start({"-Xdescriptor", jad()})) return "(not started)";
  const int rc = emu.wait_exit(150s);
  const std::string out = emu.output();
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.find("failed:"), std::string::npos) << out;
  EXPECT_EQ(out.find("Java reported an error"), std::string::npos) << out;
  return out;
}

std::string host_copy(const EmulatorProcess& emu) {
  std::ifstream in(emu.dir() / "RDS" / "Rms" / "counter", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The counter: the first byte of record 1, after the header and its id and length.
int counter_of(const std::string& copy) { return copy.size() > 24 ? copy[24] : -1; }

bool has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

TEST(RecordStores, PersistAcrossRunsAndSurviveAFullFileStore) {
  EmulatorProcess emu;
  std::string out = run_once(emu);
  // Header 16, then {id, length} and the bytes: 1 + 4096 + 6 + 5 + 6 + 4.
  const std::uintmax_t first_size = 16 + 6 * 8 + 1 + 4096 + 6 + 5 + 6 + 4;
  EXPECT_TRUE(has(out, "stores before none\n")) << out;
  EXPECT_TRUE(has(out, "first run size " + std::to_string(first_size) + "\n")) << out;
  EXPECT_EQ(host_copy(emu).size(), first_size);
  EXPECT_EQ(counter_of(host_copy(emu)), 1);

  out = run_once(emu);
  EXPECT_EQ(counter_of(host_copy(emu)), 2);
  // Seven records added, one deleted: version 8, next id 8, six records.
  EXPECT_TRUE(has(out, "run 2 version 8 next 8 records 6\n")) << out;
  EXPECT_TRUE(has(out, "big record intact\n")) << out;
  EXPECT_TRUE(has(out, "sorted 5=apple 4=banana 6=cherry 7=date\n")) << out;
  EXPECT_TRUE(has(out, "churned 401\n")) << out;
  EXPECT_TRUE(has(out, "size " + std::to_string(first_size) + "\n")) << out;

  out = run_once(emu);
  EXPECT_TRUE(has(out, "run 3 version 9 next 8 records 6\n")) << out;
  EXPECT_TRUE(has(out, "full after ")) << out;

  out = run_once(emu);
  EXPECT_TRUE(has(out, "run 4 version 10 next 8 records 6\n")) << out;
  EXPECT_TRUE(has(out, "counter 3 big 4096 last date\n")) << out;
  EXPECT_TRUE(has(out, "let go of ")) << out;
  EXPECT_EQ(host_copy(emu).size(), first_size);
  EXPECT_EQ(counter_of(host_copy(emu)), 3);
}

}  // namespace

namespace {

using namespace java_menus_test;

// Deleting the suite from the Java menu takes its record stores with its folder: the suite
// installed again finds none.
TEST_F(JavaMenusRun, DeletingASuiteTakesItsRecordStores) {
  ASSERT_TRUE(install(jad(), "first run size "));
  ASSERT_TRUE(run({}));
  ASSERT_TRUE(idle_with_keys());
  ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_9"));
  ASSERT_TRUE(key(KEY_UP, "menu_main_8"));
  ASSERT_TRUE(key(KEY_SELECT, "java_menu_1"));
  ASSERT_TRUE(press_and_wait(KEY_SELECT)) << "the list";
  ASSERT_TRUE(press_and_wait(KEY_SELECT)) << "the suite's options";
  for (int n = 2; n <= 4; ++n) ASSERT_TRUE(press_and_wait(KEY_DOWN)) << "option " << n;
  ASSERT_TRUE(press_and_wait(KEY_SELECT)) << "the question";
  ASSERT_TRUE(press_and_wait(KEY_SELECT)) << "the answer";
  ASSERT_TRUE(frame_becomes("java_list_empty"));
  ASSERT_TRUE(end_run());
  EXPECT_TRUE(install(jad(), "stores before none\n"));
}

}  // namespace
