#include "wap/wsp/wsp_server.h"

#include <cstring>
#include <type_traits>

#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_record.h"
#include "wap/primitives/wsp_trace.h"
#include "wap/wsp/wsp_browser.h"
#include "wap/wsp/wsp_cl.h"

namespace {

WSPServer g_server;

constexpr std::uint16_t kFactoryResetKeys[] = {COMMGR_KEY_LIST, RFS_FACT_REST_IND, 0};
constexpr const std::uint16_t* kFilters[] = {kFactoryResetKeys, nullptr};

constexpr std::uint8_t kGroupSavedSessions = 109, kGroupBearers = 108, kGroupTexts = 107;
constexpr std::uint8_t kLocalErrorType = 0x82, kLocalErrorCode = 1;
constexpr std::uint8_t kListenerTransactionCo = 4, kListenerTransactionCl = 8;
constexpr std::uint8_t kMethodRefusedDuringInit = 1;

Object* self() { return &g_server.cl.head; }
Object* ref(Object* o) { return o ? word_ptr<Object>(Object_Send0(o, CL_GET_REF)) : nullptr; }
void unref(Object* o) {
  if (o) Object_Send0(o, CL_RELEASE_REF);
}

void send_down(std::uint8_t resource, std::uint8_t* payload) {
  Object* receiver = ComMgr_GetObject(resource);
  if (!receiver) {
    wsp_trace("No object on resource %u: message %2.2x dropped\n", resource, payload[1]);
    ComMgr_FreeMessage(payload);
    return;
  }
  Object_Send(receiver, CL_SEND_REQ, obj_word(self()), obj_word(payload), 0);
  unref(receiver);
}
void send_up(Object* to, std::uint8_t* payload) {
  if (!to) {
    ComMgr_FreeMessage(payload);
    return;
  }
  Object_Send(to, CL_SEND_RESP, obj_word(self()), obj_word(payload), 0);
}
// A message to this layer itself, under a resource of its choice (WTP's for the local errors).
void post_to_self(std::uint8_t resource, std::uint8_t* payload) {
  Object_Send(self(), CL_SEND_WITH_RESOURCE, obj_word(self()), resource, obj_word(payload));
}

void post_local_error(std::uint8_t handle) {
  MsgError e{};
  e.handle = handle;
  e.error_type = kLocalErrorType;
  e.error_code = kLocalErrorCode;
  post_to_self(WTP_RESOURCE, msg_pack_wtp_error(WTP_ERROR_IND, &e));
}

tWSP_Session* session_of(tWSP_Node* n) { return reinterpret_cast<tWSP_Session*>(n); }
tWSP_InitNode* init_of(tWSP_Node* n) { return reinterpret_cast<tWSP_InitNode*>(n); }

tWSP_Session* by_handle(std::uint8_t handle) {
  for (tWSP_Node* n = g_server.sessions.first; n; n = n->next)
    if (session_of(n)->handle == handle) return session_of(n);
  return nullptr;
}
tWSP_Session* by_transaction(std::uint8_t transaction) {
  for (tWSP_Node* n = g_server.sessions.first; n; n = n->next)
    if (session_of(n)->transaction == transaction) return session_of(n);
  return nullptr;
}
void missing(const char* text) {
  wsp_trace("PHONE ERROR -> PHONE ERROR -> PHONE ERROR -> PHONE ERROR!!!\n");
  wsp_trace("%s", text);
}

bool is_listener(const tWSP_Session* s) {
  return s->transaction == kListenerTransactionCo || s->transaction == kListenerTransactionCl;
}

// The session for a browser request: initialized secure, initialized plain, secure, plain.
tWSP_Session* current_session() {
  tWSP_Session* best = nullptr;
  int best_rank = 0;
  for (tWSP_Node* n = g_server.sessions.first; n; n = n->next) {
    tWSP_Session* s = session_of(n);
    if (s->mode != g_server.session_mode || !s->bearer) continue;
    const int rank = (s->needs_init ? 0 : 2) + (s->security ? 1 : 0) + 1;
    if (rank > best_rank) {
      best = s;
      best_rank = rank;
    }
  }
  return best;
}

void dest_init_node(tWSP_InitNode* node) {
  os_mem_free(node->headers);
  unref(node->requester);
  node->node.wsp_node_unlink();
  os_mem_free(node);
}

tWSP_InitNode* first_request() { return init_of(g_server.init_requests.first); }

void send_init_ok(Object* to) {
  WSPInitOKResp ok{0, 0};
  send_up(to, WSPInitOKResp::PACK(WSP_INIT_OK_RESP, &ok));
}

// Step 5: start the oldest queued initialization unless one runs.
void start_next_initialization() {
  if (g_server.initializing) return;
  tWSP_InitNode* first = first_request();
  if (!first) {
    g_server.initializing = 0;
    wsp_trace(" INITIALIZING IS DONE !!!!\n");
    return;
  }
  WSPInitReq single{};
  single.length = first->length;
  if (first->headers && first->length) {
    single.data = static_cast<std::uint8_t*>(os_mem_alloc(first->length));
    std::memcpy(single.data, first->headers, first->length);
  }
  single.flags = first->flags;
  g_server.initializing = 1;
  wsp_trace(" Sending the Single init req !!\n");
  Object_Send(self(), CL_SEND_REQ, obj_word(self()), obj_word(WSPInitReq::PACK(WSP_SINGLE_INIT_REQ_ID, &single)), 0);
}

void on_init_req(Object* sender, const std::uint8_t* payload) {
  WSPInitReq r{};
  if (!WSPInitReq::UNPACK(payload, &r)) {
    wsp_trace("WSP_INIT_REQ too short, dropped\n");
    return;
  }
  if (r.flags & WSP_INIT_ANSWER_AT_ONCE) send_init_ok(sender);
  g_server.session_mode = static_cast<std::uint8_t>(browser_set_session_mode_get());
  if (r.flags & WSP_INIT_FINISHED) {
    g_server.initializing = 0;
    if (tWSP_InitNode* first = first_request()) {
      if (!g_server.deinit_pending) send_init_ok(first->requester);
      dest_init_node(first);
    }
    WSPInitReq::FREE(&r);
  } else if (r.flags & (WSP_INIT_PUSH_CO | WSP_INIT_PUSH_CL)) {
    wsp_trace(" GOT THE PUSH APPLICATION !!\n");
    unref(g_server.push_application);
    g_server.push_application = ref(sender);
    tWSP_Session* s = cons_tWSP_Session(WSP_MODE_CL, 0);
    s->opened_for_real = 0;
    s->local_port = (r.flags & WSP_INIT_PUSH_CO) ? WSP_PUSH_PORT_CO : WSP_PUSH_PORT_CL;
    g_server.sessions.wsp_list_add_tail(&s->node);
    WSPInitReq::FREE(&r);
    wsp_ses_state_machine(s, sender, WSP_SINGLE_INIT_REQ, nullptr);
    return;
  } else {
    auto* node = static_cast<tWSP_InitNode*>(os_mem_alloc(sizeof(tWSP_InitNode)));
    *node = tWSP_InitNode{};
    node->length = r.data ? r.length : 0;
    node->headers = r.data;  // now the node's
    r.data = nullptr;
    node->flags = r.flags;
    node->requester = ref(sender);
    g_server.init_requests.wsp_list_add_tail(&node->node);
    wsp_trace(" Init sent to list tail !!\n");
  }
  start_next_initialization();
}

// The session of the active connection set, made or refreshed, takes the request's headers.
void set_up_session(std::uint8_t* headers, std::uint16_t length) {
  const std::uint8_t mode = g_server.session_mode;
  const auto security = static_cast<std::uint8_t>(browser_set_security_get() ? 1 : 0);
  tWSP_Session* s = nullptr;
  for (tWSP_Node* n = g_server.sessions.first; n && !s; n = n->next)
    if (session_of(n)->mode == mode && session_of(n)->security == security && session_of(n)->bearer) s = session_of(n);
  if (s && !s->needs_init) {
    os_mem_free(headers);
    ++g_server.pending_count;
    wsp_server_startup_done();
    return;
  }
  if (s) {
    std::uint8_t opened = 0, changed = 0;
    if (browser_set_bearer_changed(mode, &opened, &changed) == 0 && changed && s->opened_for_real) {
      if (s->mode == WSP_MODE_CO && wsp_protocol_machines().co_reset) wsp_protocol_machines().co_reset(s);
      wsp_ses_bearer_load(s);
      s->reloaded = 1;
    }
  } else {
    s = cons_tWSP_Session(mode, security);
    if (wsp_ses_bearer_load(s) != 0) {
      wsp_trace("The connection set cannot be read: no session\n");
      dest_tWSP_Session(s);
      os_mem_free(headers);
      return;
    }
    g_server.sessions.wsp_list_add_tail(&s->node);
  }
  os_mem_free(s->headers);
  s->headers = headers;
  s->headers_length = headers ? length : 0;
  ++g_server.pending_count;
  wsp_ses_state_machine(s, wsp_server_init_requester(), WSP_SINGLE_INIT_REQ, nullptr);
}

void on_single_init_req(const std::uint8_t* payload) {
  wsp_trace(" Got the Single init req !!\n");
  WSPInitReq r{};
  if (!WSPInitReq::UNPACK(payload, &r)) return;
  g_server.pending_count = 1;
  g_server.deinit_pending = 0;
  g_server.error_class = WSP_NO_ERROR_CLASS;
  g_server.error_code = WSP_NO_ERROR_CODE;
  if (r.flags & WSP_INIT_ANSWER_AT_ONCE) {
    for (tWSP_Node* n = g_server.sessions.first; n;) {
      tWSP_Node* next = n->next;
      tWSP_Session* s = session_of(n);
      if (!is_listener(s)) {
        if (s->handle == 0) {
          wsp_server_destroy_session(s);
        } else {
          s->needs_init = 1;
          s->error_class = WSP_NO_ERROR_CLASS;
          s->error_code = WSP_NO_ERROR_CODE;
          ++g_server.pending_count;
          wsp_ses_state_machine(s, nullptr, s->mode == WSP_MODE_CL ? WSP_E_CL_ABORT : S_DISCONNECT_REQ, nullptr);
        }
      }
      n = next;
    }
    WSPInitReq::FREE(&r);
  } else if (r.data && r.length) {
    set_up_session(r.data, r.length);  // the headers move on
    r.data = nullptr;
  } else {
    WSPInitReq::FREE(&r);
  }
  wsp_server_startup_done();
}

bool acts_on_deinit(const tWSP_Session* s) {
  return wsp_bearer_is_ip(s->bearer->type) || (s->bearer->type == WSP_BEARER_TYPE_SMS && s->security);
}

void on_deinit_req(Object* sender) {
  g_server.deinit_pending = 1;
  unref(g_server.deinit_requester);
  g_server.deinit_requester = ref(sender);
  tWSP_Session* s = nullptr;
  for (tWSP_Node* n = g_server.sessions.first; n && !s; n = n->next)
    if (session_of(n)->bearer && session_of(n)->handle) s = session_of(n);
  if (s && g_server.initializing) {
    if (acts_on_deinit(s)) post_local_error(s->handle);
    else wsp_ses_state_machine(s, nullptr, s->mode == WSP_MODE_CO ? WSP_E_BEARER_ERROR : WSP_E_CL_ABORT, nullptr);
    return;
  }
  if (s && acts_on_deinit(s)) {
    if (s->mode == WSP_MODE_CO) wsp_ses_state_machine(s, nullptr, S_DISCONNECT_REQ, nullptr);
    else post_local_error(s->handle);
    return;
  }
  WSPDeInitOKResp ok{0, 0};
  send_up(g_server.deinit_requester, WSPDeInitOKResp::PACK(WSP_DE_INIT_OK_RESP, &ok));
  unref(g_server.deinit_requester);
  g_server.deinit_requester = nullptr;
  g_server.deinit_pending = 0;
}

void finish_deinit() {
  if (!g_server.deinit_pending || !g_server.deinit_requester) return;
  WSPDeInitOKResp ok{0, 0};
  send_up(g_server.deinit_requester, WSPDeInitOKResp::PACK(WSP_DE_INIT_OK_RESP, &ok));
  unref(g_server.deinit_requester);
  g_server.deinit_requester = nullptr;
  g_server.deinit_pending = 0;
}

template <typename Req>
void on_method(Object* sender, const std::uint8_t* payload, std::uint16_t key) {
  Req r{};
  if (!Req::UNPACK(payload, &r)) {
    wsp_trace("Method request too short, dropped\n");
    return;
  }
  if (g_server.initializing) {
    send_WSPHttpAbortInd(sender, r.transaction, kMethodRefusedDuringInit);
    Req::FREE(&r);
    return;
  }
  tWSP_Session* s = current_session();
  if (!s || s->needs_init) {
    send_WSPErrorInd(sender, 0, 0, true);
    Req::FREE(&r);
    return;
  }
  Object* requester = ref(sender);
  if (g_server.session_mode == WSP_MODE_CO) {
    const auto tid = ++g_server.transaction_counter;
    if (tWSP_Method* held = wsp_co_method_find(s, tid)) {
      WSPSMethodAbortReq abort{held->request_number};
      wsp_ses_state_machine(s, ref(held->requester), S_METHOD_ABORT_REQ, &abort);
    }
    WSPSMethodInvokeReq invoke{};
    if constexpr (std::is_same_v<Req, WSPHttpExReq>) adapt_WSPHttpExReq_to_SMethodInvokeReq(&r, key, tid, &invoke);
    else adapt_WSPHttpReq_to_SMethodInvokeReq(&r, key, tid, &invoke);
    send_WSPIconOnInd(sender, s->security);
    wsp_ses_state_machine(s, requester, S_METHOD_INVOKE_REQ, &invoke);
    WSPSMethodInvokeReq::FREE(&invoke);
  } else if (g_server.session_mode == WSP_MODE_CL) {
    WSPSUnitMethodInvokeReq invoke{};
    if constexpr (std::is_same_v<Req, WSPHttpExReq>) adapt_WSPHttpExReq_to_SUnitMethodInvokeReq(&r, key, &invoke);
    else adapt_WSPHttpReq_to_SUnitMethodInvokeReq(&r, key, &invoke);
    send_WSPIconOnInd(sender, s->security);
    wsp_cl_state_machine(s, requester, S_UNIT_METHOD_INVOKE_REQ, &invoke);
    WSPSUnitMethodInvokeReq::FREE(&invoke);
  } else {
    unref(requester);
  }
  Req::FREE(&r);
}

void factory_reset(const std::uint8_t* payload) {
  if (ComMgr_MessageSize(payload) < 3 || payload[2] != 0xFF) return;
  for (tWSP_Node* n = g_server.sessions.first; n; n = n->next) {
    tWSP_Session* s = session_of(n);
    if (s->mode != WSP_MODE_CO) continue;
    tWSP_COSession* co = wsp_co(s);
    co->saved_index = co->header_text_index = co->server_header_text_index = WSP_NO_RECORD;
    if (s->bearer) Object_Send0(&s->bearer->head, BEARER_CLEAN);
  }
  for (std::uint8_t group : {kGroupSavedSessions, kGroupBearers, kGroupTexts}) wsp_group_clear()(group);
}

const char* key_name(std::uint16_t key) {
  switch (key) {
    case 0x272A: return "WTLS_CREATE_OK_RESP";
    case 0x272B: return "WTLS_CREATE_FAIL_RESP";
    case 0x272D: return "WTLS_AUTHENTICATE_OK_RESP";
    case 0x272E: return "WTLS_AUTHENTICATE_FAIL_RESP";
    case 0x2730: return "WTLS_COMMIT_OK_RESP";
    case 0x2731: return "WTLS_COMMIT_FAIL_RESP";
    case 0x2732: return "WTLS_TERMINATE_RESP";
    case 0x2734: return "WTLS_RESET_RESP";
    case 0x2802: return "WTP_HANDLE_OK_RESP";
    case 0x2803: return "WTP_HANDLE_FAIL_RESP";
    case 0x2805: return "WTP_HANDLE_RELEASE_RESP";
    case 0x2808: return "WTP_UNITDATA_OK_RESP";
    case 0x2809: return "WTP_UNITDATA_FAIL_RESP";
    case 0x280A: return "WTP_DATA_SENT_IND";
    case 0x280B: return "WTP_ERROR_IND";
    case 0x280E: return "WTP_UNITDATA_IND";
    case 0x2810: return "WTP_SUSPEND_REQ_RESP";
    case 0x2818: return "WTP_PARAM_SET_RESP";
    case 0x2882: return "WTP_INVOKE_REQ_RESP";
    case 0x2884: return "WTP_INVOKE_IND_CONS";
    case 0x2886: return "WTP_INVOKE_CNF_IND";
    case 0x2889: return "WTP_ABORT_IND_IND";
    case 0x2894: return "WTP_RESULT_IND_CONS";
    case 0x2901: return "WSP_INIT_REQ";
    case 0x2903: return "WSP_DE_INIT_REQ";
    case 0x2904: return "WSP_CAPABILITIES_REQ";
    case 0x2906: case 0x290A: case 0x290E: case 0x2910: case 0x2912: return "WSP_HTTP_XXX_REQ";
    case 0x2908: case 0x290C: return "WSP_HTTP_POST_REQ";
    case 0x2916: return "WSP_CONFIRMED_PUSH_INF";
    case 0x2917: return "WSP_HTTP_ABORT_REQ";
    case 0x2919: return "WSP_CONFIRMED_PUSH_ABORT_REQ";
    case 0x292D: return "WSP_BEARER_SUSPEND_REQ";
    case 0x292F: return "WSP_BEARER_RESUME_IND";
    case 0x2931: return "WSP_USER_ACK_INF";
    case 0x2935: return "WSP_SINGLE_INIT_REQ";
    case 0x3001: return "RFS_FACT_REST_IND";
    default: return "unknown";
  }
}

// Session events of one shape: unpack with U into R, find by handle, hand the event on.
template <typename R, bool (*U)(const std::uint8_t*, R*)>
bool unpacked(const std::uint8_t* payload, R* r) {
  if (U(payload, r)) return true;
  wsp_trace("Message too short, dropped\n");
  return false;
}

void handle_event(std::uint8_t handle, Object* sender, std::uint16_t key, void* data, const char* missing_text,
                  bool co_only = false) {
  tWSP_Session* s = by_handle(handle);
  if (!s || (co_only && s->mode != WSP_MODE_CO)) {
    if (missing_text) missing(missing_text);
    return;
  }
  wsp_ses_state_machine(s, sender, key, data);
}

ObjWord WSPServer_RecvMessage(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  Object* sender = word_ptr<Object>(a);
  auto* payload = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  wsp_trace("Got %s %2.2x\n", key_name(key), key & 0xFF);
  switch (key) {
    case 0x272A: {
      MsgCreateOk r;
      if (unpacked<MsgCreateOk, msg_unpack_create_ok>(payload, &r))
        handle_event(r.handle, wsp_server_init_requester(), key, &r, "Couldn't find the session when WTLS Create req receiving \n");
      break;
    }
    case 0x272B: case 0x272E: case 0x2731: {
      MsgShort r;
      const char* text = key == 0x272B   ? "Couldn't find the session when WTLS Create Fail req receiving \n"
                         : key == 0x272E ? "Couldn't find the session when WTLS Auth fail resp receiving \n"
                                         : "Couldn't find the session when WTLS Commit fail resp receiving \n";
      if (unpacked<MsgShort, msg_unpack_short_wtls>(payload, &r)) handle_event(r.b2, sender, key, &r, text);
      break;
    }
    case 0x272D: case 0x2730: {
      MsgByte r;
      const char* text = key == 0x272D ? "Couldn't find the session when WTLS Auth ok resp receiving \n"
                                       : "Couldn't find the session when WTLS Commit ok resp receiving \n";
      if (unpacked<MsgByte, msg_unpack_handle_byte>(payload, &r)) handle_event(r.handle, sender, key, &r, text);
      break;
    }
    case 0x2732: case 0x2734:
      break;
    case 0x2802: case 0x2803: {
      MsgWtpHandleResp r;
      if (!unpacked<MsgWtpHandleResp, msg_unpack_wtp_handle_resp>(payload, &r)) break;
      tWSP_Session* s = by_transaction(r.transaction);
      if (!s) {
        missing("Couldn't find the session when WTP receiving \n");
        break;
      }
      if (key == 0x2802) s->handle = r.handle;
      wsp_ses_state_machine(s, sender, key, &r);
      break;
    }
    case 0x2805: {
      MsgHandleTid r;
      if (!unpacked<MsgHandleTid, msg_unpack_handle_tid>(payload, &r)) break;
      finish_deinit();
      tWSP_Session* s = by_handle(r.handle);
      if (!s) missing("Couldn't find the session when WTP Handle release receiving \n");
      else if (g_server.initializing) wsp_ses_state_machine(s, sender, key, &r);
      else wsp_server_destroy_session(s);
      break;
    }
    case 0x2808: {
      MsgRef r;
      msg_unpack_ref(payload, &r);
      break;
    }
    case 0x280A: {
      MsgHandleRef r;
      msg_unpack_handle_ref(payload, &r);
      break;
    }
    case 0x2809: {
      MsgFail r;
      if (!unpacked<MsgFail, msg_unpack_fail>(payload, &r)) break;
      tWSP_Session* s = by_handle(r.handle);
      if (!s) missing("Couldn't find the session when WTP Handle release receiving \n");
      else if (s->mode == WSP_MODE_CL && s->bearer && wsp_bearer_is_ip(s->bearer->type)) post_local_error(r.handle);
      break;
    }
    case 0x280B: {
      MsgError r;
      if (!unpacked<MsgError, msg_unpack_wtp_error>(payload, &r)) break;
      tWSP_Session* s = by_handle(r.handle);
      if (!s) break;
      os_mem_free(s->redirect_list);
      s->redirect_list = s->redirect_cursor = nullptr;
      s->redirect_length = 0;
      s->redirecting = 0;
      s->opened_for_real = 0;
      s->reloaded = 0;
      s->needs_init = 1;
      g_server.error_class = r.error_type;
      g_server.error_code = r.error_code;
      wsp_ses_state_machine(s, sender, s->mode == WSP_MODE_CO ? WSP_E_BEARER_ERROR : WSP_E_CL_ABORT, nullptr);
      break;
    }
    case 0x280E: {
      MsgUnitdataInd r;
      if (!unpacked<MsgUnitdataInd, msg_unpack_unitdata_ind>(payload, &r)) break;
      handle_event(r.handle, sender, key, &r, "Couldn't find the session when WTP Handle release receiving \n");
      os_mem_free(r.data);
      break;
    }
    case 0x2810: {
      MsgRef r;
      if (unpacked<MsgRef, msg_unpack_ref>(payload, &r))
        handle_event(r.handle, sender, key, &r, "Couldn't find the session when WTP Handle release receiving \n");
      break;
    }
    case 0x2818: {
      MsgTwo r;
      if (unpacked<MsgTwo, msg_unpack_two>(payload, &r)) handle_event(r.handle, sender, key, &r, nullptr, true);
      break;
    }
    case 0x2884: case 0x2894: {
      MsgTrInd r;
      if (!unpacked<MsgTrInd, msg_unpack_tr_ind>(payload, &r)) break;
      handle_event(r.handle, sender, key, &r, nullptr, true);
      os_mem_free(r.data);
      break;
    }
    case 0x2889: {
      MsgAbortInd r;
      if (unpacked<MsgAbortInd, msg_unpack_abort_ind>(payload, &r)) handle_event(r.handle, sender, key, &r, nullptr, true);
      break;
    }
    case 0x2882: {
      MsgHandleTid r;
      if (!unpacked<MsgHandleTid, msg_unpack_handle_tid>(payload, &r)) break;
      tWSP_Session* s = by_handle(r.handle);
      if (!s || s->mode != WSP_MODE_CO) break;
      const std::uint8_t wsp_tid = payload[ZL_TRANSACTION];
      if (tWSP_Method* m = wsp_co_method_find(s, wsp_tid)) {
        m->wtp_tid = r.value;
      } else {
        tWSP_COSession* co = wsp_co(s);
        for (std::size_t i = 0; i < WSP_CO_SESSION_TRANSACTIONS; ++i)
          if (co->session_tids[i] == wsp_tid) {
            co->session_wtp_tids[i] = r.value;
            break;
          }
      }
      break;
    }
    case 0x2886: {
      MsgTrRes r;
      if (unpacked<MsgTrRes, msg_unpack_tr_res>(payload, &r)) handle_event(r.handle, sender, key, &r, nullptr);
      break;
    }
    case 0x2901:
      on_init_req(sender, payload);
      break;
    case 0x2903: {
      WSPDeInitReq r;
      if (WSPDeInitReq::UNPACK(payload, &r)) on_deinit_req(sender);
      break;
    }
    case 0x2904:
      wsp_trace("PHONE ERROR -> PHONE ERROR -> PHONE ERROR -> PHONE ERROR!!!\n");
      wsp_trace("Received WSP_CAPABILITIES_REQ!! \n");
      wsp_trace("Current implementation doesn't support \n");
      break;
    case 0x2906: case 0x290A: case 0x290E: case 0x2910: case 0x2912:
      on_method<WSPHttpReq>(sender, payload, key);
      break;
    case 0x2908: case 0x290C:
      on_method<WSPHttpExReq>(sender, payload, key);
      break;
    case 0x2916: case 0x2919: {
      tWSP_Session* s = current_session();
      if (!s || s->mode == WSP_MODE_CL) {
        send_WSPErrorInd(sender, 0, 0, true);
        break;
      }
      if (key == 0x2916) {
        WSPConfirmedPushInf r;
        if (!WSPConfirmedPushInf::UNPACK(payload, &r)) break;
        WSPSConfirmedPushRes res;
        wsp_ses_state_machine(s, sender, adapt_WSPConfirmedPushInf_to_SConfirmedPushRes(&r, &res), &res);
      } else {
        WSPConfirmedPushAbortReq r;
        if (!WSPConfirmedPushAbortReq::UNPACK(payload, &r)) break;
        WSPSPushAbortReq res;
        wsp_ses_state_machine(s, sender, adapt_WSPConfirmedPushAbortReq_to_SPushAbortReq(&r, &res), &res);
      }
      break;
    }
    case 0x2917: {
      tWSP_Session* s = current_session();
      WSPHttpAbortReq r;
      if (!WSPHttpAbortReq::UNPACK(payload, &r)) break;
      if (!s) {
        send_WSPErrorInd(sender, 0, 0, true);
        break;
      }
      Object* requester = ref(sender);
      WSPSMethodAbortReq abort;
      adapt_WSPHttpAbortReq_to_SMethodAbortReq(&r, &abort);
      if (s->mode == WSP_MODE_CO) wsp_ses_state_machine(s, requester, S_METHOD_ABORT_REQ, &abort);
      else wsp_cl_state_machine(s, requester, WSP_E_CL_ABORT_REQ, &abort);
      break;
    }
    case 0x292D: case 0x292F: {
      unref(g_server.suspend_requester);
      g_server.suspend_requester = ref(sender);
      for (tWSP_Node* n = g_server.sessions.first; n;) {
        tWSP_Node* next = n->next;
        wsp_ses_state_machine(session_of(n), sender, key, nullptr);
        n = next;
      }
      break;
    }
    case 0x2931: {
      tWSP_Session* s = current_session();
      WSPUserAckInf r;
      if (!WSPUserAckInf::UNPACK(payload, &r)) break;
      if (!s) send_WSPErrorInd(sender, 0, 0, true);
      else wsp_ses_state_machine(s, sender, key, &r);
      break;
    }
    case 0x2935:
      on_single_init_req(payload);
      break;
    case RFS_FACT_REST_IND:
      factory_reset(payload);
      break;
    default: {
      const std::uint8_t resource = ComMgr_MessageSize(payload) >= 2 ? static_cast<std::uint8_t>(key >> 8) : 0;
      wsp_trace("unknown message received, Resource and Message = %d # %d\n", resource, key & 0xFF);
      break;
    }
  }
  ComMgr_FreeMessage(payload);
  return 0;
}

ObjWord WSPServer_Init(Object* self_object, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&WSPServer_Class, self_object, OBJ_INIT, a, b, c);
  ComMgr_RegisterObject(self_object, WSP_OBJECT_ID, WSP_RESOURCE);
  ComMgr_SetFilterList(self_object, kFilters);
  return obj_word(self_object);
}

