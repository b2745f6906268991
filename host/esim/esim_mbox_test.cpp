#include "host/esim/esim_mbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/esim/esim_build.h"
#include "host/services/emulator_report.h"

namespace {
class EsimMboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    esim_reset_all();
    ASSERT_EQ(OSMboxCreate("CCMailbox", kMailboxType, &box_), ESIM_OK);
  }
  void TearDown() override {
    esim_reset_all();
    EmulatorReportReset();
  }
  std::uintptr_t read_now() {
    std::uintptr_t m = 0;
    EXPECT_EQ(OSMboxRead(box_, 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr), ESIM_OK);
    return m;
  }
  EsimHandle box_ = 0;
};

TEST_F(EsimMboxTest, HandlesStartAtTheBase) {
  EXPECT_EQ(box_, 1);
  EsimHandle second = 0;
  ASSERT_EQ(OSMboxCreate("RPMailbox", kMailboxType, &second), ESIM_OK);
  EXPECT_EQ(second, 2);
}

TEST_F(EsimMboxTest, ReadOrderFollowsPriorityThenArrival) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uintptr_t, std::uint16_t>> writes;  // message, priority
    std::vector<std::uintptr_t> order;
  };
  const Case cases[] = {
      {"equal priorities keep arrival order", {{10, 1}, {11, 1}, {12, 1}}, {10, 11, 12}},
      {"a higher priority goes ahead", {{10, 1}, {11, 1}, {12, 5}}, {12, 10, 11}},
      {"stops behind an equal priority", {{10, 5}, {11, 1}, {12, 5}}, {10, 12, 11}},
      {"lower priority stays behind", {{10, 5}, {11, 3}, {12, 1}}, {10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [m, p] : c.writes) ASSERT_EQ(OSMboxWrite(box_, m, 4, p), ESIM_OK);
    for (std::uintptr_t want : c.order) EXPECT_EQ(read_now(), want);
  }
}

TEST_F(EsimMboxTest, PriorityOrderKeptAcrossTheRingsEnd) {
  // Move the indexes to 198: the next two writes land in 198 and 199, the third wraps to 0.
  for (int i = 0; i < 198; ++i) ASSERT_EQ(OSMboxWrite(box_, 1, 0, 1), ESIM_OK);
  for (int i = 0; i < 198; ++i) read_now();
  ASSERT_EQ(OSMboxWrite(box_, 100, 0, 1), ESIM_OK);
  ASSERT_EQ(OSMboxWrite(box_, 101, 0, 1), ESIM_OK);
  ASSERT_EQ(OSMboxWrite(box_, 102, 0, 9), ESIM_OK);
  ASSERT_EQ(OSMboxWrite(box_, 103, 0, 2), ESIM_OK);
  for (std::uintptr_t want : {102u, 103u, 100u, 101u}) EXPECT_EQ(read_now(), want);
}

TEST_F(EsimMboxTest, TheEntryBeyondTheLimitIsRefused) {
  for (std::size_t i = 0; i < kMailboxEntries; ++i)
    ASSERT_EQ(InternalMboxWrite(box_, 1000 + i, 2, 1, 7, 3), ESIM_OK);
  EXPECT_EQ(OSMboxWrite(box_, 9999, 2, 9), ESIM_MBOX_FULL);
  EXPECT_EQ(esim_mbox_pending(box_), kMailboxEntries);
  for (std::size_t i = 0; i < kMailboxEntries; ++i) {
    std::uintptr_t m = 0;
    std::uint16_t len = 0, prio = 0, extra = 0;
    std::uint8_t sender = 0;
    ASSERT_EQ(OSMboxRead(box_, 0, &m, &len, nullptr, &prio, &sender, &extra), ESIM_OK);
    EXPECT_EQ(m, 1000 + i);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(sender, 7);
    EXPECT_EQ(extra, 3);
  }
  std::uintptr_t m = 0;
  EXPECT_EQ(OSMboxRead(box_, 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr), ESIM_TIMEOUT);
}

TEST_F(EsimMboxTest, ReadTimesOutOnAnEmptyMailbox) {
  std::uintptr_t m = 0;
  EXPECT_EQ(OSMboxRead(box_, 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr), ESIM_TIMEOUT);
  EXPECT_EQ(OSMboxRead(box_, 20, &m, nullptr, nullptr, nullptr, nullptr, nullptr), ESIM_TIMEOUT);
}

TEST_F(EsimMboxTest, UnknownHandlesAreRefused) {
  std::uintptr_t m = 0;
  for (EsimHandle h : {EsimHandle{0}, EsimHandle{2}, EsimHandle{131}}) {
    EXPECT_EQ(OSMboxWrite(h, 1, 0, 0), ESIM_INVALID_HANDLE);
    EXPECT_EQ(OSMboxRead(h, 0, &m, nullptr, nullptr, nullptr, nullptr, nullptr), ESIM_INVALID_HANDLE);
  }
}

TEST_F(EsimMboxTest, AWaitingReaderWakesForEveryWrite) {
  constexpr int kMessages = 2000;
  std::thread writer([this] {
    for (int i = 1; i <= kMessages; ++i)
      while (OSMboxWrite(box_, static_cast<std::uintptr_t>(i), 0, 1) == ESIM_MBOX_FULL) std::this_thread::yield();
  });
  for (int i = 1; i <= kMessages; ++i) {
    std::uintptr_t m = 0;
    ASSERT_EQ(OSMboxRead(box_, kEsimInfinite, &m, nullptr, nullptr, nullptr, nullptr, nullptr), ESIM_OK);
    ASSERT_EQ(m, static_cast<std::uintptr_t>(i));
  }
  writer.join();
}

TEST_F(EsimMboxTest, MailboxTableLimitIsReported) {
  for (std::size_t i = 1; i < kMaxMailboxes; ++i) ASSERT_EQ(OSMboxCreate("box", kMailboxType, nullptr), ESIM_OK);
  EsimHandle h = 0;
  EXPECT_NE(OSMboxCreate("one too many", kMailboxType, &h), ESIM_OK);
  EXPECT_EQ(esim_mbox_count(), kMaxMailboxes);
  EXPECT_EQ(StopCode(), -1);
}
}  // namespace

namespace {
TEST_F(EsimMboxTest, InvalidLocationIsReportedButStillDelivered) {
  ASSERT_EQ(OSMboxWrite(box_, kInvalidMessageLocation, 0, 1), ESIM_OK);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_now(), kInvalidMessageLocation);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Emulator error: CMailbox::Read() - Invalid Message location\n");
  EXPECT_EQ(StopCode(), -1);
}
}  // namespace
