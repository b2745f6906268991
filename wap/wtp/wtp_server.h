// WTPServer, the WTP layer's one object (object 106, resource 40, in the UI task), with its
// management entity (handles and connections, WTP_ME), its adaptation layer (the send queue,
// concatenation, routing of received datagrams and the timers, WTP_AL) and its packet
// services (transactions, PDUs, segmentation and reassembly, acknowledgements, WTP_PS).
// The transaction machines plug in through WtpMachines; the packet operations below are
// what they act with. Everything runs in the UI task, one message at a time, without locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/objects/conn_layer.h"
#include "wap/primitives/layer_primitives.h"
#include "wap/wtp/wtp_pdu.h"

inline constexpr std::uint8_t WTP_OBJECT_ID = 106;
inline constexpr std::uint8_t WTP_RESOURCE_ID = 40;
inline constexpr std::uint8_t WDP_RESOURCE_ID = 38;
inline constexpr std::uint8_t WTLS_RESOURCE_ID = 39;

// Reassembly holds at most the client SDU size of the handle until a session negotiates
// another: the largest message WSP offers to take.
inline constexpr std::uint32_t WTP_DEFAULT_SDU_SIZE = 100000;
// A message has at most 256 packets (the PSN is one byte).
inline constexpr std::size_t WTP_PSN_MAX = 255;
// Disconnect timer of a released handle, in ticks.
inline constexpr std::uint16_t WTP_DISCONNECT_TICKS = 20;
inline constexpr std::uint16_t WTP_TRANSACTION_OBJECT_TICKS = 83;
// Handle ids made for peers start here.
inline constexpr std::uint8_t WTP_PEER_HANDLE_FIRST = 0xC0;

// Handle flags (bits 0-7 the request's service flags).
inline constexpr std::uint32_t WTP_HF_CLASS = 0x03;
inline constexpr std::uint32_t WTP_HF_SECURE = 0x04;
inline constexpr std::uint32_t WTP_HF_USER_ACK = 0x08;
inline constexpr std::uint32_t WTP_HF_AUTO_RESUME = 0x80;
inline constexpr std::uint32_t WTP_HF_INLINE = 0x100;
inline constexpr std::uint32_t WTP_HF_NON_SEG = 0x200;
inline constexpr std::uint32_t WTP_HF_FOR_PEER = 0x400;

enum WtpHandleState : std::uint32_t {
  WTP_H_NEW = 1, WTP_H_ASKED = 2, WTP_H_GRANTED = 3, WTP_H_RESUME_ASKED = 4, WTP_H_OPEN = 5,
  WTP_H_SUSPEND_ASKED = 6, WTP_H_SUSPENDED = 7, WTP_H_FREE = 8
};
enum WtpConnState : std::uint32_t { WTP_C_NEW = 0, WTP_C_IN_USE = 3, WTP_C_DEAD = 6 };

// Transaction flags.
inline constexpr std::uint32_t WTP_TF_CLASS = 0x03;
inline constexpr std::uint32_t WTP_TF_USER_ACK = 0x08;
inline constexpr std::uint32_t WTP_TF_SENT_REPORTED = 0x10;
inline constexpr std::uint32_t WTP_TF_UP = 0x20;  // the peer's U/P
inline constexpr std::uint32_t WTP_TF_TIDNEW = 0x1000;
inline constexpr std::uint32_t WTP_TF_TVE_SENT = 0x2000;
inline constexpr std::uint32_t WTP_TF_TVE_ASKED = 0x4000;
inline constexpr std::uint32_t WTP_TF_TID_VERIFIED = 0x8000;
inline constexpr std::uint32_t WTP_TF_USER_ABORT = 0x10000;  // the Abort to send is the user's
inline constexpr std::uint32_t WTP_TF_INITIATOR = 0x20000000;
inline constexpr std::uint32_t WTP_TF_DROP = 0x40000000;  // the packet services end it after the run
inline constexpr std::uint32_t WTP_TF_RESPONDER = 0x80000000;