constexpr MessageMapEntry kServerMap[] = {
    {OBJ_INIT, WSPServer_Init}, {CL_RECV_MESSAGE, WSPServer_RecvMessage}, {0, nullptr}};

// Without a protocol machine below the session manager, method requests are refused and the
// session steps that wait for the machine are answered at once, so nothing hangs.
void default_co(tWSP_Session* s, Object* sender, std::uint16_t event, void*) {
  wsp_trace("No connection-oriented machine: event %4.4x\n", event);
  switch (event) {
    case S_METHOD_INVOKE_REQ:
      send_WSPErrorInd(sender, 0, 0, true);
      break;
    case S_METHOD_ABORT_REQ:
      unref(sender);
      break;
    case S_CONNECT_REQ: {
      auto* cnf = static_cast<WSPSConnectCnf*>(os_mem_alloc(sizeof(WSPSConnectCnf)));
      *cnf = WSPSConnectCnf{};
      send_SConnectCnf(s, cnf);
      break;
    }
    case S_DISCONNECT_REQ:
    case WSP_E_BEARER_ERROR: {
      auto* ind = static_cast<WSPSDisconnectInd*>(os_mem_alloc(sizeof(WSPSDisconnectInd)));
      *ind = WSPSDisconnectInd{};
      ind->reason = WSP_ABORT_DISCONNECT;
      send_SDisconnectInd(s, ind);
      break;
    }
    default:
      break;
  }
}
PmmResult clear_group(std::uint8_t group) { return pmm_group_clear(group, nullptr); }

