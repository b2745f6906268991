/*
 * Runs the client side of a WTLS handshake as a resumable state machine. The offer functions fill
 * the handshake record first; wtls_handshake_run then steps through sending the hello, reading the
 * server's answer, exchanging keys and checking Finished, and returns to its caller when it needs
 * another record or the user's commit. Step functions share the security context: incoming
 * messages lie in record_buffer, outgoing ones are built in message_buffer, and handshake_step
 * says where the next call resumes. A running hash of the messages feeds both Finished values, so
 * the order of hashing and checking matters. A full handshake sends the client's Finished first,
 * while a resumed or shared-secret one reads the server's first.
 */
#include "wap/wtls/wtls_handshake.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"
#include "wap/crypto/rsa.h"
#include "wap/crypto/secure_zero.h"
#include "wap/crypto/sha1.h"
#include "wap/crypto/wtls_prf.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_cert.h"
#include "wap/wtls/wtls_chain.h"

namespace {

constexpr std::uint32_t kWtlsEpochOffset = 2524608000u;  // 80 years of 365.25 days
// The clock value at which adding the offset gives exactly 0xFFFFFFFF: 1770359295 + 2524608000 =
// 4294967295. One second more would wrap to 0.
constexpr std::int32_t kClockLimit = 0x698589FF;
// 3 header bytes, 1 version, 16 random, 1 session-id length and 6 single-byte choices make 27; a
// session id of 8 bytes brings it to 35.
constexpr std::size_t kServerHelloMin = 27;
constexpr std::size_t kServerHelloMax = 35;
constexpr std::size_t kFinishedBytes = 3 + WTLS_VERIFY_BYTES;

// 0xFF marks a suite this client cannot run. wtls_offer_key_exchange refuses such a suite, and
// read_server_hello treats it as an illegal parameter.
std::uint8_t suite_class(std::uint8_t suite) {
  if (suite == 0) return WTLS_KX_NULL;
  if (suite == 1) return WTLS_KX_SHARED_SECRET;
  if (suite >= 5 && suite <= 7) return WTLS_KX_RSA_ANON;
  if (suite >= 8 && suite <= 10) return WTLS_KX_RSA;
  return 0xFF;
}

// Creates the handshake record on first use, so offers can be made in any order before the
// handshake runs. False means the allocation failed.
bool ensure_handshake(WtlsSecurityContext* ctx) {
  if (ctx->handshake == nullptr) ctx->handshake = wtls_handshake_new();
  return ctx->handshake != nullptr;
}

void hash_message(WtlsHandshake* hs, const std::uint8_t* data, std::size_t length) {
  if (hs->hash != nullptr) hash_object_update(hs->hash, data, length);
}

// The digest of the messages so far; hashing goes on from a copy.
bool hash_so_far(WtlsHandshake* hs, std::uint8_t out[SHA1_DIGEST_BYTES]) {
  // Finalising works on a copy because the same hash must still take in later messages: each
  // side's Finished covers a different stretch of the exchange.
  if (hs->hash == nullptr) return false;
  HashObject* copy = hash_object_copy(hs->hash);
  if (copy == nullptr) return false;
  hash_object_final(copy, out);
  os_mem_free(copy);
  return true;
}

// Computes a Finished value from the master secret, the label and the digest of the messages
// hashed up to this call. The caller must therefore call it before hashing the Finished message it
// is for.
bool verify_data(WtlsSecurityContext* ctx, const char* label, std::uint8_t out[WTLS_VERIFY_BYTES]) {
  std::uint8_t digest[SHA1_DIGEST_BYTES];
  if (!hash_so_far(ctx->handshake, digest)) return false;
  wtls_prf(WTLS_MASTER_SECRET_BYTES, ctx->session->master_secret, std::strlen(label), label, sizeof digest, digest,
           WTLS_VERIFY_BYTES, out);
  return true;
}

// Needs the complete pre-master secret and both randoms. The seed is the client's random followed
// by the server's; swapping them would give a different master secret from the peer's. The label
// goes in without its terminating zero.
void derive_master(WtlsSecurityContext* ctx) {
  WtlsHandshake* hs = ctx->handshake;
  std::uint8_t seed[2 * WTLS_RANDOM_BYTES];
  std::memcpy(seed, hs->client_random, WTLS_RANDOM_BYTES);
  std::memcpy(seed + WTLS_RANDOM_BYTES, hs->server_random, WTLS_RANDOM_BYTES);
  static const char kLabel[] = "master secret";
  wtls_prf(hs->pre_master_length, hs->pre_master, sizeof kLabel - 1, kLabel, sizeof seed, seed,
           WTLS_MASTER_SECRET_BYTES, ctx->session->master_secret);
}

// Copies both randoms into the record state. Both callers do this just before their change of
// cipher spec.
void set_randoms(WtlsSecurityContext* ctx) {
  std::memcpy(ctx->record_state->client_random, ctx->handshake->client_random, WTLS_RANDOM_BYTES);
  std::memcpy(ctx->record_state->server_random, ctx->handshake->server_random, WTLS_RANDOM_BYTES);
}

// Returns the description it sent, so a step can send the alert, mark the failure and return its
// result in one statement.
std::uint8_t fatal(WtlsSecurityContext* ctx, std::uint8_t description) {
  wtls_alert_send(ctx, WTLS_LEVEL_FATAL, description);
  ctx->handshake_step = WTLS_STEP_FAILED;
  return description;
}

// Reads the next handshake message; 255 with it at ctx->record_buffer. Messages of another
// type than wanted are skipped, or refused when they belong to the handshake's flow.
std::uint8_t read_message(WtlsSecurityContext* ctx, std::uint8_t wanted, std::size_t* length, bool any = false) {
  for (;;) {
    std::uint8_t r = wtls_record_read(ctx, WTLS_CT_HANDSHAKE, length);
    if (r != WTLS_RESULT_DONE) return r;
    const std::uint8_t* m = ctx->record_buffer;
    // The 2-byte length after the type must account for the whole record: a body of 24 needs a
    // total of 27. This also refuses several handshake messages packed into one record.
    if (*length < 3 || static_cast<std::size_t>(load_be16(m + 1)) + 3 != *length) {
      return fatal(ctx, WTLS_ALERT_DECODE_ERROR);
    }
    if (any || m[0] == wanted) return WTLS_RESULT_DONE;
    switch (m[0]) {
      case WTLS_HS_SERVER_HELLO:
      case WTLS_HS_CERTIFICATE:
      case WTLS_HS_SERVER_KEY_EXCHANGE:
      case WTLS_HS_CERTIFICATE_REQUEST:
      case WTLS_HS_SERVER_HELLO_DONE:
      case WTLS_HS_FINISHED:
        wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_UNEXPECTED_MESSAGE);
        ctx->handshake_step = WTLS_STEP_FAILED;
        return WTLS_ALERT_UNEXPECTED_MESSAGE;
      // Types outside the list, such as a hello request, are dropped without being hashed, so they
      // do not disturb the Finished values.
      default:
        break;  // skipped; the step repeats on the next record
    }
  }
}

