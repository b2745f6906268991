// The WSP layer's records: the intrusive list every member of the layer's lists begins with,
// the session record, the Bearer object holding a session's bearer settings, and the
// connection-oriented and connectionless extensions of a session. UI task only.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

struct tWSP_List;

// The head of every list member: sessions, methods, pushes, connectionless transactions and
// initialization requests.
struct tWSP_Node {
  tWSP_Node* next;
  tWSP_Node* prev;
  tWSP_List* list;  // the owning list, none when unlinked
  void wsp_node_unlink();
};

struct tWSP_List {
  tWSP_Node* first;
  tWSP_Node* last;
  // A node in another list is unlinked from it first.
  void wsp_list_add_tail(tWSP_Node* node);
  void wsp_list_add_head(tWSP_Node* node);
};

// Bearer types of a connection set.
inline constexpr std::uint8_t WSP_BEARER_TYPE_SMS = 0;
inline constexpr std::uint8_t WSP_BEARER_TYPE_CSD = 1;
inline constexpr std::uint8_t WSP_BEARER_TYPE_GUTS = 2;
inline constexpr std::uint8_t WSP_BEARER_TYPE_USSD = 3;
inline constexpr std::uint8_t WSP_BEARER_TYPE_IP2 = 4;
inline constexpr bool wsp_bearer_is_ip(std::uint8_t type) { return type == 1 || type == 4; }

inline constexpr std::uint16_t WSP_NO_RECORD = 0xFFFF;

// A text: the characters with their terminating zero, its length with the terminator, and the
// index of its persistent record.
struct BearerText {
  char* text;
  std::uint32_t length;
  std::uint16_t index;
};

struct Bearer {
  Object head;
  std::uint16_t record_index;
  BearerText address;  // dotted IPv4 text when address_format is 1, else a phone number
  BearerText service_number;
  BearerText password;
  BearerText user_name;
  std::uint8_t type;
  std::uint8_t call_type;
  std::uint8_t line_kind;
  std::uint8_t speed;
  std::uint8_t address_format;
};
extern const ClassDescriptor Bearer_Class;
// Persistence: the four texts in group 107 (each exactly its bytes with the terminator), then
// a 14-byte record in group 108 (the four text indexes, little-endian, and the five bytes).
// Save and Load answer 0 or the persistent-memory error; Load takes the group-108 index in a.
inline constexpr std::uint32_t BEARER_SAVE = 0x58D0;
inline constexpr std::uint32_t BEARER_LOAD = 0x58D1;
inline constexpr std::uint32_t BEARER_CLEAN = 0x58D2;  // deletes the records, keeps the values
inline constexpr std::uint8_t WSP_GROUP_TEXTS = 107;
inline constexpr std::uint8_t WSP_GROUP_BEARERS = 108;
inline constexpr std::uint8_t WSP_GROUP_SESSIONS = 109;
inline constexpr std::size_t WSP_BEARER_RECORD_BYTES = 14;
// Replaces a text with a copy of s (none: empty).
void bearer_text_set(BearerText* t, const char* s);
const char* bearer_text(const BearerText& t);

inline constexpr std::uint8_t WSP_MODE_CL = 0;
inline constexpr std::uint8_t WSP_MODE_CO = 1;
inline constexpr std::uint8_t WSP_SES_STATE_FRESH = 255;

struct tWSP_Session {
  tWSP_Node node;
  std::uint8_t mode;
  std::uint8_t security;
  std::uint8_t state;
  Bearer* bearer;
  std::uint16_t remote_port;
  std::uint16_t local_port;
  std::uint8_t error_class;
  std::uint8_t error_code;
  std::uint8_t* headers;  // the static headers of WSP_INIT_REQ; owned
  std::uint16_t headers_length;
  std::uint8_t handle;
  std::uint8_t transaction;
  Object* pending_sender;
  void* pending_data;
  std::uint16_t pending_event;
  std::uint8_t needs_init;
  std::uint8_t opened_for_real;
  std::uint8_t reloaded;
  std::uint8_t suspended;
  std::uint8_t redirect_reason;
  std::uint8_t redirect_flags;
  std::uint32_t redirect_length;
  std::uint8_t* redirect_list;  // owned
  std::uint8_t* redirect_cursor;
  std::uint16_t saved_port;
  std::uint16_t saved_address_length;
  char* saved_address;  // owned
  std::uint8_t saved_address_format;
  std::uint8_t redirecting;  // a redirect list is being tried
};