// The connection-oriented sessions kept in persistent memory, in the order of their group;
// the first error of the persistent memory ends the walk.
void restore_sessions() {
  const auto load = wsp_protocol_machines().co_load;
  if (!load) return;
  std::uint16_t index = PMM_NO_INDEX;
  while (pmm_record_next(kGroupSavedSessions, &index) == PMM_OK && index != PMM_NO_INDEX) {
    std::uint8_t record[WSP_SAVED_SESSION_BYTES];
    std::uint32_t size = 0;
    if (pmm_record_size(kGroupSavedSessions, index, &size) != PMM_OK) break;
    if (size != sizeof record) {
      // Not a session of ours: it goes, and cannot stand in the way of the next start.
      wsp_trace("Saved session %u of %lu bytes discarded\n", index, static_cast<unsigned long>(size));
      pmm_record_delete(kGroupSavedSessions, index, nullptr);
      continue;
    }
    if (pmm_record_read(kGroupSavedSessions, index, 0, sizeof record, record) != PMM_OK) break;
    tWSP_Session* s = cons_tWSP_Session(WSP_MODE_CO, record[WSP_SAVED_SESSION_SECURITY]);
    if (load(s, index, record)) {
      g_server.sessions.wsp_list_add_tail(&s->node);
    } else {
      wsp_trace("Saved session %u not restored\n", index);
      dest_tWSP_Session(s);
    }
  }
}

}  // namespace