// Gets the context ready for a new hello and allocates what the later steps use. Every failure
// here comes back as a bad argument, before anything is sent.
std::uint8_t prepare(WtlsSecurityContext* ctx) {
  if (!ensure_handshake(ctx)) return WTLS_RESULT_BAD_ARGUMENT;
  WtlsHandshake* hs = ctx->handshake;
  // With ciphers active in both directions the connection is already secured, so its running
  // sequence mode and key refresh replace whatever was offered. Otherwise the counters and replay
  // marks start from zero.
  if (ctx->read_spec_null == 0 && ctx->write_spec_null == 0) {
    hs->sequence_mode = ctx->record_state->write_mode;
    hs->key_refresh = ctx->record_state->key_refresh;
  } else {
    WtlsRecordState* rs = ctx->record_state;
    rs->read_sequence = 0;
    rs->write_sequence = 0;
    rs->next_expected = 0;
    std::memset(rs->replay_marks, 0, sizeof rs->replay_marks);
  }
  WtlsSession* s = ctx->session;
  // Without a resumable session the server must choose from the offers, so both lists have to be
  // filled. A resumable session passes without them.
  if (s->session_id_length == 0 || s->not_resumable != 0) {
    if (hs->key_exchange_ids_length == 0 || hs->cipher_suites_length == 0) return WTLS_RESULT_BAD_ARGUMENT;
    s->session_id_length = 0;
    std::memset(s->session_id, 0, sizeof s->session_id);
  }
  if (!wtls_message_buffer_reserve(ctx, WTLS_BUFFER_START_BYTES)) return WTLS_RESULT_BAD_ARGUMENT;
  if (hs->hash == nullptr) hs->hash = hash_object_new();
  if (hs->hash == nullptr) return WTLS_RESULT_BAD_ARGUMENT;
  // Initialised on each run, even when the hash object already exists, so the digest starts with
  // this handshake's client hello.
  hash_object_init(hs->hash, &sha1_hash_ops);
  return WTLS_RESULT_DONE;
}

