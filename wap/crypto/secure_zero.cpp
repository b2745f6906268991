#include "wap/crypto/secure_zero.h"

#include <cstring>

void secure_zero(void* p, std::size_t n) {
  if (p == nullptr || n == 0) return;
  explicit_bzero(p, n);
}
