// What the caches keep of a connection: the session export (cipher choice, session id, master
// secret) and the 96-byte connection-state record, with the checks that a record read back
// must pass before it is used. UI task. The exports hold the master secret: callers wipe them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wap/wtls/wtls_record.h"

inline constexpr std::size_t WTLS_SESSION_EXPORT_BYTES = 32;
inline constexpr std::size_t WTLS_STATE_RECORD_BYTES = 96;
inline constexpr std::size_t WTLS_STATE_EXPORT_OFFSET = 14;  // where the record state begins

void wtls_session_export(const WtlsSession* session, std::uint8_t out[WTLS_SESSION_EXPORT_BYTES]);
// False, with the session untouched, when the export is not one this stack could have written.
bool wtls_session_import(WtlsSession* session, const std::uint8_t in[WTLS_SESSION_EXPORT_BYTES]);

struct WtlsStateKey {
  std::uint32_t time_stored;
  std::uint16_t local_port;
  std::uint16_t peer_port;
  std::uint32_t peer_generation;
  std::uint16_t peer_index;
};

// The record of a connected context.
void wtls_state_record_build(const WtlsSecurityContext* ctx, const WtlsStateKey& key,
                             std::uint8_t out[WTLS_STATE_RECORD_BYTES]);
// Reads the key fields; false when the record is malformed.
bool wtls_state_record_key(const std::uint8_t* record, std::size_t length, WtlsStateKey* key);
// Makes the context connected from the record and its session (already imported): both modes
// and refresh intervals from the record, keys derived again at the stored sequence numbers.
// False, with the context untouched, when the record fails its checks.
bool wtls_state_record_restore(WtlsSecurityContext* ctx, const std::uint8_t* record, std::size_t length);

// The layer's list of numbered sessions. A context's session gets a number when it is first
// stored or must outlive an address change; contexts share a listed session by reference.
inline constexpr std::size_t WTLS_SESSIONS_MAX = 32;  // numbered sessions alive at once
inline constexpr std::uint16_t WTLS_SESSION_NUMBER_WRAP = 65000;

// Numbers restart at 1 (the first one handed out is 2); the list is emptied.
void wtls_session_numbers_start();
std::uint16_t wtls_session_number_next();
// Lists the session under the number; false when the number is 0, in use or the list is full.
bool wtls_session_register(WtlsSession* session, std::uint16_t number);
WtlsSession* wtls_session_find(std::uint16_t number);
// The context's own session is released and the listed one's count rises; false when none.
bool wtls_session_attach(WtlsSecurityContext* ctx, std::uint16_t number);
// Counts down; at 0 the session leaves the list and is wiped and freed.
void wtls_session_release(WtlsSession* session);
// A listed session with count 0 from an export; nothing is made when the number is listed.
bool wtls_session_import_numbered(std::uint16_t number, const std::uint8_t in[WTLS_SESSION_EXPORT_BYTES]);
