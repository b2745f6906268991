#include "wap/wtls/wtls_cert.h"

#include <cstring>
#include <initializer_list>

#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"
#include "wap/crypto/rsa.h"
#include "wap/crypto/sha1.h"

namespace {

// Reads within the input only: every length is checked against the bytes left.
struct Reader {
  const std::uint8_t* p;
  std::size_t left;
  std::size_t taken = 0;
  bool u8(std::uint8_t* v) {
    if (left < 1) return false;
    *v = p[taken];
    ++taken;
    --left;
    return true;
  }
  bool u16(std::uint16_t* v) {
    if (left < 2) return false;
    *v = load_be16(p + taken);
    taken += 2;
    left -= 2;
    return true;
  }
  bool u32(std::uint32_t* v) {
    if (left < 4) return false;
    *v = load_be32(p + taken);
    taken += 4;
    left -= 4;
    return true;
  }
  bool bytes(std::size_t n, const std::uint8_t** at) {
    if (left < n) return false;
    *at = p + taken;
    taken += n;
    left -= n;
    return true;
  }
};

// A heap copy of n bytes, with a terminating zero when asked.
std::uint8_t* copy_bytes(const std::uint8_t* from, std::size_t n, bool terminate) {
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(n + (terminate ? 1 : 0)));
  if (p == nullptr) return nullptr;
  if (n != 0) std::memcpy(p, from, n);
  if (terminate) p[n] = 0;
  return p;
}

std::uint8_t read_identifier(Reader* r, WtlsIdentifier* id) {
  if (!r->u8(&id->type)) return WTLS_BAD_CERTIFICATE;
  const std::uint8_t* at = nullptr;
  switch (id->type) {
    case WTLS_ID_TEXT:
      if (!r->u16(&id->charset)) return WTLS_BAD_CERTIFICATE;
      [[fallthrough]];
    case WTLS_ID_BINARY:
    case WTLS_ID_X509_NAME:
      if (!r->u8(&id->length) || id->length == 0 || !r->bytes(id->length, &at)) return WTLS_BAD_CERTIFICATE;
      id->name = copy_bytes(at, id->length, id->type == WTLS_ID_TEXT);
      return id->name != nullptr ? WTLS_CERT_OK : WTLS_BAD_CERTIFICATE;
    case WTLS_ID_KEY_HASH:
      if (!r->bytes(WTLS_KEY_HASH_BYTES, &at)) return WTLS_BAD_CERTIFICATE;
      std::memcpy(id->key_hash, at, WTLS_KEY_HASH_BYTES);
      return WTLS_CERT_OK;
    default:
      return WTLS_BAD_CERTIFICATE;
  }
}

std::uint8_t read_key_part(Reader* r, std::uint16_t* length, std::uint8_t** out) {
  const std::uint8_t* at = nullptr;
  if (!r->u16(length) || *length == 0 || *length > WTLS_CERT_MAX_KEY_BYTES || !r->bytes(*length, &at))
    return WTLS_BAD_CERTIFICATE;
  *out = copy_bytes(at, *length, false);
  return *out != nullptr ? WTLS_CERT_OK : WTLS_BAD_CERTIFICATE;
}

std::uint8_t decode_fields(Reader* r, bool with_signature, WtlsCertificate* c) {
  std::uint8_t code = WTLS_CERT_OK;
  if (!r->u8(&c->version) || !r->u8(&c->signature_algorithm)) return WTLS_BAD_CERTIFICATE;
  if (c->version != 1) return WTLS_UNSUPPORTED_CERTIFICATE;
  if (c->signature_algorithm != WTLS_SIG_ANONYMOUS && c->signature_algorithm != WTLS_SIG_RSA_SHA1)
    return WTLS_UNSUPPORTED_CERTIFICATE;
  if ((code = read_identifier(r, &c->issuer)) != WTLS_CERT_OK) return code;
  if (!r->u32(&c->not_before) || !r->u32(&c->not_after)) return WTLS_BAD_CERTIFICATE;
  if ((code = read_identifier(r, &c->subject)) != WTLS_CERT_OK) return code;
  if (!r->u8(&c->public_key_type) || !r->u8(&c->parameter_index)) return WTLS_BAD_CERTIFICATE;
  if (c->public_key_type != 2 || c->parameter_index != 0) return WTLS_UNSUPPORTED_CERTIFICATE;
  if ((code = read_key_part(r, &c->exponent_length, &c->exponent)) != WTLS_CERT_OK) return code;
  if ((code = read_key_part(r, &c->modulus_length, &c->modulus)) != WTLS_CERT_OK) return code;
  if (with_signature && c->signature_algorithm == WTLS_SIG_RSA_SHA1) {
    const std::uint8_t* at = nullptr;
    if (!r->u16(&c->signature_length) || c->signature_length == 0 || !r->bytes(c->signature_length, &at))
      return WTLS_BAD_CERTIFICATE;
    c->signature = copy_bytes(at, c->signature_length, false);
    if (c->signature == nullptr) return WTLS_BAD_CERTIFICATE;
  }
  return WTLS_CERT_OK;
}

