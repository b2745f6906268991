// The record stores on the real file store: the natives' answers and refusals, store names
// and their host copies, and random record operations against a model kept by the program.
#include "java/storage/java_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "host/services/shell_files.h"
#include "java/vm/vm.h"
#include "platform/fs/fs_fixture.h"

namespace {

namespace fs = std::filesystem;
using fs_test::Bytes;

const std::u16string kFolder = u"/PMM/Java/MyApps/T";

class Storage : public fs_test::FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    host_ = fs::path(dir_.path()) / "host";
    fs::create_directories(host_);
    ShellSetWorkingDirectory(host_.string());
    java_storage_natives_register();
    java_storage_suite_set(&kFolder);
    phone([] { ASSERT_EQ(pmm_mkdir(fs_test::P(kFolder.c_str())), 0); });
  }
  void TearDown() override {
    java_storage_suite_set(nullptr);
    FsTest::TearDown();
  }
  // Runs a program of the fixtures in the phone task; its standard output.
  std::string run(const char* main_class, const char* argument = nullptr, const char* second = nullptr) {
    // Shared with the task, so a run outliving the wait below writes into live memory.
    struct Result {
      std::string out;
      int rc = -1;
    };
    auto result = std::make_shared<Result>();
    post_command(kTask, [result, main_class, argument, second] {
      jvm::VmConfig c;
      c.system_path = {Z7K4_STORAGE_TESTDATA};
      c.heap_size = 2 * 1024 * 1024;
      const char* argv[] = {main_class, argument, second};
      testing::internal::CaptureStdout();
      result->rc = jvm::vm_start(c, second ? 3 : argument ? 2 : 1, argv);
      result->out = testing::internal::GetCapturedStdout();
      java_storage_close_all();
    });
    if (!os_quiescent_wait(120000)) {
      ADD_FAILURE() << main_class << " still runs after two minutes";
      return {};
    }
    EXPECT_EQ(result->rc, jvm::kExitOk) << result->out;
    return result->out;
  }
  std::set<std::string> host_files() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(host_))
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), host_).generic_string());
    return out;
  }
  std::string host_bytes(const std::string& relative) const {
    std::ifstream in(host_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path host_;
};

TEST_F(Storage, NativesAnswerAndRefuseAsTheJavaClassesExpect) {
  const std::string out = run("com.sun.midp.io.j2me.storage.StorageCases");
  EXPECT_EQ(out,
            "root /PMM/Java/MyApps/T/RMS/\n"
            "mode 3 creates empty: size 0 exists true\n"
            "read at the end and length 0: 3 -1 0\n"
            "truncate larger appends zeros: 5 [99000] then 1\n"
            "rename onto an existing file: e size 4 d exists false\n"
            "rename of a missing file: IOException The file to be renamed does not exist.\n"
            "255 characters: IOException open failed\n"
            "256 characters: IOException filename too long\n"
            "forged handle: IOException fstat failed\n"
            "closed handle: IOException fwrite failed\n"
            "write on a read handle: IOException fwrite failed\n"
            "climbing out of the root: IOException open failed\n"
            "writing beside the root: IOException open failed\n"
            "reading another suite: IOException open failed\n"
            "buffer range: java.lang.IndexOutOfBoundsException\n"
            "listing: before any null: b b bb after end null\n"
            "delete: gone true, again: remove failed\n"
            "available: plenty\n");
  // Each host copy holds the whole file after its last write: "c" was written with 2 bytes,
  // grown to 5 and cut to 1.
  EXPECT_EQ(host_bytes("RDS/T/c"), std::string("\x09", 1));
  EXPECT_EQ(host_bytes("RDS/T/b"), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(host_bytes("RDS/T/e"), std::string("\x04\x04\x04\x04", 4));
}

// A store image: version, next id, last modified, then {id, length, bytes}.
Bytes image(std::uint32_t version, std::uint32_t next_id, const std::vector<std::pair<std::uint32_t, Bytes>>& records) {
  Bytes b;
  auto put = [&b](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put(version);
  put(next_id);
  put(0);
  put(1000);
  for (const auto& [id, data] : records) {
    put(id);
    put(static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

TEST_F(Storage, RecordStoreRulesNamesAndHostCopies) {
  phone([] {
    ASSERT_EQ(pmm_mkdir(fs_test::P(u"/PMM/Java/MyApps/T/RMS")), 0);
    // A record whose length runs past the end of the file.
    Bytes damaged = image(1, 3, {{1, {1, 2}}});
    damaged[23] = 9;
    ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/T/RMS/r#damaged", damaged));
    // Only the new image of an interrupted save is left.
    ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/T/RMS/t#recovered", image(4, 5, {{1, {}}, {2, {42}}})));
  });
  const std::string out = run("RmsRules");
  EXPECT_EQ(out,
            "open counts: true counted then javax.microedition.rms.RecordStoreNotOpenException\n"
            "missing without create: javax.microedition.rms.RecordStoreNotFoundException absent\n"
            "delete an open store: javax.microedition.rms.RecordStoreException the record store is open\n"
            "delete a closed store: javax.microedition.rms.RecordStoreNotFoundException busy\n"
            "names of 0 and 33 characters: refused refused refused\n"
            "names: .........\n"
            "a name too long for a file name: javax.microedition.rms.RecordStoreException\n"
            "listed: 12 stores, 9 of the names\n"
            "records: true 3 789 too small null refused javax.microedition.rms.InvalidRecordIDException next 3\n"
            "listeners: added 1 changed 1 deleted 1\n"
            "empty enumeration: 0 false false destroyed\n"
            "damaged: javax.microedition.rms.RecordStoreException the record store is damaged\n"
            "new image of a cut rename: 2 4 5 42\n");
  // Every store's host copy sits inside "RDS/T", one per name, as long as the store.
  std::set<std::string> copies;
  for (const std::string& f : host_files()) {
    ASSERT_EQ(f.rfind("RDS/T/", 0), 0u) << f;
    copies.insert(f.substr(6));
  }
  for (const char* name : {"a_2Fb", "_2E_2E", "a_23b", "caf_E9", "-0416-0416", "a_20b", "a_5F20b", "a_2D0020b"})
    EXPECT_EQ(copies.count(name), 1u) << name;
  // "a/b": its one record holds the name's 3 bytes.
  EXPECT_EQ(host_bytes("RDS/T/a_2Fb").size(), 16u + 8u + 3u);
}

TEST_F(Storage, RandomOperationsAgreeWithAModelAcrossReopens) {
  EXPECT_EQ(run("RmsModel", "300"), "model ok\n");
  // The store survives the file store's restart as it is.
  restart();
  java_storage_suite_set(&kFolder);
  EXPECT_EQ(run("RmsModel", "300", "replay"), "kept store ok\n");
}

}  // namespace
