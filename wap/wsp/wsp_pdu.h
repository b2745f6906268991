// The WSP PDUs: the client's Connect, Disconnect, Suspend, Resume, Get-type and Post-type
// PDUs are written, the gateway's ConnectReply, Redirect, Reply, Push and ConfirmedPush read.
// The connectionless form begins with a transaction id octet, the connection-oriented form
// has none.
//
// PACK returns a new phone-heap buffer with the PDU and frees the record's buffers as it
// copies them (their pointers are cleared). UNPACK copies every variable part into a new
// buffer that the record owns (none for length 0); a PDU whose lengths point past its end is
// refused (false) without reading past it, and the record then owns nothing. FREE releases
// what a record owns. UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t WSP_PDU_CONNECT = 0x01;
inline constexpr std::uint8_t WSP_PDU_CONNECT_REPLY = 0x02;
inline constexpr std::uint8_t WSP_PDU_REDIRECT = 0x03;
inline constexpr std::uint8_t WSP_PDU_REPLY = 0x04;
inline constexpr std::uint8_t WSP_PDU_DISCONNECT = 0x05;
inline constexpr std::uint8_t WSP_PDU_PUSH = 0x06;
inline constexpr std::uint8_t WSP_PDU_CONFIRMED_PUSH = 0x07;
inline constexpr std::uint8_t WSP_PDU_SUSPEND = 0x08;
inline constexpr std::uint8_t WSP_PDU_RESUME = 0x09;
inline constexpr std::uint8_t WSP_PDU_GET = 0x40;
inline constexpr std::uint8_t WSP_PDU_OPTIONS = 0x41;
inline constexpr std::uint8_t WSP_PDU_HEAD = 0x42;
inline constexpr std::uint8_t WSP_PDU_DELETE = 0x43;
inline constexpr std::uint8_t WSP_PDU_TRACE = 0x44;
inline constexpr std::uint8_t WSP_PDU_POST = 0x60;
inline constexpr std::uint8_t WSP_PDU_PUT = 0x61;

inline constexpr std::uint8_t WSP_VERSION = 0x10;
inline constexpr std::uint8_t WSP_REDIRECT_PERMANENT = 0x80;
inline constexpr std::uint8_t WSP_REDIRECT_REUSE_SECURITY = 0x40;

struct WSPPduConnect {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint8_t version;
  std::uint32_t caps_length;
  std::uint8_t* caps;
  std::uint32_t headers_length;
  std::uint8_t* headers;
  static std::uint8_t* PACK(WSPPduConnect* r, std::uint32_t* length, bool without_tid);
};

// Disconnect, Suspend and Resume.
struct WSPPduDisconnect {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint32_t session_id;
  static std::uint8_t* PACK(WSPPduDisconnect* r, std::uint32_t* length, bool without_tid);
};
struct WSPPduSuspend {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint32_t session_id;
  static std::uint8_t* PACK(WSPPduSuspend* r, std::uint32_t* length, bool without_tid);
};
struct WSPPduResume {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint32_t session_id;
  static std::uint8_t* PACK(WSPPduResume* r, std::uint32_t* length, bool without_tid);
};

struct WSPPduGet {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint32_t uri_length;
  std::uint8_t* uri;
  std::uint32_t headers_length;
  std::uint8_t* headers;
  static std::uint8_t* PACK(WSPPduGet* r, std::uint32_t* length, bool without_tid);
};

struct WSPPduPost {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint32_t uri_length;
  std::uint8_t* uri;
  std::uint32_t headers_length;  // the content type in front, then the headers
  std::uint8_t* headers;
  std::uint32_t data_length;
  std::uint8_t* data;
  static std::uint8_t* PACK(WSPPduPost* r, std::uint32_t* length, bool without_tid);
};

struct WSPSMethodInvokeReq;
// The Get or Post PDU of a method request with the headers given, which become the PDU's, as
// do the request's URI and body. A connectionless PDU carries the transaction id.
std::uint8_t* wsp_method_pdu_pack(WSPSMethodInvokeReq* in, bool post, std::uint8_t* headers,
                                  std::uint32_t headers_length, bool connection, std::uint8_t tid,
                                  std::uint32_t* length);

struct WSPPduConnectReply {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint32_t session_id;
  std::uint32_t caps_length;
  std::uint8_t* caps;
  std::uint32_t headers_length;
  std::uint8_t* headers;
  static bool UNPACK(const std::uint8_t* pdu, WSPPduConnectReply* r, std::uint32_t length, bool without_tid);
  static void FREE(WSPPduConnectReply* r);
};

struct WSPPduRedirect {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint8_t flags;
  std::uint32_t addresses_length;
  std::uint8_t* addresses;
  static bool UNPACK(const std::uint8_t* pdu, WSPPduRedirect* r, std::uint32_t length, bool without_tid);
  static void FREE(WSPPduRedirect* r);
};

struct WSPPduReply {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint8_t status;
  std::uint32_t headers_length;  // the content type in front, then the headers
  std::uint8_t* headers;
  std::uint32_t data_length;
  std::uint8_t* data;
  static bool UNPACK(const std::uint8_t* pdu, WSPPduReply* r, std::uint32_t length, bool without_tid);
  static void FREE(WSPPduReply* r);
};

// Push and ConfirmedPush.
struct WSPPduPush {
  std::uint8_t tid;
  std::uint8_t type;
  std::uint32_t headers_length;  // the content type in front, then the headers
  std::uint8_t* headers;
  std::uint32_t data_length;
  std::uint8_t* data;
  static bool UNPACK(const std::uint8_t* pdu, WSPPduPush* r, std::uint32_t length, bool without_tid);
  static void FREE(WSPPduPush* r);
};