// Builds the body from offset 3 and fills in the header last, when the length is known. The random
// is 4 bytes of time followed by 12 random bytes. The message is hashed in the form in which it is
// built, before it goes to the record layer.
std::uint8_t send_client_hello(WtlsSecurityContext* ctx) {
  WtlsHandshake* hs = ctx->handshake;
  WtlsSession* s = ctx->session;
  std::uint8_t* m = ctx->message_buffer;
  store_be32(hs->client_random, wtls_time_now());
  wtls_random_bytes(hs->client_random + 4, WTLS_RANDOM_BYTES - 4);
  std::size_t p = 3;
  m[p++] = 1;
  std::memcpy(m + p, hs->client_random, WTLS_RANDOM_BYTES);
  p += WTLS_RANDOM_BYTES;
  std::uint8_t sid = s->not_resumable == 0 ? s->session_id_length : 0;
  m[p++] = sid;
  std::memcpy(m + p, s->session_id, sid);
  p += sid;
  store_be16(m + p, hs->key_exchange_ids_length);
  p += 2;
  std::memcpy(m + p, hs->key_exchange_ids, hs->key_exchange_ids_length);
  p += hs->key_exchange_ids_length;
  store_be16(m + p, 0);  // trusted key ids
  p += 2;
  m[p++] = hs->cipher_suites_length;
  std::memcpy(m + p, hs->cipher_suites, hs->cipher_suites_length);
  p += hs->cipher_suites_length;
  m[p++] = 1;  // one compression method: null
  m[p++] = 0;
  m[p++] = hs->sequence_mode;
  m[p++] = hs->key_refresh;
  m[0] = WTLS_HS_CLIENT_HELLO;
  store_be16(m + 1, static_cast<std::uint16_t>(p - 3));
  hash_message(hs, m, p);
  std::uint8_t r = wtls_record_write(ctx, WTLS_CT_HANDSHAKE, p, WTLS_WRITE_FLIGHT, true);
  return r;
}

// Bulk cipher and MAC must match as one pair: with (1,2) and (3,1) offered, a server choice of
// (1,1) is refused.
bool pair_offered(const WtlsHandshake* hs, std::uint8_t bulk, std::uint8_t mac) {
  for (std::size_t i = 0; i + 1 < hs->cipher_suites_length; i += 2) {
    if (hs->cipher_suites[i] == bulk && hs->cipher_suites[i + 1] == mac) return true;
  }
  return false;
}

// The suite of the n-th offered key-exchange entry (from 1); 0xFF when there is none.
std::uint8_t offered_suite(const WtlsHandshake* hs, std::uint8_t index) {
  std::size_t p = 0;
  // Entries vary in size, so the list is walked from the start. A plain entry takes 3 bytes, a
  // text identifier 5 plus its length, the others 4 plus theirs: after a 6-byte text name the next
  // entry begins 11 bytes on. Index 0 matches nothing and gives 0xFF.
  for (std::uint8_t n = 1; p + 3 <= hs->key_exchange_ids_length; ++n) {
    std::uint8_t suite = hs->key_exchange_ids[p];
    std::uint8_t type = hs->key_exchange_ids[p + 2];
    std::size_t size = 3;
    if (type == WTLS_ID_TEXT) size = 5 + hs->key_exchange_ids[p + 4];
    else if (type != 0) size = 4 + hs->key_exchange_ids[p + 3];
    if (n == index) return suite;
    p += size;
  }
  return 0xFF;
}

