// The primitives between the browser side (HTTP adapter, push application, settings, local
// content server) and the WSP layer, resource 41. Each has PACK (record to a new message
// block), UNPACK (block to record) and FREE (release what the record still owns).
//
// These copy their 16- and 32-bit fields in host order (least significant byte first), except
// WSPUserAckCons, which is big-endian. Buffers travel by pointer only: PACK hands every buffer
// to the receiver and clears the record's pointer, so a sender's FREE after PACK frees nothing.
// Text buffers are 8-bit characters without a terminator; their length travels beside them.
//
// UNPACK reads only the block it is given and returns false for a block shorter than the
// layout (missing fields read as zero; the receiver drops the message). UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t WSP_RESOURCE = 41;

// Message ids (key = 41 << 8 | id).
inline constexpr std::uint8_t WSP_INIT_REQ = 0x01;
inline constexpr std::uint8_t WSP_INIT_OK_RESP = 0x02;
inline constexpr std::uint8_t WSP_DE_INIT_REQ = 0x03;
inline constexpr std::uint8_t WSP_CAPABILITIES_REQ = 0x04;
inline constexpr std::uint8_t WSP_HTTP_GET_REQ = 0x06;
inline constexpr std::uint8_t WSP_HTTP_POST_REQ = 0x08;
inline constexpr std::uint8_t WSP_HTTP_HEAD_REQ = 0x0A;
inline constexpr std::uint8_t WSP_HTTP_PUT_REQ = 0x0C;
inline constexpr std::uint8_t WSP_HTTP_TRACE_REQ = 0x0E;
inline constexpr std::uint8_t WSP_HTTP_OPTIONS_REQ = 0x10;
inline constexpr std::uint8_t WSP_HTTP_DELETE_REQ = 0x12;
inline constexpr std::uint8_t WSP_PUSH_IND = 0x14;
inline constexpr std::uint8_t WSP_CONFIRMED_PUSH_CONS = 0x15;
inline constexpr std::uint8_t WSP_CONFIRMED_PUSH_INF = 0x16;
inline constexpr std::uint8_t WSP_HTTP_ABORT_REQ = 0x17;
inline constexpr std::uint8_t WSP_HTTP_ABORT_IND = 0x18;
inline constexpr std::uint8_t WSP_CONFIRMED_PUSH_ABORT_REQ = 0x19;
inline constexpr std::uint8_t WSP_CONFIRMED_PUSH_ABORT_IND = 0x1A;
inline constexpr std::uint8_t WSP_ERROR_IND = 0x1B;
inline constexpr std::uint8_t WSP_BEARER_SUSPEND_REQ = 0x2D;
inline constexpr std::uint8_t WSP_BEARER_SUSPEND_RESP = 0x2E;
inline constexpr std::uint8_t WSP_BEARER_RESUME_IND = 0x2F;
inline constexpr std::uint8_t WSP_USER_ACK_CONS = 0x30;
inline constexpr std::uint8_t WSP_USER_ACK_INF = 0x31;
inline constexpr std::uint8_t WSP_DE_INIT_OK_RESP = 0x32;
inline constexpr std::uint8_t WSP_INIT_FAIL_IND = 0x33;
inline constexpr std::uint8_t WSP_ICON_ON_IND = 0x34;
inline constexpr std::uint8_t WSP_SINGLE_INIT_REQ_ID = 0x35;

// WSPInitReq flags.
inline constexpr std::uint8_t WSP_INIT_ANSWER_AT_ONCE = 0x02;  // in a single init: close sessions
inline constexpr std::uint8_t WSP_INIT_PUSH_CO = 0x04;
inline constexpr std::uint8_t WSP_INIT_FINISHED = 0x10;
inline constexpr std::uint8_t WSP_INIT_PUSH_CL = 0x20;

