// The service primitives between the WAP layers (WSP, WTP, WTLS, WDP): one record type per
// payload layout, and one pack (record to a new message block) and one unpack (block to
// record) per layout. Payload byte 0 is the transaction byte, byte 1 the message id.
//
// Byte order: the datagram-service and WTP fields are big-endian; the WTLS-specific layouts
// (ids 0x29 to 0x4A) copy their 16- and 32-bit fields in host order (least significant first).
// Pointer forms carry real pointers, so their payloads follow the machine's pointer width.
//
// Ownership: a buffer that travels by pointer passes to the receiver; the packer clears the
// record's pointer. The inline packers free the record's buffer after copying it. The
// receiver frees what its record owns after unpacking.
//
// Every unpacker reads only the block it is given (its size comes from the block header).
// It returns false for a block shorter than its fields say: fields it lacks read as zero, a
// buffer it would have copied is not made, and the receiver should drop the message.
// Counts above a field's cap are cut and the cut traced; peers rely on the cut.
//
// UI task only (the WAP stack's objects run there).
#pragma once

#include <cstddef>
#include <cstdint>

// The datagram service, the same ids at every boundary (WDP, WTLS and WTP as providers).
inline constexpr std::uint8_t WDP_HANDLE_REQ = 0x01;
inline constexpr std::uint8_t WDP_HANDLE_OK_RESP = 0x02;
inline constexpr std::uint8_t WDP_HANDLE_FAIL_RESP = 0x03;
inline constexpr std::uint8_t WDP_HANDLE_RELEASE_REQ = 0x04;
inline constexpr std::uint8_t WDP_HANDLE_RELEASE_RESP = 0x05;
inline constexpr std::uint8_t WDP_UNITDATA_INLINE_REQ = 0x06;
inline constexpr std::uint8_t WDP_UNITDATA_REQ = 0x07;
inline constexpr std::uint8_t WDP_UNITDATA_OK_RESP = 0x08;
inline constexpr std::uint8_t WDP_UNITDATA_FAIL_RESP = 0x09;
inline constexpr std::uint8_t WDP_DATA_SENT_IND = 0x0A;
inline constexpr std::uint8_t WDP_ERROR_IND = 0x0B;
inline constexpr std::uint8_t WDP_UNITDATA_INLINE_IND = 0x0D;
inline constexpr std::uint8_t WDP_UNITDATA_IND = 0x0E;
inline constexpr std::uint8_t WDP_SUSPEND_REQ = 0x0F;
inline constexpr std::uint8_t WDP_SUSPEND_REQ_RESP = 0x10;
inline constexpr std::uint8_t WDP_RESUME_REQ = 0x11;
inline constexpr std::uint8_t WDP_RESUME_REQ_RESP = 0x12;
inline constexpr std::uint8_t WDP_PARAM_GET_REQ = 0x15;
inline constexpr std::uint8_t WDP_PARAM_GET_RESP = 0x16;
inline constexpr std::uint8_t WDP_PARAM_SET_REQ = 0x17;
inline constexpr std::uint8_t WDP_PARAM_SET_RESP = 0x18;

inline constexpr std::uint8_t WTP_HANDLE_REQ = 0x01;
inline constexpr std::uint8_t WTP_HANDLE_OK_RESP = 0x02;
inline constexpr std::uint8_t WTP_HANDLE_FAIL_RESP = 0x03;
inline constexpr std::uint8_t WTP_HANDLE_RELEASE_REQ = 0x04;
inline constexpr std::uint8_t WTP_HANDLE_RELEASE_RESP = 0x05;
inline constexpr std::uint8_t WTP_UNITDATA_INLINE_REQ = 0x06;
inline constexpr std::uint8_t WTP_UNITDATA_REQ = 0x07;
inline constexpr std::uint8_t WTP_UNITDATA_OK_RESP = 0x08;
inline constexpr std::uint8_t WTP_UNITDATA_FAIL_RESP = 0x09;
inline constexpr std::uint8_t WTP_DATA_SENT_IND = 0x0A;
inline constexpr std::uint8_t WTP_ERROR_IND = 0x0B;
inline constexpr std::uint8_t WTP_UNITDATA_INLINE_IND = 0x0D;
inline constexpr std::uint8_t WTP_UNITDATA_IND = 0x0E;
inline constexpr std::uint8_t WTP_SUSPEND_REQ = 0x0F;
inline constexpr std::uint8_t WTP_SUSPEND_REQ_RESP = 0x10;
inline constexpr std::uint8_t WTP_RESUME_REQ = 0x11;
inline constexpr std::uint8_t WTP_RESUME_REQ_RESP = 0x12;
inline constexpr std::uint8_t WTP_PARAM_SET_RESP = 0x18;

