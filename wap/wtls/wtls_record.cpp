/*
 * Turns messages into WTLS records and datagrams back into messages, adding or removing sequence
 * number, MAC, padding and RC5 encryption on the way. A writer puts its plaintext in the context's
 * message buffer and wtls_record_write appends the record to the datagram buffer, handing that to
 * the sender on a flush; the reader walks the datagram given by wtls_record_set_input and leaves
 * each body in the record buffer. Each direction starts in the clear and changes over when its
 * change cipher spec is sent or received, which restarts its sequence at 0 and derives its keys.
 * Alerts come from both paths, use the same buffers, and can end the connection.
 */
#include "wap/wtls/wtls_record.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"
#include "wap/crypto/hmac_sha1.h"
#include "wap/crypto/rc5.h"
#include "wap/crypto/secure_zero.h"
#include "wap/crypto/wtls_prf.h"
#include "wap/wtls/wtls_cert.h"
#include "wap/wtls/wtls_handshake.h"
#include "wap/wtls/wtls_session.h"

namespace {

// For an exportable cipher key_bytes is the length of a short secret that is expanded again into
// the real key; otherwise it is the key itself. key_block_bytes is what the PRF must yield: the
// 20-byte MAC secret, the key bytes and, for the non-exportable cipher, the IV too, so 20 + 5 = 25
// but 20 + 16 + 8 = 44.
struct CipherParameters {
  bool exportable;
  std::size_t key_bytes;
  std::size_t key_block_bytes;
  std::uint32_t rounds;
};

// Indexed directly by the session's bulk cipher number, so the order of the rows matters. The
// first row has no key bytes: only a MAC secret is derived, and key and IV stay zero.
constexpr CipherParameters kCiphers[WTLS_BULK_MAX + 1] = {
    {true, 0, 20, 0},
    {true, 5, 25, 12},
    {true, 7, 27, 12},
    {false, 16, 44, 16},
};

// Must be at least the largest key_block_bytes above, since derive_keys sizes its stack block with
// it.
constexpr std::size_t kMaxKeyBlock = 44;

// No constructor runs, so T has to be a plain structure for which all-zero bytes are a valid
// start.
template <typename T>
T* alloc_zeroed() {
  auto* p = static_cast<T*>(os_mem_alloc(sizeof(T)));
  if (p != nullptr) std::memset(p, 0, sizeof(T));
  return p;
}

// Wipes the structure itself but does not follow its pointers; whatever it owns must be released
// first.
template <typename T>
void free_wiped(T* p) {
  if (p == nullptr) return;
  secure_zero(p, sizeof(T));
  os_mem_free(p);
}

// n must be the allocated size, not the used length, or old bytes beyond it go back to the heap
// unwiped.
void free_buffer(std::uint8_t* p, std::size_t n) {
  if (p == nullptr) return;
  secure_zero(p, n);
  os_mem_free(p);
}

// Grows a buffer to at least n bytes, keeping `keep` bytes; the old one is wiped.
bool grow(std::uint8_t** buffer, std::uint16_t* size, std::size_t n, std::size_t keep) {
  // A request over the limit fails and leaves the old buffer as it was, as does a failed
  // allocation below. On success the buffer may have moved, so pointers into it must be taken
  // again.
  if (n > WTLS_RECORD_MAX_BYTES + WTLS_RECORD_OVERHEAD_BYTES) return false;
  if (*buffer != nullptr && *size >= n) return true;
  // Doubling keeps the number of reallocations low; the clamp afterwards still satisfies n because
  // n was checked against the same limit.
  std::size_t want = *size < WTLS_BUFFER_START_BYTES ? WTLS_BUFFER_START_BYTES : *size;
  while (want < n) want *= 2;
  if (want > WTLS_RECORD_MAX_BYTES + WTLS_RECORD_OVERHEAD_BYTES) want = WTLS_RECORD_MAX_BYTES + WTLS_RECORD_OVERHEAD_BYTES;
  auto* fresh = static_cast<std::uint8_t*>(os_mem_alloc(want));
  if (fresh == nullptr) return false;
  if (*buffer != nullptr) {
    if (keep > 0) std::memcpy(fresh, *buffer, keep);
    free_buffer(*buffer, *size);
  }
  *buffer = fresh;
  *size = static_cast<std::uint16_t>(want);
  return true;
}

// Clears the low n bits, giving the first sequence number of the current key period. With n = 4,
// sequence 37 gives 32, so records 32 to 47 share keys; with n = 0 each record has its own point.
std::uint16_t refresh_point(std::uint16_t sequence, std::uint8_t n) {
  return static_cast<std::uint16_t>(sequence & ~((1u << n) - 1u));
}

// Derives one direction's MAC secret, key and IV at the given refresh point.
void derive_keys(WtlsSecurityContext* ctx, bool server, std::uint16_t point) {
  WtlsRecordState* rs = ctx->record_state;
  WtlsKeyMaterial* km = ctx->key_material;
  const CipherParameters& cp = kCiphers[ctx->session->bulk_cipher <= WTLS_BULK_MAX ? ctx->session->bulk_cipher : 0];
  // The seed is the refresh point, then the server random, then the client random. Both ends must
  // build it in this order or their keys differ.
  std::uint8_t seed[2 + 2 * WTLS_RANDOM_BYTES];
  store_be16(seed, point);
  std::memcpy(seed + 2, rs->server_random, WTLS_RANDOM_BYTES);
  std::memcpy(seed + 2 + WTLS_RANDOM_BYTES, rs->client_random, WTLS_RANDOM_BYTES);
  std::uint8_t block[kMaxKeyBlock];
  const char* label = server ? "server expansion" : "client expansion";
  wtls_prf(WTLS_MASTER_SECRET_BYTES, ctx->session->master_secret, std::strlen(label), label, sizeof seed, seed,
           cp.key_block_bytes, block);
  std::uint8_t* mac = server ? km->server_mac_secret : km->client_mac_secret;
  std::uint8_t* key = server ? km->server_write_key : km->client_write_key;
  std::uint8_t* iv = server ? km->server_iv : km->client_iv;
  std::memcpy(mac, block, WTLS_MAC_SECRET_BYTES);
  // Cleared first so that a cipher without key bytes leaves no key or IV from an earlier
  // derivation.
  std::memset(key, 0, WTLS_KEY_BYTES);
  std::memset(iv, 0, WTLS_IV_BYTES);
  if (!cp.exportable) {
    std::memcpy(key, block + WTLS_MAC_SECRET_BYTES, cp.key_bytes);
    std::memcpy(iv, block + WTLS_MAC_SECRET_BYTES + cp.key_bytes, WTLS_IV_BYTES);
  } else if (cp.key_bytes > 0) {
    // The exportable path uses the randoms in the opposite order, client first, for both the final
    // key and the IV.
    std::uint8_t randoms[2 * WTLS_RANDOM_BYTES];
    std::memcpy(randoms, rs->client_random, WTLS_RANDOM_BYTES);
    std::memcpy(randoms + WTLS_RANDOM_BYTES, rs->server_random, WTLS_RANDOM_BYTES);
    const char* key_label = server ? "server write key" : "client write key";
    wtls_prf(cp.key_bytes, block + WTLS_MAC_SECRET_BYTES, std::strlen(key_label), key_label, sizeof randoms, randoms,
             WTLS_KEY_BYTES, key);
    std::uint8_t iv_seed[2 + 2 * WTLS_RANDOM_BYTES];
    store_be16(iv_seed, point);
    std::memcpy(iv_seed + 2, randoms, sizeof randoms);
    const char* iv_label = server ? "server write IV" : "client write IV";
    // The IV is derived with an empty secret, so it depends only on the label, the refresh point
    // and the two randoms.
    wtls_prf(0, nullptr, std::strlen(iv_label), iv_label, sizeof iv_seed, iv_seed, WTLS_IV_BYTES, iv);
  }
  secure_zero(block, sizeof block);
  // Recording the point is what lets refresh_if_due see that these keys are current.
  if (server) {
    km->read_refresh_point = point;
  } else {
    km->write_refresh_point = point;
  }
}

}  // namespace