// Checks the server's choices against what was offered, stores them and picks the next step. The
// session is written only after all checks have passed, so a refused hello leaves it as it was.
std::uint8_t read_server_hello(WtlsSecurityContext* ctx) {
  WtlsHandshake* hs = ctx->handshake;
  WtlsSession* s = ctx->session;
  std::size_t n = 0;
  std::uint8_t r = read_message(ctx, WTLS_HS_SERVER_HELLO, &n);
  if (r != WTLS_RESULT_DONE) return r;
  const std::uint8_t* m = ctx->record_buffer;
  if (n < kServerHelloMin) return fatal(ctx, WTLS_ALERT_DECODE_ERROR);
  // A longer hello is judged by its session-id length, so that an id of 9 bytes is an
  // illegal parameter rather than a decoding fault.
  std::uint8_t d = m[20];
  if (d > WTLS_SESSION_ID_MAX || n != kServerHelloMin + d) return fatal(ctx, WTLS_ALERT_ILLEGAL_PARAMETER);
  static_assert(kServerHelloMin + WTLS_SESSION_ID_MAX == kServerHelloMax);
  if (m[3] != 1) return fatal(ctx, 70);
  std::memcpy(hs->server_random, m + 4, WTLS_RANDOM_BYTES);
  const std::uint8_t* sid = m + 21;
  // The server agrees to resume by echoing the non-empty id of a resumable session. Any other id,
  // or none, means a new session.
  bool resumed = d != 0 && s->not_resumable == 0 && s->session_id_length == d && std::memcmp(s->session_id, sid, d) == 0;
  std::size_t p = 21 + d;
  std::uint8_t index = m[p], bulk = m[p + 1], mac = m[p + 2], compression = m[p + 3], mode = m[p + 4],
               refresh = m[p + 5];
  if (resumed) {
    // A resumed session keeps its master secret and must also keep its cipher pair.
    if (bulk != s->bulk_cipher || mac != s->mac_algorithm) return fatal(ctx, WTLS_ALERT_ILLEGAL_PARAMETER);
  } else {
    std::uint8_t suite = offered_suite(hs, index);
    std::uint8_t cls = suite_class(suite);
    if (cls == 0xFF || !pair_offered(hs, bulk, mac)) return fatal(ctx, WTLS_ALERT_ILLEGAL_PARAMETER);
    hs->selected_suite = suite;
    hs->key_exchange_class = cls;
  }
  // The server must take the offered sequence mode, except that an offer of off may be raised to
  // implicit or explicit. A resumed session may come back with another mode.
  bool mode_ok = mode == hs->sequence_mode || resumed ||
                 (hs->sequence_mode == WTLS_SEQ_OFF && (mode == WTLS_SEQ_IMPLICIT || mode == WTLS_SEQ_EXPLICIT));
  // Key refresh may be lowered but not raised: with 4 offered, 0 to 4 pass and 5 is illegal.
  if (compression != 0 || !mode_ok || mode > WTLS_SEQ_EXPLICIT || refresh > hs->key_refresh) {
    return fatal(ctx, WTLS_ALERT_ILLEGAL_PARAMETER);
  }
  if (!resumed) {
    s->session_id_length = d;
    std::memset(s->session_id, 0, sizeof s->session_id);
    std::memcpy(s->session_id, sid, d);
    s->bulk_cipher = bulk;
    s->mac_algorithm = mac;
  }
  hs->resumed = resumed ? 1 : 0;
  // A shared-secret exchange has no certificate or key messages, so it takes the same short path
  // as a resumption. Its master secret is still derived, in read_server_finished.
  if (hs->key_exchange_class == WTLS_KX_SHARED_SECRET) hs->resumed = 1;
  hs->sequence_mode = mode;
  hs->key_refresh = refresh;
  ctx->key_material->mac_size = wtls_mac_size(mac);
  hash_message(hs, m, n);
  if (hs->resumed != 0 || hs->key_exchange_class == WTLS_KX_NULL) {
    // On the short path the server's Finished comes next. Otherwise step 6 reads a certificate
    // chain and step 7 a bare RSA key, and both lead to step 8.
    ctx->handshake_step = 14;
  } else {
    ctx->handshake_step = hs->key_exchange_class == WTLS_KX_RSA ? 6 : 7;
  }
  return WTLS_RESULT_DONE;
}

// Checks the chain against the current time and keeps its first certificate, whose key later
// encrypts the pre-master secret. The context owns that certificate, so the one it held before is
// freed, and only after the new chain has passed.
std::uint8_t read_certificate(WtlsSecurityContext* ctx) {
  std::size_t n = 0;
  std::uint8_t r = read_message(ctx, WTLS_HS_CERTIFICATE, &n);
  if (r != WTLS_RESULT_DONE) return r;
  WtlsCertificate* first = nullptr;
  std::uint8_t code = wtls_chain_check(ctx->record_buffer + 3, n - 3, wtls_time_now(), &first);
  if (code != WTLS_CERT_DONE) return fatal(ctx, code);
  if (ctx->server_certificate != nullptr) wtls_cert_free(ctx->server_certificate);
  ctx->server_certificate = first;
  hash_message(ctx->handshake, ctx->record_buffer, n);
  ctx->handshake_step = 8;
  return WTLS_RESULT_DONE;
}

std::uint8_t read_key_exchange(WtlsSecurityContext* ctx) {
  std::size_t n = 0;
  std::uint8_t r = read_message(ctx, WTLS_HS_SERVER_KEY_EXCHANGE, &n);
  if (r != WTLS_RESULT_DONE) return r;
  const std::uint8_t* m = ctx->record_buffer;
  if (n < 9) return fatal(ctx, WTLS_ALERT_DECODE_ERROR);
  // Exponent and modulus each follow a 2-byte length. Each length is checked before the bytes
  // behind it are read, and the total must fit exactly: exponent 3 and modulus 128 need 8 + 3 +
  // 128 = 139 bytes.
  std::size_t e_len = load_be16(m + 4);
  if (6 + e_len + 2 > n) return fatal(ctx, WTLS_ALERT_DECODE_ERROR);
  std::size_t n_len = load_be16(m + 6 + e_len);
  if (8 + e_len + n_len != n) return fatal(ctx, WTLS_ALERT_DECODE_ERROR);
  WtlsCertificate* key = nullptr;
  // The bare key is wrapped as a certificate, so send_client_key_exchange finds modulus and
  // exponent in the same place for both kinds of RSA exchange.
  std::uint8_t code = wtls_key_certificate(m + 6, e_len, m + 8 + e_len, n_len, &key);
  if (code != WTLS_CERT_OK) {
    ctx->handshake_step = WTLS_STEP_FAILED;
    return code;
  }
  if (ctx->server_certificate != nullptr) wtls_cert_free(ctx->server_certificate);
  ctx->server_certificate = key;
  hash_message(ctx->handshake, m, n);
  ctx->handshake_step = 8;
  return WTLS_RESULT_DONE;
}

