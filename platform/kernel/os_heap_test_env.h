// For test programs whose tests take phone-heap blocks: the heap exists before the first test
// runs. Include it from any of the program's test files; the environment is registered once.
#pragma once

#include <gtest/gtest.h>

#include "platform/kernel/os_mem.h"

namespace os_test {

class PhoneHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { os_heap_init(); }
};

inline ::testing::Environment* const kPhoneHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new PhoneHeapEnvironment);

}  // namespace os_test
