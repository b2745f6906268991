// The WTLS record protocol of one connection: the security context, reading records from a
// received datagram (replay window, MAC check, decryption), writing records into the outgoing
// datagram (MAC, encryption), key derivation and refresh, change cipher spec and alerts.
// UI task. Key material lives only in the context and is wiped when the context is freed; no
// function here traces a secret.
#pragma once

#include <cstddef>
#include <cstdint>

struct WtlsCertificate;

// Buffers start at this size and grow on demand; a record or datagram never exceeds the
// maximum, which is what a peer may send us at most.
inline constexpr std::size_t WTLS_BUFFER_START_BYTES = 1024;
inline constexpr std::size_t WTLS_RECORD_MAX_BYTES = 8080;
// Room kept beside a body: header, sequence number, length, MAC and padding.
inline constexpr std::size_t WTLS_RECORD_OVERHEAD_BYTES = 41;

inline constexpr std::size_t WTLS_RANDOM_BYTES = 16;
inline constexpr std::size_t WTLS_MASTER_SECRET_BYTES = 20;
inline constexpr std::size_t WTLS_SESSION_ID_MAX = 8;
inline constexpr std::size_t WTLS_MAC_SECRET_BYTES = 20;
inline constexpr std::size_t WTLS_KEY_BYTES = 16;
inline constexpr std::size_t WTLS_IV_BYTES = 8;
inline constexpr std::size_t WTLS_SENT_CHECKSUMS = 5;
inline constexpr std::size_t WTLS_REPLAY_MARKS = 16;
inline constexpr std::size_t WTLS_ALERT_BYTES = 6;

// Content types.
inline constexpr std::uint8_t WTLS_CT_CHANGE_CIPHER_SPEC = 1;
inline constexpr std::uint8_t WTLS_CT_ALERT = 2;
inline constexpr std::uint8_t WTLS_CT_HANDSHAKE = 3;
inline constexpr std::uint8_t WTLS_CT_APP_DATA = 4;

// Header bits.
inline constexpr std::uint8_t WTLS_HDR_LENGTH = 0x80;
inline constexpr std::uint8_t WTLS_HDR_SEQUENCE = 0x40;
inline constexpr std::uint8_t WTLS_HDR_PROTECTED = 0x20;
inline constexpr std::uint8_t WTLS_HDR_TYPE_MASK = 0x0F;

// Alert levels and the descriptions this layer uses.
inline constexpr std::uint8_t WTLS_LEVEL_WARNING = 1;
inline constexpr std::uint8_t WTLS_LEVEL_CRITICAL = 2;
inline constexpr std::uint8_t WTLS_LEVEL_FATAL = 3;
inline constexpr std::uint8_t WTLS_ALERT_CONNECTION_CLOSE = 0;
inline constexpr std::uint8_t WTLS_ALERT_SESSION_CLOSE = 1;
inline constexpr std::uint8_t WTLS_ALERT_NO_CONNECTION = 5;
inline constexpr std::uint8_t WTLS_ALERT_UNEXPECTED_MESSAGE = 10;
inline constexpr std::uint8_t WTLS_ALERT_BAD_RECORD_MAC = 20;
inline constexpr std::uint8_t WTLS_ALERT_DECRYPTION_FAILED = 21;
inline constexpr std::uint8_t WTLS_ALERT_RECORD_OVERFLOW = 22;
inline constexpr std::uint8_t WTLS_ALERT_ILLEGAL_PARAMETER = 47;
inline constexpr std::uint8_t WTLS_ALERT_DECODE_ERROR = 50;
inline constexpr std::uint8_t WTLS_ALERT_DECRYPT_ERROR = 51;
inline constexpr std::uint8_t WTLS_ALERT_INTERNAL_ERROR = 80;
inline constexpr std::uint8_t WTLS_ALERT_NONE = 255;

// Results of reading and writing (besides alert descriptions).
inline constexpr std::uint8_t WTLS_RESULT_DONE = 255;
inline constexpr std::uint8_t WTLS_RESULT_SHORT_READ = 253;
inline constexpr std::uint8_t WTLS_RESULT_BAD_ARGUMENT = 252;
inline constexpr std::uint8_t WTLS_RESULT_NO_RECORD = 250;
inline constexpr std::uint8_t WTLS_RESULT_HELLO_REQUEST = 247;

