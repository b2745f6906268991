// Received short messages as objects of the UI task's object world: a message of the class of
// its type finds a registered client, or goes to the phone's SMS server (resource 20), and is
// finally acknowledged or rejected towards the network. Two are queued at most; the current
// one is processed, the next waits. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/sms_codec.h"
#include "platform/lib/ucs2.h"
#include "platform/objects/msg_template.h"
#include "platform/objects/object.h"

// Messages of the message objects and classes.
inline constexpr std::uint32_t SMSMSG_FILL_INFO = 0x4180;        // a = SmsInfoRecord*
inline constexpr std::uint32_t SMSMSG_REPLACES = 0x4181;         // a = stored server record or null
inline constexpr std::uint32_t SMSMSG_GET_ADDRESS = 0x4182;      // a = out record (type, address, deliver part)
inline constexpr std::uint32_t SMSMSG_SET_ADDRESS = 0x4183;      // a = record
inline constexpr std::uint32_t SMSMSG_FILL_RECORD = 0x4184;      // a = request byte, b = 360-byte record
inline constexpr std::uint32_t SMSMSG_SET_FROM_RECORD = 0x4185;  // a = 360-byte record
inline constexpr std::uint32_t SMSMSG_GET_TEXT = 0x4186;         // a new text block (os_mem) or 0
inline constexpr std::uint32_t SMSMSG_FILL_CLIENT = 0x4187;      // a = SMS_CLIENT_RECORD bytes
inline constexpr std::uint32_t SMSMSG_TYPE = 0x4188;
inline constexpr std::uint32_t SMSMSG_COPY_TEXT = 0x4189;        // a = buffer, b = characters
inline constexpr std::uint32_t SMSMSG_ARRIVED = 0x418A;          // class; a = raw message payload (taken)
inline constexpr std::uint32_t SMSMSG_PROCESS = 0x418B;
inline constexpr std::uint32_t SMSMSG_ACK = 0x418C;              // a = SMS_ACK_RECORD bytes
inline constexpr std::uint32_t SMSMSG_REJECT = 0x418D;           // a = SMS_CAUSE_RECORD bytes or 0
inline constexpr std::uint32_t SMSMSG_UNCLAIMED = 0x418E;
inline constexpr std::uint32_t SMSMSG_MATCH_KEY = 0x418F;        // a = key
inline constexpr std::uint32_t SMSMSG_FIND_CLIENT = 0x4190;
inline constexpr std::uint32_t SMSMSG_CLIENT_KIND = 0x4192;
inline constexpr std::uint32_t SMSMSG_UNREGISTER = 0x4193;       // class; a = client
inline constexpr std::uint32_t SMSMSG_REGISTER = 0x4194;         // class; a = client, b = key
inline constexpr std::uint32_t SMSMSG_CLASS_MASK = 0x4195;       // class
inline constexpr std::uint32_t SMSMSG_MASK_OF = 0x4196;          // a = flags
inline constexpr std::uint32_t SMSMSG_NOTIFY = 0x4197;           // a = mask (0: 256), b = record or 0
inline constexpr std::uint32_t SMSMSG_CURRENT = 0x4198;          // class
inline constexpr std::uint32_t SMSMSG_CLIENT_REPLY = 0x419B;     // a = {verdict, n, n bytes}
inline constexpr std::uint32_t SMSMSG_SERVER_ACK = 0x419C;       // a = data or 0
inline constexpr std::uint32_t SMSMSG_SERVER_ERROR = 0x419D;     // a = data or 0, b = its length
inline constexpr std::uint32_t SMSMSG_DROP_CURRENT = 0x419E;     // class

// Class type bytes.
inline constexpr std::uint8_t SMS_TYPE_MT = 101, SMS_TYPE_DELIVERY = 0;

// Records and their fields.
inline constexpr std::size_t SMS_ADDRESS_BYTES = 12;
inline constexpr std::size_t SMS_DELIVER_PART = 163;
inline constexpr std::size_t SMS_DP_FIRST_OCTET = 0, SMS_DP_PID = 1, SMS_DP_DCS = 2, SMS_DP_UDL = 3, SMS_DP_OA = 4,
                             SMS_DP_STAMP = 16, SMS_DP_UD = 23, SMS_DP_UD_BYTES = 140;
