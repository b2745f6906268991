// Test certificates: a small writer of the WTLS certificate format, independent of the code
// under test, and keys and signatures made by the openssl tool.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "wap/crypto/crypto_test_support.h"

namespace wtls_test {

using crypto_test::Bytes;
using crypto_test::hex;
using crypto_test::run;
using crypto_test::Scratch;

struct Id {
  std::uint8_t type = 1;
  std::uint16_t charset = 4;
  Bytes bytes;  // the name, the binary bytes or the 20 key-hash bytes
};
inline Id text(const std::string& name) { return {1, 4, Bytes(name.begin(), name.end())}; }

struct Key {
  std::string pem;
  Bytes modulus;
  Bytes exponent = {0x01, 0x00, 0x01};
};

struct Spec {
  std::uint8_t version = 1;
  std::uint8_t sig_alg = 2;
  Id issuer;
  std::uint32_t not_before = 1000;
  std::uint32_t not_after = 2000;
  Id subject;
  std::uint8_t key_type = 2;
  std::uint8_t param = 0;
  Bytes exponent;
  Bytes modulus;
};

inline void put16(Bytes& b, std::size_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void put_id(Bytes& b, const Id& id) {
  b.push_back(id.type);
  if (id.type == 1) put16(b, id.charset);
  if (id.type != 254) b.push_back(static_cast<std::uint8_t>(id.bytes.size()));
  b.insert(b.end(), id.bytes.begin(), id.bytes.end());
}

// The fields from the version to the modulus.
inline Bytes to_be_signed(const Spec& s) {
  Bytes b = {s.version, s.sig_alg};
  put_id(b, s.issuer);
  put32(b, s.not_before);
  put32(b, s.not_after);
  put_id(b, s.subject);
  b.push_back(s.key_type);
  b.push_back(s.param);
  put16(b, s.exponent.size());
  b.insert(b.end(), s.exponent.begin(), s.exponent.end());
  put16(b, s.modulus.size());
  b.insert(b.end(), s.modulus.begin(), s.modulus.end());
  return b;
}

// Keys and signatures from the openssl tool, made once for the test program.
class Ca {
 public:
  static Ca& get() {
    static Ca ca;
    return ca;
  }
  const Key& key(const std::string& name) {
    auto it = keys_.find(name);
    if (it != keys_.end()) return it->second;
    Key k;
    k.pem = dir_.file(name + ".pem");
    int status = -1;
    run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + k.pem, &status);
    EXPECT_EQ(status, 0) << "openssl genpkey";
    std::string m = run("openssl rsa -in " + k.pem + " -noout -modulus");
    EXPECT_EQ(m.rfind("Modulus=", 0), 0u);
    k.modulus = hex(m.substr(8, 256));
    return keys_.emplace(name, k).first->second;
  }
  // PKCS #1 block type 1 over the SHA-1 digest of the bytes, by the key's owner.
  Bytes sign(const Bytes& tbs, const Key& by) {
    std::string in = dir_.write("tbs.bin", tbs);
    run("openssl dgst -sha1 -binary -out " + dir_.file("digest.bin") + " " + in);
    int status = -1;
    run("openssl pkeyutl -sign -inkey " + by.pem + " -in " + dir_.file("digest.bin") + " -out " + dir_.file("sig.bin"),
        &status);
    EXPECT_EQ(status, 0) << "openssl pkeyutl -sign";
    return dir_.read("sig.bin");
  }
  std::string sha1_hex(const Bytes& b) {
    std::string path = dir_.write("fp.bin", b);
    return run("openssl dgst -sha1 -r " + path).substr(0, 40);
  }

 private:
  Scratch dir_;
  std::map<std::string, Key> keys_;
};

// A certificate for `subject_key`, issued (signed) with `issuer_key`.
inline Bytes issue(Spec s, const Key& subject_key, const Key& issuer_key) {
  if (s.exponent.empty()) s.exponent = subject_key.exponent;
  if (s.modulus.empty()) s.modulus = subject_key.modulus;
  Bytes b = to_be_signed(s);
  if (s.sig_alg == 2) {
    Bytes sig = Ca::get().sign(b, issuer_key);
    put16(b, sig.size());
    b.insert(b.end(), sig.begin(), sig.end());
  }
  return b;
}

// A certificate message body: the chain length and {1, certificate} entries.
inline Bytes chain(std::initializer_list<Bytes> certs, std::uint8_t entry_type = 1) {
  Bytes entries;
  for (const Bytes& c : certs) {
    entries.push_back(entry_type);
    entries.insert(entries.end(), c.begin(), c.end());
  }
  Bytes b;
  put16(b, entries.size());
  b.insert(b.end(), entries.begin(), entries.end());
  return b;
}

}  // namespace wtls_test