// Packet flags.
inline constexpr std::uint8_t WTP_PF_MERGED = 0x01;
inline constexpr std::uint8_t WTP_PF_LAST = 0x02;
inline constexpr std::uint8_t WTP_PF_GROUP_END = 0x04;
inline constexpr std::uint8_t WTP_PF_RESEND = 0x40;
inline constexpr std::uint8_t WTP_PF_COMPLETE = 0x80;

// Event codes (0 to 15: a received PDU of that type).
inline constexpr std::uint8_t WTP_EV_INVOKE_REQ = 0x81;
inline constexpr std::uint8_t WTP_EV_RESULT_REQ = 0x82;
inline constexpr std::uint8_t WTP_EV_DATA_SENT = 0x83;
inline constexpr std::uint8_t WTP_EV_ABORT_REQ = 0x84;
inline constexpr std::uint8_t WTP_EV_INVOKE_RES = 0x85;
inline constexpr std::uint8_t WTP_EV_RESULT_RES = 0x86;
inline constexpr std::uint8_t WTP_EV_LOWER_ERROR = 0x87;
inline constexpr std::uint8_t WTP_EV_CONN_FAIL = 0x88;
inline constexpr std::uint8_t WTP_EV_TIMER = 0x90;

// Answers of the packet operations.
inline constexpr std::uint16_t WTP_TID_VALID = 0;
inline constexpr std::uint16_t WTP_TID_DUPLICATE = 0xF0;
inline constexpr std::uint16_t WTP_TID_VERIFY = 0xF1;
inline constexpr std::uint16_t WTP_GROUP_COMPLETE = 0;
inline constexpr std::uint16_t WTP_GROUP_MISSING = 0xE0;
inline constexpr std::uint16_t WTP_STATUS_TOO_LONG = 0x8003;
inline constexpr std::uint16_t WTP_RETRIES_EXHAUSTED = 128;

struct WtpConnection {
  std::vector<WtpTpi> tpis;
  std::uint16_t tid_word = 0;
  bool tid_used = false;  // a transaction of this side was started on it
  std::uint8_t bearer_kind = 0;
  std::uint32_t state = WTP_C_NEW;
  std::uint8_t id = 0;
  std::uint8_t address_kind = 0;
  std::uint8_t address_length = 0;
  std::array<std::uint8_t, MSG_PEER_ADDRESS_CAP> address{};
  std::uint8_t reserved = 0;
  std::array<std::uint8_t, MSG_GSM_ADDRESS_BYTES> service_number{};
};

struct WtpDeferred {
  std::uint8_t kind;  // 4 release, 23 parameter set
  MsgParamSetReq param;
};
inline constexpr std::uint8_t WTP_DEFER_RELEASE = 4;
inline constexpr std::uint8_t WTP_DEFER_PARAM_SET = 23;

struct WtpHandle {
  std::vector<WtpDeferred> deferred;
  Object* user = nullptr;  // a reference
  WtpConnection* conn = nullptr;
  std::vector<WtpTpi> tpis;
  std::uint32_t flags = 0;
  std::uint16_t local_port = 0;
  std::uint16_t peer_port = 0;
  std::uint16_t param = 0;
  std::uint32_t state = WTP_H_NEW;
  std::uint8_t release_state = 0;
  std::uint8_t refuses_sar = 0;
  std::uint8_t id = 0;
  std::uint8_t lower_id = 0;
  std::uint8_t bearer_kind = 0;
  std::uint8_t transaction = 0;
  std::uint8_t release_transaction = 0;
  std::uint8_t extra_length = 0;
  std::array<std::uint8_t, MSG_HANDLE_EXTRA_CAP> extra{};
  std::uint8_t entry_count = 0;
  MsgDialEntry entry{};
  std::uint32_t sdu_size = WTP_DEFAULT_SDU_SIZE;
  std::uint8_t* concat_pdu = nullptr;  // a PDU waiting to be joined (owned)
  std::size_t concat_length = 0;
  std::uint16_t concat_ref = 0xFFFF;
};