inline constexpr std::size_t SMS_SERVER_RECORD = 360;  // type, address, deliver part
inline constexpr std::size_t SMS_SR_ADDRESS = 1, SMS_SR_DELIVER = 13;
inline constexpr std::size_t SMS_UNCLAIMED_RECORD = 364;  // server record, request byte, client kind, 2 zeros
inline constexpr std::size_t SMS_CLIENT_RECORD = 4 + 2 + SMS_ADDRESS_BYTES + SMS_DELIVER_PART;
inline constexpr std::size_t SMS_ACK_RECORD = 174;
inline constexpr std::size_t SMS_CAUSE_RECORD = 5;
inline constexpr std::size_t SMS_RAW_ADDRESS = 3, SMS_RAW_DELIVER = 15;  // in a resource-20 payload
inline constexpr std::size_t SMS_RAW_MESSAGE = SMS_RAW_DELIVER + SMS_DELIVER_PART;
inline constexpr std::size_t SMS_INFO_TEXT = 26;
inline constexpr std::size_t SMS_CLIENTS_PER_CLASS = 4;

// Registration results.
inline constexpr ObjWord SMS_REG_NEW = 0, SMS_REG_UPDATED = 2, SMS_REG_IN_USE = 3, SMS_REG_NO_ROOM = 4;
// Causes towards the network.
inline constexpr std::uint8_t SMS_CAUSE_FULL = 22, SMS_CAUSE_PROTOCOL_ERROR = 111;

// The phone's SMS server: transaction, messages and answer keys.
inline constexpr std::uint8_t SMS_PHONE_RESOURCE = 20, SMS_PHONE_TRANSACTION = 100, SMS_PHONE_UNCLAIMED = 4,
                              SMS_PHONE_INDICATION = 0x84;
inline constexpr std::uint8_t SMS_MEMORY_FULL_MESSAGE = 144;

// SMSMSG_FILL_INFO's record.
struct SmsInfoRecord {
  std::uint8_t type;
  std::uint8_t zero;
  std::uint8_t pid;
  std::array<std::uint8_t, SMS_ADDRESS_BYTES> centre;
  std::array<std::uint8_t, SMS_ADDRESS_BYTES> originator;
  std::array<std::uint8_t, 7> stamp;
  std::array<Ucs2Char, SMS_INFO_TEXT> text;
};

struct TextMessage {
  Object head;
  std::array<std::uint8_t, SMS_ADDRESS_BYTES> centre;  // length 0: none
};
struct DeliveryMessage {
  TextMessage text;
  std::array<std::uint8_t, SMS_DELIVER_PART> deliver;
};

extern const ClassDescriptor TextMessage_Class;
extern const ClassDescriptor MtMessage_Class;
extern const ClassDescriptor DeliveryMessage_Class;

// What the messages reach outside the object world; filled in at start-up. Unset, the answers
// towards the network and the SIM only trace.
struct SmsMessageHooks {
  void (*mt_ack)(const std::uint8_t* record) = nullptr;    // SMS_ACK_RECORD bytes
  void (*mt_error)(const std::uint8_t* record) = nullptr;  // SMS_CAUSE_RECORD bytes
  // The SIM's service table offers data download by SMS.
  bool (*sim_data_download_offered)() = nullptr;
  // The SIM takes a data-download message (the server record); true when it did.
  bool (*sim_data_download)(const std::uint8_t* record) = nullptr;
};
void sms_message_hooks_set(const SmsMessageHooks& hooks);

// The sender of what the messages post (the SMS server object); null posts without one.
void sms_message_sender_set(Object* server);

// The data-coding rules.
std::uint8_t sms_message_class(std::uint8_t dcs);  // 0-3, 4 for none
std::uint8_t sms_waiting_group(const std::uint8_t* deliver);

// The current and waiting messages (null when empty).
Object* sms_message_current();
Object* sms_message_next();

// Templates of the records exchanged with the phone's SMS server.
extern const MsgTplOp SMS_UNCLAIMED_TEMPLATE[];

// Tests: queue and client tables empty, hooks and sender unset.
void sms_message_reset();
