#include "wap/wtls/wtls_cert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "wap/wtls/wtls_cert_test_support.h"
#include "wap/wtls/wtls_chain.h"

namespace wtls_test {
namespace {

Spec basic(const std::string& issuer = "Test CA", const std::string& subject = "server.example") {
  Spec s;
  s.issuer = text(issuer);
  s.subject = text(subject);
  return s;
}

std::string id_bytes(const WtlsIdentifier& id) {
  const std::uint8_t* p = nullptr;
  std::size_t n = 0;
  wtls_identifier_bytes(&id, &p, &n);
  return crypto_test::to_hex(p, n);
}

TEST(WtlsCert, DecodesWhatAnIndependentWriterWroteAndEncodesItBack) {
  Ca& ca = Ca::get();
  const Key& k = ca.key("ca");
  Bytes hash(20);
  for (std::size_t i = 0; i < 20; ++i) hash[i] = static_cast<std::uint8_t>(i * 7);
  struct Case {
    Id issuer, subject;
  };
  const Case cases[] = {
      {text("Test CA"), text("server.example")},
      {Id{2, 0, hex("0102030405")}, Id{255, 0, hex("300b3109300706035504031300")}},
      {Id{254, 0, hash}, text("x")},
  };
  for (const Case& c : cases) {
    Spec s = basic();
    s.issuer = c.issuer;
    s.subject = c.subject;
    s.not_before = 0x01020304;
    s.not_after = 0xF0E0D0C0;
    s.exponent = k.exponent;
    s.modulus = k.modulus;
    Bytes bytes = issue(s, k, k);
    bytes.push_back(0xEE);  // what follows the certificate is not taken
    WtlsCertificate* cert = nullptr;
    std::size_t used = 0;
    ASSERT_EQ(wtls_cert_decode(bytes.data(), bytes.size(), true, &cert, &used), WTLS_CERT_OK);
    EXPECT_EQ(used, bytes.size() - 1);
    EXPECT_EQ(cert->version, 1);
    EXPECT_EQ(cert->signature_algorithm, 2);
    EXPECT_EQ(cert->issuer.type, c.issuer.type);
    EXPECT_EQ(id_bytes(cert->issuer), crypto_test::to_hex(c.issuer.bytes));
    EXPECT_EQ(id_bytes(cert->subject), crypto_test::to_hex(c.subject.bytes));
    if (c.subject.type == 1) {
      EXPECT_EQ(cert->subject.charset, 4);
      EXPECT_EQ(cert->subject.name[cert->subject.length], 0) << "text names end with a zero byte";
    }
    EXPECT_EQ(cert->not_before, 0x01020304u);
    EXPECT_EQ(cert->not_after, 0xF0E0D0C0u);
    EXPECT_EQ(Bytes(cert->modulus, cert->modulus + cert->modulus_length), k.modulus);
    EXPECT_EQ(Bytes(cert->exponent, cert->exponent + cert->exponent_length), k.exponent);
    EXPECT_EQ(cert->signature_length, 128);
    std::uint8_t out[WTLS_CERT_ENCODE_MAX];
    std::size_t n = wtls_cert_encode(cert, out);
    EXPECT_EQ(Bytes(out, out + n), Bytes(bytes.begin(), bytes.end() - 1));
    EXPECT_TRUE(wtls_cert_verify(cert, k.exponent.data(), k.exponent.size(), k.modulus.data(), k.modulus.size()));
    wtls_cert_free(cert);

    // Without the signature: the signed part only.
    ASSERT_EQ(wtls_cert_decode(bytes.data(), bytes.size(), false, &cert, &used), WTLS_CERT_OK);
    EXPECT_EQ(used, to_be_signed(s).size());
    EXPECT_EQ(cert->signature, nullptr);
    wtls_cert_free(cert);
  }
}

TEST(WtlsCert, RefusalsByCode) {
  const Key& k = Ca::get().key("ca");
  auto unsigned_cert = [&](Spec s) {
    s.sig_alg = 0;
    return issue(s, k, k);
  };
  Spec s = basic();
  Bytes good = issue(s, k, k);
  Bytes v2 = good, alg1 = good, type3 = unsigned_cert(basic()), zero_len = type3, key1 = good, param1 = good;
  v2[0] = 2;
  alg1[1] = 1;
  type3[2] = 3;   // the issuer's identifier type
  zero_len[5] = 0;  // the issuer's name length
  std::size_t key_at = 2 + 4 + 7 + 8 + 4 + 14;  // type byte of the public key
  ASSERT_EQ(key_at, 39u);
  key1[key_at] = 1;
  param1[key_at + 1] = 1;
  Bytes exp0 = good, mod_long = good, sig0 = good;
  exp0[key_at + 2] = 0;
  exp0[key_at + 3] = 0;
  std::size_t mod_at = key_at + 2 + 2 + 3;
  mod_long[mod_at] = 0x05;
  mod_long[mod_at + 1] = 0xDD;  // 1501
  std::size_t sig_at = mod_at + 2 + 128;
  sig0[sig_at] = 0;
  sig0[sig_at + 1] = 0;
  Bytes sig_past = good;
  sig_past[sig_at + 1] = 129;
  struct Case {
    const char* what;
    Bytes bytes;
    bool with_signature;
    std::uint8_t code;
  };
  const Case cases[] = {
      {"25 bytes", Bytes(good.begin(), good.begin() + 25), false, 42},
      {"26 bytes", Bytes(good.begin(), good.begin() + 26), false, 42},
      {"version 2", v2, true, 43},
      {"signature algorithm 1", alg1, true, 43},
      {"identifier type 3", type3, false, 42},
      {"identifier length 0", zero_len, false, 42},
      {"public key type 1", key1, true, 43},
      {"parameter index 1", param1, true, 43},
      {"exponent of length 0", exp0, true, 42},
      {"modulus of 1501 bytes", mod_long, true, 42},
      {"signature of length 0", sig0, true, 42},
      {"signature past the end", sig_past, true, 42},
      {"signature cut", Bytes(good.begin(), good.end() - 1), true, 42},
      {"signature cut, not read", Bytes(good.begin(), good.end() - 1), false, 0},
      {"empty", Bytes{}, true, 252},
  };
  for (const Case& c : cases) {
    WtlsCertificate* cert = nullptr;
    EXPECT_EQ(wtls_cert_decode(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), c.with_signature, &cert),
              c.code)
        << c.what;
    EXPECT_EQ(cert != nullptr, c.code == 0) << c.what;
    wtls_cert_free(cert);
  }
  WtlsCertificate* cert = nullptr;
  EXPECT_EQ(wtls_cert_decode(good.data(), 0, true, &cert), 252);
}

TEST(WtlsCert, MutatedCertificatesAndChainsAreRefusedWithACode) {
  const Key& k = Ca::get().key("ca");
  Bytes good = issue(basic(), k, k);
  std::mt19937 rng(154);
  std::vector<Bytes> mutants;
  for (std::size_t n = 0; n < good.size(); ++n) mutants.emplace_back(good.begin(), good.begin() + n);
  for (int i = 0; i < 400; ++i) {
    Bytes m = good;
    std::size_t at = rng() % m.size();
    switch (i % 3) {
      case 0: m[at] = static_cast<std::uint8_t>(rng()); break;
      case 1: m[at] = 0xFF; if (at + 1 < m.size()) m[at + 1] = 0xFF; break;  // huge lengths
      default: m.resize(at); m.resize(at + rng() % 8, 0xFF); break;
    }
    mutants.push_back(m);
  }
  for (const Bytes& m : mutants) {
    for (bool with_signature : {false, true}) {
      // Exactly as long as the input: ASan sees any read past it.
      std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(m.size(), 1)]);
      std::copy(m.begin(), m.end(), exact.get());
      WtlsCertificate* cert = nullptr;
      std::size_t used = 0;
      std::uint8_t code = wtls_cert_decode(exact.get(), m.size(), with_signature, &cert, &used);
      if (code == WTLS_CERT_OK) {
        EXPECT_LE(used, m.size());
        std::uint8_t out[WTLS_CERT_ENCODE_MAX];
        wtls_cert_encode(cert, out);
      } else {
        EXPECT_TRUE(code == 42 || code == 43 || code == 252) << int{code};
      }
      wtls_cert_free(cert);
    }
    Bytes body = chain({m, good});
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[body.size()]);
    std::copy(body.begin(), body.end(), exact.get());
    WtlsCertificate* first = nullptr;
    std::uint8_t code = wtls_chain_check(exact.get(), body.size(), 1500, &first);
    EXPECT_TRUE(code == 255 || code == 42 || code == 43 || code == 50) << int{code};
    wtls_cert_free(first);
    // The length field past the body, and a body cut inside an entry.
    body[0] = 0xFF;
    EXPECT_EQ(wtls_chain_check(body.data(), body.size(), 1500, &first), 50);
    EXPECT_EQ(first, nullptr);
  }
}

