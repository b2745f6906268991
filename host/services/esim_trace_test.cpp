#include "host/services/esim_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "host/services/esim_switches.h"

namespace {
class EsimTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ring_reset();
    esim_switches().trace_ring = true;
  }
  void TearDown() override {
    trace_ring_reset();
    esim_switches().trace_ring = false;
  }
};

TEST_F(EsimTraceTest, SwitchedOffTracesAreFormattedAndDropped) {
  esim_switches().trace_ring = false;
  trace_filter_set({"ALL"});
  EXPECT_EQ(EsimTrace("OSTaskSleep: %d millisec", 5), 24);
  EXPECT_TRUE(trace_ring_snapshot().empty());
}

TEST_F(EsimTraceTest, FilterDecidesWhatEntersTheRing) {
  struct Case {
    std::vector<std::string> filter;
    const char* text;
    bool kept;
  } cases[] = {
      {{}, "OSMboxRead: Name=x", false},
      {{"OSMbox"}, "OSMboxRead: Name=x", true},
      {{"osmbox"}, "OSMboxRead: Name=x", false},  // names match as written
      {{"HW", "OSMbox"}, "OSMboxRead: Name=x", true},
      {{"all"}, "anything at all", true},
      {{"ALLx"}, "anything", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    trace_ring_reset();
    trace_filter_set(c.filter);
    EsimTrace("%s", c.text);
    EXPECT_EQ(trace_ring_snapshot().size(), c.kept ? 1u : 0u);
  }
}

TEST_F(EsimTraceTest, The501stTraceOverwritesTheFirst) {
  trace_filter_set({"ALL"});
  for (int i = 1; i <= 501; ++i) EsimTrace("trace %d", i);
  const auto ring = trace_ring_snapshot();
  ASSERT_EQ(ring.size(), kTraceRingEntries);
  EXPECT_EQ(ring.front(), "trace 2");
  EXPECT_EQ(ring.back(), "trace 501");
}

TEST_F(EsimTraceTest, LongTextsAreCut) {
  trace_filter_set({"ALL"});
  const std::string big(40000, 'x');
  EsimTrace("%s", big.c_str());
  const auto ring = trace_ring_snapshot();
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].size(), kTraceTextBytes - 1);
}
}  // namespace

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/services/trace_log.h"

namespace {
TEST_F(EsimTraceTest, LogLinesNameTheTracingThread) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("esim_trace_log_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  log_init(dir.string());
  ASSERT_TRUE(log_enable(true));
  trace_filter_set({"ALL"});

  EsimTrace("plain");
  esim_switches().thread_tagged_traces = true;
  std::thread([] {
    EsimTraceSetThreadName("cc_task", true);
    EsimTrace("from a task");
  }).join();
  std::thread([] {
    EsimTraceSetThreadName("RefreshTasksThread");
    EsimTrace("refresh");
  }).join();
  std::thread([] { EsimTrace("other"); }).join();
  esim_switches().thread_tagged_traces = false;
  log_enable(false);

  std::ifstream in(dir / kLogDirectoryName / kLogFileName);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  const std::string rule(84, '-');
  EXPECT_EQ(log.rfind(rule + "\nOrvel Z7K4 started at ", 0), 0u);
  for (const char* line : {"\nFunction call: plain \n", "\nFunction call (cc_task             ): from a task\n",
                           "\nFunction call (RefreshTasksThread  ): refresh \n",
                           "\nFunction call (Default thread      ): other \n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  fs::remove_all(dir);
}
}  // namespace