// The transaction service of WTP.
inline constexpr std::uint8_t WTP_INVOKE_INLINE_REQ = 0x80;
inline constexpr std::uint8_t WTP_INVOKE_REQ = 0x81;
inline constexpr std::uint8_t WTP_INVOKE_REQ_RESP = 0x82;
inline constexpr std::uint8_t WTP_INVOKE_INLINE_IND = 0x83;
inline constexpr std::uint8_t WTP_INVOKE_IND_CONS = 0x84;
inline constexpr std::uint8_t WTP_INVOKE_RES = 0x85;
inline constexpr std::uint8_t WTP_INVOKE_CNF_IND = 0x86;
inline constexpr std::uint8_t WTP_ABORT_REQ = 0x88;
inline constexpr std::uint8_t WTP_ABORT_IND_IND = 0x89;
inline constexpr std::uint8_t WTP_RESULT_INLINE_REQ = 0x90;
inline constexpr std::uint8_t WTP_RESULT_REQ = 0x91;
inline constexpr std::uint8_t WTP_RESULT_REQ_RESP = 0x92;
inline constexpr std::uint8_t WTP_RESULT_INLINE_IND = 0x93;
inline constexpr std::uint8_t WTP_RESULT_IND_CONS = 0x94;
inline constexpr std::uint8_t WTP_RESULT_RES = 0x95;
inline constexpr std::uint8_t WTP_RESULT_CNF_IND = 0x96;

// WTLS.
inline constexpr std::uint8_t WTLS_CREATE_REQ = 0x29;
inline constexpr std::uint8_t WTLS_CREATE_OK_RESP = 0x2A;
inline constexpr std::uint8_t WTLS_CREATE_FAIL_RESP = 0x2B;
inline constexpr std::uint8_t WTLS_AUTHENTICATE_REQ = 0x2C;
inline constexpr std::uint8_t WTLS_AUTHENTICATE_OK_RESP = 0x2D;
inline constexpr std::uint8_t WTLS_AUTHENTICATE_FAIL_RESP = 0x2E;
inline constexpr std::uint8_t WTLS_COMMIT_REQ = 0x2F;
inline constexpr std::uint8_t WTLS_COMMIT_OK_RESP = 0x30;
inline constexpr std::uint8_t WTLS_COMMIT_FAIL_RESP = 0x31;
inline constexpr std::uint8_t WTLS_TERMINATE_RESP = 0x32;
inline constexpr std::uint8_t WTLS_RESET_RESP = 0x34;
inline constexpr std::uint8_t WTLS_CERT_INFO_REQ = 0x3E;
inline constexpr std::uint8_t WTLS_CERT_INFO_RESP = 0x3F;
inline constexpr std::uint8_t WTLS_CERT_INFO_FAIL_RESP = 0x40;
inline constexpr std::uint8_t WTLS_CERT_STORE_REQ = 0x41;
inline constexpr std::uint8_t WTLS_CERT_STORE_OK_RESP = 0x42;
inline constexpr std::uint8_t WTLS_CERT_STORE_FAIL_RESP = 0x43;
inline constexpr std::uint8_t WTLS_CERT_LIST_REQ = 0x44;
inline constexpr std::uint8_t WTLS_CERT_LIST_RESP = 0x45;
inline constexpr std::uint8_t WTLS_CERT_READ_REQ = 0x46;
inline constexpr std::uint8_t WTLS_CERT_READ_RESP = 0x47;
inline constexpr std::uint8_t WTLS_CERT_DELETE_REQ = 0x49;
inline constexpr std::uint8_t WTLS_CERT_DELETE_RESP = 0x4A;