// The certificate request is optional, so this step accepts whatever message comes. Anything else
// stays in record_buffer, unhashed, with its length in saved_length for read_hello_done; nothing
// may read another record in between.
std::uint8_t read_certificate_request(WtlsSecurityContext* ctx) {
  std::size_t n = 0;
  std::uint8_t r = read_message(ctx, 0, &n, true);
  if (r != WTLS_RESULT_DONE) return r;
  if (ctx->record_buffer[0] == WTLS_HS_CERTIFICATE_REQUEST) {
    ctx->handshake->certificate_requested = 1;
    hash_message(ctx->handshake, ctx->record_buffer, n);
    ctx->handshake->saved_length = 0;
  } else {
    ctx->handshake->saved_length = static_cast<std::uint16_t>(n);
  }
  ctx->handshake_step = 9;
  return WTLS_RESULT_DONE;
}

std::uint8_t read_hello_done(WtlsSecurityContext* ctx) {
  std::size_t n = ctx->handshake->saved_length;
  ctx->handshake->saved_length = 0;
  // Zero means nothing was saved, as a saved message has at least its 3 header bytes. A saved one
  // has not had its type checked, hence the test below.
  if (n == 0) {
    std::uint8_t r = read_message(ctx, WTLS_HS_SERVER_HELLO_DONE, &n);
    if (r != WTLS_RESULT_DONE) return r;
  }
  const std::uint8_t* m = ctx->record_buffer;
  if (m[0] != WTLS_HS_SERVER_HELLO_DONE) {
    wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_UNEXPECTED_MESSAGE);
    ctx->handshake_step = WTLS_STEP_FAILED;
    return WTLS_ALERT_UNEXPECTED_MESSAGE;
  }
  if (n != 3) return fatal(ctx, WTLS_ALERT_DECODE_ERROR);
  hash_message(ctx->handshake, m, n);
  ctx->handshake_step = 10;
  return WTLS_RESULT_DONE;
}

std::uint8_t send_client_certificate(WtlsSecurityContext* ctx) {
  // Without a request, step 10 succeeds and sends nothing. With one, the answer is a certificate
  // message holding an empty list: body length 2, list length 0.
  if (ctx->handshake->certificate_requested == 0) return WTLS_RESULT_DONE;
  static const std::uint8_t kEmpty[] = {WTLS_HS_CERTIFICATE, 0, 2, 0, 0};
  std::memcpy(ctx->message_buffer, kEmpty, sizeof kEmpty);
  hash_message(ctx->handshake, kEmpty, sizeof kEmpty);
  return wtls_record_write(ctx, WTLS_CT_HANDSHAKE, sizeof kEmpty, WTLS_WRITE_ORDINARY, false);
}