void wtls_keys_derive(WtlsSecurityContext* ctx, bool server, std::uint16_t point) { derive_keys(ctx, server, point); }

namespace {

// Must run after the record's sequence number is in place and before its keys are used. The test
// is for a different point, not a later one, so a late record from an earlier period gets that
// period's keys back: with refresh 4, record 15 arriving after record 16 moves the point from 16
// back to 0. With sequence numbers off, the keys made at point 0 stay in use.
void refresh_if_due(WtlsSecurityContext* ctx, bool server) {
  WtlsRecordState* rs = ctx->record_state;
  std::uint8_t mode = server ? rs->read_mode : rs->write_mode;
  if (mode == WTLS_SEQ_OFF) return;
  std::uint16_t point = refresh_point(server ? rs->read_sequence : rs->write_sequence, rs->key_refresh);
  std::uint16_t kept = server ? ctx->key_material->read_refresh_point : ctx->key_material->write_refresh_point;
  if (point != kept) derive_keys(ctx, server, point);
}

// XORs the sequence number over the base IV, high byte at even positions and low byte at odd ones,
// so records under the same key start from different IVs. Sequence 0x0102 changes the even bytes
// by 0x01 and the odd ones by 0x02.
void sequence_iv(const std::uint8_t base[WTLS_IV_BYTES], std::uint16_t sequence, bool apply,
                 std::uint8_t out[WTLS_IV_BYTES]) {
  for (std::size_t i = 0; i < WTLS_IV_BYTES; ++i) {
    std::uint8_t s = (i % 2 == 0) ? static_cast<std::uint8_t>(sequence >> 8) : static_cast<std::uint8_t>(sequence);
    out[i] = static_cast<std::uint8_t>(base[i] ^ (apply ? s : 0));
  }
}

// The MAC covers sequence, header byte, plaintext length and plaintext. The header must therefore
// already have its final flags, and the length is the one before MAC and padding are added.
void record_mac(const std::uint8_t* secret, std::uint16_t sequence, std::uint8_t header, const std::uint8_t* plain,
                std::size_t length, std::uint8_t out[HMAC_SHA1_BYTES]) {
  HmacSha1Context h;
  hmac_sha1_init(&h, secret, WTLS_MAC_SECRET_BYTES);
  std::uint8_t prefix[5];
  store_be16(prefix, sequence);
  prefix[2] = header;
  store_be16(prefix + 3, static_cast<std::uint16_t>(length));
  hmac_sha1_update(&h, sizeof prefix, prefix);
  hmac_sha1_update(&h, length, plain);
  hmac_sha1_final(&h, out);
}

// Gives up the rest of the datagram, so the next read finds no record.
void rx_discard(WtlsSecurityContext* ctx) { ctx->rx_position = ctx->rx_length; }

// Decrypts and checks the body in the record buffer in place; 255 with the plaintext length.
std::uint8_t unprotect(WtlsSecurityContext* ctx, std::uint8_t header, std::size_t body, std::size_t* plain) {
  WtlsRecordState* rs = ctx->record_state;
  WtlsKeyMaterial* km = ctx->key_material;
  // A protected record before the server's change cipher spec cannot be opened, as no read keys
  // have been agreed yet.
  if (ctx->read_spec_null != 0) {
    wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_UNEXPECTED_MESSAGE);
    return WTLS_ALERT_UNEXPECTED_MESSAGE;
  }
  refresh_if_due(ctx, true);
  std::uint8_t bulk = ctx->session->bulk_cipher;
  std::size_t padding = 0;
  std::uint8_t* data = ctx->record_buffer;
  if (bulk != WTLS_BULK_NULL) {
    // The body must be whole cipher blocks and hold at least the MAC and one padding byte.
    // Decryption goes through the message buffer, so reading an encrypted record overwrites any
    // message left there.
    if (body == 0 || body % RC5_BLOCK_BYTES != 0 || body < static_cast<std::size_t>(km->mac_size) + 1 ||
        !grow(&ctx->message_buffer, &ctx->message_buffer_size, body, ctx->message_buffer_size)) {
      wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_DECRYPTION_FAILED);
      return WTLS_ALERT_DECRYPTION_FAILED;
    }
    std::uint8_t iv[WTLS_IV_BYTES];
    sequence_iv(km->server_iv, rs->read_sequence, rs->read_mode != WTLS_SEQ_OFF, iv);
    int n = rc5_cbc_decrypt(32, km->server_write_key, WTLS_KEY_BYTES, iv, data, ctx->message_buffer, body,
                            kCiphers[bulk].rounds, ctx->message_buffer_size);
    if (n != static_cast<int>(body)) {
      wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_DECRYPTION_FAILED);
      return WTLS_ALERT_DECRYPTION_FAILED;
    }
    std::memcpy(data, ctx->message_buffer, body);
    secure_zero(ctx->message_buffer, body);
    // The last byte gives the number of padding bytes before it. A 24-byte body with a 10-byte MAC
    // and a last byte of 3 has 4 bytes of padding, which leaves 24 - 10 - 4 = 10 bytes of
    // plaintext.
    padding = static_cast<std::size_t>(data[body - 1]) + 1;
  }
  // The padding count comes from the record and can reach 256, so without this test the
  // subtraction below could wrap to a huge length.
  if (body < km->mac_size + padding) {
    wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_DECRYPTION_FAILED);
    return WTLS_ALERT_DECRYPTION_FAILED;
  }
  std::size_t length = body - km->mac_size - padding;
  if (km->mac_size > 0) {
    std::uint8_t mac[HMAC_SHA1_BYTES];
    // With sequence numbers off the MAC is computed over 0, as wtls_record_write does.
    std::uint16_t seq = rs->read_mode != WTLS_SEQ_OFF ? rs->read_sequence : 0;
    record_mac(km->server_mac_secret, seq, header, data, length, mac);
    bool equal = std::memcmp(mac, data + length, km->mac_size) == 0;
    secure_zero(mac, sizeof mac);
    if (!equal) {
      wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_BAD_RECORD_MAC);
      return WTLS_ALERT_BAD_RECORD_MAC;
    }
  }
  *plain = length;
  return WTLS_RESULT_DONE;
}