struct WtpPacket {
  std::vector<std::uint8_t> pdu;  // sent: the PDU (emptied once no longer needed); received: the data
  std::size_t pdu_length = 0;
  std::uint32_t data_end = 0;  // sent: the message offset reached after this packet
  std::uint32_t data_start = 0;
  std::uint8_t psn = 0;
  std::uint8_t flags = 0;
  std::uint8_t tpi_length = 0;
  std::uint8_t rid = 0;
};

struct WtpTransaction {
  WtpHandle* handle = nullptr;
  std::uint8_t* data = nullptr;  // the whole message, outgoing or reassembled (owned)
  std::vector<std::uint8_t> stored_ack;  // the last Ack with exit information or Tok
  std::vector<std::uint8_t> exit_info;   // {count, bytes}
  std::vector<WtpTpi> tpis;
  std::vector<std::unique_ptr<WtpPacket>> packets;  // sent in order, or received in PSN order
  std::uint32_t length = 0;
  std::uint32_t flags = 0;
  std::uint16_t ref = 0;
  std::uint16_t tid = 0;
  std::uint16_t status = 0;
  std::uint8_t resume = 0xFF;
  std::uint8_t last_flags = 0;
  bool finished = false;
  // Segmentation bookkeeping: the next PSN to build, the first PSN of the current group,
  // and the bytes received so far.
  std::uint8_t next_psn = 0;
  std::uint8_t group_start = 0;
  std::uint32_t received = 0;
  std::uint8_t last_sent_psn = 0;
  bool complete = false;
  bool sending = false;  // the initiator's machine: its own message is still going out
};

struct WtpEvent {
  WtpHandle* handle = nullptr;
  WtpTransaction* tr = nullptr;
  std::uint8_t* data = nullptr;  // owned when length is not 0
  std::uint32_t length = 0;
  std::uint16_t ref = 0;
  std::uint16_t value = 0;
  std::uint8_t code = 0;
  WtpPdu pdu{};  // a received PDU, parsed (points into data)
  void* record = nullptr;  // the unpacked user primitive (freed after the event)
};

// The transaction machines (responder and initiator); each run answers its resume index.
struct WtpMachines {
  std::uint8_t (*responder)(WtpTransaction* tr, WtpEvent* ev) = nullptr;
  std::uint8_t (*initiator)(WtpTransaction* tr, WtpEvent* ev) = nullptr;
};
WtpMachines& wtp_machines();
// The initiator machine (WTP_MO) and the responder machine (WTP_NO); the shell and the stack
// tests plug them into wtp_machines().
std::uint8_t wtp_mo_state_machine(WtpTransaction* tr, WtpEvent* ev);
std::uint8_t wtp_no_state_machine(WtpTransaction* tr, WtpEvent* ev);

// Message-service timers, replaceable so that tests can step them.
struct WtpTimerService {
  std::uint16_t (*create)(std::uint8_t tag, Object* owner);
  void (*start)(std::uint16_t id, std::uint16_t ticks);
  void (*remove)(std::uint16_t id);
};
WtpTimerService& wtp_timer_service();

// State word 66 of the MMI applications (read only; 0 until they fill the hook in).
using WtpPhoneStateWord = std::uint16_t (*)();
WtpPhoneStateWord& wtp_phone_state_word();

struct WTPServer {
  ConnLayer cl;
};
extern const ClassDescriptor WTPServer_Class;
WTPServer* wtp_server();
int WTPServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Tests: forget every handle, connection, transaction, queued datagram and timer.
void WTPServer_Reset();

// What the layer holds (tests and traces).
struct WtpCounts {
  std::size_t handles, connections, open, finished, waiting, queued, timers;
};
WtpCounts wtp_counts();
std::uint32_t wtp_drop_count(WtpDrop reason);
WtpHandle* wtp_handle_by_id(std::uint8_t id);
WtpTransaction* wtp_tr_by_ref(std::uint16_t ref);
const std::vector<WtpTransaction*>& wtp_open_transactions();