// Bearer kinds (a set of bits in some fields).
inline constexpr std::uint8_t WAP_BEARER_SMS = 1;
inline constexpr std::uint8_t WAP_BEARER_USSD = 2;
inline constexpr std::uint8_t WAP_BEARER_CSD = 8;
// From a set of bits: SMS first, then circuit data, then USSD; 0 when none is set.
std::uint8_t wap_bearer_pick(std::uint8_t kinds);

// Caps of the variable fields: the packers write at most these, the unpackers cut to them.
inline constexpr std::size_t MSG_GSM_ADDRESS_BYTES = 12;
inline constexpr std::size_t MSG_PEER_ADDRESS_CAP = 12;
inline constexpr std::size_t MSG_HANDLE_EXTRA_CAP = 15;
inline constexpr std::size_t MSG_PEER_EXTRA_CAP = 20;
inline constexpr std::size_t MSG_DIAL_USER_CAP = 32;
inline constexpr std::size_t MSG_DIAL_PASSWORD_CAP = 20;
inline constexpr std::size_t MSG_DIAL_ENTRY_MAX = 56;  // the entry's length byte
inline constexpr std::size_t MSG_DIAL_ENTRIES_MAX = 1;
inline constexpr std::size_t MSG_ERROR_TEXT_CAP = 86;
inline constexpr std::size_t MSG_PARAM_ADDRESS_CAP = 12;
inline constexpr std::size_t MSG_EXIT_INFO_CAP = 32;
inline constexpr std::size_t MSG_CREATE_TEXT_CAP = 20;
inline constexpr std::size_t MSG_CREATE_OK_TEXT_CAP = 255;
inline constexpr std::size_t MSG_CREATE_OK_TEXT3_CAP = 40;
inline constexpr std::size_t MSG_AUTH_DATA_CAP = 75;
inline constexpr std::size_t MSG_CERT_NAME_CAP = 255;
inline constexpr std::size_t MSG_CERT_PRINT_CAP = 40;
// Data lengths of the inline forms.
inline constexpr std::size_t MSG_UNITDATA_INLINE_MAX = 8011;
inline constexpr std::size_t MSG_UNITDATA_IND_INLINE_MAX = 8047;
inline constexpr std::size_t MSG_TR_INLINE_MAX = 8014;

inline constexpr std::uint8_t MSG_PARAM_PEER_ADDRESS = 40;
inline constexpr std::uint8_t MSG_PARAM_RETRANSMISSION = 41;

// Sizes of the fixed in-process layouts (payload bytes, transaction byte included).
inline constexpr std::size_t kMsgPtrBytes = sizeof(void*);
inline constexpr std::size_t MSG_PEER_BLOCK_REQ_BYTES = 33;  // the last field empty
inline constexpr std::size_t MSG_PEER_BLOCK_IND_BYTES = 53;
inline constexpr std::size_t MSG_UNITDATA_BYTES = 8 + kMsgPtrBytes;
inline constexpr std::size_t MSG_UNITDATA_IND_BYTES = 10 + kMsgPtrBytes;
inline constexpr std::size_t MSG_INVOKE_BYTES = 8 + kMsgPtrBytes;
inline constexpr std::size_t MSG_TR_IND_BYTES = 12 + kMsgPtrBytes;
inline constexpr std::size_t MSG_CERT_BYTES = 4 + kMsgPtrBytes;
inline constexpr std::size_t MSG_CERT_COUNT_BYTES = 3 + kMsgPtrBytes;
static_assert(kMsgPtrBytes != 8 || MSG_UNITDATA_BYTES == 16, "unit-data request: 12 bytes + 4 of pointer");
static_assert(kMsgPtrBytes != 8 || MSG_UNITDATA_IND_BYTES == 18, "unit-data indication: 14 bytes + 4 of pointer");
static_assert(kMsgPtrBytes != 8 || MSG_INVOKE_BYTES == 16, "invoke: 12 bytes + 4 of pointer");
static_assert(kMsgPtrBytes != 8 || MSG_TR_IND_BYTES == 20, "transaction indication: 16 bytes + 4 of pointer");
static_assert(kMsgPtrBytes != 8 || MSG_CERT_BYTES == 12, "certificate: 8 bytes + 4 of pointer");
static_assert(kMsgPtrBytes != 8 || MSG_CERT_COUNT_BYTES == 11, "certificate count: 7 bytes + 4 of pointer");