// An alert in the clear carries no MAC, so it counts only if it quotes the checksum of a record
// this side sent recently.
bool alert_believed(const WtlsSecurityContext* ctx, bool protected_record, const std::uint8_t* checksum) {
  if (protected_record) return true;
  const WtlsRecordState* rs = ctx->record_state;
  // Until the ring has filled, only the slots below write_sequence are compared, so an unused
  // zeroed slot cannot match.
  std::size_t n = rs->write_sequence < WTLS_SENT_CHECKSUMS ? rs->write_sequence : WTLS_SENT_CHECKSUMS;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::memcmp(rs->sent_checksums[i], checksum, 4) == 0) return true;
  }
  return false;
}

// Both levels end the connection, but only a fatal one also bars the session from being resumed.
void close_by_alert(WtlsSecurityContext* ctx, std::uint8_t level) {
  ctx->handshake_step = WTLS_STEP_FAILED;
  if (level == WTLS_LEVEL_FATAL) {
    ctx->result_kind = WTLS_KIND_FATAL;
    ctx->session->not_resumable = 1;
  } else {
    ctx->result_kind = WTLS_KIND_CRITICAL;
  }
}

std::uint8_t alert_receive(WtlsSecurityContext* ctx, bool protected_record, const std::uint8_t* body,
                           std::size_t length) {
  if (length != WTLS_ALERT_BYTES) return WTLS_RESULT_DONE;  // malformed: not believed
  std::uint8_t level = body[0];
  std::uint8_t description = body[1];
  // A disbelieved alert leaves its description in ctx->alert for information, but changes no state
  // and reading goes on.
  if (!alert_believed(ctx, protected_record, body + 2)) {
    ctx->alert = description;
    return WTLS_RESULT_DONE;
  }
  // Both closing alerts are answered in kind, and sending the answer is what moves the context to
  // the failed step: critical for the connection, fatal for the session, which then cannot be
  // resumed.
  if (description == WTLS_ALERT_CONNECTION_CLOSE) {
    wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_CONNECTION_CLOSE);
    return WTLS_ALERT_CONNECTION_CLOSE;
  }
  if (description == WTLS_ALERT_SESSION_CLOSE) {
    wtls_alert_send(ctx, WTLS_LEVEL_FATAL, WTLS_ALERT_SESSION_CLOSE);
    return WTLS_ALERT_SESSION_CLOSE;
  }
  ctx->alert = description;
  if (level == WTLS_LEVEL_FATAL || level == WTLS_LEVEL_CRITICAL) {
    close_by_alert(ctx, level);
    return description;
  }
  return WTLS_RESULT_DONE;
}