const ClassDescriptor WSPServer_Class = {&WSPServer_Class, &ConnLayer_Class, kServerMap, 2, sizeof(WSPServer),
                                         "WSPServer"};

WspGroupClear& wsp_group_clear() {
  static WspGroupClear clear = clear_group;
  return clear;
}

WSPServer* wsp_server() { return &g_server; }

WspProtocolMachines& wsp_protocol_machines() {
  static WspProtocolMachines machines;
  return machines;
}

void wsp_co_state_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (wsp_protocol_machines().co) wsp_protocol_machines().co(s, sender, event, data);
  else default_co(s, sender, event, data);
}
void wsp_cl_state_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (wsp_protocol_machines().cl) wsp_protocol_machines().cl(s, sender, event, data);
  else wsp_cl_machine(s, sender, event, data);
}

int WSPServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  std::memset(static_cast<void*>(&g_server), 0, sizeof g_server);
  Object_New(&WSPServer_Class, &g_server);
  g_server.error_class = WSP_NO_ERROR_CLASS;
  g_server.error_code = WSP_NO_ERROR_CODE;
  wsp_trace("\n accessing PMM !!!!!!!!!\n\n");
  restore_sessions();
  return 0;
}

void WSPServer_Reset() {
  while (g_server.sessions.first) wsp_server_destroy_session(session_of(g_server.sessions.first));
  while (g_server.init_requests.first) dest_init_node(first_request());
  unref(g_server.push_application);
  unref(g_server.suspend_requester);
  unref(g_server.deinit_requester);
  std::memset(static_cast<void*>(&g_server), 0, sizeof g_server);
}