// Sequence-number modes.
inline constexpr std::uint8_t WTLS_SEQ_OFF = 0;
inline constexpr std::uint8_t WTLS_SEQ_IMPLICIT = 1;
inline constexpr std::uint8_t WTLS_SEQ_EXPLICIT = 2;

// Bulk ciphers and MAC algorithms.
inline constexpr std::uint8_t WTLS_BULK_NULL = 0;
inline constexpr std::uint8_t WTLS_BULK_RC5_CBC_40 = 1;
inline constexpr std::uint8_t WTLS_BULK_RC5_CBC_56 = 2;
inline constexpr std::uint8_t WTLS_BULK_RC5_CBC = 3;
inline constexpr std::uint8_t WTLS_BULK_MAX = 3;

// Handshake step of a connected context, of a new one, and of a failed one.
inline constexpr std::uint8_t WTLS_STEP_FAILED = 0;
inline constexpr std::uint8_t WTLS_STEP_PREPARE = 2;
inline constexpr std::uint8_t WTLS_STEP_CONNECTED = 16;

// Result kinds.
inline constexpr std::uint8_t WTLS_KIND_NONE = 0;
inline constexpr std::uint8_t WTLS_KIND_WAITING = 1;
inline constexpr std::uint8_t WTLS_KIND_CRITICAL = 4;
inline constexpr std::uint8_t WTLS_KIND_FATAL = 5;

inline constexpr std::uint8_t WTLS_NO_HANDLE = 255;

struct HashObject;

inline constexpr std::size_t WTLS_PRE_MASTER_MAX = 512;
inline constexpr std::size_t WTLS_OFFER_MAX = 253;

// The handshake of one connection, from its start to connected or failed.
struct WtlsHandshake {
  std::uint8_t pre_master[WTLS_PRE_MASTER_MAX];
  std::uint8_t client_random[WTLS_RANDOM_BYTES];
  std::uint8_t server_random[WTLS_RANDOM_BYTES];
  std::uint16_t key_exchange_ids_length;
  std::uint8_t key_exchange_ids[WTLS_OFFER_MAX];
  std::uint8_t selected_suite;
  std::uint8_t cipher_suites_length;
  std::uint8_t cipher_suites[WTLS_OFFER_MAX];
  HashObject* hash;
  std::uint16_t saved_length;
  std::uint16_t pre_master_length;
  std::uint8_t key_exchange_class;
  std::uint8_t sequence_mode;  // offered, then agreed; made 2
  std::uint8_t key_refresh;    // offered, then agreed exponent; made 4
  std::uint8_t resumed;
  std::uint8_t certificate_requested;
};

struct WtlsSession {
  std::uint16_t number;
  std::uint16_t references;
  std::uint8_t not_resumable;
  std::uint8_t bulk_cipher;
  std::uint8_t mac_algorithm;
  std::uint8_t session_id_length;
  std::uint8_t session_id[WTLS_SESSION_ID_MAX];
  std::uint8_t master_secret[WTLS_MASTER_SECRET_BYTES];
};

struct WtlsRecordState {
  std::uint16_t read_sequence;
  std::uint16_t write_sequence;
  std::uint16_t read_refresh_interval;
  std::uint16_t write_refresh_interval;
  std::uint8_t key_refresh;
  std::uint8_t read_mode;
  std::uint8_t write_mode;
  std::uint8_t client_random[WTLS_RANDOM_BYTES];
  std::uint8_t server_random[WTLS_RANDOM_BYTES];
  std::uint8_t received_checksum[4];
  std::uint8_t sent_checksums[WTLS_SENT_CHECKSUMS][4];
  std::uint8_t always_length;
  std::uint8_t replay_marks[WTLS_REPLAY_MARKS];
  std::uint16_t next_expected;
};

struct WtlsKeyMaterial {
  std::uint16_t read_refresh_point;
  std::uint16_t write_refresh_point;
  std::uint8_t server_mac_secret[WTLS_MAC_SECRET_BYTES];
  std::uint8_t server_write_key[WTLS_KEY_BYTES];
  std::uint8_t server_iv[WTLS_IV_BYTES];
  std::uint8_t client_mac_secret[WTLS_MAC_SECRET_BYTES];
  std::uint8_t client_write_key[WTLS_KEY_BYTES];
  std::uint8_t client_iv[WTLS_IV_BYTES];
  std::uint8_t mac_size;
};

