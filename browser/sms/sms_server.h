// The object world's SMS server (object 15 on resource 2) and its clients: each request to
// resource 2 gets a client object that serves it against the received messages and answers
// the requester; received messages of the phone's SMS server (resource 20) become message
// objects here, and port-addressed ones go to the WDP layer (resource 38) as message 17.
// UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t SMS_SERVER_OBJECT_ID = 15, SMS_SERVER_RESOURCE = 2;
inline constexpr std::uint8_t SMS_WDP_RESOURCE = 38;
inline constexpr std::uint8_t SMS_PLX_REQUESTER_RESOURCE = 18;

// Messages of the server.
inline constexpr std::uint32_t SMSSRV_DISPATCH = 0x4180;  // a = sender, b = payload, c = key
inline constexpr std::uint32_t SMSSRV_ANSWER = 0x4181;    // a = transaction, b = message id, c = value

// Messages of the clients and their classes.
inline constexpr std::uint32_t SMSCL_REGISTER = 0x4180;         // a = {type, 0, key}
inline constexpr std::uint32_t SMSCL_TABLE_REGISTER = 0x4182;   // a = {16-bit mask}, b = out mask
inline constexpr std::uint32_t SMSCL_DELIVER = 0x4183;          // a = message
inline constexpr std::uint32_t SMSCL_ACK = 0x4184;              // a = SMS_ACK_RECORD bytes
inline constexpr std::uint32_t SMSCL_REJECT_OR_HAND_ON = 0x4185;  // a = SMS_CAUSE_RECORD bytes or 0
inline constexpr std::uint32_t SMSCL_NOTIFY_ALL = 0x4186;       // class; a = message, b = record, c = mask
inline constexpr std::uint32_t SMSCL_NOTIFY = 0x4187;           // a = message, b = record
inline constexpr std::uint32_t SMSCL_SAME = 0x418A;             // a = other client
inline constexpr std::uint32_t SMSCL_REF = 0x418C;
inline constexpr std::uint32_t SMSCL_UNREF = 0x418D;
inline constexpr std::uint32_t SMSCL_UNSUPPORTED = 0x418E;
inline constexpr std::uint32_t SMSCL_ACK_REQUEST = 0x418F;      // a = payload
inline constexpr std::uint32_t SMSCL_REJECT_REQUEST = 0x4190;   // a = payload
inline constexpr std::uint32_t SMSCL_PLX_SERVER_SET = 0x4191;   // PLX class; a = server
inline constexpr std::uint32_t SMSCL_PLX_FOR_MESSAGE = 0x4192;  // PLX class; a = message: a client or 0
inline constexpr std::uint32_t SMSCL_SUBMIT = 0x4194;           // a = payload (key 0x0201)

// Answers to requesters.
inline constexpr std::uint8_t SMS_ANSWER_REGISTERED = 14, SMS_ANSWER_REFUSED = 15, SMS_ANSWER_NOTIFY = 16,
                              SMS_ANSWER_DELIVER = 17, SMS_ANSWER_TABLE = 104, SMS_ANSWER_UNSUPPORTED = 201;
inline constexpr std::uint8_t SMS_REFUSED_GENERAL = 5, SMS_REFUSED_KEY_IN_USE = 8;
// A submit from the WDP layer (message 1, the 198 bytes of its submit record) goes out through
// the handset's own SMS path; the network's answer comes back as message 2, the submit
// confirm {the phone's 175-byte acknowledgement, the submit's closing byte}, or message 3, the
// failure {the phone's 5-byte error, the closing byte}. A submit while another is on its way
// (the object world's or the messages application's) fails at once, and the bearer resends.
inline constexpr std::uint8_t SMS_REQUEST_SUBMIT = 1, SMS_ANSWER_SUBMIT_CONFIRM = 2, SMS_ANSWER_SUBMIT_FAILURE = 3;
inline constexpr std::size_t SMS_SUBMIT_CONFIRM_RECORD = 176, SMS_SUBMIT_FAILURE_RECORD = 6;
inline constexpr std::uint16_t SMS_EVENT_SENT = 3113, SMS_EVENT_SEND_FAILED = 3114;
inline constexpr std::size_t SMS_CLIENT_TABLE = 7;
inline constexpr std::size_t SMS_NOTIFY_RECORD = 364;
inline constexpr std::size_t SMS_DDI_RECORD = 254;
inline constexpr std::uint8_t SMS_DDI_DELIVER = 17, SMS_DDI_NOTIFY = 16;

struct SMSBaseServer {
  ConnLayer cl;
  std::uint8_t status;  // 99 at creation
  void* given;
};

struct SMSQMXClient {
  Object head;
  Object* server;     // the reference answers go through
  Object* requester;  // the reference they go to
  std::uint8_t transaction;
  std::uint8_t refs;  // the creator's hold and the client table's
};
using SMSPLXClient = SMSQMXClient;

extern const ClassDescriptor SMSBaseServer_Class;
extern const ClassDescriptor SMSServer_Class;
extern const ClassDescriptor SMSClient_Class;
extern const ClassDescriptor SMSDDIClient_Class;
extern const ClassDescriptor SMSQMXClient_Class;
extern const ClassDescriptor SMSPLXClient_Class;

// The phone's SMS server by direct call, for SMSDDIClient: request 16 or 17 with its
// 254-byte record. Unset, nothing is handed over.
void sms_ddi_hook_set(void (*phone_sms_send)(std::uint8_t request, const std::uint8_t* record));

// The submit waiting for the network's answer (tests).
bool sms_server_submit_pending();

// The UI task's creator: the static server, registered and subscribed.
int SMSServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
Object* sms_server_object();
std::uint8_t sms_server_status();

// The SMS client table's entries in use.
std::size_t sms_client_table_count();

// Whether a received message is port-addressed (header ports or a "//SCKL", "//SCK" or
// "Business Card" text start), from its deliver part.
bool sms_port_addressed(const std::uint8_t* deliver);

// Tests: the server unregistered, the tables and the message queue empty.
void sms_server_objects_reset();