// A method record of a connection-oriented session.
struct tWSP_Method {
  tWSP_Node node;
  std::uint8_t wsp_tid;
  std::uint16_t wtp_tid;
  Object* requester;  // a reference (CL_GET_REF)
  std::uint8_t request_number;
  std::uint8_t state;  // 255 new, 3 NULL, 2 REQUESTING, 1 WAITING, 0 COMPLETING
  std::uint8_t pdu_type;
};

// A confirmed push of a connection-oriented session.
struct tWSP_ConfPush {
  tWSP_Node node;
  std::uint8_t state;  // 255 new, 2 NULL, 0 RECEIVING
  std::uint8_t push_id;
  std::uint16_t wtp_tid;
  std::uint8_t flag;
};

inline constexpr std::uint8_t WSP_CO_STATE_NEW = 255;
inline constexpr std::size_t WSP_CO_SESSION_TRANSACTIONS = 4;  // connect, resume, suspend, disconnect

struct tWSP_COSession {
  tWSP_Session base;
  tWSP_List methods;  // newest first
  tWSP_List pushes;
  std::uint16_t outstanding_methods;
  std::uint16_t outstanding_pushes;
  std::uint8_t protocol_state;
  std::uint32_t client_sdu_size;
  std::uint32_t server_sdu_size;
  std::uint8_t protocol_options;
  std::uint8_t mom;
  std::uint8_t mop;
  std::uint8_t* server_headers;  // owned
  std::uint32_t server_headers_length;
  std::uint8_t* server_caps;  // owned
  std::uint32_t server_caps_length;
  std::uint8_t push_counter;
  std::uint16_t co_pending_event;
  std::uint32_t session_id;
  std::uint8_t session_tids[WSP_CO_SESSION_TRANSACTIONS];
  std::uint16_t session_wtp_tids[WSP_CO_SESSION_TRANSACTIONS];
  std::uint16_t saved_index;
  std::uint16_t header_text_index;
  std::uint16_t server_header_text_index;
};

struct tWSP_CLSession {
  tWSP_Session base;
  std::uint8_t transaction_counter;  // the last transaction id used; wraps from 255 to 0
  tWSP_List requests;                // outstanding transactions, newest first
};

// An outstanding connectionless request.
struct tWSP_CLTransaction {
  tWSP_Node node;
  std::uint8_t tid;  // the PDU's first octet
  std::uint8_t pdu_type;
  Object* requester;  // a reference (CL_GET_REF)
  std::uint8_t request_number;
};

inline tWSP_COSession* wsp_co(tWSP_Session* s) { return reinterpret_cast<tWSP_COSession*>(s); }
inline tWSP_CLSession* wsp_cl(tWSP_Session* s) { return reinterpret_cast<tWSP_CLSession*>(s); }

// The gateway port of a mode and security: 9200, 9202, 9201, 9203; 0 for anything else.
std::uint16_t wsp_gateway_port(std::uint8_t mode, std::uint8_t security);

// A new session record (phone heap) of the mode, with the security; not in any list.
tWSP_Session* cons_tWSP_Session(std::uint8_t mode, std::uint8_t security);
// Frees everything the record owns, deletes its bearer, unlinks and frees it.
void dest_tWSP_Session(tWSP_Session* s);
// The method of a connection-oriented session with this WSP transaction id, or none.
tWSP_Method* wsp_co_method_find(tWSP_Session* s, std::uint8_t wsp_tid);

// Deletes the session's bearer when it has none or one of another type, and makes a new one.
void wsp_ses_set_bearer_type(tWSP_Session* s, std::uint8_t type);
// Fills the session's bearer from the active connection set; non-zero when it cannot be read.
int wsp_ses_bearer_load(tWSP_Session* s);
