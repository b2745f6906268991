#include "wap/wtls/wtls_cert_store.h"

#include <gtest/gtest.h>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"
#include "wap/wtls/wtls_cert_test_support.h"
#include "wap/wtls/wtls_chain.h"

namespace wtls_test {
namespace {

int g_trust_changes = 0;

class CertStore : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    g_trust_changes = 0;
    wtls_certstore_trust_hook_set([] { ++g_trust_changes; });
  }
  void TearDown() override {
    wtls_certstore_trust_hook_set(nullptr);
    PmmFixture::TearDown();
  }
  static Spec spec(const std::string& issuer, const std::string& subject, std::uint32_t from = 1000,
                   std::uint32_t to = 2000) {
    Spec s;
    s.issuer = text(issuer);
    s.subject = text(subject);
    s.not_before = from;
    s.not_after = to;
    return s;
  }
  static const Key& key(const std::string& name) { return Ca::get().key(name); }
  // A self-signed CA certificate.
  static Bytes ca_cert(const std::string& name, const Key& k, std::uint32_t from = 1000, std::uint32_t to = 2000) {
    return issue(spec(name, name, from, to), k, k);
  }
  std::uint8_t store(const Bytes& cert, std::uint8_t* reason = nullptr) {
    std::uint8_t fail[2] = {0, 0};
    std::uint8_t id = wtls_cert_store_request(cert.data(), static_cast<std::uint16_t>(cert.size()), fail);
    if (id == WTLS_CERT_STORE_FAIL_RESP) {
      EXPECT_EQ(fail[1], 66);
    }
    if (reason) *reason = fail[0];
    drain();
    return id;
  }
  std::uint16_t count() {
    std::uint16_t n = 0;
    EXPECT_EQ(pmm_record_count(WTLS_CERT_GROUP, &n), PMM_OK);
    return n;
  }
  struct Result {
    std::uint8_t code = 0;
    std::uint8_t chain = 0xEE, trusted = 0xEE;
    std::string subject;
  };
  Result check(const Bytes& body, std::uint32_t now = 1500) {
    WtlsCertificate* first = nullptr;
    Result r;
    r.code = wtls_chain_check(body.data(), body.size(), now, &first);
    if (first != nullptr) {
      r.chain = first->chain_status;
      r.trusted = first->trusted_status;
      r.subject.assign(first->subject.name, first->subject.name + first->subject.length);
    }
    wtls_cert_free(first);
    return r;
  }
};

TEST_F(CertStore, ChainStatuses) {
  const Key &ca = key("ca"), &server = key("server"), &rogue = key("rogue");
  ASSERT_EQ(store(ca_cert("Test CA", ca)), WTLS_CERT_STORE_OK_RESP);
  ASSERT_EQ(store(ca_cert("Old CA", rogue, 100, 200)), WTLS_CERT_STORE_OK_RESP);
  ASSERT_EQ(store(ca_cert("Future CA", rogue, 1600, 2000)), WTLS_CERT_STORE_OK_RESP);
  const Bytes leaf = issue(spec("Test CA", "server.example"), server, ca);
  const Bytes intermediate = issue(spec("Test CA", "Sub CA"), rogue, ca);
  const Bytes via_sub = issue(spec("Sub CA", "deep.example"), server, rogue);
  struct Case {
    const char* what;
    Bytes body;
    std::uint32_t now;
    std::uint8_t code, chain, trusted;
  };
  const Case cases[] = {
      {"issued by a trusted CA", chain({leaf}), 1500, 255, 0, 0},
      {"self-issued and stored", chain({ca_cert("Test CA", ca)}), 1500, 255, 0, 0},
      {"through an intermediate", chain({via_sub, intermediate}), 1500, 255, 0, 0},
      {"issuer not stored", chain({issue(spec("Unknown CA", "a.example"), server, rogue)}), 1500, 255, 3, 3},
      {"server not yet valid", chain({issue(spec("Test CA", "b.example", 1600, 2000), server, ca)}), 1500, 255, 1, 0},
      {"server expired", chain({issue(spec("Test CA", "c.example", 1000, 1400), server, ca)}), 1500, 255, 2, 0},
      {"a later expired one overwrites", chain({issue(spec("Sub CA", "d.example", 1600, 2000), server, rogue),
                                                issue(spec("Test CA", "Sub CA", 100, 200), rogue, ca)}),
       1500, 255, 2, 0},
      {"trusted CA expired", chain({issue(spec("Old CA", "e.example"), server, rogue)}), 1500, 255, 0, 2},
      {"trusted CA not yet valid", chain({issue(spec("Future CA", "f.example"), server, rogue)}), 1500, 255, 0, 1},
      {"signed by another key than the trusted one", chain({issue(spec("Test CA", "g.example"), server, rogue)}),
       1500, 42, 0xEE, 0xEE},
      {"intermediate does not vouch for the server", chain({via_sub, issue(spec("Test CA", "Sub CA"), server, ca)}),
       1500, 42, 0xEE, 0xEE},
      {"chain length one too many", [&] {
         Bytes b = chain({leaf});
         store_be16(b.data(), static_cast<std::uint16_t>(b.size() - 1));
         return b;
       }(), 1500, 50, 0xEE, 0xEE},
      {"entry type 2", chain({leaf}, 2), 1500, 43, 0xEE, 0xEE},
      {"25-byte certificate", chain({Bytes(leaf.begin(), leaf.begin() + 25)}), 1500, 42, 0xEE, 0xEE},
      {"no certificate", chain({}), 1500, 42, 0xEE, 0xEE},
  };
  for (const Case& c : cases) {
    Result r = check(c.body, c.now);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.chain, c.chain) << c.what;
    EXPECT_EQ(r.trusted, c.trusted) << c.what;
  }
  EXPECT_EQ(check(chain({via_sub, intermediate})).subject, "deep.example");
}