WtlsCertificate* new_certificate() {
  auto* c = static_cast<WtlsCertificate*>(os_mem_alloc(sizeof(WtlsCertificate)));
  if (c != nullptr) std::memset(c, 0, sizeof *c);
  return c;
}

// Writes the identifier; false when it does not fit.
struct Writer {
  std::uint8_t* p;
  std::size_t room;
  std::size_t n = 0;
  bool ok = true;
  void put(const void* data, std::size_t length) {
    if (!ok || room - n < length) {
      ok = false;
      return;
    }
    if (length != 0) std::memcpy(p + n, data, length);
    n += length;
  }
  void u8(std::uint8_t v) { put(&v, 1); }
  void u16(std::uint16_t v) {
    std::uint8_t b[2];
    store_be16(b, v);
    put(b, 2);
  }
  void u32(std::uint32_t v) {
    std::uint8_t b[4];
    store_be32(b, v);
    put(b, 4);
  }
  void identifier(const WtlsIdentifier& id) {
    u8(id.type);
    if (id.type == WTLS_ID_KEY_HASH) {
      put(id.key_hash, WTLS_KEY_HASH_BYTES);
      return;
    }
    if (id.type == WTLS_ID_TEXT) u16(id.charset);
    u8(id.length);
    put(id.name, id.length);
  }
};

std::size_t encode(const WtlsCertificate* c, std::uint8_t* buffer, bool with_signature) {
  Writer w{buffer, WTLS_CERT_ENCODE_MAX};
  w.u8(c->version);
  w.u8(c->signature_algorithm);
  w.identifier(c->issuer);
  w.u32(c->not_before);
  w.u32(c->not_after);
  w.identifier(c->subject);
  w.u8(c->public_key_type);
  w.u8(c->parameter_index);
  w.u16(c->exponent_length);
  w.put(c->exponent, c->exponent_length);
  w.u16(c->modulus_length);
  w.put(c->modulus, c->modulus_length);
  if (with_signature && c->signature_algorithm != WTLS_SIG_ANONYMOUS) {
    w.u16(c->signature_length);
    w.put(c->signature, c->signature_length);
  }
  return w.ok ? w.n : 0;
}

void free_identifier(WtlsIdentifier* id) {
  os_mem_free(id->name);
  id->name = nullptr;
}

}  // namespace

void wtls_identifier_bytes(const WtlsIdentifier* id, const std::uint8_t** bytes, std::size_t* length) {
  if (id->type == WTLS_ID_KEY_HASH) {
    *bytes = id->key_hash;
    *length = WTLS_KEY_HASH_BYTES;
  } else {
    *bytes = id->name;
    *length = id->name != nullptr ? id->length : 0;
  }
}

std::uint8_t wtls_cert_decode(const std::uint8_t* bytes, std::size_t length, bool with_signature,
                              WtlsCertificate** out, std::size_t* consumed) {
  *out = nullptr;
  if (consumed != nullptr) *consumed = 0;
  if (bytes == nullptr || length == 0) return WTLS_BAD_ARGUMENT;
  if (length < WTLS_CERT_MIN_BYTES) return WTLS_BAD_CERTIFICATE;
  WtlsCertificate* c = new_certificate();
  if (c == nullptr) return WTLS_BAD_CERTIFICATE;
  Reader r{bytes, length};
  std::uint8_t code = decode_fields(&r, with_signature, c);
  if (code != WTLS_CERT_OK) {
    wtls_cert_free(c);
    return code;
  }
  *out = c;
  if (consumed != nullptr) *consumed = r.taken;
  return WTLS_CERT_OK;
}

void wtls_cert_free(WtlsCertificate* cert) {
  if (cert == nullptr) return;
  free_identifier(&cert->issuer);
  free_identifier(&cert->subject);
  os_mem_free(cert->exponent);
  os_mem_free(cert->modulus);
  os_mem_free(cert->signature);
  os_mem_free(cert);
}