std::uint8_t send_client_key_exchange(WtlsSecurityContext* ctx) {
  WtlsHandshake* hs = ctx->handshake;
  const WtlsCertificate* key = ctx->server_certificate;
  // The first byte is the protocol version, the same 1 as in the hello; the rest is random.
  hs->pre_master[0] = 1;
  wtls_random_bytes(hs->pre_master + 1, WTLS_PRE_MASTER_BYTES - 1);
  hs->pre_master_length = WTLS_PRE_MASTER_BYTES;
  if (key == nullptr || key->modulus == nullptr || key->exponent == nullptr) return WTLS_ALERT_INTERNAL_ERROR;
  // The final secret is the random part followed by exponent and modulus, each with a 2-byte
  // length. With 3 and 128 bytes that adds 135. The total is checked before anything is appended
  // to the fixed-size buffer.
  std::size_t total = WTLS_PRE_MASTER_BYTES + 2 + key->exponent_length + 2 + key->modulus_length;
  if (total > WTLS_PRE_MASTER_MAX) return WTLS_ALERT_INTERNAL_ERROR;
  KeyHandle* handle = rsa_key_public(key->modulus, key->modulus_length, key->exponent, key->exponent_length);
  if (handle == nullptr) return WTLS_ALERT_DECODE_ERROR;
  if (!wtls_message_buffer_reserve(ctx, 7 + key->modulus_length + 8)) {
    rsa_key_free(handle);
    return WTLS_ALERT_INTERNAL_ERROR;
  }
  // Taken after the reserve, so that it points at the buffer now in force.
  std::uint8_t* m = ctx->message_buffer;
  std::uint16_t k = rsa_encrypt_public(handle, hs->pre_master, WTLS_PRE_MASTER_BYTES, m + 5,
                                       ctx->message_buffer_size - 5);
  rsa_key_free(handle);
  if (k == 0) return WTLS_ALERT_DECODE_ERROR;
  // Only the random part was encrypted; the server's public key is now appended to the local
  // secret, and derive_master uses the whole.
  std::size_t p = WTLS_PRE_MASTER_BYTES;
  store_be16(hs->pre_master + p, key->exponent_length);
  std::memcpy(hs->pre_master + p + 2, key->exponent, key->exponent_length);
  p += 2 + key->exponent_length;
  store_be16(hs->pre_master + p, key->modulus_length);
  std::memcpy(hs->pre_master + p + 2, key->modulus, key->modulus_length);
  hs->pre_master_length = static_cast<std::uint16_t>(total);
  m[0] = WTLS_HS_CLIENT_KEY_EXCHANGE;
  // For a ciphertext of 128 bytes the body length is 130, the inner length 128 and the whole
  // message 133 bytes.
  store_be16(m + 1, static_cast<std::uint16_t>(k + 2));
  store_be16(m + 3, k);
  hash_message(hs, m, 5u + k);
  return wtls_record_write(ctx, WTLS_CT_HANDSHAKE, 5u + k, WTLS_WRITE_ORDINARY, false);
}

std::uint8_t send_finished(WtlsSecurityContext* ctx) {
  WtlsHandshake* hs = ctx->handshake;
  // In a full handshake the pre-master secret has just been completed. On the short path the
  // master secret is already in place, from the session or from read_server_finished.
  if (hs->resumed == 0) derive_master(ctx);
  set_randoms(ctx);
  std::uint8_t r = wtls_change_cipher_spec_send(ctx);
  if (r != WTLS_RESULT_DONE) return r;
  std::uint8_t* m = ctx->message_buffer;
  m[0] = WTLS_HS_FINISHED;
  m[1] = 0;
  m[2] = WTLS_VERIFY_BYTES;
  if (!verify_data(ctx, "client finished", m + 3)) return WTLS_ALERT_INTERNAL_ERROR;
  // In a full handshake the server's Finished also covers this message, so it is hashed, but only
  // after its own value was computed. On the short path nothing is verified after it.
  if (hs->resumed == 0) hash_message(hs, m, kFinishedBytes);
  bool full = hs->resumed == 0 && (hs->key_exchange_class == WTLS_KX_RSA || hs->key_exchange_class == WTLS_KX_RSA_ANON);
  if (full) {
    ctx->handshake_step = 14;
    ctx->result_kind = WTLS_KIND_WAITING;
    return wtls_record_write(ctx, WTLS_CT_HANDSHAKE, kFinishedBytes, WTLS_WRITE_FLIGHT, true);
  }
  // On the short path this is the last handshake message, so no answer is awaited and step 15
  // completes the connection.
  ctx->handshake_step = 15;
  return wtls_record_write(ctx, WTLS_CT_HANDSHAKE, kFinishedBytes, WTLS_WRITE_KEEP_BACK, false);
}

std::uint8_t read_server_finished(WtlsSecurityContext* ctx) {
  WtlsHandshake* hs = ctx->handshake;
  // Keys are set up only while the read side still has no cipher. Once read_spec_null is 0, a
  // repeat of this step goes straight to reading Finished.
  if (ctx->read_spec_null != 0) {
    if (hs->key_exchange_class == WTLS_KX_SHARED_SECRET) derive_master(ctx);
    set_randoms(ctx);
    std::uint8_t r = wtls_change_cipher_spec_receive(ctx);
    if (r != WTLS_RESULT_DONE) return r;
  }
  std::size_t n = 0;
  std::uint8_t r = read_message(ctx, WTLS_HS_FINISHED, &n);
  if (r != WTLS_RESULT_DONE) return r;
  if (n != kFinishedBytes) return fatal(ctx, WTLS_ALERT_DECODE_ERROR);
  std::uint8_t expected[WTLS_VERIFY_BYTES];
  if (!verify_data(ctx, "server finished", expected)) return WTLS_ALERT_INTERNAL_ERROR;
  bool equal = std::memcmp(expected, ctx->record_buffer + 3, WTLS_VERIFY_BYTES) == 0;
  secure_zero(expected, sizeof expected);
  if (!equal) return fatal(ctx, WTLS_ALERT_DECRYPT_ERROR);
  // On the short path the client's Finished follows and must cover this message.
  if (hs->resumed != 0) hash_message(hs, ctx->record_buffer, n);
  bool full = hs->resumed == 0 && (hs->key_exchange_class == WTLS_KX_RSA || hs->key_exchange_class == WTLS_KX_RSA_ANON);
  // After a full handshake both sides are done; on the short path the client still owes its own
  // Finished.
  ctx->handshake_step = full ? 15 : 13;
  return WTLS_RESULT_DONE;
}

}  // namespace