void WSPServer_PowerOff() {
  for (tWSP_Node* n = g_server.sessions.first; n; n = n->next) {
    tWSP_Session* s = session_of(n);
    Bearer* b = s->bearer;
    if (!b) continue;
    b->record_index = WSP_NO_RECORD;  // the records stay; only the memory goes
    for (BearerText* t : {&b->address, &b->service_number, &b->password, &b->user_name}) t->index = WSP_NO_RECORD;
  }
  WSPServer_Reset();
}

void wsp_server_startup_done() {
  if (g_server.pending_count > 0) --g_server.pending_count;
  if (g_server.pending_count == 0 && g_server.initializing) {
    WSPInitReq finished{};
    finished.flags = WSP_INIT_FINISHED;
    Object_Send(self(), CL_SEND_REQ, obj_word(self()), obj_word(WSPInitReq::PACK(WSP_INIT_REQ, &finished)), 0);
  }
}

Object* wsp_server_init_requester() {
  tWSP_InitNode* first = first_request();
  return first ? first->requester : nullptr;
}

void wsp_server_destroy_session(tWSP_Session* s) {
  wsp_ses_forget(s);
  if (s->pending_data) {
    // A stored report the session never ran.
    void* data = s->pending_data;
    s->pending_data = nullptr;
    if (s->pending_event == S_DISCONNECT_IND) WSPSDisconnectInd::FREE(static_cast<WSPSDisconnectInd*>(data));
    if (s->pending_event == S_CONNECT_CNF) WSPSConnectCnf::FREE(static_cast<WSPSConnectCnf*>(data));
    os_mem_free(data);
  }
  dest_tWSP_Session(s);
}

