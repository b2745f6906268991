// Overwrites secrets in a way the compiler keeps even when the memory is freed right after.
#pragma once

#include <cstddef>

void secure_zero(void* p, std::size_t n);
