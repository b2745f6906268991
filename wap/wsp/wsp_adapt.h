// The WSP machines' service primitives (S-MethodInvoke, S-MethodResult, S-Connect, S-Push and
// the rest) and the adaptation between them and the browser's primitives. Buffers are moved,
// never copied: the destination takes each pointer and the source's is cleared, so freeing
// the source afterwards frees nothing the destination uses. UI task only.
#pragma once

#include <cstdint>

#include "wap/primitives/layer_primitives.h"
#include "wap/primitives/wsp_primitives.h"

// Events of the WSP machines raised inside the layer (resource 41 numbers).
inline constexpr std::uint16_t WSP_SINGLE_INIT_REQ = 0x2935;
inline constexpr std::uint16_t S_UNIT_METHOD_INVOKE_REQ = 0x2936;
inline constexpr std::uint16_t S_CONNECT_REQ = 0x2939;
inline constexpr std::uint16_t S_CONNECT_CNF = 0x293A;
inline constexpr std::uint16_t S_DISCONNECT_REQ = 0x293B;
inline constexpr std::uint16_t S_DISCONNECT_IND = 0x293C;
inline constexpr std::uint16_t S_SUSPEND_REQ = 0x293D;
inline constexpr std::uint16_t S_RESUME_REQ = 0x293F;
inline constexpr std::uint16_t S_METHOD_INVOKE_REQ = 0x2942;
inline constexpr std::uint16_t S_METHOD_RESULT_RES = 0x2945;
inline constexpr std::uint16_t S_METHOD_ABORT_REQ = 0x2946;
inline constexpr std::uint16_t S_CONFIRMED_PUSH_RES = 0x294A;
inline constexpr std::uint16_t S_PUSH_ABORT_REQ = 0x294B;
inline constexpr std::uint16_t WSP_E_BEARER_ERROR = 0x294D;
inline constexpr std::uint16_t WSP_E_BEARER_SUSPEND = 0x294E;
inline constexpr std::uint16_t WSP_E_CL_ABORT = 0x294F;
inline constexpr std::uint16_t WSP_E_CL_ABORT_REQ = 0x2951;
inline constexpr std::uint16_t WSP_CL_FINISHED = 0x2953;

// Abort reasons of WSP.
inline constexpr std::uint8_t WSP_ABORT_PROTOERR = 0xE0;
inline constexpr std::uint8_t WSP_ABORT_DISCONNECT = 0xE1;
inline constexpr std::uint8_t WSP_ABORT_USERREQ = 0xE8;
inline constexpr std::uint8_t WSP_ABORT_USERDCR = 0xEA;
inline constexpr std::uint8_t WSP_REDIRECT_TEMPORARY = 0xF0;
inline constexpr std::uint8_t WSP_REDIRECT_PERMANENT_REASON = 0xF1;

// The PDU type of a browser request key (0 for any other key) and the answer id of a result's
// PDU type (0 for any other type).
std::uint8_t wsp_method_pdu_type(std::uint16_t key);
std::uint8_t wsp_method_answer_id(std::uint8_t pdu_type);

// S_METHOD_INVOKE_REQ (tid used) and S_UNIT_METHOD_INVOKE_REQ.
struct WSPSMethodInvokeReq {
  std::uint8_t request_number;
  std::uint8_t pdu_type;
  std::uint16_t uri_length;
  std::uint8_t* uri;
  std::uint8_t* headers;
  std::uint32_t headers_length;
  std::uint8_t* body;
  std::uint32_t body_length;
  std::uint8_t tid;
  static void FREE(WSPSMethodInvokeReq* r);
};
struct WSPSUnitMethodInvokeReq : WSPSMethodInvokeReq {
  static void FREE(WSPSUnitMethodInvokeReq* r);
};

// A method result, connection-oriented or connectionless.
struct WSPSMethodResultInd {
  std::uint8_t request_number;
  std::uint8_t status;
  std::uint8_t* headers;
  std::uint32_t headers_length;
  std::uint8_t* body;
  std::uint32_t body_length;
  std::uint8_t pdu_type;
};