// --- send operations --------------------------------------------------------------------------------

void send_WSPUserAckCons(Object* requester, WSPUserAckCons* ack) {
  wsp_trace("send_WSPUserAckCons\n");
  send_up(requester, WSPUserAckCons::PACK(WSP_USER_ACK_CONS, ack));
}

void send_WSPErrorInd(Object* requester, std::uint8_t error_class, std::uint8_t error_code, bool use_layer_error) {
  wsp_trace("send_WSPErrorInd\n");
  WSPErrorInd e{};
  e.error_class = use_layer_error ? g_server.error_class : error_class;
  e.error_code = use_layer_error ? g_server.error_code : error_code;
  send_up(requester, WSPErrorInd::PACK(WSP_ERROR_IND, &e));
  unref(requester);
}

void send_WSPHttpAbortInd(Object* requester, std::uint8_t request_number, std::uint8_t reason) {
  wsp_trace("send_WSPHttpAbortInd\n");
  WSPHttpAbortInd a{request_number, reason};
  send_up(requester, WSPHttpAbortInd::PACK(WSP_HTTP_ABORT_IND, &a));
  unref(requester);
}

void send_WSPInitFailInd(tWSP_Session* s) {
  wsp_trace("send_WSPInitFailInd\n");
  tWSP_InitNode* first = first_request();
  if (!g_server.initializing || g_server.deinit_pending || !first || (first->flags & WSP_INIT_ANSWER_AT_ONCE)) return;
  WSPInitFailInd f{0, s->error_code, s->error_class};
  send_up(first->requester, WSPInitFailInd::PACK(WSP_INIT_FAIL_IND, &f));
}