std::size_t wtls_cert_encode(const WtlsCertificate* cert, std::uint8_t buffer[WTLS_CERT_ENCODE_MAX]) {
  return encode(cert, buffer, true);
}

std::size_t wtls_cert_encode_signed_part(const WtlsCertificate* cert, std::uint8_t buffer[WTLS_CERT_ENCODE_MAX]) {
  return encode(cert, buffer, false);
}

void wtls_cert_fingerprint(const std::uint8_t* bytes, std::size_t length, char out[WTLS_FINGERPRINT_CHARS]) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Sha1Context ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, bytes, length);
  std::uint8_t digest[SHA1_DIGEST_BYTES];
  sha1_final(&ctx, digest);
  for (std::size_t i = 0; i < SHA1_DIGEST_BYTES; ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 15];
  }
}

std::uint8_t wtls_cert_summary(const std::uint8_t* bytes, std::size_t length, WtlsCertSummary* out) {
  std::memset(out, 0, sizeof *out);
  WtlsCertificate* c = nullptr;
  std::uint8_t code = wtls_cert_decode(bytes, length, true, &c);
  if (code != WTLS_CERT_OK) return code;
  out->not_before = c->not_before;
  out->not_after = c->not_after;
  out->subject_charset = c->subject.charset;
  if (c->subject.type == WTLS_ID_TEXT) {
    out->subject_length = c->subject.length;
    std::memcpy(out->subject, c->subject.name, c->subject.length);
  }
  wtls_cert_fingerprint(bytes, length, out->fingerprint);
  wtls_cert_free(c);
  return WTLS_CERT_DONE;
}

bool wtls_cert_verify(const WtlsCertificate* cert, const std::uint8_t* exponent, std::size_t exponent_length,
                      const std::uint8_t* modulus, std::size_t modulus_length) {
  if (cert == nullptr || cert->signature_algorithm != WTLS_SIG_RSA_SHA1 || cert->signature == nullptr) return false;
  auto* tbs = static_cast<std::uint8_t*>(os_mem_alloc(WTLS_CERT_ENCODE_MAX));
  if (tbs == nullptr) return false;
  std::size_t n = wtls_cert_encode_signed_part(cert, tbs);
  bool ok = false;
  if (n != 0) {
    KeyHandle* key = rsa_key_public(modulus, modulus_length, exponent, exponent_length);
    if (key != nullptr)
      ok = rsa_verify(key, &sha1_hash_ops, tbs, n, cert->signature, cert->signature_length);
    rsa_key_free(key);
  }
  os_mem_free(tbs);
  return ok;
}

std::uint8_t wtls_key_certificate(const std::uint8_t* exponent, std::size_t exponent_length,
                                  const std::uint8_t* modulus, std::size_t modulus_length, WtlsCertificate** out) {
  *out = nullptr;
  if (exponent == nullptr || modulus == nullptr || exponent_length == 0 || modulus_length == 0 ||
      exponent_length > WTLS_CERT_MAX_KEY_BYTES || modulus_length > WTLS_CERT_MAX_KEY_BYTES)
    return WTLS_BAD_CERTIFICATE;
  WtlsCertificate* c = new_certificate();
  if (c == nullptr) return WTLS_BAD_CERTIFICATE;
  c->version = 1;
  c->signature_algorithm = WTLS_SIG_ANONYMOUS;
  for (WtlsIdentifier* id : {&c->issuer, &c->subject}) {
    id->type = WTLS_ID_TEXT;
    id->charset = 4;
    id->length = 1;
    id->name = copy_bytes(reinterpret_cast<const std::uint8_t*>("A"), 1, true);
  }
  c->not_before = 0;
  c->not_after = 0xFFFFFFFFu;
  c->public_key_type = 2;
  c->parameter_index = 0;
  c->exponent_length = static_cast<std::uint16_t>(exponent_length);
  c->exponent = copy_bytes(exponent, exponent_length, false);
  c->modulus_length = static_cast<std::uint16_t>(modulus_length);
  c->modulus = copy_bytes(modulus, modulus_length, false);
  if (c->issuer.name == nullptr || c->subject.name == nullptr || c->exponent == nullptr || c->modulus == nullptr) {
    wtls_cert_free(c);
    return WTLS_BAD_CERTIFICATE;
  }
  *out = c;
  return WTLS_CERT_OK;
}
