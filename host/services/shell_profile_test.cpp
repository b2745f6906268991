#include "host/services/shell_profile.h"

#include <gtest/gtest.h>


namespace {

TEST(ShellProfile, FilterNamesAreSplitAtCommas) {
  EXPECT_EQ(trace_filter_split(""), std::vector<std::string>{});
  EXPECT_EQ(trace_filter_split("ALL"), std::vector<std::string>{"ALL"});
  EXPECT_EQ(trace_filter_split(" OSMbox , HW,,EsimMain "), (std::vector<std::string>{"OSMbox", "HW", "EsimMain"}));
}
}  // namespace