TEST(WtlsCert, FingerprintIsTheSha1OfTheBytesInUpperCase) {
  const Key& k = Ca::get().key("ca");
  Bytes b = issue(basic(), k, k);
  char fp[WTLS_FINGERPRINT_CHARS];
  wtls_cert_fingerprint(b.data(), b.size(), fp);
  std::string want = Ca::get().sha1_hex(b);
  std::transform(want.begin(), want.end(), want.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_EQ(std::string(fp, sizeof fp), want);
}

TEST(WtlsCert, SummaryGivesTextSubjectsOnly) {
  const Key& k = Ca::get().key("ca");
  Spec s = basic("CA", "www.example");
  s.subject.charset = 106;
  Bytes b = issue(s, k, k);
  WtlsCertSummary sum;
  ASSERT_EQ(wtls_cert_summary(b.data(), b.size(), &sum), WTLS_CERT_DONE);
  EXPECT_EQ(sum.not_before, 1000u);
  EXPECT_EQ(sum.not_after, 2000u);
  EXPECT_EQ(sum.subject_charset, 106);
  EXPECT_EQ(std::string(sum.subject, sum.subject + sum.subject_length), "www.example");
  s.subject = Id{2, 0, hex("aabb")};
  b = issue(s, k, k);
  ASSERT_EQ(wtls_cert_summary(b.data(), b.size(), &sum), WTLS_CERT_DONE);
  EXPECT_EQ(sum.subject_length, 0);
  b[0] = 9;
  EXPECT_EQ(wtls_cert_summary(b.data(), b.size(), &sum), 43);
}

TEST(WtlsCert, VerifyNeedsTheIssuersKeyAndTheSignedBytes) {
  Ca& ca = Ca::get();
  const Key& issuer = ca.key("ca");
  const Key& other = ca.key("server");
  Bytes b = issue(basic(), other, issuer);
  WtlsCertificate* cert = nullptr;
  ASSERT_EQ(wtls_cert_decode(b.data(), b.size(), true, &cert), WTLS_CERT_OK);
  EXPECT_TRUE(wtls_cert_verify(cert, issuer.exponent.data(), 3, issuer.modulus.data(), 128));
  EXPECT_FALSE(wtls_cert_verify(cert, other.exponent.data(), 3, other.modulus.data(), 128));
  cert->not_after += 1;  // a field changed after signing
  EXPECT_FALSE(wtls_cert_verify(cert, issuer.exponent.data(), 3, issuer.modulus.data(), 128));
  wtls_cert_free(cert);
}

TEST(WtlsCert, KeyCertificateHoldsTheServerKey) {
  const Bytes e = hex("03"), m = hex("c5c5c5c5");
  WtlsCertificate* cert = nullptr;
  ASSERT_EQ(wtls_key_certificate(e.data(), e.size(), m.data(), m.size(), &cert), WTLS_CERT_OK);
  std::uint8_t out[WTLS_CERT_ENCODE_MAX];
  std::size_t n = wtls_cert_encode(cert, out);
  Spec s;
  s.sig_alg = 0;
  s.issuer = text("A");
  s.subject = text("A");
  s.not_before = 0;
  s.not_after = 0xFFFFFFFF;
  s.exponent = e;
  s.modulus = m;
  EXPECT_EQ(Bytes(out, out + n), to_be_signed(s));
  EXPECT_FALSE(wtls_cert_verify(cert, e.data(), 1, m.data(), 4));
  wtls_cert_free(cert);
  Bytes huge(1501, 1);
  EXPECT_EQ(wtls_key_certificate(e.data(), e.size(), huge.data(), huge.size(), &cert), WTLS_BAD_CERTIFICATE);
  EXPECT_EQ(wtls_key_certificate(e.data(), 0, m.data(), m.size(), &cert), WTLS_BAD_CERTIFICATE);
  EXPECT_EQ(cert, nullptr);
}

TEST(WtlsCert, EncodingThatWouldNotFitIsRefused) {
  const Bytes e = hex("03");
  Bytes m(1500, 0xC5);
  WtlsCertificate* cert = nullptr;
  ASSERT_EQ(wtls_key_certificate(e.data(), e.size(), m.data(), m.size(), &cert), WTLS_CERT_OK);
  std::uint8_t out[WTLS_CERT_ENCODE_MAX];
  EXPECT_EQ(wtls_cert_encode(cert, out), 0u);
  wtls_cert_free(cert);
}

}  // namespace
}  // namespace wtls_test