void send_WSPIconOnInd(Object* requester, std::uint8_t security) {
  wsp_trace("send_WSPIconOnInd\n");
  WSPIconOnInd i{0, security};
  send_up(requester, WSPIconOnInd::PACK(WSP_ICON_ON_IND, &i));
}

void send_WSPBearerSuspend() {
  wsp_trace("send_WSPBearerSuspend\n");
  WSPBearerSuspendResp r{0, 0};
  send_up(g_server.suspend_requester, WSPBearerSuspendResp::PACK(WSP_BEARER_SUSPEND_RESP, &r));
}

void send_WTPHandleReq(MsgHandleReq* r) {
  wsp_trace("send_WTPHandleReq\n");
  wsp_trace("The WTP_HANDLE REQ transaction No = %d\n", r->transaction);
  send_down(WTP_RESOURCE, msg_pack_handle_req(WTP_HANDLE_REQ, r));
}

void send_WTPHandleReleaseReq(std::uint8_t handle, std::uint16_t local_port) {
  wsp_trace("send_WTPHandleReleaseReq\n");
  MsgHandleTid r{0, handle, local_port};
  send_down(WTP_RESOURCE, msg_pack_handle_tid(WTP_HANDLE_RELEASE_REQ, &r));
}

void send_WTPHandleSuspendReq(std::uint8_t handle) {
  wsp_trace("send_WTPHandleSuspendReq\n");
  MsgByte r{0, handle};
  send_down(WTP_RESOURCE, msg_pack_byte(WTP_SUSPEND_REQ, &r));
}

void send_WTPParamSetReq(MsgParamSetReq* r) {
  wsp_trace("send_WTPParamSetReq\n");
  send_down(WTP_RESOURCE, msg_pack_param_set_req(WDP_PARAM_SET_REQ, r));
}

void send_TRUnitDataReq(MsgUnitdata* r) {
  wsp_trace("send_TRUnitDataReq\n");
  send_down(WTP_RESOURCE, msg_pack_unitdata(WTP_UNITDATA_REQ, r));
}

void send_TRInvokeReq(std::uint8_t wsp_tid, MsgInvoke* r) {
  wsp_trace("send_TRInvokeReq\n");
  wsp_trace("WSPInternalTID sent as WTP->transaction_number: %d\n", wsp_tid);
  r->transaction = wsp_tid;
  send_down(WTP_RESOURCE, msg_pack_invoke(WTP_INVOKE_REQ, r));
}

void send_TRInvokeRes(MsgTrRes* r) {
  wsp_trace("send_TRInvokeRes\n");
  send_down(WTP_RESOURCE, msg_pack_tr_res(WTP_INVOKE_RES, r));
}

void send_TRResultRes(MsgTrRes* r) {
  wsp_trace("send_TRResultRes\n");
  send_down(WTP_RESOURCE, msg_pack_tr_res(WTP_RESULT_RES, r));
}

void send_TRAbortReq(std::uint8_t handle, std::uint16_t wtp_tid, std::uint8_t reason) {
  wsp_trace("send_TRAbortReq\n");
  MsgAbortReq r{0, handle, wtp_tid, reason};
  send_down(WTP_RESOURCE, msg_pack_abort_req(WTP_ABORT_REQ, &r));
}

