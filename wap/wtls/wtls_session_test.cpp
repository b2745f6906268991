#include "wap/wtls/wtls_session.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(WtlsSessionNumbers, StartAtTwoAndWrapAfter65000) {
  wtls_session_numbers_start();
  EXPECT_EQ(wtls_session_number_next(), 2);
  EXPECT_EQ(wtls_session_number_next(), 3);
  std::uint16_t n = 3;
  while (n != WTLS_SESSION_NUMBER_WRAP) n = wtls_session_number_next();
  EXPECT_EQ(wtls_session_number_next(), 1);
  EXPECT_EQ(wtls_session_number_next(), 2);
  wtls_session_numbers_start();
}

TEST(WtlsSessionList, ContextsShareAListedSessionUntilTheLastLetsGo) {
  wtls_session_numbers_start();
  WtlsSecurityContext* a = wtls_context_new();
  WtlsSecurityContext* b = wtls_context_new();
  a->session->bulk_cipher = 3;
  std::memset(a->session->master_secret, 0x5A, WTLS_MASTER_SECRET_BYTES);
  std::uint16_t number = wtls_session_number_next();
  ASSERT_TRUE(wtls_session_register(a->session, number));
  EXPECT_FALSE(wtls_session_register(b->session, number)) << "a number is used once";
  EXPECT_FALSE(wtls_session_register(b->session, 0));
  ASSERT_TRUE(wtls_session_attach(b, number));
  EXPECT_EQ(a->session, b->session);
  EXPECT_EQ(a->session->references, 2);
  EXPECT_FALSE(wtls_session_attach(b, 999));
  wtls_context_free(a);
  ASSERT_EQ(wtls_session_find(number), b->session);
  EXPECT_EQ(b->session->references, 1);
  wtls_context_free(b);
  EXPECT_EQ(wtls_session_find(number), nullptr);
}

TEST(WtlsSessionList, ImportUnderANumber) {
  wtls_session_numbers_start();
  WtlsSession source{};
  source.bulk_cipher = 2;
  source.mac_algorithm = 1;
  source.session_id_length = 8;
  std::memset(source.session_id, 7, sizeof source.session_id);
  std::uint8_t e[WTLS_SESSION_EXPORT_BYTES];
  wtls_session_export(&source, e);
  ASSERT_TRUE(wtls_session_import_numbered(40, e));
  EXPECT_FALSE(wtls_session_import_numbered(40, e)) << "listed already";
  std::uint8_t bad[WTLS_SESSION_EXPORT_BYTES];
  std::memcpy(bad, e, sizeof bad);
  bad[3] = 9;
  EXPECT_FALSE(wtls_session_import_numbered(41, bad));
  EXPECT_EQ(wtls_session_find(41), nullptr);
  WtlsSession* s = wtls_session_find(40);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->references, 0);
  WtlsSecurityContext* ctx = wtls_context_new();
  ASSERT_TRUE(wtls_session_attach(ctx, 40));
  EXPECT_EQ(ctx->session->bulk_cipher, 2);
  EXPECT_EQ(ctx->session->references, 1);
  wtls_context_free(ctx);
  EXPECT_EQ(wtls_session_find(40), nullptr);
}

}  // namespace