struct WSPSConnectReq {
  std::uint32_t headers_length;
  std::uint8_t* headers;
  std::uint32_t caps_length;
  std::uint8_t* caps;
  static void FREE(WSPSConnectReq* r);
};
struct WSPSConnectCnf {
  std::uint32_t headers_length;
  std::uint8_t* headers;
  std::uint32_t caps_length;
  std::uint8_t* caps;
  static void FREE(WSPSConnectCnf* r);
};
// The reason, and for a redirect (0xF0, 0xF1) the Redirect PDU's flags and addresses.
struct WSPSDisconnectInd {
  std::uint8_t reason;
  std::uint8_t redirect_flags;
  std::uint32_t addresses_length;
  std::uint8_t* addresses;
  std::uint32_t headers_length;
  std::uint8_t* headers;
  std::uint32_t body_length;
  std::uint8_t* body;
  static void FREE(WSPSDisconnectInd* r);
};
struct WSPSMethodResultRes {
  std::uint32_t headers_length;
  std::uint8_t* headers;
  static void FREE(WSPSMethodResultRes* r);
};
struct WSPSConfirmedPushRes {
  std::uint8_t push_id;
  std::uint32_t headers_length;
  std::uint8_t* headers;
};
struct WSPSPushAbortReq {
  std::uint8_t push_id;
  std::uint8_t reason;
  static void FREE(WSPSPushAbortReq* r);
};
// S_METHOD_ABORT_REQ and WSP_E_CL_ABORT_REQ.
struct WSPSMethodAbortReq {
  std::uint8_t request_number;
};
struct WSPSPushInd {
  std::uint8_t* headers;
  std::uint32_t headers_length;
  std::uint8_t* body;
  std::uint32_t body_length;
  std::uint8_t push_id;
  char* originator;  // the push's source as text, owned; null when unknown
};
// A connectionless push's source from its datagram's addressing block: the sender's number
// of a push by SMS, the IPv4 address of one over IP; null without a block or for an address
// of another kind. A new phone-heap text.
char* wsp_push_originator(const MsgUnitdataInd* datagram);
// A phone-heap copy of a text; null for null or an empty text.
char* wsp_text_copy(const char* text);
// Method or push abort indication: the request number or push id, and the reason.
struct WSPSAbortInd {
  std::uint8_t number;
  std::uint8_t reason;
};

std::uint16_t adapt_WSPHttpReq_to_SUnitMethodInvokeReq(WSPHttpReq* in, std::uint16_t key, WSPSUnitMethodInvokeReq* out);
std::uint16_t adapt_WSPHttpReq_to_SMethodInvokeReq(WSPHttpReq* in, std::uint16_t key, std::uint8_t tid,
                                                   WSPSMethodInvokeReq* out);
std::uint16_t adapt_WSPHttpExReq_to_SUnitMethodInvokeReq(WSPHttpExReq* in, std::uint16_t key,
                                                         WSPSUnitMethodInvokeReq* out);
std::uint16_t adapt_WSPHttpExReq_to_SMethodInvokeReq(WSPHttpExReq* in, std::uint16_t key, std::uint8_t tid,
                                                     WSPSMethodInvokeReq* out);
std::uint16_t adapt_WSPHttpAbortReq_to_SMethodAbortReq(const WSPHttpAbortReq* in, WSPSMethodAbortReq* out);
std::uint16_t adapt_WSPConfirmedPushInf_to_SConfirmedPushRes(const WSPConfirmedPushInf* in, WSPSConfirmedPushRes* out);
std::uint16_t adapt_WSPConfirmedPushAbortReq_to_SPushAbortReq(const WSPConfirmedPushAbortReq* in, WSPSPushAbortReq* out);
std::uint16_t assemble_SConnectReq(std::uint8_t* headers, std::uint32_t headers_length, std::uint8_t* caps,
                                   std::uint32_t caps_length, WSPSConnectReq* out);
// Message keys of the answers: 0x2900 + the answer id; 0x2914; 0x2915; 0x291A; 0x2918.
std::uint16_t adapt_SUnitMethodResultInd_to_WSPHttpResp(WSPSMethodResultInd* in, WSPHttpResp* out);
std::uint16_t adapt_SMethodResultInd_to_WSPHttpResp(WSPSMethodResultInd* in, WSPHttpResp* out);
std::uint16_t adapt_SUnitPushInd_to_WSPPushInd(WSPSPushInd* in, WSPPushInd* out);
std::uint16_t adapt_SPushInd_to_WSPPushInd(WSPSPushInd* in, WSPPushInd* out);
std::uint16_t adapt_SPushInd_to_WSPConfirmedPushCons(WSPSPushInd* in, WSPConfirmedPushCons* out);
std::uint16_t adapt_SPushAbortInd_to_WSPConfirmedPushAbortInd(const WSPSAbortInd* in, WSPConfirmedPushAbortInd* out);
std::uint16_t adapt_SMethodAbortInd_to_WSPHttpAbortInd(const WSPSAbortInd* in, WSPHttpAbortInd* out);
