// Every test here may take phone-heap blocks.
#include "platform/kernel/os_heap_test_env.h"