// Moves a clock value onto the WTLS time scale and holds it at the maximum rather than letting it
// wrap.
std::uint32_t wtls_time_from_clock(std::int32_t clock) {
  if (clock >= kClockLimit) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(clock) + kWtlsEpochOffset;
}

std::uint32_t wtls_time_now() {
  auto get = wtls_random_sources().rtc_time_get;
  // Without a clock source the time is that of clock 0, 2524608000.
  return wtls_time_from_clock(get != nullptr ? get() : 0);
}

// Returns a zeroed record, so both offer lists start empty, with explicit sequence numbers and key
// refresh 4 standing until an offer replaces them. Null when memory runs out.
WtlsHandshake* wtls_handshake_new() {
  auto* hs = static_cast<WtlsHandshake*>(os_mem_alloc(sizeof(WtlsHandshake)));
  if (hs == nullptr) return nullptr;
  std::memset(hs, 0, sizeof *hs);
  hs->sequence_mode = WTLS_SEQ_EXPLICIT;
  hs->key_refresh = 4;
  return hs;
}

// Wipes the hash state and the pre-master secret before giving the memory back. Clearing the
// pointer makes a second call do nothing and lets a later offer start a new record; earlier offers
// are lost.
void wtls_handshake_free(WtlsSecurityContext* ctx) {
  WtlsHandshake* hs = ctx->handshake;
  if (hs == nullptr) return;
  if (hs->hash != nullptr) {
    secure_zero(hs->hash, sizeof *hs->hash);
    os_mem_free(hs->hash);
  }
  secure_zero(hs, sizeof *hs);
  os_mem_free(hs);
  ctx->handshake = nullptr;
}

// Appends one entry to the key-exchange list. The order of calls matters, since the server answers
// with an entry's position counted from 1. An entry is suite, a zero, identifier type, then the
// identifier: suite 5 without one is 5, 0, 0. A refused entry leaves the list unchanged.
bool wtls_offer_key_exchange(WtlsSecurityContext* ctx, std::uint8_t suite, std::uint8_t identifier_type,
                             std::size_t length, const std::uint8_t* identifier) {
  if (suite_class(suite) == 0xFF || !ensure_handshake(ctx)) return false;
  std::uint8_t entry[4 + 255 + 2];
  std::size_t n = 0;
  entry[n++] = suite;
  entry[n++] = 0;
  entry[n++] = identifier_type;
  switch (identifier_type) {
    case 0:
      break;
    case WTLS_ID_TEXT:
      if (length > 255 || (length > 0 && identifier == nullptr)) return false;
      // A text identifier has an extra byte before its length, which is why offered_suite looks
      // for the length one place further on.
      entry[n++] = 0;
      entry[n++] = static_cast<std::uint8_t>(length);
      std::memcpy(entry + n, identifier, length);
      n += length;
      break;
    case WTLS_ID_BINARY:
    case WTLS_ID_KEY_HASH:
    case WTLS_ID_X509_NAME:
      if (length > 255 || (length > 0 && identifier == nullptr)) return false;
      entry[n++] = static_cast<std::uint8_t>(length);
      std::memcpy(entry + n, identifier, length);
      n += length;
      break;
    default:
      return false;
  }
  WtlsHandshake* hs = ctx->handshake;
  if (hs->key_exchange_ids_length + n > WTLS_OFFER_MAX) return false;
  std::memcpy(hs->key_exchange_ids + hs->key_exchange_ids_length, entry, n);
  hs->key_exchange_ids_length = static_cast<std::uint16_t>(hs->key_exchange_ids_length + n);
  return true;
}

// Replaces the cipher list, unlike key-exchange offers, which add up. Pairs with a bulk cipher or
// MAC out of range are dropped, and an odd last byte is ignored: 5 bytes give at most 2 pairs. If
// no pair remains the previous list stands.
bool wtls_offer_ciphers(WtlsSecurityContext* ctx, std::size_t byte_count, const std::uint8_t* pairs) {
  if (byte_count < 2 || byte_count > WTLS_OFFER_MAX + 1 || pairs == nullptr || !ensure_handshake(ctx)) return false;
  std::uint8_t kept[WTLS_OFFER_MAX];
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < byte_count && n + 2 <= WTLS_OFFER_MAX; i += 2) {
    if (pairs[i] <= WTLS_BULK_MAX && pairs[i + 1] <= 3) {
      kept[n++] = pairs[i];
      kept[n++] = pairs[i + 1];
    }
  }
  if (n == 0) return false;
  std::memcpy(ctx->handshake->cipher_suites, kept, n);
  ctx->handshake->cipher_suites_length = static_cast<std::uint8_t>(n);
  return true;
}