// Kept-back records are put in front of each new datagram by wtls_record_write until this drops
// them, which the reader does once it accepts a record from the peer.
void drop_kept_back(WtlsSecurityContext* ctx) {
  if (ctx->kept_back != nullptr) {
    free_buffer(ctx->kept_back, ctx->kept_back_length);
    ctx->kept_back = nullptr;
  }
  ctx->kept_back_length = 0;
}

// Called only for records that are accepted. Implicit mode counts them once the read cipher is
// active; explicit mode enters the received number in the replay window.
void mark_sequence(WtlsSecurityContext* ctx, bool had_sequence) {
  WtlsRecordState* rs = ctx->record_state;
  if (rs->read_mode == WTLS_SEQ_IMPLICIT && ctx->read_spec_null == 0) {
    rs->read_sequence = static_cast<std::uint16_t>(rs->read_sequence + 1);
  } else if (rs->read_mode == WTLS_SEQ_EXPLICIT && had_sequence) {
    wtls_replay_accept(rs, rs->read_sequence);
  }
}

// Sends the datagram assembled so far. 255 when it went out, 253 when the connection is gone.
std::uint8_t flush_datagram(WtlsSecurityContext* ctx, bool flight) {
  // No sender counts as a lost connection. The datagram buffer is emptied whether or not sending
  // worked, so a failed datagram is not tried again from here.
  bool sent = ctx->sender != nullptr &&
              ctx->sender(ctx, ctx->datagram_buffer, ctx->write_length, flight, ctx->sender_user);
  ctx->write_length = 0;
  return sent ? WTLS_RESULT_DONE : WTLS_RESULT_SHORT_READ;
}

}  // namespace

// The number of bytes of the 20-byte HMAC that travel with a record. Only algorithm 0 gives no
// MAC; a number not listed gets 10 bytes.
std::uint8_t wtls_mac_size(std::uint8_t mac_algorithm) {
  switch (mac_algorithm) {
    case 0:
      return 0;
    case 1:
      return 5;
    case 3:
      return 20;
    default:
      return 10;
  }
}

// XORs the record together in groups of four bytes, a shorter tail going into the first positions:
// 01 02 03 04 05 gives 04 02 03 04. Alerts use it to name the record they answer.
void wtls_record_checksum(const std::uint8_t* data, std::size_t length, std::uint8_t out[4]) {
  std::memset(out, 0, 4);
  for (std::size_t i = 0; i < length; ++i) out[i % 4] ^= data[i];
}

// Refuses numbers below next_expected and those already marked inside the window; next_expected
// itself and numbers beyond the window are fresh. It changes nothing, since a number may only be
// marked once its record has been checked. The 32-bit copy keeps the window's end from wrapping
// near 65535.
bool wtls_replay_fresh(const WtlsRecordState* rs, std::uint16_t s) {
  std::uint32_t n = rs->next_expected;
  if (s < n) return false;
  if (s > n && s < n + WTLS_REPLAY_MARKS && rs->replay_marks[s % WTLS_REPLAY_MARKS] != 0) return false;
  return true;
}

void wtls_replay_accept(WtlsRecordState* rs, std::uint16_t s) {
  // Moves next_expected over numbers that arrived early. Each mark is cleared in passing because
  // its slot will later stand for a higher number. If 6 and 7 are marked and 5 arrives,
  // next_expected becomes 8.
  auto advance_over_marks = [rs] {
    while (rs->replay_marks[rs->next_expected % WTLS_REPLAY_MARKS] != 0) {
      rs->replay_marks[rs->next_expected % WTLS_REPLAY_MARKS] = 0;
      rs->next_expected = static_cast<std::uint16_t>(rs->next_expected + 1);
    }
  };
  std::uint32_t n = rs->next_expected;
  if (s == n) {
    rs->next_expected = static_cast<std::uint16_t>(n + 1);
    advance_over_marks();
  } else if (s > n && s < n + WTLS_REPLAY_MARKS) {
    // Early but inside the window: only marked, so the missing numbers before it can still arrive.
    rs->replay_marks[s % WTLS_REPLAY_MARKS] = 1;
  } else if (s >= n + WTLS_REPLAY_MARKS && s < n + 31) {
    // A little beyond the window: slide it until s falls in its last slot. Unreceived numbers that
    // are slid over are given up and will be refused as too old.
    while (static_cast<std::size_t>(s - rs->next_expected) > WTLS_REPLAY_MARKS) {
      rs->replay_marks[rs->next_expected % WTLS_REPLAY_MARKS] = 0;
      rs->next_expected = static_cast<std::uint16_t>(rs->next_expected + 1);
    }
    rs->replay_marks[rs->next_expected % WTLS_REPLAY_MARKS] = 0;
    rs->next_expected = static_cast<std::uint16_t>(rs->next_expected + 1);
    advance_over_marks();
    rs->replay_marks[s % WTLS_REPLAY_MARKS] = 1;
  } else if (s >= n + 31) {
    // Far ahead: the old marks mean nothing now. With next_expected 10 and s 100, the window
    // restarts at 85 and 100 is marked.
    std::memset(rs->replay_marks, 0, sizeof rs->replay_marks);
    rs->next_expected = static_cast<std::uint16_t>(s - 15);
    rs->replay_marks[s % WTLS_REPLAY_MARKS] = 1;
  }
}