inline constexpr std::size_t kWspPtrBytes = sizeof(void*);
inline constexpr std::size_t WSP_INIT_REQ_BYTES = 5 + kWspPtrBytes;
inline constexpr std::size_t WSP_HTTP_REQ_BYTES = 6 + 2 * kWspPtrBytes;
inline constexpr std::size_t WSP_HTTP_EX_REQ_BYTES = 10 + 3 * kWspPtrBytes;
inline constexpr std::size_t WSP_HTTP_RESP_BYTES = 9 + 2 * kWspPtrBytes;
inline constexpr std::size_t WSP_PUSH_IND_BYTES = 8 + 3 * kWspPtrBytes;
inline constexpr std::size_t WSP_CONFIRMED_PUSH_CONS_BYTES = 8 + 2 * kWspPtrBytes;
inline constexpr std::size_t WSP_ERROR_IND_BYTES = 7 + kWspPtrBytes;
static_assert(kWspPtrBytes != 8 || WSP_INIT_REQ_BYTES == 13, "WSPInitReq: 9 bytes + 4 of pointer");
static_assert(kWspPtrBytes != 8 || WSP_HTTP_REQ_BYTES == 22, "WSPHttpReq: 14 bytes + 2 * 4 of pointers");
static_assert(kWspPtrBytes != 8 || WSP_HTTP_EX_REQ_BYTES == 34, "WSPHttpExReq: 22 bytes + 3 * 4 of pointers");
static_assert(kWspPtrBytes != 8 || WSP_HTTP_RESP_BYTES == 25, "WSPHttpResp: 17 bytes + 2 * 4 of pointers");
static_assert(kWspPtrBytes != 8 || WSP_PUSH_IND_BYTES == 32,
              "WSPPushInd: 16 bytes + 2 * 4 of pointers, and the originator's pointer");
static_assert(kWspPtrBytes != 8 || WSP_CONFIRMED_PUSH_CONS_BYTES == 24,
              "WSPConfirmedPushCons: 16 bytes + 2 * 4 of pointers");
static_assert(kWspPtrBytes != 8 || WSP_ERROR_IND_BYTES == 15, "WSPErrorInd: 11 bytes + 4 of pointer");

inline constexpr std::size_t WSP_USER_ACK_TEXT_CAP = 255;
inline constexpr std::size_t WSP_USER_ACK_TEXT3_CAP = 40;

// Also WSPSingleInitReq (id 0x35), read with WSPInitReq::UNPACK.
struct WSPInitReq {
  std::uint8_t transaction;
  std::uint16_t length;
  std::uint8_t* data;  // the static header block
  std::uint8_t flags;
  static std::uint8_t* PACK(std::uint8_t id, WSPInitReq* r);
  static bool UNPACK(const std::uint8_t* payload, WSPInitReq* r);
  static void FREE(WSPInitReq* r);
};

// GET, HEAD, TRACE, OPTIONS, DELETE.
struct WSPHttpReq {
  std::uint16_t uri_length;
  std::uint8_t* uri;
  std::uint8_t* headers;
  std::uint16_t header_length;
  std::uint8_t transaction;
  static std::uint8_t* PACK(std::uint8_t id, WSPHttpReq* r);
  static bool UNPACK(const std::uint8_t* payload, WSPHttpReq* r);
  static void FREE(WSPHttpReq* r);
};

// POST, PUT.
struct WSPHttpExReq {
  std::uint16_t uri_length;
  std::uint8_t* uri;
  std::uint8_t* headers;
  std::uint32_t body_length;
  std::uint8_t* body;
  std::uint16_t header_length;
  std::uint8_t transaction;
  static std::uint8_t* PACK(std::uint8_t id, WSPHttpExReq* r);
  static bool UNPACK(const std::uint8_t* payload, WSPHttpExReq* r);
  static void FREE(WSPHttpExReq* r);
};

struct WSPHttpResp {
  std::uint16_t header_length;
  std::uint32_t body_length;
  std::uint8_t* body;
  std::uint8_t* headers;
  std::uint8_t status;
  std::uint8_t transaction;
  static std::uint8_t* PACK(std::uint8_t id, WSPHttpResp* r);
  static bool UNPACK(const std::uint8_t* payload, WSPHttpResp* r);
  static void FREE(WSPHttpResp* r);
};

// The originator is the push's source as text: the sender's number ("+441234567890") for a
// push by SMS, the gateway's IPv4 address ("10.1.2.3") for one over IP; null when the stack
// does not know it. The receiver shows it before it keeps anything the push brought.
struct WSPPushInd {
  std::uint16_t header_length;
  std::uint8_t* headers;
  std::uint32_t body_length;
  std::uint8_t* body;
  char* originator;  // NUL-terminated, owned like the buffers
  static std::uint8_t* PACK(std::uint8_t id, WSPPushInd* r);
  static bool UNPACK(const std::uint8_t* payload, WSPPushInd* r);
  static void FREE(WSPPushInd* r);
};

struct WSPConfirmedPushCons {
  std::uint16_t header_length;
  std::uint8_t* headers;
  std::uint32_t body_length;
  std::uint8_t* body;
  std::uint8_t transaction;  // the push's number, returned by WSPConfirmedPushInf
  static std::uint8_t* PACK(std::uint8_t id, WSPConfirmedPushCons* r);
  static bool UNPACK(const std::uint8_t* payload, WSPConfirmedPushCons* r);
  static void FREE(WSPConfirmedPushCons* r);
};