// Sets the mode for the next hello. On a connection already secured, prepare puts the running mode
// in its place.
bool wtls_offer_sequence_mode(WtlsSecurityContext* ctx, std::uint8_t mode) {
  if (mode > WTLS_SEQ_EXPLICIT || !ensure_handshake(ctx)) return false;
  ctx->handshake->sequence_mode = mode;
  return true;
}

bool wtls_offer_key_refresh(WtlsSecurityContext* ctx, std::uint8_t n) {
  if (n > WTLS_KEY_REFRESH_MAX || !ensure_handshake(ctx)) return false;
  ctx->handshake->key_refresh = n;
  return true;
}

// Drives the handshake until it must wait, finishes or fails. Call it to start, again when a
// record has arrived, and again when the user commits. A call on a connected context starts a new
// handshake.
std::uint8_t wtls_handshake_run(WtlsSecurityContext* ctx) {
  if (ctx->handshake_step < WTLS_STEP_PREPARE || ctx->handshake_step == WTLS_STEP_CONNECTED) {
    ctx->handshake_step = WTLS_STEP_PREPARE;
  }
  ctx->result_kind = WTLS_KIND_NONE;
  ctx->alert = WTLS_ALERT_NONE;
  for (;;) {
    std::uint8_t step = ctx->handshake_step;
    std::uint8_t r = WTLS_RESULT_DONE;
    // Marks steps that wait for the server, where a missing record is a pause; in a sending step
    // the same result counts as failure.
    bool reading = false;
    switch (step) {
      case 2:
        r = prepare(ctx);
        if (r == WTLS_RESULT_DONE) ctx->handshake_step = 4;
        break;
      case 4:
        r = send_client_hello(ctx);
        if (r == WTLS_RESULT_DONE) {
          ctx->handshake_step = 5;
          ctx->result_kind = WTLS_KIND_WAITING;
        }
        break;
      case 5:
        reading = true;
        r = read_server_hello(ctx);
        break;
      case 6:
        reading = true;
        r = read_certificate(ctx);
        break;
      case 7:
        reading = true;
        r = read_key_exchange(ctx);
        break;
      case 8:
        reading = true;
        r = read_certificate_request(ctx);
        break;
      case 9:
        reading = true;
        r = read_hello_done(ctx);
        // The step is already 10 here, so the next call goes on with the client's certificate and
        // key.
        if (r == WTLS_RESULT_DONE) {
          ctx->result_kind = WTLS_KIND_NONE;
          return WTLS_RESULT_DONE;  // the hello phase is over: the user commits next
        }
        break;
      case 10:
        r = send_client_certificate(ctx);
        if (r == WTLS_RESULT_DONE) ctx->handshake_step = 11;
        break;
      case 11:
        r = send_client_key_exchange(ctx);
        if (r == WTLS_RESULT_DONE) ctx->handshake_step = 13;
        break;
      case 13:
        r = send_finished(ctx);
        if (r == WTLS_RESULT_DONE && ctx->handshake_step == 14) return WTLS_RESULT_DONE;  // wait for the server
        break;
      case 14:
        reading = true;
        r = read_server_finished(ctx);
        break;
      case 15:
        // The secrets are no longer needed once both Finished messages are through; the loop then
        // ends at the connected step.
        wtls_handshake_free(ctx);
        ctx->handshake_step = WTLS_STEP_CONNECTED;
        ctx->result_kind = WTLS_KIND_NONE;
        break;
      case WTLS_STEP_CONNECTED:
        return WTLS_RESULT_DONE;
      default:
        r = WTLS_RESULT_BAD_ARGUMENT;
        break;
    }
    if (r == WTLS_RESULT_DONE) continue;
    // The step is left unchanged, so the next call repeats the same read.
    if (reading && r == WTLS_RESULT_NO_RECORD) {
      ctx->result_kind = WTLS_KIND_WAITING;
      ctx->alert = WTLS_RESULT_NO_RECORD;
      return r;
    }
    ctx->handshake_step = WTLS_STEP_FAILED;
    // A critical kind or an alert recorded earlier in this call is kept; otherwise the failure is
    // fatal and the step's result serves as the alert.
    if (ctx->result_kind != WTLS_KIND_CRITICAL) ctx->result_kind = WTLS_KIND_FATAL;
    wtls_handshake_free(ctx);
    if (ctx->alert == WTLS_ALERT_NONE) ctx->alert = r;
    return r;
  }
}