struct MsgDialEntry {
  std::uint8_t kind;    // 1 = circuit-data dial parameters
  std::uint8_t length;  // of what follows; the packer computes it
  std::uint8_t call_type;
  std::uint8_t speed;
  std::uint8_t user_length;
  std::uint8_t user[MSG_DIAL_USER_CAP];
  std::uint8_t password_length;
  std::uint8_t password[MSG_DIAL_PASSWORD_CAP];
};

struct MsgHandleReq {
  std::uint8_t transaction;
  std::uint8_t bearer_kind;
  std::uint8_t service_flags;
  std::uint16_t param;
  std::uint16_t local_port;
  std::uint16_t peer_port;
  std::uint8_t reserved;
  std::uint8_t service_number[MSG_GSM_ADDRESS_BYTES];
  std::uint8_t address_kind;  // 1 IPv4, 0 GSM BCD
  std::uint8_t address_length;
  std::uint8_t address[MSG_PEER_ADDRESS_CAP];
  std::uint8_t extra_length;
  std::uint8_t extra[MSG_HANDLE_EXTRA_CAP];
  std::uint8_t entry_count;
  MsgDialEntry* entries;  // unpack: a new array of entry_count records, the receiver's
};

// The WTP side's record of the same bytes: the entry in place.
struct MsgWtpHandleReq {
  std::uint8_t transaction;
  std::uint8_t bearer_kind;
  std::uint8_t service_flags;
  std::uint16_t param;
  std::uint16_t local_port;
  std::uint16_t peer_port;
  std::uint8_t reserved;
  std::uint8_t service_number[MSG_GSM_ADDRESS_BYTES];
  std::uint8_t address_kind;
  std::uint8_t address_length;
  std::uint8_t address[MSG_PEER_ADDRESS_CAP];
  std::uint8_t extra_length;
  std::uint8_t extra[MSG_HANDLE_EXTRA_CAP];
  std::uint8_t entry_count;  // 0 or 1
  MsgDialEntry entry;
};

struct MsgHandleResp {
  std::uint8_t transaction;
  std::uint8_t bytes[5];
};

struct MsgWtpHandleResp {
  std::uint8_t transaction;
  std::uint8_t handle;  // refused: the bearer kind
  std::uint8_t b3;      // granted: the bearer kind; refused: the reason
  std::uint8_t b4;
  std::uint16_t port;
};

// 0x04 and 0x05 towards WDP or WTLS: handle and local port; 0x2B, 0x2E, 0x31: three bytes
// (handle, error class, error code).
struct MsgShort {
  std::uint8_t transaction;
  std::uint8_t b2;
  std::uint8_t b3;
  std::uint8_t b4;
};

struct MsgHandleTid {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint16_t value;  // local port, or the transaction reference (0x82)
};

struct MsgPeerAddress {
  std::uint8_t bearer_kind;
  std::uint16_t source_port;
  std::uint16_t destination_port;
  std::uint8_t reserved;
  std::uint8_t service_number[MSG_GSM_ADDRESS_BYTES];
  std::uint8_t address_kind;
  std::uint8_t address_length;
  std::uint8_t address[MSG_PEER_ADDRESS_CAP];
  std::uint8_t extra_length;
  std::uint8_t extra[MSG_PEER_EXTRA_CAP];
};

// 0x06 and 0x07. The peer-address block travels only with handle 0.
struct MsgUnitdata {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t pass3;  // the SMS text-mode flag
  std::uint16_t length;
  std::uint8_t pass6;  // pointer form only
  std::uint8_t pass7;  // pointer form only
  std::uint8_t* data;
  MsgPeerAddress peer;
};
void msg_clear_unitdata(MsgUnitdata* r);

// 0x08 and 0x0A: handle and send reference; 0x10 and 0x12: bearer kind, handle, status.
struct MsgRef {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint16_t send_ref;
  std::uint8_t bearer_kind;
  std::uint8_t status;
};
struct MsgThree {
  std::uint8_t transaction;
  std::uint8_t bytes[3];
};

struct MsgFail {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t reason;
};

struct MsgError {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t error_type;
  std::uint16_t value;
  std::uint8_t error_code;
  std::uint8_t text_length;
  std::uint8_t text[MSG_ERROR_TEXT_CAP];
};