struct WtlsSecurityContext;

// Where finished datagrams go (the connection control fills it in). Returns false when the
// connection is gone. The bytes stay the caller's.
using WtlsDatagramSender = bool (*)(WtlsSecurityContext* ctx, const std::uint8_t* data, std::size_t length,
                                    bool flight, void* user);

struct WtlsSecurityContext {
  std::uint16_t message_buffer_size;
  std::uint16_t datagram_buffer_size;
  std::uint16_t kept_back_length;
  std::uint8_t* message_buffer;
  std::uint8_t* datagram_buffer;
  std::size_t write_length;  // of the records assembled in the datagram buffer
  std::uint8_t* kept_back;
  WtlsHandshake* handshake;
  WtlsSession* session;
  WtlsRecordState* record_state;
  WtlsKeyMaterial* key_material;
  std::uint8_t handle;
  std::uint8_t handshake_step;
  std::uint8_t result_kind;
  std::uint8_t alert;
  std::uint8_t read_spec_null;
  std::uint8_t write_spec_null;
  WtlsCertificate* server_certificate;

  // The received datagram being read: not owned, valid while it is read.
  const std::uint8_t* rx_data;
  std::size_t rx_length;
  std::size_t rx_position;
  // The body of the record being read (kept apart from the outgoing datagram).
  std::uint8_t* record_buffer;
  std::uint16_t record_buffer_size;

  WtlsDatagramSender sender;
  void* sender_user;
};

// Made with a new empty session (reference count 1), record state and key material; nullptr
// when the heap is out. Freeing wipes every secret.
WtlsSecurityContext* wtls_context_new();
void wtls_context_free(WtlsSecurityContext* ctx);

// The datagram that the next reads take their records from (not copied).
void wtls_record_set_input(WtlsSecurityContext* ctx, const std::uint8_t* data, std::size_t length);

// 255 with a record of the expected type whose plaintext is at ctx->record_buffer, length in
// *length; 250 no further record; 253 short read; 247 hello request in data transfer; or an
// alert description.
std::uint8_t wtls_record_read(WtlsSecurityContext* ctx, std::uint8_t expected_type, std::size_t* length);

// Mode 0 ordinary, 1 a flight when flushed, 2 keep the assembled records back.
inline constexpr std::uint8_t WTLS_WRITE_ORDINARY = 0;
inline constexpr std::uint8_t WTLS_WRITE_FLIGHT = 1;
inline constexpr std::uint8_t WTLS_WRITE_KEEP_BACK = 2;
// One record with the message buffer's first `length` bytes; 255, 253 or an alert description.
std::uint8_t wtls_record_write(WtlsSecurityContext* ctx, std::uint8_t content_type, std::size_t length,
                               std::uint8_t mode, bool flush);
// Makes the message buffer hold at least n bytes (n at most the maximum); false when refused.
bool wtls_message_buffer_reserve(WtlsSecurityContext* ctx, std::size_t n);

// The next application-data record; its plaintext passes to the caller (*data, free with
// os_mem_free). 5 when not connected.
std::uint8_t wtls_app_data_read(WtlsSecurityContext* ctx, std::uint8_t** data, std::size_t* length);
// 252 for 0 or more than the maximum, 5 when not connected.
std::uint8_t wtls_app_data_write(WtlsSecurityContext* ctx, const std::uint8_t* data, std::size_t length);

std::uint8_t wtls_alert_send(WtlsSecurityContext* ctx, std::uint8_t level, std::uint8_t description);
std::uint8_t wtls_change_cipher_spec_send(WtlsSecurityContext* ctx);
std::uint8_t wtls_change_cipher_spec_receive(WtlsSecurityContext* ctx);

// Helpers shared with the handshake and the tests.
std::uint8_t wtls_mac_size(std::uint8_t mac_algorithm);
// XOR of the bytes in four columns.
void wtls_record_checksum(const std::uint8_t* data, std::size_t length, std::uint8_t out[4]);
// Replay window of explicit sequence numbers: whether s is fresh, and taking it.
bool wtls_replay_fresh(const WtlsRecordState* rs, std::uint16_t s);
void wtls_replay_accept(WtlsRecordState* rs, std::uint16_t s);

// Derives one direction's keys (server: the read side) at a refresh point.
void wtls_keys_derive(WtlsSecurityContext* ctx, bool server, std::uint16_t point);