void send_WTLSCreateReq(std::uint8_t handle) {
  wsp_trace("send_WTLSCreateReq\n");
  MsgCreateReq r{};
  r.handle = handle;
  send_down(WTLS_RESOURCE, msg_pack_create_req(WTLS_CREATE_REQ, &r));
}

void send_WTLSAuthenticateReq(std::uint8_t handle) {
  wsp_trace("send_WTLSAuthenticateReq\n");
  MsgAuthenticateReq r{};
  r.handle = handle;
  send_down(WTLS_RESOURCE, msg_pack_authenticate_req(WTLS_AUTHENTICATE_REQ, &r));
}

void send_WTLSCommitReq(std::uint8_t handle) {
  wsp_trace("send_WTLSCommitReq\n");
  MsgHandleByte r{0, handle};
  send_down(WTLS_RESOURCE, msg_pack_handle_byte(WTLS_COMMIT_REQ, &r));
}

void send_SUnitMethodResultInd(Object* requester, WSPSMethodResultInd* result) {
  wsp_trace("send_SUnitMethodResultInd\n");
  WSPHttpResp resp{};
  const std::uint16_t key = adapt_SUnitMethodResultInd_to_WSPHttpResp(result, &resp);
  wsp_trace("send WSPHttpResp\n");
  send_up(requester, WSPHttpResp::PACK(static_cast<std::uint8_t>(key), &resp));
  unref(requester);
}

void send_SMethodResultInd(tWSP_Session* s, Object* requester, WSPSMethodResultInd* result) {
  wsp_trace("send_SMethodResultInd\n");
  WSPHttpResp resp{};
  const std::uint16_t key = adapt_SMethodResultInd_to_WSPHttpResp(result, &resp);
  send_up(requester, WSPHttpResp::PACK(static_cast<std::uint8_t>(key), &resp));
  s->pending_event = S_METHOD_RESULT_RES;
  s->pending_sender = requester;
  s->pending_data = nullptr;
}

void send_SMethodAbortInd(Object* requester, std::uint8_t request_number, std::uint8_t reason) {
  wsp_trace("send_SMethodAbortInd\n");
  WSPSAbortInd in{request_number, reason};
  WSPHttpAbortInd out;
  adapt_SMethodAbortInd_to_WSPHttpAbortInd(&in, &out);
  send_up(requester, WSPHttpAbortInd::PACK(WSP_HTTP_ABORT_IND, &out));
  unref(requester);
}

void send_SUnitPushInd(WSPSPushInd* push) {
  wsp_trace("send_SUnitPushInd\n");
  WSPPushInd out;
  adapt_SUnitPushInd_to_WSPPushInd(push, &out);
  wsp_trace("send WSPPushInd\n");
  send_up(g_server.push_application, WSPPushInd::PACK(WSP_PUSH_IND, &out));
  WSPPushInd::FREE(&out);
}

void send_SPushInd(WSPSPushInd* push) {
  wsp_trace("send_SPushInd\n");
  WSPPushInd out;
  adapt_SPushInd_to_WSPPushInd(push, &out);
  wsp_trace("send WSPPushInd\n");
  // Without a push application the push's buffers are freed here, not lost in a dropped message.
  if (g_server.push_application) send_up(g_server.push_application, WSPPushInd::PACK(WSP_PUSH_IND, &out));
  WSPPushInd::FREE(&out);
}

void send_SConfirmedPushInd(WSPSPushInd* push) {
  wsp_trace("send_SConfirmedPushInd\n");
  WSPConfirmedPushCons out;
  adapt_SPushInd_to_WSPConfirmedPushCons(push, &out);
  wsp_trace("send WSPConfirmedPushCons\n");
  // Without a push application the push's buffers are freed here, not lost in a dropped message.
  if (g_server.push_application) send_up(g_server.push_application, WSPConfirmedPushCons::PACK(WSP_CONFIRMED_PUSH_CONS, &out));
  WSPConfirmedPushCons::FREE(&out);
}

void send_SPushAbortInd(std::uint8_t push_id, std::uint8_t reason) {
  wsp_trace("send_SPushAbortInd\n");
  WSPSAbortInd in{push_id, reason};
  WSPConfirmedPushAbortInd out;
  adapt_SPushAbortInd_to_WSPConfirmedPushAbortInd(&in, &out);
  send_up(g_server.push_application, WSPConfirmedPushAbortInd::PACK(WSP_CONFIRMED_PUSH_ABORT_IND, &out));
}

void send_SConnectCnf(tWSP_Session* s, WSPSConnectCnf* cnf) {
  wsp_trace("send_SConnectCnf\n");
  s->pending_event = S_CONNECT_CNF;
  s->pending_sender = nullptr;
  s->pending_data = cnf;
}

void send_SDisconnectInd(tWSP_Session* s, WSPSDisconnectInd* ind) {
  wsp_trace("send_SDisconnectInd\n");
  if (s->pending_data) {
    if (s->pending_event == S_DISCONNECT_IND) WSPSDisconnectInd::FREE(static_cast<WSPSDisconnectInd*>(s->pending_data));
    if (s->pending_event == S_CONNECT_CNF) WSPSConnectCnf::FREE(static_cast<WSPSConnectCnf*>(s->pending_data));
    os_mem_free(s->pending_data);
  }
  s->pending_event = S_DISCONNECT_IND;
  s->pending_sender = nullptr;
  s->pending_data = ind;
}

void send_WSPCLFinished(tWSP_Session* s) {
  wsp_trace("send_WSPCLFinished\n");
  s->pending_event = WSP_CL_FINISHED;
  s->pending_sender = nullptr;
  s->pending_data = nullptr;
}

void send_SMethodInvokeCnf() { wsp_trace("send_SMethodInvokeCnf\n"); }
