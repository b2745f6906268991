// The client side of the WTLS handshake: client hello, the server's hello phase, the client's
// key exchange, change cipher spec and finished, and the server's; full with RSA or anonymous
// RSA, or abbreviated by resuming a session id. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wap/wtls/wtls_record.h"

// Handshake message types.
inline constexpr std::uint8_t WTLS_HS_HELLO_REQUEST = 0;
inline constexpr std::uint8_t WTLS_HS_CLIENT_HELLO = 1;
inline constexpr std::uint8_t WTLS_HS_SERVER_HELLO = 2;
inline constexpr std::uint8_t WTLS_HS_CERTIFICATE = 11;
inline constexpr std::uint8_t WTLS_HS_SERVER_KEY_EXCHANGE = 12;
inline constexpr std::uint8_t WTLS_HS_CERTIFICATE_REQUEST = 13;
inline constexpr std::uint8_t WTLS_HS_SERVER_HELLO_DONE = 14;
inline constexpr std::uint8_t WTLS_HS_CLIENT_KEY_EXCHANGE = 16;
inline constexpr std::uint8_t WTLS_HS_FINISHED = 20;

// Key-exchange classes.
inline constexpr std::uint8_t WTLS_KX_NULL = 0;
inline constexpr std::uint8_t WTLS_KX_SHARED_SECRET = 1;
inline constexpr std::uint8_t WTLS_KX_RSA = 2;
inline constexpr std::uint8_t WTLS_KX_RSA_ANON = 3;

inline constexpr std::size_t WTLS_PRE_MASTER_BYTES = 20;
inline constexpr std::size_t WTLS_VERIFY_BYTES = 12;
inline constexpr std::uint8_t WTLS_KEY_REFRESH_MAX = 15;

// A zeroed handshake context with the made offers (mode 2, refresh 4); nullptr when the heap is
// out. Freeing wipes the pre-master secret.
WtlsHandshake* wtls_handshake_new();
// Frees the context's handshake, its hash and the server certificate's hold on it.
void wtls_handshake_free(WtlsSecurityContext* ctx);

bool wtls_offer_key_exchange(WtlsSecurityContext* ctx, std::uint8_t suite, std::uint8_t identifier_type,
                             std::size_t length, const std::uint8_t* identifier);
bool wtls_offer_ciphers(WtlsSecurityContext* ctx, std::size_t byte_count, const std::uint8_t* pairs);
bool wtls_offer_sequence_mode(WtlsSecurityContext* ctx, std::uint8_t mode);
bool wtls_offer_key_refresh(WtlsSecurityContext* ctx, std::uint8_t n);

// Runs the machine on what has arrived (wtls_record_set_input) until it must wait or ends.
// 255 done for now, 250 waiting for the peer, 252 nothing to offer, 253 short read, 247 the
// server asked for a new handshake, or an alert description.
std::uint8_t wtls_handshake_run(WtlsSecurityContext* ctx);

// WTLS time from the phone clock.
std::uint32_t wtls_time_from_clock(std::int32_t clock);
std::uint32_t wtls_time_now();