// Returns a context in the clear in both directions, with explicit sequence numbers and one
// reference on its new session, or nullptr if any part cannot be allocated.
WtlsSecurityContext* wtls_context_new() {
  auto* ctx = alloc_zeroed<WtlsSecurityContext>();
  if (ctx == nullptr) return nullptr;
  ctx->session = alloc_zeroed<WtlsSession>();
  ctx->record_state = alloc_zeroed<WtlsRecordState>();
  ctx->key_material = alloc_zeroed<WtlsKeyMaterial>();
  if (ctx->session == nullptr || ctx->record_state == nullptr || ctx->key_material == nullptr) {
    wtls_context_free(ctx);
    return nullptr;
  }
  ctx->session->references = 1;
  ctx->record_state->read_mode = WTLS_SEQ_EXPLICIT;
  ctx->record_state->write_mode = WTLS_SEQ_EXPLICIT;
  ctx->handle = WTLS_NO_HANDLE;
  ctx->handshake_step = WTLS_STEP_PREPARE;
  ctx->alert = WTLS_ALERT_NONE;
  ctx->read_spec_null = 1;
  ctx->write_spec_null = 1;
  return ctx;
}

// The context itself goes last because the steps before it read its pointers and sizes. The
// session is released, not freed, as its references are counted. The input datagram is borrowed
// and is not freed.
void wtls_context_free(WtlsSecurityContext* ctx) {
  if (ctx == nullptr) return;
  free_buffer(ctx->message_buffer, ctx->message_buffer_size);
  free_buffer(ctx->datagram_buffer, ctx->datagram_buffer_size);
  free_buffer(ctx->record_buffer, ctx->record_buffer_size);
  free_buffer(ctx->kept_back, ctx->kept_back_length);
  wtls_handshake_free(ctx);
  if (ctx->server_certificate != nullptr) wtls_cert_free(ctx->server_certificate);
  wtls_session_release(ctx->session);
  free_wiped(ctx->record_state);
  free_wiped(ctx->key_material);
  free_wiped(ctx);
}

// Keeps the pointer without copying, so the data must stay valid until it has been read. Null data
// counts as empty input, and an unread rest of the previous datagram is forgotten.
void wtls_record_set_input(WtlsSecurityContext* ctx, const std::uint8_t* data, std::size_t length) {
  ctx->rx_data = data;
  ctx->rx_length = data != nullptr ? length : 0;
  ctx->rx_position = 0;
}

// Keeps what the buffer holds, but may move it. The limit is the largest plaintext one record can
// carry.
bool wtls_message_buffer_reserve(WtlsSecurityContext* ctx, std::size_t n) {
  if (n > WTLS_RECORD_MAX_BYTES) return false;
  return grow(&ctx->message_buffer, &ctx->message_buffer_size, n, ctx->message_buffer_size);
}

