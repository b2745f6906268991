#include "wap/wtls/wtls_chain.h"

#include <cstring>

#include "port/byte_order.h"
#include "wap/wtls/wtls_cert_store.h"

namespace {

constexpr std::uint8_t kEntryWtlsCertificate = 1;

std::uint8_t validity_status(const WtlsCertificate* c, std::uint32_t now, std::uint8_t current) {
  if (now < c->not_before) return 1;
  if (now > c->not_after) return 2;
  return current;
}

struct TrustedSearch {
  std::uint8_t key_id[WTLS_CERT_KEY_ID_BYTES];
  const std::uint8_t* issuer;
  std::size_t issuer_length;
  WtlsCertificate* found = nullptr;
};

bool visit_trusted(void* user, std::uint16_t, const std::uint8_t key_id[WTLS_CERT_KEY_ID_BYTES],
                   const std::uint8_t* cert, std::size_t length) {
  auto* s = static_cast<TrustedSearch*>(user);
  if (std::memcmp(key_id, s->key_id, WTLS_CERT_KEY_ID_BYTES) != 0) return false;
  WtlsCertificate* c = nullptr;
  if (wtls_cert_decode(cert, length, false, &c) != WTLS_CERT_OK) return false;
  const std::uint8_t* subject = nullptr;
  std::size_t subject_length = 0;
  wtls_identifier_bytes(&c->subject, &subject, &subject_length);
  if (subject_length == s->issuer_length && (subject_length == 0 || std::memcmp(subject, s->issuer, subject_length) == 0)) {
    s->found = c;
    return true;
  }
  wtls_cert_free(c);
  return false;
}

}  // namespace

std::uint8_t wtls_chain_check(const std::uint8_t* body, std::size_t length, std::uint32_t now, WtlsCertificate** first) {
  *first = nullptr;
  if (body == nullptr || length < 2 || std::size_t{load_be16(body)} + 2 != length) return WTLS_DECODE_ERROR;
  WtlsCertificate* head = nullptr;
  WtlsCertificate* last = nullptr;  // the one before the current, then the chain's last
  std::uint8_t chain_status = 0;
  std::uint8_t code = WTLS_CERT_OK;
  std::size_t at = 2;
  while (at < length) {
    if (body[at] != kEntryWtlsCertificate) {
      code = WTLS_UNSUPPORTED_CERTIFICATE;
      break;
    }
    ++at;
    WtlsCertificate* c = nullptr;
    std::size_t used = 0;
    code = wtls_cert_decode(body + at, length - at, true, &c, &used);
    if (code == WTLS_BAD_ARGUMENT) code = WTLS_BAD_CERTIFICATE;  // an entry type with nothing after it
    if (code != WTLS_CERT_OK) break;
    at += used;
    chain_status = validity_status(c, now, chain_status);
    // Each certificate vouches for the one before it.
    if (last != nullptr && !wtls_cert_verify(last, c->exponent, c->exponent_length, c->modulus, c->modulus_length)) {
      wtls_cert_free(c);
      code = WTLS_BAD_CERTIFICATE;
      break;
    }
    if (head == nullptr) head = c;
    else if (last != head) wtls_cert_free(last);
    last = c;
  }
  if (code == WTLS_CERT_OK && head == nullptr) code = WTLS_BAD_CERTIFICATE;  // an empty chain
  if (code != WTLS_CERT_OK) {
    if (last != head) wtls_cert_free(last);
    wtls_cert_free(head);
    return code;
  }

  // The trusted certificate for the last one's issuer; its key id is made as the store makes
  // the key id of a subject.
  TrustedSearch search;
  wtls_cert_key_id(&last->issuer, search.key_id);
  wtls_identifier_bytes(&last->issuer, &search.issuer, &search.issuer_length);
  PmmResult r = wtls_certstore_walk(visit_trusted, &search);
  std::uint8_t trusted_status = 0;
  if (r != PMM_OK) {
    chain_status = 3;
    trusted_status = 4;
  } else if (search.found == nullptr) {
    chain_status = 3;
    trusted_status = 3;
  } else {
    const WtlsCertificate* t = search.found;
    if (!wtls_cert_verify(last, t->exponent, t->exponent_length, t->modulus, t->modulus_length)) {
      code = WTLS_BAD_CERTIFICATE;
    } else {
      trusted_status = validity_status(t, now, 0);
    }
  }
  wtls_cert_free(search.found);
  if (last != head) wtls_cert_free(last);
  if (code != WTLS_CERT_OK) {
    wtls_cert_free(head);
    return code;
  }
  head->chain_status = chain_status;
  head->trusted_status = trusted_status;
  *first = head;
  return WTLS_CERT_DONE;
}