TEST_F(CertStore, StoreErrorDuringTheSearchGivesStatusFour) {
  const Key &ca = key("ca"), &server = key("server");
  ASSERT_EQ(store(ca_cert("Test CA", ca)), WTLS_CERT_STORE_OK_RESP);
  pmm_stop();
  Result r = check(chain({issue(spec("Test CA", "server.example"), server, ca)}));
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.chain, 3);
  EXPECT_EQ(r.trusted, 4);
  std::uint8_t reason = 0;
  EXPECT_EQ(store(ca_cert("Other CA", ca), &reason), WTLS_CERT_STORE_FAIL_RESP) << "a failed write is not stored";
  EXPECT_EQ(reason, WTLS_CERT_FAIL_STORE_ERROR);
  EXPECT_EQ(g_trust_changes, 1);
}

TEST_F(CertStore, SameSubjectReplacesAndChangesClearTheCaches) {
  const Key &ca = key("ca"), &rogue = key("rogue");
  ASSERT_EQ(store(ca_cert("Test CA", ca)), WTLS_CERT_STORE_OK_RESP);
  ASSERT_EQ(store(ca_cert("Second CA", ca)), WTLS_CERT_STORE_OK_RESP);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(g_trust_changes, 2);
  const Bytes replacement = ca_cert("Test CA", rogue, 500, 3000);
  ASSERT_EQ(store(replacement), WTLS_CERT_STORE_OK_RESP);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(g_trust_changes, 3);
  // Certificates without a text subject are told apart by their subject bytes.
  Spec b1 = spec("Test CA", "");
  b1.subject = Id{2, 0, hex("0101")};
  Spec b2 = b1;
  b2.subject = Id{2, 0, hex("0202")};
  ASSERT_EQ(store(issue(b1, ca, ca)), WTLS_CERT_STORE_OK_RESP);
  ASSERT_EQ(store(issue(b2, ca, ca)), WTLS_CERT_STORE_OK_RESP);
  EXPECT_EQ(count(), 4);

  std::uint8_t n = 0;
  WtlsCertListEntry* entries = nullptr;
  ASSERT_EQ(wtls_cert_list_request(&n, &entries), WTLS_CERT_LIST_RESP);
  ASSERT_EQ(n, 4);
  std::vector<std::string> names;
  std::uint16_t replaced_index = PMM_NO_INDEX;
  for (int i = 0; i < n; ++i) {
    names.emplace_back(entries[i].name, entries[i].name + entries[i].name_length);
    if (names.back() == "Test CA") replaced_index = entries[i].index;
    EXPECT_EQ(entries[i].subject_charset, names.back().empty() ? 0 : 4);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Test CA", "Second CA", "", ""}));
  mem_free(entries);

  WtlsCertInfo info;
  ASSERT_EQ(wtls_cert_read_request(replaced_index, &info), WTLS_CERT_READ_RESP);
  EXPECT_EQ(info.not_before, 500u);  // the replacement's
  EXPECT_EQ(std::string(info.subject, info.subject + info.subject_length), "Test CA");
  char fp[WTLS_FINGERPRINT_CHARS];
  wtls_cert_fingerprint(replacement.data(), replacement.size(), fp);
  EXPECT_EQ(std::string(info.fingerprint, info.fingerprint_length), std::string(fp, sizeof fp));
  ASSERT_EQ(wtls_cert_read_request(999, &info), WTLS_CERT_READ_RESP);
  EXPECT_EQ(info.subject_length, 0);
  EXPECT_EQ(info.fingerprint_length, 0);

  ASSERT_EQ(wtls_cert_delete_request(replaced_index), WTLS_CERT_DELETE_RESP);
  drain();
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(g_trust_changes, 6);
  wtls_cert_store_clear();
  drain();
  ASSERT_EQ(wtls_cert_list_request(&n, &entries), WTLS_CERT_LIST_RESP);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(entries, nullptr);
}

TEST_F(CertStore, InfoRequestAnswersAndTheStoredFlag) {
  const Key& ca = key("ca");
  const Bytes cert = ca_cert("Test CA", ca);
  WtlsCertInfo info;
  std::uint8_t fail[2] = {};
  ASSERT_EQ(wtls_cert_info_request(cert.data(), static_cast<std::uint16_t>(cert.size()), &info, fail),
            WTLS_CERT_INFO_RESP);
  EXPECT_EQ(info.stored, 0);
  EXPECT_EQ(info.fingerprint_length, 40);
  ASSERT_EQ(store(cert), WTLS_CERT_STORE_OK_RESP);
  const Bytes same_name = ca_cert("Test CA", key("rogue"));
  ASSERT_EQ(wtls_cert_info_request(same_name.data(), static_cast<std::uint16_t>(same_name.size()), &info, fail),
            WTLS_CERT_INFO_RESP);
  EXPECT_EQ(info.stored, 1);
  EXPECT_EQ(info.subject_charset, 4);
  // Every failure to decode answers 64 {72, 66}, whatever the decoder's code.
  Bytes v2 = cert, cut(cert.begin(), cert.begin() + 25), bad_type = cert;
  v2[0] = 2;
  bad_type[2] = 3;
  for (const Bytes& b : {v2, cut, bad_type, Bytes{}}) {
    fail[0] = fail[1] = 0;
    EXPECT_EQ(wtls_cert_info_request(b.empty() ? nullptr : b.data(), static_cast<std::uint16_t>(b.size()), &info, fail),
              WTLS_CERT_INFO_FAIL_RESP);
    EXPECT_EQ(fail[0], 72);
    EXPECT_EQ(fail[1], 66);
    std::uint8_t reason = 0;
    EXPECT_EQ(store(b, &reason), WTLS_CERT_STORE_FAIL_RESP);
    EXPECT_EQ(reason, 72);
  }
  EXPECT_EQ(count(), 1);
}

TEST_F(CertStore, AFullStoreAnswersFailureNeverSuccess) {
  const Key& ca = key("ca");
  // Small certificates fill the group's records, large ones its space.
  for (std::size_t exponent_bytes : {std::size_t{3}, std::size_t{1400}}) {
    wtls_cert_store_clear();
    drain();
    g_trust_changes = 0;
    int stored = 0;
    std::uint8_t reason = 0;
    for (int i = 0; i < 40; ++i) {
      Spec s = spec("CA number " + std::to_string(i), "CA number " + std::to_string(i));
      s.sig_alg = 0;
      s.exponent = Bytes(exponent_bytes, 0x11);
      if (store(issue(s, ca, ca), &reason) != WTLS_CERT_STORE_OK_RESP) break;
      ++stored;
    }
    ASSERT_LT(stored, 40);
    EXPECT_EQ(count(), stored);
    EXPECT_EQ(reason, WTLS_CERT_FAIL_STORE_FULL) << "exponent of " << exponent_bytes << " bytes";
    EXPECT_EQ(g_trust_changes, stored);
  }
}

TEST_F(CertStore, CorruptedRecordsAreSkipped) {
  const Key &ca = key("ca"), &server = key("server");
  const Bytes good = ca_cert("Test CA", ca);
  std::uint8_t key_id[4];
  WtlsIdentifier id{1, 4, 7, const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>("Test CA")), {}};
  wtls_cert_key_id(&id, key_id);
  auto record = [&](std::uint16_t id_length, std::uint16_t cert_length, const Bytes& cert) {
    Bytes r(8);
    store_le16(r.data(), id_length);
    store_le16(r.data() + 2, cert_length);
    std::copy(key_id, key_id + 4, r.begin() + 4);
    r.insert(r.end(), cert.begin(), cert.end());
    return r;
  };
  Bytes broken = good;
  broken[0] = 7;
  const Bytes corrupt[] = {
      Bytes{},
      Bytes{1, 2, 3},
      record(4, static_cast<std::uint16_t>(good.size() + 1), good),  // length past the record
      record(4, 0xFFFF, good),
      record(3, static_cast<std::uint16_t>(good.size()), good),
      record(4, static_cast<std::uint16_t>(broken.size()), broken),
      record(4, 30, Bytes(good.begin(), good.begin() + 30)),
  };
  for (const Bytes& r : corrupt) {
    std::uint16_t index = 0;
    ASSERT_EQ(pmm_record_add(WTLS_CERT_GROUP, pmm_test::block(r), static_cast<std::uint32_t>(r.size()), &index, nullptr),
              PMM_OK);
  }
  drain();
  std::uint8_t n = 99;
  WtlsCertListEntry* entries = nullptr;
  wtls_cert_list_request(&n, &entries);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(entries, nullptr);
  const Bytes body = chain({issue(spec("Test CA", "server.example"), server, ca)});
  Result r = check(body);
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.trusted, 3);
  ASSERT_EQ(store(good), WTLS_CERT_STORE_OK_RESP);
  r = check(body);
  EXPECT_EQ(r.trusted, 0);
  wtls_cert_list_request(&n, &entries);
  EXPECT_EQ(n, 1);
  mem_free(entries);
  for (std::uint16_t i = 0; i < 8; ++i) {
    WtlsCertInfo info;
    wtls_cert_read_request(i, &info);
  }
}

}  // namespace
}  // namespace wtls_test
