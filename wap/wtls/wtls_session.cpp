#include "wap/wtls/wtls_session.h"

#include <array>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"
#include "wap/crypto/secure_zero.h"

namespace {

constexpr std::uint8_t kMaxMac = 3;
constexpr std::uint8_t kMaxRefresh = 15;

}  // namespace

void wtls_session_export(const WtlsSession* s, std::uint8_t out[WTLS_SESSION_EXPORT_BYTES]) {
  out[0] = s->not_resumable;
  out[1] = s->bulk_cipher;
  out[2] = s->mac_algorithm;
  out[3] = s->session_id_length;
  std::memcpy(out + 4, s->session_id, WTLS_SESSION_ID_MAX);
  std::memcpy(out + 12, s->master_secret, WTLS_MASTER_SECRET_BYTES);
}

bool wtls_session_import(WtlsSession* s, const std::uint8_t in[WTLS_SESSION_EXPORT_BYTES]) {
  if (in[0] > 1 || in[1] > WTLS_BULK_MAX || in[2] > kMaxMac || in[3] > WTLS_SESSION_ID_MAX) return false;
  s->not_resumable = in[0];
  s->bulk_cipher = in[1];
  s->mac_algorithm = in[2];
  s->session_id_length = in[3];
  std::memcpy(s->session_id, in + 4, WTLS_SESSION_ID_MAX);
  std::memcpy(s->master_secret, in + 12, WTLS_MASTER_SECRET_BYTES);
  return true;
}

void wtls_state_record_build(const WtlsSecurityContext* ctx, const WtlsStateKey& key,
                             std::uint8_t out[WTLS_STATE_RECORD_BYTES]) {
  const WtlsRecordState* rs = ctx->record_state;
  std::memset(out, 0, WTLS_STATE_RECORD_BYTES);
  store_le32(out, key.time_stored);
  store_le16(out + 4, key.local_port);
  store_le16(out + 6, key.peer_port);
  store_le32(out + 8, key.peer_generation);
  store_le16(out + 12, key.peer_index);
  store_be16(out + 14, rs->read_sequence);
  store_be16(out + 16, rs->write_sequence);
  out[18] = rs->key_refresh;
  out[19] = rs->write_mode;
  std::memcpy(out + 20, rs->client_random, WTLS_RANDOM_BYTES);
  std::memcpy(out + 36, rs->server_random, WTLS_RANDOM_BYTES);
  std::memcpy(out + 52, rs->received_checksum, 4);
  for (std::size_t i = 0; i < WTLS_SENT_CHECKSUMS; ++i) std::memcpy(out + 56 + 4 * i, rs->sent_checksums[i], 4);
  out[76] = rs->always_length;
  std::memcpy(out + 77, rs->replay_marks, WTLS_REPLAY_MARKS);
  store_be16(out + 93, rs->next_expected);
}

bool wtls_state_record_key(const std::uint8_t* record, std::size_t length, WtlsStateKey* key) {
  if (record == nullptr || length != WTLS_STATE_RECORD_BYTES) return false;
  key->time_stored = load_le32(record);
  key->local_port = load_le16(record + 4);
  key->peer_port = load_le16(record + 6);
  key->peer_generation = load_le32(record + 8);
  key->peer_index = load_le16(record + 12);
  return true;
}

