// The phone heap for tests that run persistence code without a kernel.
#include <gtest/gtest.h>

#include "host/services/phone_heap.h"

namespace {

class HeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { PhoneHeapCreate(); }
  void TearDown() override { PhoneHeapDestroy(); }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeapEnvironment);

}  // namespace
