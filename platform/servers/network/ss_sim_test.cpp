#include "platform/servers/network/ss_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"

#if defined(Z7K4_ASAN)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

namespace {
struct Posted {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};
std::vector<Posted> g_posted;
std::vector<std::vector<std::uint8_t>> g_refusals;
bool g_security = false;

class SsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    g_posted.clear();
    g_refusals.clear();
    g_security = false;
    SsHooks h;
    h.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_posted.push_back({code, a, b, c});
    };
    h.security_code_asked = [](std::uint8_t* code) {
      *code = 2;
      return g_security;
    };
    h.refusal_release = [](void* r) {
      const auto* b = static_cast<const std::uint8_t*>(r);
      g_refusals.push_back({b, b + 4});
      mem_free(r);
    };
    ss_hooks_set(h);
  }
  void TearDown() override {
    for (const Posted& p : g_posted) {
      if (p.code == SS_ANSWER_EVENT) mem_free(reinterpret_cast<void*>(p.c));
      if (p.code == 5074 || p.code == 5075) mem_free(reinterpret_cast<void*>(p.b));
    }
    ss_hooks_set({});
  }
  static void* block() {
    void* b = os_mem_alloc_nowait(8);
    if (b != nullptr) std::memset(b, 0, 8);
    return b;
  }
  static char* password(const char* digits) {
    auto* b = static_cast<char*>(block());
    if (b != nullptr) std::memcpy(b, digits, std::strlen(digits) + 1);
    return b;
  }
  // Whether the heap's freed block still holds the digits (the heap poisons freed blocks for
  // the address sanitizer: looked at, then poisoned again).
  static bool holds(const char* b, const char* digits) {
    const std::size_t n = std::strlen(digits);
    ASAN_UNPOISON_MEMORY_REGION(b, n);
    const bool same = std::memcmp(b, digits, n) == 0;
    ASAN_POISON_MEMORY_REGION(b, n);
    return same;
  }
};

TEST_F(SsTest, InterrogationFormsBySsCode) {
  struct Case {
    std::uint16_t code;
    bool answered;
    std::uint8_t form, count;
  };
  const Case cases[] = {{21, true, 3, 5}, {67, true, 3, 5}, {31, true, 0, 0}, {76, true, 0, 0},
                        {33, true, 2, 6}, {353, true, 2, 6}, {5, false, 0, 0}, {0, false, 0, 0}};
  for (const Case& c : cases) {
    g_posted.clear();
    ss_invoke(SS_OP_INTERROGATE, c.code, block());
    ASSERT_EQ(g_posted.size(), c.answered ? 1u : 0u) << c.code;
    if (!c.answered) continue;
    EXPECT_EQ(g_posted[0].code, SS_ANSWER_EVENT);
    EXPECT_EQ(g_posted[0].a, SS_INTERROGATED);
    EXPECT_EQ(g_posted[0].b, c.code);
    const auto* r = reinterpret_cast<const std::uint8_t*>(g_posted[0].c);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[2], c.form) << c.code;
    EXPECT_EQ(r[3], c.count) << c.code;
    mem_free(reinterpret_cast<void*>(g_posted[0].c));
    g_posted.clear();
  }
  ss_invoke(SS_OP_INTERROGATE, 21, block());
  const auto* r = reinterpret_cast<const std::uint8_t*>(g_posted[0].c);
  const std::size_t lengths[] = {10, 10, 16, 16, 20};
  const std::uint8_t services[] = {11, 13, 17, 15, 16};
  for (std::size_t i = 0; i < SS_FORWARD_ENTRIES; ++i) {
    const std::uint8_t* e = r + 4 + i * SS_FORWARD_ENTRY;
    EXPECT_EQ(e[1], services[i]);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(e + 3)), lengths[i]);
  }
}

TEST_F(SsTest, OperationsAnswerWithTheirKindsAndRequestsAreRefusedWhileACodeIsAsked) {
  ss_invoke(SS_OP_ERASE, 21, block());
  ss_invoke(SS_OP_ACTIVATE, 21, block());
  ss_invoke(SS_OP_DEACTIVATE, 21, block());
  ss_invoke(99, 21, block());
  ss_register(21, block(), nullptr);
  ss_register_password(330, block(), block(), block());
  std::vector<std::uintptr_t> kinds;
  for (const Posted& p : g_posted) kinds.push_back(p.a);
  EXPECT_EQ(kinds, (std::vector<std::uintptr_t>{SS_ERASED, SS_ACTIVATED, SS_DEACTIVATED, SS_REGISTERED,
                                                SS_PASSWORD_REGISTERED}));
  g_posted.clear();
  ss_request_5074_ddi(1, block());
  EXPECT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].code, 5074);
  g_security = true;
  ss_request_5074_ddi(2, block());
  ss_request_5075_ddi(2, block());
  ss_request_5075_ddi(1, block());
  EXPECT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_refusals, (std::vector<std::vector<std::uint8_t>>{{2, 5, 2, 0}, {2, 1, 2, 0}}));
}
// The phone heap keeps freed blocks in its own arena: a password left in one could be read
// by the next owner of the block.
TEST_F(SsTest, PasswordsAreWipedBeforeTheHeapTakesThemBack) {
  char* old_password = password("4321");
  char* new_password = password("8765");
  char* again = password("8765");
  char* invoked = password("1357");
  ASSERT_TRUE(old_password && new_password && again && invoked);
  ss_register_password(330, old_password, new_password, again);
  ss_invoke(SS_OP_ACTIVATE, 330, invoked);
  EXPECT_FALSE(holds(old_password, "4321"));
  EXPECT_FALSE(holds(new_password, "8765"));
  EXPECT_FALSE(holds(again, "8765"));
  EXPECT_FALSE(holds(invoked, "1357"));
}

}  // namespace