// Returns the next record of the expected type, with its plaintext at the start of the record
// buffer. Other records are handled here: alerts are acted on, stray ones are answered or skipped,
// and the loop goes on unless one of them has to end the read. The record buffer is reused, so a
// body is valid only until the next read.
std::uint8_t wtls_record_read(WtlsSecurityContext* ctx, std::uint8_t expected_type, std::size_t* length) {
  WtlsRecordState* rs = ctx->record_state;
  for (;;) {
    if (ctx->rx_data == nullptr || ctx->rx_position >= ctx->rx_length) return WTLS_RESULT_NO_RECORD;
    const std::uint8_t* start = ctx->rx_data + ctx->rx_position;
    std::uint8_t header = start[0];
    std::size_t pos = 1;
    std::size_t left = ctx->rx_length - ctx->rx_position;
    bool has_sequence = (header & WTLS_HDR_SEQUENCE) != 0;
    std::uint16_t sequence = 0;
    if (has_sequence) {
      if (left < pos + 2) return WTLS_RESULT_SHORT_READ;
      sequence = load_be16(start + pos);
      pos += 2;
    }
    std::size_t body;
    if ((header & WTLS_HDR_LENGTH) != 0) {
      if (left < pos + 2) return WTLS_RESULT_SHORT_READ;
      body = load_be16(start + pos);
      pos += 2;
      // An impossible length is let through to the overflow alert below instead of being reported
      // as a short read.
      if (body <= WTLS_RECORD_MAX_BYTES && left - pos < body) return WTLS_RESULT_SHORT_READ;
    } else {
      // Without a length field the record runs to the end of the datagram, so it must be the last
      // one in it.
      body = left - pos;
    }
    // Asks for at least one byte so that even an empty record has a buffer.
    if (body > WTLS_RECORD_MAX_BYTES ||
        !grow(&ctx->record_buffer, &ctx->record_buffer_size, body > 0 ? body : 1, 0)) {
      rx_discard(ctx);
      wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_RECORD_OVERFLOW);
      return WTLS_RESULT_NO_RECORD;
    }
    std::memcpy(ctx->record_buffer, start + pos, body);
    // Moved on before any check, so that each continue below goes to the next record.
    ctx->rx_position += pos + body;

    std::uint16_t saved_sequence = rs->read_sequence;
    std::uint8_t type = header & WTLS_HDR_TYPE_MASK;
    bool protected_record = (header & WTLS_HDR_PROTECTED) != 0;
    if (has_sequence) {
      // Set before unprotect, because the key refresh, IV and MAC there take the number from
      // read_sequence; it is put back if the record is turned down.
      rs->read_sequence = sequence;
      if (rs->read_mode == WTLS_SEQ_EXPLICIT && !wtls_replay_fresh(rs, sequence)) {
        // A no-connection alert in the clear with sequence 0xFFFF passes even when the number
        // looks old. It still has to be believed by its checksum.
        bool no_connection = !protected_record && type == WTLS_CT_ALERT && sequence == 0xFFFF && body >= 2 &&
                             ctx->record_buffer[1] == WTLS_ALERT_NO_CONNECTION;
        if (!no_connection) {
          rs->read_sequence = saved_sequence;
          continue;
        }
      }
    }
    // Taken over the record as it arrived, header included, and before unprotect, since an alert
    // sent from there quotes it.
    wtls_record_checksum(start, pos + body, rs->received_checksum);

    std::size_t plain = body;
    if (protected_record) {
      std::uint8_t r = unprotect(ctx, header, body, &plain);
      if (r != WTLS_RESULT_DONE) {
        rs->read_sequence = saved_sequence;
        // A wrong MAC costs only this record; after any other failure the rest of the datagram is
        // dropped as well.
        if (r == WTLS_ALERT_BAD_RECORD_MAC) continue;
        rx_discard(ctx);
        return WTLS_RESULT_NO_RECORD;
      }
    }
    // Once the read cipher is active, a record in the clear no longer fits, even if its type is
    // the expected one.
    bool spec_fits = ctx->read_spec_null != 0 || protected_record;
    if (type == expected_type && spec_fits) {
      drop_kept_back(ctx);
      mark_sequence(ctx, has_sequence);
      *length = plain;
      return WTLS_RESULT_DONE;
    }

    std::uint8_t r = WTLS_RESULT_DONE;
    // An ignored record leaves no trace: it neither uses up a sequence number nor drops the
    // kept-back records, so an unprotected stray cannot disturb a running connection.
    bool ignored = false;
    const std::uint8_t* data = ctx->record_buffer;
    switch (type) {
      case WTLS_CT_ALERT:
        r = alert_receive(ctx, protected_record, data, plain);
        break;
      case WTLS_CT_CHANGE_CIPHER_SPEC:
        // The same rule serves application data below: a stray record that fits the cipher state
        // ends the connection, while one in the clear after the change draws only a warning.
        if (spec_fits) {
          wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_UNEXPECTED_MESSAGE);
        } else {
          ignored = true;
          wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_UNEXPECTED_MESSAGE);
        }
        r = WTLS_ALERT_UNEXPECTED_MESSAGE;
        break;
      case WTLS_CT_APP_DATA:
        if (spec_fits) {
          wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_NO_CONNECTION);
          r = WTLS_ALERT_NO_CONNECTION;
        } else {
          ignored = true;
          wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_UNEXPECTED_MESSAGE);
          r = WTLS_ALERT_UNEXPECTED_MESSAGE;
        }
        break;
      case WTLS_CT_HANDSHAKE:
        if (expected_type != WTLS_CT_APP_DATA) {
          if (protected_record || expected_type == WTLS_CT_CHANGE_CIPHER_SPEC) {
            wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_UNEXPECTED_MESSAGE);
          } else {
            ignored = true;
            wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_UNEXPECTED_MESSAGE);
          }
          r = WTLS_ALERT_UNEXPECTED_MESSAGE;
        } else if (protected_record && plain >= 1 && data[0] == 0) {
          r = WTLS_RESULT_HELLO_REQUEST;
        } else {
          ignored = true;
          wtls_alert_send(ctx, WTLS_LEVEL_WARNING, WTLS_ALERT_UNEXPECTED_MESSAGE);
          r = WTLS_ALERT_UNEXPECTED_MESSAGE;
        }
        break;
      default:
        // Unknown content types are skipped without an alert, and reading goes on.
        ignored = true;
        break;
    }
    if (!ignored) {
      drop_kept_back(ctx);
      mark_sequence(ctx, has_sequence);
    }
    if (r == WTLS_RESULT_DONE) continue;
    rs->read_sequence = saved_sequence;
    return r;
  }
}

