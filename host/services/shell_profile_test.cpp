#include "host/services/shell_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;

TEST(ShellProfile, ReadsTheGeneralSection) {
  const fs::path file = fs::temp_directory_path() / ("shell_profile_" + std::to_string(::getpid()) + ".ini");
  std::ofstream(file) << "[General]\nScaleSim=12\nTraceFilter=\"EsimMain,OSTaskCreate\"\nBad=x12\n"
                         "[Other]\nScaleSim=99\n";
  const ShellProfile p = ShellProfile::load_file(file.string());
  EXPECT_EQ(p.read_int("ScaleSim", 24), 12);
  EXPECT_EQ(p.read_int("Bad", 7), 7);
  EXPECT_EQ(p.read_int("Missing", 5), 5);
  EXPECT_EQ(p.read_string("TraceFilter", ""), "EsimMain,OSTaskCreate");
  fs::remove(file);

  const ShellProfile none = ShellProfile::load_file((file.string() + ".missing"));
  EXPECT_EQ(none.read_string("CurrentPackage", "A_package.ppm"), "A_package.ppm");
}

TEST(ShellProfile, FilterNamesAreSplitAtCommas) {
  EXPECT_EQ(trace_filter_split(""), std::vector<std::string>{});
  EXPECT_EQ(trace_filter_split("ALL"), std::vector<std::string>{"ALL"});
  EXPECT_EQ(trace_filter_split(" OSMbox , HW,,EsimMain "), (std::vector<std::string>{"OSMbox", "HW", "EsimMain"}));
}
}  // namespace
