// WAP_CONNServer, the WAP connection-settings server (object 107, resource 63, in the UI
// task): inside a session a peer reads and changes the browser's bookmarks, its five
// connection sets, the active set and the bearer settings the sets point to. The data lives
// in the browser's stores; this server checks, converts (texts travel as UCS-2, high byte
// first, led by a character count) and forwards. Closing a session that changed the settings
// makes WSP initialise again; the factory-reset broadcast resets both stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t WAP_CONN_OBJECT_ID = 107;
inline constexpr std::uint8_t WAP_CONN_RESOURCE = 63;
inline constexpr std::uint8_t WAP_CONN_SETS = 5;          // connection sets 0 to 4
inline constexpr std::uint8_t WAP_CONN_SETTINGS = 40;     // bearer setting indexes 0 to 39
inline constexpr std::uint16_t WAP_CONN_BOOKMARKS_MAX = 15;
inline constexpr std::size_t WAP_CONN_BLOCKS_MAX = 3;
inline constexpr std::uint16_t WAP_CONN_KEY_FACTORY_RESET = 0x3001;

// Failure causes.
inline constexpr std::uint8_t WAP_CONN_NO_SESSION = 0, WAP_CONN_BUSY = 1, WAP_CONN_INVALID = 2,
                              WAP_CONN_REFUSED = 3, WAP_CONN_NOT_ALLOWED = 5, WAP_CONN_BAD_DATE = 6;
// Setting kinds of the store and block kinds of the protocol.
inline constexpr std::uint8_t WAP_CONN_KIND_SMS = 0, WAP_CONN_KIND_DATA = 1, WAP_CONN_KIND_USSD = 3;
inline constexpr std::uint8_t WAP_CONN_BLOCK_SMS = 0, WAP_CONN_BLOCK_DATA = 1, WAP_CONN_BLOCK_USSD = 2,
                              WAP_CONN_BLOCK_DATE = 128;

// Texts as UCS-2 characters.
using WapConnText = std::u16string;

struct WapConnSet {
  WapConnText name, home_page;
  std::uint8_t session_mode = 0;  // 1 connection-oriented
  std::uint8_t security = 0;
  std::array<std::uint8_t, 2> current{};  // each bearer slot's current setting index
};

// One bearer setting; which fields count follows its kind.
struct WapConnBearer {
  std::uint8_t kind = WAP_CONN_KIND_SMS;
  WapConnText centre, server;                             // SMS
  std::array<std::uint8_t, 4> options{};                  // data call
  WapConnText dial, gateway, user, password;              // data call
  std::uint8_t selector = 0;                              // USSD (the store keeps its inverse)
  WapConnText number, service_code;                       // USSD
};

// The browser's stores as this server uses them; each int call answers 0 on success. Unset,
// the stores count as busy.
struct WapConnStores {
  bool (*bookmark_lock)() = nullptr;
  void (*bookmark_unlock)() = nullptr;
  int (*bookmark_count)(std::uint16_t* count) = nullptr;
  int (*bookmark_at)(std::uint16_t position, std::uint16_t* index) = nullptr;
  int (*bookmark_position)(std::uint16_t index, std::uint16_t* position) = nullptr;
  int (*bookmark_read)(std::uint16_t index, WapConnText* first, WapConnText* second) = nullptr;
  int (*bookmark_add)(const WapConnText& first, const WapConnText& second, std::uint16_t* index) = nullptr;
  int (*bookmark_replace)(std::uint16_t index, const WapConnText& first, const WapConnText& second) = nullptr;
  int (*bookmark_delete)(std::uint16_t index) = nullptr;
  void (*bookmarks_reset)() = nullptr;
  void (*bookmarks_startup)() = nullptr;

  bool (*settings_lock)() = nullptr;
  void (*settings_unlock)() = nullptr;
  int (*active_get)(std::uint8_t* set) = nullptr;
  int (*active_put)(std::uint8_t set) = nullptr;
  int (*set_read)(std::uint8_t set, WapConnSet* out) = nullptr;
  int (*set_write)(std::uint8_t set, const WapConnSet& in) = nullptr;
  // The setting index of a set's bearer slot's n-th field (0 to 3).
  std::uint8_t (*field_index)(std::uint8_t set, std::uint8_t slot, std::uint8_t n) = nullptr;
  std::uint8_t (*field_kind)(std::uint8_t index) = nullptr;
  int (*bearer_read)(std::uint8_t index, WapConnBearer* out) = nullptr;
  int (*bearer_write)(std::uint8_t index, const WapConnBearer& in) = nullptr;
  void (*settings_reset)() = nullptr;
  void (*settings_startup)() = nullptr;
};
WapConnStores& wap_conn_stores();

struct WAP_CONNServer {
  ConnLayer cl;
};
extern const ClassDescriptor WAP_CONNServer_Class;
WAP_CONNServer* wap_conn_server();
int WAP_CONNServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
bool wap_conn_session_open();
