// The file store across two runs of the whole emulator: the page files left behind hold the
// default folders of the PMM drive once each, and the second start's repair and default tree
// (the start-up's and the Java menu's power-up step's) change nothing. The suite list's
// power-up step leaves its one-byte mark "/PMM/Java/preinstalled" beside the folders.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "platform/fs/fs_node.h"
#include "platform/pmm/pmm_fixture.h"
#include "tests/emulator/emulator_process.h"
#include "tests/emulator/stored_pages.h"
#include "tools/remote_ui/remote_ui_client.h"

namespace {

using namespace std::chrono_literals;
using Record = RemoteUiClient::Record;
using Records = std::map<std::uint16_t, std::vector<std::uint8_t>>;

// One run: up until the phone reports itself on (message 91) and the applications' power-up
// round is over (the start's end starts the Java runtime, traced), then the peer's shutdown.
::testing::AssertionResult run_once(EmulatorProcess& emu) {
  emu.write_settings("TraceFilter=ShellKvmStart\nTraceLog=1\n");
  const std::uint16_t port = free_udp_port("127.0.0.2");
  RemoteUiClient peer;
  std::string err;
  if (!peer.open("127.0.0.2", port, &err)) return ::testing::AssertionFailure() << err;
  peer.set_emulator(port::Endpoint{0x7F000001, port});
  if (!emu.start({"-uiport", std::to_string(port), "-pswsimport", std::to_string(free_udp_port("127.0.0.1")),
                  "-remoteaddress", "127.0.0.2"}))
    return ::testing::AssertionFailure() << "the emulator did not start";
  bool up = false;
  for (auto until = std::chrono::steady_clock::now() + 90s; !up && std::chrono::steady_clock::now() < until;)
    if (auto r = peer.receive(1s); r && r->kind == Record::kPhoneMessage && r->message == 91) up = true;
  if (!up) return ::testing::AssertionFailure() << "the phone never came up: " << emu.output();
  const auto trace = emu.dir() / "LogsAndTraces" / "trace.log";
  bool round_over = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !round_over && std::chrono::steady_clock::now() < until;) {
    std::ifstream in(trace);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    round_over = text.find("ShellKvmStart") != std::string::npos;
    if (!round_over) std::this_thread::sleep_for(200ms);
  }
  if (!round_over) return ::testing::AssertionFailure() << "the start-up never ended: " << emu.output();
  if (!peer.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) return ::testing::AssertionFailure() << err;
  const int code = emu.wait_exit(60s);
  if (code != 0) return ::testing::AssertionFailure() << "exit code " << code << ": " << emu.output();
  return ::testing::AssertionSuccess();
}

using stored_pages::load_pages;

Records group(std::uint8_t g) {
  Records out;
  std::uint16_t i = PMM_NO_INDEX;
  while (pmm_record_next(g, &i) == PMM_OK && i != PMM_NO_INDEX) {
    std::uint32_t size = 0;
    EXPECT_EQ(pmm_record_size(g, i, &size), PMM_OK);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(pmm_record_read(g, i, 0, PMM_TO_END, bytes.data()), PMM_OK);
    out[i] = bytes;
  }
  return out;
}

std::u16string name_of(const FsNode& n) {
  std::u16string s;
  for (Ucs2Char c : n.name) {
    if (!c) break;
    s.push_back(static_cast<char16_t>(c));
  }
  return s;
}

class FileStoreRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    pmm_report_set([](const char*) {}, [](const char*) {});
  }
  void TearDown() override {
    pmm_task_link_set(nullptr);
    pmm_report_set(nullptr, nullptr);
    PhoneHeapDestroy();
  }
};

TEST_F(FileStoreRuns, TheDefaultFoldersExistOnceAndASecondStartChangesNothing) {
  EmulatorProcess emu;
  ASSERT_TRUE(run_once(emu));
  load_pages(emu.dir());
  const Records nodes = group(FS_PMM_GROUP_NODES), data = group(FS_PMM_GROUP_DATA), refs = group(FS_PMM_GROUP_REFS);
  ASSERT_FALSE(nodes.empty()) << "the drive was not saved";

  ASSERT_TRUE(run_once(emu));
  load_pages(emu.dir());
  EXPECT_EQ(group(FS_PMM_GROUP_NODES), nodes) << "the second start changed the nodes";
  EXPECT_EQ(group(FS_PMM_GROUP_DATA), data);
  EXPECT_EQ(group(FS_PMM_GROUP_REFS), refs);

  // Walked through the store's own reading of the records: exactly the default tree.
  struct Want {
    FsId id;
    std::u16string name;
    FsId parent;
  };
  const std::vector<Want> want = {{0x10001, u"PMM", FS_ROOT},
                                  {0x10002, u"Java", 0x10001},
                                  {0x10003, u"MyApps", 0x10002},
                                  {0x10004, u"JavaGames", 0x10002}};
  ASSERT_EQ(nodes.size(), want.size() + 1) << "the folders and the mark";
  for (const Want& w : want) {
    ASSERT_TRUE(nodes.count(fs_id_number(w.id))) << "no node " << w.id;
    FsNode n;
    ASSERT_EQ(fs_node_read(w.id, &n), FS_OK) << w.id;
    EXPECT_EQ(name_of(n), w.name);
    EXPECT_EQ(n.parent, w.parent);
    EXPECT_TRUE(n.is_folder());
    EXPECT_EQ(n.protect, 1);
    EXPECT_EQ(n.no_data, 1);
  }
  FsId* ids = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(fs_children_get(0x10001, &ids, &count), FS_OK);
  EXPECT_EQ(std::vector<FsId>(ids, ids + count), std::vector<FsId>{0x10002});
  safe_free(ids);
  ASSERT_EQ(fs_children_get(0x10002, &ids, &count), FS_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(std::vector<FsId>(ids, ids + 2), (std::vector<FsId>{0x10003, 0x10004}));
  FsNode file;
  ASSERT_EQ(fs_node_read(ids[2], &file), FS_OK);
  safe_free(ids);
  EXPECT_EQ(name_of(file), u"preinstalled");
  EXPECT_FALSE(file.is_folder());
  EXPECT_EQ(data.size(), 1u);
  EXPECT_EQ(data.begin()->second, std::vector<std::uint8_t>{'1'});
}

}  // namespace
