// Every test here may take phone-heap blocks: the heap exists before the first test runs.
#include <gtest/gtest.h>

#include "platform/kernel/os_mem.h"

namespace {

class PhoneHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { os_heap_init(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PhoneHeapEnvironment);

}  // namespace