struct WSPErrorInd {
  std::uint8_t error_class;
  std::uint8_t error_code;
  std::uint8_t* buffer;
  std::uint16_t length;
  std::uint8_t byte;
  static std::uint8_t* PACK(std::uint8_t id, WSPErrorInd* r);
  static bool UNPACK(const std::uint8_t* payload, WSPErrorInd* r);
  static void FREE(WSPErrorInd* r);
};

// [0] the request's (or push's) number, [2] the reason: WSPHttpAbortInd,
// WSPConfirmedPushAbortReq.
struct WSPHttpAbortInd {
  std::uint8_t transaction;
  std::uint8_t reason;
  static std::uint8_t* PACK(std::uint8_t id, WSPHttpAbortInd* r);
  static bool UNPACK(const std::uint8_t* payload, WSPHttpAbortInd* r);
  static void FREE(WSPHttpAbortInd* r);
};
struct WSPConfirmedPushAbortReq {
  std::uint8_t transaction;
  std::uint8_t reason;
  static std::uint8_t* PACK(std::uint8_t id, WSPConfirmedPushAbortReq* r);
  static bool UNPACK(const std::uint8_t* payload, WSPConfirmedPushAbortReq* r);
  static void FREE(WSPConfirmedPushAbortReq* r);
};

// Only byte 0 counts: WSPHttpAbortReq, WSPConfirmedPushInf, WSPConfirmedPushAbortInd.
#define WSP_NUMBER_PRIMITIVE(Name)                                  \
  struct Name {                                                     \
    std::uint8_t transaction;                                       \
    static std::uint8_t* PACK(std::uint8_t id, Name* r);            \
    static bool UNPACK(const std::uint8_t* payload, Name* r);       \
    static void FREE(Name* r);                                      \
  };
WSP_NUMBER_PRIMITIVE(WSPHttpAbortReq)
WSP_NUMBER_PRIMITIVE(WSPConfirmedPushInf)
WSP_NUMBER_PRIMITIVE(WSPConfirmedPushAbortInd)
#undef WSP_NUMBER_PRIMITIVE

// One byte at [2].
#define WSP_ONE_BYTE_PRIMITIVE(Name)                                \
  struct Name {                                                     \
    std::uint8_t transaction;                                       \
    std::uint8_t value;                                             \
    static std::uint8_t* PACK(std::uint8_t id, Name* r);            \
    static bool UNPACK(const std::uint8_t* payload, Name* r);       \
    static void FREE(Name* r);                                      \
  };
WSP_ONE_BYTE_PRIMITIVE(WSPDeInitReq)
WSP_ONE_BYTE_PRIMITIVE(WSPBearerSuspendReq)
WSP_ONE_BYTE_PRIMITIVE(WSPBearerResumeInd)
WSP_ONE_BYTE_PRIMITIVE(WSPUserAckInf)
WSP_ONE_BYTE_PRIMITIVE(WSPInitOKResp)
WSP_ONE_BYTE_PRIMITIVE(WSPBearerSuspendResp)
WSP_ONE_BYTE_PRIMITIVE(WSPDeInitOKResp)
WSP_ONE_BYTE_PRIMITIVE(WSPIconOnInd)
#undef WSP_ONE_BYTE_PRIMITIVE

struct WSPInitFailInd {
  std::uint8_t transaction;
  std::uint8_t b2;  // the session's error code
  std::uint8_t b3;  // the session's error class
  static std::uint8_t* PACK(std::uint8_t id, WSPInitFailInd* r);
  static bool UNPACK(const std::uint8_t* payload, WSPInitFailInd* r);
  static void FREE(WSPInitFailInd* r);
};

// The secure session's details for the user to confirm; big-endian.
struct WSPUserAckCons {
  std::uint8_t transaction;
  std::uint8_t b2;
  std::uint8_t b3;
  std::uint16_t v4;
  std::uint32_t w6;
  std::uint32_t w10;
  std::uint16_t v14;
  std::uint16_t v16;
  std::uint8_t b18;
  std::uint8_t b19;
  std::uint8_t l1;
  std::uint8_t s1[WSP_USER_ACK_TEXT_CAP];
  std::uint8_t l2;
  std::uint8_t s2[WSP_USER_ACK_TEXT_CAP];
  std::uint8_t l3;
  std::uint8_t s3[WSP_USER_ACK_TEXT3_CAP];
  std::uint8_t last;
  static std::uint8_t* PACK(std::uint8_t id, WSPUserAckCons* r);
  static bool UNPACK(const std::uint8_t* payload, WSPUserAckCons* r);
  static void FREE(WSPUserAckCons* r);
};
