// WSPServer, the one object of the WSP layer (object 108, resource 41, in the UI task): every
// message to the WSP resource arrives here, is unpacked, and becomes an event of the session
// it belongs to. It owns the session list, the queue of initialization requests, the choice of
// the gateway port and the send operations through which every WSP machine sends a message
// out of the layer. UI task only.
#pragma once

#include <cstdint>

#include "platform/objects/conn_layer.h"
#include "wap/primitives/layer_primitives.h"
#include "wap/primitives/wsp_primitives.h"
#include "wap/wsp/wsp_adapt.h"
#include "wap/wsp/wsp_session.h"

inline constexpr std::uint8_t WSP_OBJECT_ID = 108;
inline constexpr std::uint8_t WTP_RESOURCE = 40;
inline constexpr std::uint8_t WTLS_RESOURCE = 39;
inline constexpr std::uint16_t RFS_FACT_REST_IND = 0x3001;
inline constexpr std::uint8_t WSP_NO_ERROR_CLASS = 0xC1;
inline constexpr std::uint8_t WSP_NO_ERROR_CODE = 2;
inline constexpr std::uint16_t WSP_LOCAL_PORT = 49998;
inline constexpr std::uint16_t WSP_PUSH_PORT_CO = 49999;
inline constexpr std::uint16_t WSP_PUSH_PORT_CL = 2948;

// A queued initialization request.
struct tWSP_InitNode {
  tWSP_Node node;
  std::uint16_t length;
  std::uint8_t* headers;  // owned
  std::uint8_t flags;
  Object* requester;  // a reference
};

struct WSPServer {
  ConnLayer cl;
  tWSP_List init_requests;  // oldest first
  tWSP_List sessions;       // in creation order
  Object* push_application;
  Object* suspend_requester;
  std::uint8_t transaction_counter;
  std::uint8_t session_mode;
  std::uint8_t initializing;
  std::uint8_t deinit_pending;
  std::uint8_t pending_count;
  Object* deinit_requester;
  std::uint8_t error_class;
  std::uint8_t error_code;
};
extern const ClassDescriptor WSPServer_Class;

// The instance (static storage).
WSPServer* wsp_server();
// The UI task's creator row: registers the instance and restores the saved sessions.
int WSPServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Tests: forget every session and request (references released, records freed).
void WSPServer_Reset();
// Tests: the handset goes off. As WSPServer_Reset, but what the sessions keep in persistent
// memory stays for the next start.
void WSPServer_PowerOff();

// The protocol machines below the session manager: the connection-oriented session machine
// and the connectionless machine (tests put doubles here). Without a connection-oriented
// machine its events are traced and dropped (a new session then counts as connected); without
// a connectionless one the layer's own (wsp_cl.h) runs.
struct WspProtocolMachines {
  void (*co)(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) = nullptr;
  void (*cl)(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) = nullptr;
  void (*co_reset)(tWSP_Session* s) = nullptr;
  // Loads a saved session from its group-109 record (index and its 32 bytes); false when the
  // record cannot be used. None: saved sessions stay saved and are not restored.
  bool (*co_load)(tWSP_Session* s, std::uint16_t index, const std::uint8_t* record) = nullptr;
};
inline constexpr std::size_t WSP_SAVED_SESSION_BYTES = 32;
inline constexpr std::size_t WSP_SAVED_SESSION_SECURITY = 22;
WspProtocolMachines& wsp_protocol_machines();
// Clears a persistent group (the factory reset); tests put a double here.
using WspGroupClear = std::uint8_t (*)(std::uint8_t group);
WspGroupClear& wsp_group_clear();
void wsp_co_state_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data);
void wsp_cl_state_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data);

// The session manager.
void wsp_ses_state_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data);
bool ses_process_redir(tWSP_Session* s);
// Drops what the session manager still holds for a session about to be freed.
void wsp_ses_forget(const tWSP_Session* s);
// One session start-up of the running initialization has finished (or failed).
void wsp_server_startup_done();
// The requester of the initialization being carried out, or none.
Object* wsp_server_init_requester();
// Takes the session out of the layer's list and frees it.
void wsp_server_destroy_session(tWSP_Session* s);

// The send operations; a browser requester's reference is released where the exchange ends.
void send_WSPUserAckCons(Object* requester, WSPUserAckCons* ack);
void send_WSPErrorInd(Object* requester, std::uint8_t error_class, std::uint8_t error_code, bool use_layer_error);
void send_WSPHttpAbortInd(Object* requester, std::uint8_t request_number, std::uint8_t reason);
void send_WSPInitFailInd(tWSP_Session* s);
void send_WSPIconOnInd(Object* requester, std::uint8_t security);
void send_WSPBearerSuspend();
void send_WTPHandleReq(MsgHandleReq* r);
void send_WTPHandleReleaseReq(std::uint8_t handle, std::uint16_t local_port);
void send_WTPHandleSuspendReq(std::uint8_t handle);
void send_WTPParamSetReq(MsgParamSetReq* r);
void send_TRUnitDataReq(MsgUnitdata* r);
void send_TRInvokeReq(std::uint8_t wsp_tid, MsgInvoke* r);
void send_TRInvokeRes(MsgTrRes* r);
void send_TRResultRes(MsgTrRes* r);
void send_TRAbortReq(std::uint8_t handle, std::uint16_t wtp_tid, std::uint8_t reason);
void send_WTLSCreateReq(std::uint8_t handle);
void send_WTLSAuthenticateReq(std::uint8_t handle);
void send_WTLSCommitReq(std::uint8_t handle);
void send_SUnitMethodResultInd(Object* requester, WSPSMethodResultInd* result);
void send_SMethodResultInd(tWSP_Session* s, Object* requester, WSPSMethodResultInd* result);
void send_SMethodAbortInd(Object* requester, std::uint8_t request_number, std::uint8_t reason);
void send_SUnitPushInd(WSPSPushInd* push);
void send_SPushInd(WSPSPushInd* push);
void send_SConfirmedPushInd(WSPSPushInd* push);
void send_SPushAbortInd(std::uint8_t push_id, std::uint8_t reason);
void send_SConnectCnf(tWSP_Session* s, WSPSConnectCnf* cnf);
void send_SDisconnectInd(tWSP_Session* s, WSPSDisconnectInd* ind);
void send_WSPCLFinished(tWSP_Session* s);
void send_SMethodInvokeCnf();