// 0x0D and 0x0E.
struct MsgUnitdataInd {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t bearer3;  // SMS concatenation reference, high
  std::uint8_t bearer4;  // SMS concatenation reference, low
  std::uint8_t bearer5;  // text flag (0x0D: byte 6)
  std::uint8_t cut;
  std::uint16_t length;
  std::uint8_t* data;
  std::uint8_t address_present;
  MsgPeerAddress peer;
};

struct MsgTwo {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t second;
};

struct MsgByte {
  std::uint8_t transaction;
  std::uint8_t handle;
};
using MsgHandleByte = MsgByte;

struct MsgParamSetReq {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t param;
  std::uint16_t value;        // 40: peer port; 41: interval in ms
  std::uint8_t b1;            // 40: flags; 41: retry count
  std::uint8_t address_kind;  // 40 only
  std::uint8_t address_length;
  std::uint8_t b3;
  std::uint8_t address[MSG_PARAM_ADDRESS_CAP];
};

struct MsgParamGetResp {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t status;  // the handle id when the handle exists, else 0
  std::uint8_t param;
  std::uint8_t unused;
  std::uint16_t value;
  std::uint8_t b1;
  std::uint8_t address_kind;
  std::uint8_t address_length;
  std::uint8_t b3;
  std::uint8_t address[MSG_PARAM_ADDRESS_CAP];
};

struct MsgInvoke {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t flags;  // bits 0-1 class, bit 3 user acknowledgement
  std::uint32_t length;
  std::uint8_t* data;  // inline unpack: null when the copy could not be made
};

// 0x83/0x84, 0x90/0x91, 0x93/0x94.
struct MsgTrInd {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint16_t tr_ref;
  std::uint8_t flags;
  std::uint32_t length;
  std::uint8_t* data;  // inline unpack: null when the copy could not be made
};

struct MsgTrRes {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint16_t tr_ref;
  std::uint8_t exit_length;
  std::uint8_t exit_info[MSG_EXIT_INFO_CAP];
};

struct MsgAbortReq {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint16_t tr_ref;
  std::uint8_t reason;
};

struct MsgAbortInd {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint16_t tr_ref;
  std::uint8_t abort_type;
  std::uint8_t reason;
};

struct MsgHandleRef {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint16_t ref;
};

struct MsgCreateReq {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t b3;
  std::uint8_t l1;
  std::uint8_t l2;
  std::uint8_t b6;
  std::uint8_t b7;
  std::uint8_t s1[MSG_CREATE_TEXT_CAP];
  std::uint8_t s2[MSG_CREATE_TEXT_CAP];
};

struct MsgCreateOk {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t next_request;  // the WTLS request the user sends next (44, 47, 51) or 0
  std::uint8_t b4;
  std::uint16_t key_bits;
  std::uint8_t six[6];  // ciphers, certificate status, sequence-number mode
  std::uint32_t w13;
  std::uint32_t w17;
  std::uint16_t v21;
  std::uint16_t v23;
  std::uint8_t l1;
  std::uint8_t l2;
  std::uint8_t l3;
  std::uint8_t s1[MSG_CREATE_OK_TEXT_CAP];
  std::uint8_t s2[MSG_CREATE_OK_TEXT_CAP];
  std::uint8_t s3[MSG_CREATE_OK_TEXT3_CAP];
};

struct MsgAuthenticateReq {
  std::uint8_t transaction;
  std::uint8_t handle;
  std::uint8_t length;
  std::uint8_t data[MSG_AUTH_DATA_CAP];
};

struct MsgCert {
  std::uint8_t transaction;
  std::uint16_t length;
  std::uint8_t* data;
};

// 0x3F, and 0x47 without the stored flag.
struct MsgCertInfo {
  std::uint8_t transaction;
  std::uint16_t charset;
  std::uint32_t not_before;
  std::uint32_t not_after;
  std::uint8_t stored;
  std::uint8_t l1;
  std::uint8_t l2;
  std::uint8_t subject[MSG_CERT_NAME_CAP];
  std::uint8_t fingerprint[MSG_CERT_PRINT_CAP];
};