// Builds one record from the first length bytes of the message buffer behind those already in the
// datagram buffer. Without flush it waits there for the next record; with WTLS_WRITE_KEEP_BACK it
// is stored to lead later datagrams.
std::uint8_t wtls_record_write(WtlsSecurityContext* ctx, std::uint8_t content_type, std::size_t length,
                               std::uint8_t mode, bool flush) {
  WtlsRecordState* rs = ctx->record_state;
  WtlsKeyMaterial* km = ctx->key_material;
  if (length > WTLS_RECORD_MAX_BYTES || (length > 0 && ctx->message_buffer == nullptr)) {
    return WTLS_RESULT_BAD_ARGUMENT;
  }
  // Kept-back records will be copied in front of a new datagram, so they count towards the space
  // from the start.
  std::size_t before = ctx->write_length == 0 ? ctx->kept_back_length : ctx->write_length;
  std::size_t need = before + length + WTLS_RECORD_OVERHEAD_BYTES;
  if (need > WTLS_RECORD_MAX_BYTES ||
      !grow(&ctx->datagram_buffer, &ctx->datagram_buffer_size, need, ctx->write_length)) {
    // The records assembled so far cannot go out: drop them so the alert has room.
    ctx->write_length = 0;
    // A first client hello that does not fit fails without an alert; any other record that does
    // not fit ends the connection.
    bool client_hello = content_type == WTLS_CT_HANDSHAKE && length > 0 && ctx->message_buffer[0] == 1 &&
                        ctx->write_spec_null != 0;
    if (!client_hello) wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_INTERNAL_ERROR);
    return WTLS_ALERT_INTERNAL_ERROR;
  }
  if (ctx->write_length == 0 && ctx->kept_back_length > 0) {
    std::memcpy(ctx->datagram_buffer, ctx->kept_back, ctx->kept_back_length);
    ctx->write_length = ctx->kept_back_length;
  }
  // The length field may be left out only when this record is the whole datagram. A kept-back
  // record needs one because others will follow it.
  bool alone = ctx->write_length == 0 && flush && mode != WTLS_WRITE_KEEP_BACK && rs->always_length == 0;
  std::uint8_t* out = ctx->datagram_buffer + ctx->write_length;
  std::uint8_t header = content_type & WTLS_HDR_TYPE_MASK;
  if (!alone) header |= WTLS_HDR_LENGTH;
  // Handshake records carry their sequence number in every mode.
  bool with_sequence = rs->write_mode == WTLS_SEQ_EXPLICIT || content_type == WTLS_CT_HANDSHAKE;
  if (with_sequence) header |= WTLS_HDR_SEQUENCE;
  std::size_t pos = 1;
  if (with_sequence) {
    store_be16(out + pos, rs->write_sequence);
    pos += 2;
  }
  // The place is remembered because the length is known only after MAC and padding have been
  // added.
  std::size_t length_at = pos;
  if (!alone) pos += 2;
  std::uint8_t* body = out + pos;
  std::size_t body_length = length;
  const std::uint8_t* plain = ctx->message_buffer;
  // Content types that bypass protection: the two alerts about the record itself.
  bool unprotected_alert = content_type == WTLS_CT_ALERT && length >= 2 &&
                           (plain[1] == WTLS_ALERT_BAD_RECORD_MAC || plain[1] == WTLS_ALERT_DECRYPTION_FAILED);
  if (ctx->write_spec_null != 0 || unprotected_alert) {
    if (length > 0) std::memcpy(body, plain, length);
  } else {
    // Set before record_mac, since the MAC covers the header byte and the receiver computes it
    // with this flag present.
    header |= WTLS_HDR_PROTECTED;
    refresh_if_due(ctx, false);
    std::uint16_t seq = rs->write_mode != WTLS_SEQ_OFF ? rs->write_sequence : 0;
    std::uint8_t mac[HMAC_SHA1_BYTES];
    record_mac(km->client_mac_secret, seq, header, plain, length, mac);
    std::uint8_t bulk = ctx->session->bulk_cipher;
    if (length > 0) std::memcpy(body, plain, length);
    std::memcpy(body + length, mac, km->mac_size);
    secure_zero(mac, sizeof mac);
    body_length = length + km->mac_size;
    if (bulk != WTLS_BULK_NULL) {
      // Fills up to a multiple of 8 with p + 1 bytes of value p, so at least one is added. A
      // 10-byte message with a 10-byte MAC makes 20, p is 3, and four bytes bring it to 24; a
      // length of 16 gets a full 8 bytes.
      std::size_t p = 7 - (body_length % 8);
      std::memset(body + body_length, static_cast<int>(p), p + 1);
      body_length += p + 1;
      std::uint8_t iv[WTLS_IV_BYTES];
      sequence_iv(km->client_iv, rs->write_sequence, rs->write_mode != WTLS_SEQ_OFF, iv);
      std::size_t room = ctx->datagram_buffer_size - (body - ctx->datagram_buffer);
      int n = rc5_cbc_encrypt(32, km->client_write_key, WTLS_KEY_BYTES, iv, body, body, body_length,
                              kCiphers[bulk].rounds, room);
      // The body still holds plaintext at this point, so it is wiped, and the records assembled
      // before it are dropped too.
      if (n != static_cast<int>(body_length)) {
        secure_zero(body, body_length);
        ctx->write_length = 0;
        wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_INTERNAL_ERROR);
        return WTLS_ALERT_INTERNAL_ERROR;
      }
    }
  }
  out[0] = header;
  if (!alone) store_be16(out + length_at, static_cast<std::uint16_t>(body_length));
  // Done after header and length are filled in and before the sequence advances, so the slot
  // matches this record's number and the checksum matches the bytes sent.
  wtls_record_checksum(out, pos + body_length, rs->sent_checksums[rs->write_sequence % WTLS_SENT_CHECKSUMS]);
  if (rs->write_mode != WTLS_SEQ_OFF || content_type == WTLS_CT_HANDSHAKE) {
    rs->write_sequence = static_cast<std::uint16_t>(rs->write_sequence + 1);
  }
  ctx->write_length += pos + body_length;

  if (mode == WTLS_WRITE_KEEP_BACK) {
    // The old kept-back records were copied to the front of the datagram above, so the new copy
    // holds them as well as this record.
    drop_kept_back(ctx);
    ctx->kept_back = static_cast<std::uint8_t*>(os_mem_alloc(ctx->write_length));
    if (ctx->kept_back == nullptr) {
      ctx->write_length = 0;
      return WTLS_ALERT_INTERNAL_ERROR;
    }
    std::memcpy(ctx->kept_back, ctx->datagram_buffer, ctx->write_length);
    ctx->kept_back_length = static_cast<std::uint16_t>(ctx->write_length);
    ctx->write_length = 0;
    return WTLS_RESULT_DONE;
  }
  if (flush) return flush_datagram(ctx, mode == WTLS_WRITE_FLIGHT);
  return WTLS_RESULT_DONE;
}