bool wtls_state_record_restore(WtlsSecurityContext* ctx, const std::uint8_t* r, std::size_t length) {
  if (r == nullptr || length != WTLS_STATE_RECORD_BYTES) return false;
  std::uint8_t refresh = r[18], mode = r[19];
  if (refresh > kMaxRefresh || mode > WTLS_SEQ_EXPLICIT || r[76] > 1 || r[95] != 0) return false;
  for (std::size_t i = 0; i < WTLS_REPLAY_MARKS; ++i) {
    if (r[77 + i] > 1) return false;
  }
  WtlsSession* s = ctx->session;
  if (s->bulk_cipher > WTLS_BULK_MAX || s->mac_algorithm > kMaxMac) return false;
  WtlsRecordState* rs = ctx->record_state;
  rs->read_sequence = load_be16(r + 14);
  rs->write_sequence = load_be16(r + 16);
  rs->key_refresh = refresh;
  rs->read_mode = mode;
  rs->write_mode = mode;
  rs->read_refresh_interval = static_cast<std::uint16_t>(1u << refresh);
  rs->write_refresh_interval = rs->read_refresh_interval;
  std::memcpy(rs->client_random, r + 20, WTLS_RANDOM_BYTES);
  std::memcpy(rs->server_random, r + 36, WTLS_RANDOM_BYTES);
  std::memcpy(rs->received_checksum, r + 52, 4);
  for (std::size_t i = 0; i < WTLS_SENT_CHECKSUMS; ++i) std::memcpy(rs->sent_checksums[i], r + 56 + 4 * i, 4);
  rs->always_length = r[76];
  std::memcpy(rs->replay_marks, r + 77, WTLS_REPLAY_MARKS);
  rs->next_expected = load_be16(r + 93);
  auto point = [refresh, mode](std::uint16_t sequence) {
    return mode == WTLS_SEQ_OFF ? std::uint16_t{0} : static_cast<std::uint16_t>(sequence & ~((1u << refresh) - 1u));
  };
  ctx->key_material->mac_size = wtls_mac_size(s->mac_algorithm);
  wtls_keys_derive(ctx, true, point(rs->read_sequence));
  wtls_keys_derive(ctx, false, point(rs->write_sequence));
  ctx->read_spec_null = 0;
  ctx->write_spec_null = 0;
  ctx->handshake_step = WTLS_STEP_CONNECTED;
  return true;
}

namespace {

struct SessionList {
  std::uint16_t counter = 1;
  std::array<WtlsSession*, WTLS_SESSIONS_MAX> listed{};
};

SessionList& sessions() {
  static SessionList list;
  return list;
}

void unlist(WtlsSession* s) {
  for (WtlsSession*& slot : sessions().listed) {
    if (slot == s) slot = nullptr;
  }
}

}  // namespace

void wtls_session_numbers_start() {
  SessionList& l = sessions();
  l.counter = 1;
  for (WtlsSession*& slot : l.listed) {
    if (slot != nullptr && slot->references == 0) {
      secure_zero(slot, sizeof *slot);
      os_mem_free(slot);
    }
    slot = nullptr;
  }
}

std::uint16_t wtls_session_number_next() {
  SessionList& l = sessions();
  l.counter = static_cast<std::uint16_t>(l.counter % WTLS_SESSION_NUMBER_WRAP + 1);
  return l.counter;
}

WtlsSession* wtls_session_find(std::uint16_t number) {
  if (number == 0) return nullptr;
  for (WtlsSession* s : sessions().listed) {
    if (s != nullptr && s->number == number) return s;
  }
  return nullptr;
}

bool wtls_session_register(WtlsSession* session, std::uint16_t number) {
  if (session == nullptr || number == 0 || wtls_session_find(number) != nullptr) return false;
  for (WtlsSession*& slot : sessions().listed) {
    if (slot == session) return false;  // listed already under another number
  }
  for (WtlsSession*& slot : sessions().listed) {
    if (slot == nullptr) {
      slot = session;
      session->number = number;
      return true;
    }
  }
  return false;
}

void wtls_session_release(WtlsSession* session) {
  if (session == nullptr) return;
  if (session->references > 0) --session->references;
  if (session->references > 0) return;
  unlist(session);
  secure_zero(session, sizeof *session);
  os_mem_free(session);
}

bool wtls_session_attach(WtlsSecurityContext* ctx, std::uint16_t number) {
  WtlsSession* listed = wtls_session_find(number);
  if (listed == nullptr) return false;
  if (listed == ctx->session) return true;
  ++listed->references;
  wtls_session_release(ctx->session);
  ctx->session = listed;
  return true;
}

bool wtls_session_import_numbered(std::uint16_t number, const std::uint8_t in[WTLS_SESSION_EXPORT_BYTES]) {
  if (number == 0 || wtls_session_find(number) != nullptr) return false;
  auto* s = static_cast<WtlsSession*>(os_mem_alloc(sizeof(WtlsSession)));
  if (s == nullptr) return false;
  std::memset(s, 0, sizeof *s);
  if (!wtls_session_import(s, in) || !wtls_session_register(s, number)) {
    secure_zero(s, sizeof *s);
    os_mem_free(s);
    return false;
  }
  return true;
}