struct MsgCertCount {
  std::uint8_t transaction;
  std::uint8_t count;
  void* entries;
};

struct MsgCertRef {
  std::uint8_t transaction;
  std::uint16_t index;
};

struct MsgId {
  std::uint8_t transaction;
};

// Packers: a new block's payload (ComMgr_AllocMessage), which the caller sends on.
std::uint8_t* msg_pack_handle_req(std::uint8_t id, MsgHandleReq* r);
bool msg_unpack_handle_req(const std::uint8_t* payload, MsgHandleReq* r);
std::uint8_t* msg_pack_wtp_handle_req(std::uint8_t id, MsgWtpHandleReq* r);
bool msg_unpack_wtp_handle_req(const std::uint8_t* payload, MsgWtpHandleReq* r);
std::uint8_t* msg_pack_handle_resp(std::uint8_t id, MsgHandleResp* r);
bool msg_unpack_handle_resp(const std::uint8_t* payload, MsgHandleResp* r);
std::uint8_t* msg_pack_handle_fail(std::uint8_t id, MsgHandleResp* r);
bool msg_unpack_handle_fail(const std::uint8_t* payload, MsgHandleResp* r);
std::uint8_t* msg_pack_wtp_handle_resp(std::uint8_t id, MsgWtpHandleResp* r);
bool msg_unpack_wtp_handle_resp(const std::uint8_t* payload, MsgWtpHandleResp* r);
std::uint8_t* msg_pack_short(std::uint8_t id, MsgShort* r);
bool msg_unpack_short(const std::uint8_t* payload, MsgShort* r);
bool msg_unpack_short_wtls(const std::uint8_t* payload, MsgShort* r);
std::uint8_t* msg_pack_handle_tid(std::uint8_t id, MsgHandleTid* r);
bool msg_unpack_handle_tid(const std::uint8_t* payload, MsgHandleTid* r);
std::uint8_t* msg_pack_unitdata_inline(std::uint8_t id, MsgUnitdata* r);
bool msg_unpack_unitdata_inline(const std::uint8_t* payload, MsgUnitdata* r);
std::uint8_t* msg_pack_unitdata(std::uint8_t id, MsgUnitdata* r);
bool msg_unpack_unitdata(const std::uint8_t* payload, MsgUnitdata* r);
std::uint8_t* msg_pack_ref(std::uint8_t id, MsgRef* r);
bool msg_unpack_ref(const std::uint8_t* payload, MsgRef* r);
bool msg_unpack_three(const std::uint8_t* payload, MsgThree* r);
std::uint8_t* msg_pack_fail(std::uint8_t id, MsgFail* r);
bool msg_unpack_fail(const std::uint8_t* payload, MsgFail* r);
std::uint8_t* msg_pack_error(std::uint8_t id, MsgError* r);
bool msg_unpack_error(const std::uint8_t* payload, MsgError* r);
std::uint8_t* msg_pack_wtp_error(std::uint8_t id, MsgError* r);
bool msg_unpack_wtp_error(const std::uint8_t* payload, MsgError* r);
std::uint8_t* msg_pack_unitdata_ind_inline(std::uint8_t id, MsgUnitdataInd* r);
bool msg_unpack_unitdata_ind_inline(const std::uint8_t* payload, MsgUnitdataInd* r);
std::uint8_t* msg_pack_unitdata_ind(std::uint8_t id, MsgUnitdataInd* r);
bool msg_unpack_unitdata_ind(const std::uint8_t* payload, MsgUnitdataInd* r);
std::uint8_t* msg_pack_two(std::uint8_t id, MsgTwo* r);
bool msg_unpack_two(const std::uint8_t* payload, MsgTwo* r);
std::uint8_t* msg_pack_byte(std::uint8_t id, MsgByte* r);
bool msg_unpack_byte(const std::uint8_t* payload, MsgByte* r);
bool msg_unpack_handle(const std::uint8_t* payload, MsgByte* r);
std::uint8_t* msg_pack_param_get_resp(std::uint8_t id, MsgParamGetResp* r);
bool msg_unpack_param_get_resp(const std::uint8_t* payload, MsgParamGetResp* r);
std::uint8_t* msg_pack_param_set_req(std::uint8_t id, MsgParamSetReq* r);
bool msg_unpack_param_set_req(const std::uint8_t* payload, MsgParamSetReq* r);
std::uint8_t* msg_pack_invoke(std::uint8_t id, MsgInvoke* r);
bool msg_unpack_invoke(const std::uint8_t* payload, MsgInvoke* r);
std::uint8_t* msg_pack_invoke_inline(std::uint8_t id, MsgInvoke* r);
bool msg_unpack_invoke_inline(const std::uint8_t* payload, MsgInvoke* r);
std::uint8_t* msg_pack_tr_ind(std::uint8_t id, MsgTrInd* r);
std::uint8_t* msg_pack_result_ind(std::uint8_t id, MsgTrInd* r);
bool msg_unpack_tr_ind(const std::uint8_t* payload, MsgTrInd* r);
std::uint8_t* msg_pack_tr_ind_inline(std::uint8_t id, MsgTrInd* r);
bool msg_unpack_tr_ind_inline(const std::uint8_t* payload, MsgTrInd* r);
std::uint8_t* msg_pack_tr_res(std::uint8_t id, MsgTrRes* r);
bool msg_unpack_tr_res(const std::uint8_t* payload, MsgTrRes* r);
std::uint8_t* msg_pack_abort_req(std::uint8_t id, MsgAbortReq* r);
bool msg_unpack_abort_req(const std::uint8_t* payload, MsgAbortReq* r);
std::uint8_t* msg_pack_abort_ind(std::uint8_t id, MsgAbortInd* r);
bool msg_unpack_abort_ind(const std::uint8_t* payload, MsgAbortInd* r);
std::uint8_t* msg_pack_handle_ref(std::uint8_t id, MsgHandleRef* r);
bool msg_unpack_handle_ref(const std::uint8_t* payload, MsgHandleRef* r);
std::uint8_t* msg_pack_create_req(std::uint8_t id, MsgCreateReq* r);
bool msg_unpack_create_req(const std::uint8_t* payload, MsgCreateReq* r);
std::uint8_t* msg_pack_create_ok(std::uint8_t id, MsgCreateOk* r);
bool msg_unpack_create_ok(const std::uint8_t* payload, MsgCreateOk* r);
std::uint8_t* msg_pack_authenticate_req(std::uint8_t id, MsgAuthenticateReq* r);
bool msg_unpack_authenticate_req(const std::uint8_t* payload, MsgAuthenticateReq* r);
std::uint8_t* msg_pack_handle_byte(std::uint8_t id, MsgHandleByte* r);
bool msg_unpack_handle_byte(const std::uint8_t* payload, MsgHandleByte* r);
std::uint8_t* wtls_cert_msg_pack(std::uint8_t id, MsgCert* r);
bool msg_unpack_cert(const std::uint8_t* payload, MsgCert* r);
std::uint8_t* msg_pack_cert_info(std::uint8_t id, MsgCertInfo* r);
bool msg_unpack_cert_info(const std::uint8_t* payload, MsgCertInfo* r);
std::uint8_t* msg_pack_cert_two(std::uint8_t id, std::uint8_t b2, std::uint8_t b3);
std::uint8_t* msg_pack_id(std::uint8_t id, MsgId* r);
bool msg_unpack_id(const std::uint8_t* payload, MsgId* r);
std::uint8_t* msg_pack_cert_count(std::uint8_t id, MsgCertCount* r);
bool msg_unpack_cert_count(const std::uint8_t* payload, MsgCertCount* r);
std::uint8_t* msg_pack_cert_ref(std::uint8_t id, MsgCertRef* r);
bool msg_unpack_cert_ref(const std::uint8_t* payload, MsgCertRef* r);
std::uint8_t* msg_pack_cert_data(std::uint8_t id, MsgCertInfo* r);
bool msg_unpack_cert_data(const std::uint8_t* payload, MsgCertInfo* r);

// {0, id}; {0, id, a, b, c}.
std::uint8_t* msg_pack_empty(std::uint8_t id);
std::uint8_t* msg_pack_three(std::uint8_t id, std::uint8_t a, std::uint8_t b, std::uint8_t c);
// Payload bytes 2 to 6 into out (zeros for what the block lacks).
bool msg_unpack_five(const std::uint8_t* payload, std::uint8_t out[5]);