// Sends level, description and the checksum of the last received record, together with any records
// still waiting in the datagram. Returns the description, or 253 if it could not be sent. A fatal
// or critical alert closes the context even when sending fails, provided the message buffer could
// be had.
std::uint8_t wtls_alert_send(WtlsSecurityContext* ctx, std::uint8_t level, std::uint8_t description) {
  if (!grow(&ctx->message_buffer, &ctx->message_buffer_size, WTLS_ALERT_BYTES, 0)) return WTLS_RESULT_SHORT_READ;
  // The message buffer may hold a message being built; the alert goes through a copy of it.
  std::uint8_t saved[WTLS_ALERT_BYTES];
  std::memcpy(saved, ctx->message_buffer, WTLS_ALERT_BYTES);
  ctx->message_buffer[0] = level;
  ctx->message_buffer[1] = description;
  std::memcpy(ctx->message_buffer + 2, ctx->record_state->received_checksum, 4);
  ctx->alert = description;
  std::uint8_t r = wtls_record_write(ctx, WTLS_CT_ALERT, WTLS_ALERT_BYTES, WTLS_WRITE_ORDINARY, true);
  std::memcpy(ctx->message_buffer, saved, WTLS_ALERT_BYTES);
  if (level == WTLS_LEVEL_FATAL || level == WTLS_LEVEL_CRITICAL) close_by_alert(ctx, level);
  return r == WTLS_RESULT_DONE ? description : WTLS_RESULT_SHORT_READ;
}

// The record itself still goes out under the old write state; everything after it uses the new
// one. It is not flushed, so the next record can share its datagram.
std::uint8_t wtls_change_cipher_spec_send(WtlsSecurityContext* ctx) {
  if (!grow(&ctx->message_buffer, &ctx->message_buffer_size, 1, 0)) return WTLS_ALERT_INTERNAL_ERROR;
  ctx->message_buffer[0] = 1;
  std::uint8_t r = wtls_record_write(ctx, WTLS_CT_CHANGE_CIPHER_SPEC, 1, WTLS_WRITE_ORDINARY, false);
  if (r != WTLS_RESULT_DONE) return r;
  WtlsRecordState* rs = ctx->record_state;
  if (ctx->handshake != nullptr) {
    rs->write_mode = ctx->handshake->sequence_mode;
    rs->key_refresh = ctx->handshake->key_refresh;
  }
  // A refresh value of 4 means new keys every 16 records.
  rs->write_refresh_interval = static_cast<std::uint16_t>(1u << rs->key_refresh);
  ctx->write_spec_null = 0;
  // Restarted together with the keys, as those derived next are for refresh point 0.
  rs->write_sequence = 0;
  ctx->key_material->mac_size = wtls_mac_size(ctx->session->mac_algorithm);
  derive_keys(ctx, false, 0);
  return WTLS_RESULT_DONE;
}

// The counterpart for the read side: the state changes only after the record has been read, and
// the replay window starts afresh because the server's numbers restart at 0.
std::uint8_t wtls_change_cipher_spec_receive(WtlsSecurityContext* ctx) {
  std::size_t length = 0;
  std::uint8_t r = wtls_record_read(ctx, WTLS_CT_CHANGE_CIPHER_SPEC, &length);
  if (r != WTLS_RESULT_DONE) return r;
  if (length != 1) return wtls_alert_send(ctx, WTLS_LEVEL_CRITICAL, WTLS_ALERT_ILLEGAL_PARAMETER) ==
                                  WTLS_ALERT_ILLEGAL_PARAMETER
                              ? WTLS_ALERT_ILLEGAL_PARAMETER
                              : WTLS_RESULT_SHORT_READ;
  WtlsRecordState* rs = ctx->record_state;
  if (ctx->handshake != nullptr) {
    rs->read_mode = ctx->handshake->sequence_mode;
    rs->key_refresh = ctx->handshake->key_refresh;
  }
  rs->read_refresh_interval = static_cast<std::uint16_t>(1u << rs->key_refresh);
  ctx->read_spec_null = 0;
  rs->read_sequence = 0;
  rs->next_expected = 0;
  std::memset(rs->replay_marks, 0, sizeof rs->replay_marks);
  ctx->key_material->mac_size = wtls_mac_size(ctx->session->mac_algorithm);
  derive_keys(ctx, true, 0);
  return WTLS_RESULT_DONE;
}

std::uint8_t wtls_app_data_read(WtlsSecurityContext* ctx, std::uint8_t** data, std::size_t* length) {
  *data = nullptr;
  *length = 0;
  if (ctx->read_spec_null != 0 || ctx->handshake_step != WTLS_STEP_CONNECTED) return WTLS_ALERT_NO_CONNECTION;
  std::size_t n = 0;
  std::uint8_t r = wtls_record_read(ctx, WTLS_CT_APP_DATA, &n);
  if (r != WTLS_RESULT_DONE) return r;
  // The body buffer passes to the caller; the next read makes a new one.
  *data = ctx->record_buffer;
  *length = n;
  // Clearing the pointer keeps the next read from overwriting the caller's data. The buffer came
  // from os_mem_alloc and may be longer than *length, with MAC and padding behind the plaintext.
  ctx->record_buffer = nullptr;
  ctx->record_buffer_size = 0;
  return WTLS_RESULT_DONE;
}

// Sends the data as one record in a datagram that goes out at once; longer data is refused, not
// split. Both this and the read need a finished handshake as well as an active cipher.
std::uint8_t wtls_app_data_write(WtlsSecurityContext* ctx, const std::uint8_t* data, std::size_t length) {
  if (length == 0 || length > WTLS_RECORD_MAX_BYTES || data == nullptr) return WTLS_RESULT_BAD_ARGUMENT;
  if (ctx->write_spec_null != 0 || ctx->handshake_step != WTLS_STEP_CONNECTED) return WTLS_ALERT_NO_CONNECTION;
  if (!wtls_message_buffer_reserve(ctx, length)) return WTLS_RESULT_BAD_ARGUMENT;
  std::memcpy(ctx->message_buffer, data, length);
  std::uint8_t r = wtls_record_write(ctx, WTLS_CT_APP_DATA, length, WTLS_WRITE_ORDINARY, true);
  // Wiped whether or not the write worked, so the plaintext does not stay in the message buffer.
  secure_zero(ctx->message_buffer, length);
  return r;
}