// --- management and adaptation (WTP_ME, WTP_AL) -----------------------------------------------
std::size_t wtp_max_packet(const WtpHandle* h, bool segmented);
std::size_t wtp_max_packet(const WtpHandle* h);
std::uint16_t wtp_timer_ticks(const WtpTransaction* tr, std::uint8_t code);
void wtp_timer_start(void* object, std::uint8_t code);
void wtp_timer_stop(void* object, std::uint8_t code);  // code 0: all of the object's
void wtp_timers_destroy(void* object);
// Queues a PDU of a transaction (0xFFFF: none) for the handle; the buffer passes to the queue.
void wtp_al_send_pdu(WtpHandle* h, std::uint16_t tr_ref, std::uint8_t* pdu, std::size_t length);
void wtp_me_remove_handle(WtpHandle* h);
void wtp_handle_forget_queued(WtpHandle* h);

// --- packet services (WTP_PS) -----------------------------------------------------------------
void wtp_ps_event(WtpEvent* ev);  // frees the event's data
std::uint8_t wtp_tr_find_by_tid(std::uint16_t tid, const WtpHandle* h, WtpTransaction** out);
std::uint8_t wtp_tr_find_by_ref(std::uint16_t ref, WtpTransaction** out);
std::uint16_t wtp_ps_verify_tid(const WtpHandle* h, std::uint16_t tid);

// Builds the next packet of the outgoing message; null when nothing is left or the message
// cannot be sent (status WTP_STATUS_TOO_LONG in non-segmented mode).
WtpPacket* wtp_ps_build_packet(WtpTransaction* tr);
// Rebuilds a sent packet with RID (or resends the stored Tve/Tok Ack when the peer asked).
bool wtp_ps_rebuild_packet(WtpTransaction* tr, WtpPacket* p);
void wtp_ps_send_packet(WtpTransaction* tr, WtpPacket* p);
// The first packet marked for resending, or none.
WtpPacket* wtp_ps_next_resend(WtpTransaction* tr);
// 0 taken, 1 duplicate or retransmission, 2 retransmitted trailer, WTP_REASON_MESSAGETOOLARGE
// when the message outgrew the handle's SDU size (the transaction is then aborted), 3 other.
std::uint8_t wtp_ps_reassemble(WtpTransaction* tr, WtpEvent* ev);
std::uint16_t wtp_ps_group_check(WtpTransaction* tr);
void wtp_ps_send_ack(WtpTransaction* tr);
void wtp_ps_send_ack_info(WtpTransaction* tr);
void wtp_ps_resend_ack(WtpTransaction* tr);
void wtp_ps_send_tid_ack(WtpTransaction* tr);
void wtp_ps_send_nack(WtpTransaction* tr);
// 0 accepted, 1 ignored (bad or delayed), WTP_TID_DUPLICATE rejected, WTP_TID_VERIFY asked.
std::uint16_t wtp_ps_ack(WtpTransaction* tr, const WtpEvent* ev);
// 0 taken, 1 refused.
std::uint8_t wtp_ps_nack(WtpTransaction* tr, const WtpEvent* ev);
void wtp_ps_send_abort(WtpTransaction* tr);
std::uint16_t wtp_ps_retry(WtpTransaction* tr);
// 1 abort the transaction, 2 the abort is final, 3 the peer refuses segmentation.
std::uint8_t wtp_ps_abort_code(WtpTransaction* tr, const WtpEvent* ev);
void wtp_ps_data_sent_ind(WtpTransaction* tr);
void wtp_ps_abort_ind(WtpTransaction* tr);
void wtp_ps_error_ind(WtpHandle* h, std::uint8_t type, std::uint8_t code, std::uint16_t value);
void wtp_ps_invoke_ind(WtpTransaction* tr);  // hands the reassembled data to the user
void wtp_ps_clean(WtpTransaction* tr);
void wtp_ps_finish(WtpTransaction* tr);
void wtp_ps_cleanup(WtpTransaction* tr);  // frees the transaction
