// Kills a child process at chosen points of its writes and of its save, hundreds of times:
// every start afterwards must see the whole set from before the run or the whole set after
// it, and nothing else.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/pmm/page_files.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

struct Snapshot {
  std::map<std::pair<std::uint8_t, std::uint16_t>, Bytes> records;
  Bytes eeprom;
  bool operator==(const Snapshot&) const = default;
};

constexpr std::uint8_t kGroups[] = {26, 114, 144, 140, 81};

int g_kill_step = -1;

class Crash : public PmmFixture {
 protected:
  Snapshot snapshot() {
    Snapshot s;
    for (std::uint8_t g : kGroups)
      for (auto& [i, b] : group_contents(g)) s.records[{g, i}] = b;
    s.eeprom.assign(ee_image(), ee_image() + EE_IMAGE_SIZE);
    return s;
  }

  // One run's writes, the same for the same seed and the same starting state; in the child it
  // may end the process after op `die_at`.
  void run(unsigned seed, int die_at) {
    std::mt19937 rng(seed);
    int ops = 10 + static_cast<int>(rng() % 30);
    for (int op = 0; op < ops; ++op) {
      if (op == die_at) _exit(0);
      std::uint8_t g = kGroups[rng() % std::size(kGroups)];
      unsigned dice = rng() % 10;
      std::uint32_t size = rng() % 4 == 0 ? 700 + rng() % 9000 : 1 + rng() % 400;
      Bytes data = pattern(size, static_cast<unsigned>(rng()));
      if (dice < 2) {
        std::uint16_t i = PMM_NO_INDEX;
        std::uint16_t skip = static_cast<std::uint16_t>(rng() % 4);
        while (pmm_record_next(g, &i) == PMM_OK && i != PMM_NO_INDEX && skip--) {
        }
        if (i != PMM_NO_INDEX) pmm_record_delete(g, i, nullptr);
      } else if (dice < 4) {
        Bytes e = pattern(1 + rng() % 300, static_cast<unsigned>(rng()));
        ee_write(static_cast<std::uint16_t>(rng() % (EE_IMAGE_SIZE - e.size())), e.data(), static_cast<std::uint16_t>(e.size()));
      } else if (g == 144 || g == 81) {
        std::uint16_t i;
        pmm_record_add(g, block(data), size, &i, nullptr);
      } else {
        std::uint16_t max = g == 26 ? 200 : g == 114 ? 9 : 16;
        pmm_record_write(g, static_cast<std::uint16_t>(rng() % max), block(data), size, nullptr);
      }
      if (rng() % 3 == 0) drain();
    }
    drain();
  }
};

TEST_F(Crash, EveryRestartSeesTheSetBeforeOrTheSetAfter) {
  restart();  // a first complete set on disk
  std::mt19937 rng(77);
  int saw_before = 0, saw_after = 0;
  const int kRuns = 300;
  for (int run_no = 0; run_no < kRuns; ++run_no) {
    unsigned seed = static_cast<unsigned>(run_no * 7919 + 1);
    Snapshot before = snapshot();
    // A kill during the writes, at one of the ~40 steps of the save, or none.
    unsigned where = rng() % 10;
    int die_at = where == 0 ? static_cast<int>(rng() % 20) : -1;
    int kill_step = where <= 1 ? -1 : static_cast<int>(rng() % 40);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      run(seed, die_at);
      g_kill_step = kill_step;
      page_files_step_hook_set([](int step) {
        if (step == g_kill_step) _exit(0);
      });
      flash_pages_save();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    run(seed, -1);
    Snapshot after = snapshot();
    boot();
    Snapshot now = snapshot();
    if (now == before) {
      ++saw_before;
    } else {
      ASSERT_TRUE(now == after) << "run " << run_no << ": a mix of two sets";
      ++saw_after;
    }
    ASSERT_TRUE(errors().empty()) << errors().front();
  }
  EXPECT_GT(saw_before, kRuns / 10);
  EXPECT_GT(saw_after, kRuns / 10);
}

}  // namespace
}  // namespace pmm_test
