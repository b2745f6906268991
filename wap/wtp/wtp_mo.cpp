// The initiator transaction machine (WTP_MO): one transaction this side started with an
// Invoke, with segmentation, Nack timing, user acknowledgement and TID verification. The
// packet services create the transaction and run the machine with every later event of it;
// a run passes through states until it reaches one that waits, and answers it. UI task only.
#include <algorithm>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "wap/wtp/wtp_state.h"

namespace {

enum MoState : std::uint8_t {
  MO_NONE = 0,
  MO_WAIT_RESULT = 1, MO_RAS = 2, MO_RAS_WAIT_SEND = 3, MO_COMPLETE = 4, MO_RAS_SEL_RETRANS = 5,
  MO_WAIT_USER_ACK = 6, MO_PROVIDER_ACK = 7, MO_ACK_TIMER = 8, MO_APP_DEAD = 9, MO_NACK_SENDING = 10,
  MO_GRP_NA_CHECK = 11, MO_CHECK_DUP = 12, MO_NACK_TIMING = 13, MO_NA_DUP = 14, MO_NA_GRP = 15, MO_WR = 16,
  MO_ABORTING = 17, MO_SEG_WAIT_SEND = 18, MO_SEG_WAIT_ACK = 19, MO_INVOKE_ACKED = 20, MO_SEG_DATA_SENT = 21,
  MO_I1 = 22, MO_I2 = 23, MO_SEG_GROUP = 24, MO_SEG_INIT = 25, MO_SEG_DATA_RESENT = 26, MO_SEG_WAIT_RESEND = 27,
  MO_I21 = 28, MO_TID_VE = 29, MO_CK_RTR_COUNTER = 30, MO_IDLE = 31, ANYSTATE = 32, MO_FAILED = 33,
  MO_FAILED_TA = 34, MO_TA_OK = 35, MO_ABORT_CHK = 36, MO_ABORT_REQ_CHECK = 37, MO_EJECT = 38,
  RECEIVING_ANYSTATE = 39, SENDING_ANYSTATE = 40, PICK_AS = 41, MO_EXIT = 42,
};

const char* name(std::uint8_t s) {
  static constexpr const char* kNames[] = {
      "",
      "MO_WAIT_RESULT", "MO_RAS", "MO_RAS_WAIT_SEND", "MO_COMPLETE", "MO_RAS_SEL_RETRANS",
      "MO_WAIT_USER_ACK", "MO_PROVIDER_ACK", "MO_ACK_TIMER", "MO_APP_DEAD", "MO_NACK_SENDING",
      "MO_GRP_NA_CHECK", "MO_CHECK_DUP", "MO_NACK_TIMING", "MO_NA_DUP", "MO_NA_GRP", "MO_WR",
      "MO_ABORTING", "MO_SEG_WAIT_SEND", "MO_SEG_WAIT_ACK", "MO_INVOKE_ACKED", "MO_SEG_DATA_SENT",
      "MO_I1", "MO_I2", "MO_SEG_GROUP", "MO_SEG_INIT", "MO_SEG_DATA_RESENT", "MO_SEG_WAIT_RESEND",
      "MO_I21", "MO_TID_VE", "MO_CK_RTR_COUNTER", "MO_IDLE", "ANYSTATE", "MO_FAILED",
      "MO_FAILED_TA", "MO_TA_OK", "MO_ABORT_CHK", "MO_ABORT_REQ_CHECK", "MO_EJECT",
      "RECEIVING_ANYSTATE", "SENDING_ANYSTATE", "PICK_AS", "MO_EXIT"};
  return s < sizeof kNames / sizeof kNames[0] ? kNames[s] : "?";
}

constexpr int kConsumed = -1;
constexpr std::uint16_t kStatusNoResult = 0x100, kStatusAppDead = 0x105;

struct Run {
  WtpTransaction* tr;
  WtpEvent* ev;
  int code;  // the event's code until a transition takes it
  std::uint8_t state;

  void go(std::uint8_t to) {
    wtp_trace("WTP::MO Statemachine %s(%d) -> %s(%d).\n", name(state), state, name(to), to);
    state = to;
  }
  void duck(std::uint8_t value) { wtp_trace("Duck on MO statem... Value %2.2x.\n", value); }
  bool is(int c) const { return code == c; }
  bool result() const { return code == WTP_PDU_RESULT || code == WTP_PDU_SEG_RESULT; }
  void take() { code = kConsumed; }
};

std::uint8_t cls(const WtpTransaction* tr) { return static_cast<std::uint8_t>(tr->flags & WTP_TF_CLASS); }
bool message_end_sent(const WtpTransaction* tr) {
  return !tr->packets.empty() && (tr->packets.back()->flags & WTP_PF_LAST);
}
void stop(WtpTransaction* tr) { wtp_timer_stop(tr, 0); }
void timer(WtpTransaction* tr, std::uint8_t code) {
  wtp_timer_stop(tr, 0);
  wtp_timer_start(tr, code);
}
void zero_retries(WtpTransaction* tr) {
  if (tr->status >= 0xF0 && tr->status <= 0xFF) tr->status = 0;
}

void invoke_req_resp(WtpTransaction* tr) {
  MsgHandleTid r{static_cast<std::uint8_t>(tr->ref), tr->handle->id, tr->ref};
  wtp_send_up(tr->handle->user, msg_pack_handle_tid(WTP_INVOKE_REQ_RESP, &r));
}

void invoke_cnf(WtpTransaction* tr) {
  MsgTrRes r{};
  r.handle = tr->handle->id;
  r.tr_ref = tr->ref;
  if (cls(tr) == 1) {
    r.exit_length = static_cast<std::uint8_t>(std::min<std::size_t>(tr->exit_info.size(), MSG_EXIT_INFO_CAP));
    std::memcpy(r.exit_info, tr->exit_info.data(), r.exit_length);
  }
  wtp_send_up(tr->handle->user, msg_pack_tr_res(WTP_INVOKE_CNF_IND, &r));
}

void result_ind(WtpTransaction* tr) {
  wtp_trace("WTP_MO::Sent Result indication, TID %d, %u bytes.\n", tr->tid & 0x7FFF, static_cast<unsigned>(tr->length));
  wtp_ps_invoke_ind(tr);
}

// From sending the Invoke to receiving the Result: the sent packets go, and reassembly starts
// from PSN 0 with nothing held.
void to_receiving(WtpTransaction* tr) {
  wtp_ps_clean(tr);
  os_mem_free(tr->data);
  tr->data = nullptr;
  tr->length = 0;
  tr->next_psn = 0;
  tr->group_start = 0;
  tr->received = 0;
  tr->complete = false;
  tr->sending = false;
  tr->exit_info.clear();
}

// The peer does not implement segmentation: the whole Invoke goes again, in one packet.
void restart_unsegmented(WtpTransaction* tr) {
  tr->packets.clear();
  tr->next_psn = 0;
  tr->group_start = 0;
  tr->status = 0;
  tr->handle->flags |= WTP_HF_NON_SEG;
}

// Builds and sends the next packet; false when nothing could be built (status set).
bool send_next(WtpTransaction* tr) {
  WtpPacket* p = wtp_ps_build_packet(tr);
  if (!p) return false;
  wtp_ps_send_packet(tr, p);
  return true;
}

}  // namespace

std::uint8_t wtp_mo_state_machine(WtpTransaction* tr, WtpEvent* ev) {
  Run r{tr, ev, ev->code, tr->resume == 0xFF ? static_cast<std::uint8_t>(MO_IDLE) : tr->resume};
  wtp_trace("WTP::MO Statemachine %s(%d) -> %s(%d).\n", "Entering wtp123.csm", 0, name(r.state), r.state);
  // A group of received packets known to be complete (MO_RAS without a second group check).
  bool group_complete = false;
  for (;;) {
    switch (r.state) {
      case MO_IDLE:
        if (r.is(WTP_EV_INVOKE_REQ)) {
          r.take();
          r.go(MO_SEG_INIT);
          tr->sending = true;
          r.go(MO_SEG_WAIT_SEND);
          invoke_req_resp(tr);
          if (!send_next(tr)) {
            if (tr->status == 0) tr->status = WTP_STATUS_TOO_LONG;
            r.go(ANYSTATE);
            continue;
          }
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case MO_SEG_WAIT_SEND:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(MO_SEG_DATA_SENT);
          if (message_end_sent(tr) && cls(tr) == 0) {
            r.go(MO_COMPLETE);
            wtp_ps_data_sent_ind(tr);
            wtp_ps_clean(tr);
            wtp_ps_finish(tr);
            r.go(MO_TA_OK);
            timer(tr, 7);
            return r.state;
          }
          r.go(MO_SEG_GROUP);
          continue;
        }
        if (r.is(WTP_PDU_ACK)) {
          r.go(MO_I1);
          continue;
        }
        // A Result that overtook the report of the sent Invoke acknowledges it all the same.
        if (r.result() && cls(tr) == 2 && message_end_sent(tr)) {
          r.state = MO_SEG_WAIT_ACK;
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case MO_SEG_GROUP: {
        const std::uint8_t f = tr->packets.empty() ? 0 : tr->packets.back()->flags;
        if (f & WTP_PF_LAST) {
          r.go(MO_SEG_WAIT_ACK);
          timer(tr, 1);
          wtp_ps_data_sent_ind(tr);
          return r.state;
        }
        if (f & WTP_PF_GROUP_END) {
          r.go(MO_SEG_WAIT_ACK);
          timer(tr, 2);
          return r.state;
        }
        r.go(MO_SEG_WAIT_SEND);
        if (!send_next(tr)) {
          r.go(ANYSTATE);
          continue;
        }
        return r.state;
      }

      case MO_SEG_WAIT_ACK:
        if (r.result() && cls(tr) == 2 && message_end_sent(tr)) {
          r.go(MO_WAIT_RESULT);
          stop(tr);
          invoke_cnf(tr);
          to_receiving(tr);
          zero_retries(tr);
          r.go(MO_WR);
          timer(tr, 5);
          continue;  // as MO_WR, with the same event
        }
        if (r.is(WTP_PDU_ACK)) {
          r.go(MO_I1);
          continue;
        }
        if (r.is(WTP_PDU_NACK)) {
          r.take();
          r.go(MO_I21);
          zero_retries(tr);
          if (wtp_ps_nack(tr, ev) != 0) {
            r.go(MO_SEG_WAIT_ACK);
            return r.state;
          }
          stop(tr);
          r.go(MO_SEG_WAIT_RESEND);
          if (WtpPacket* p = wtp_ps_next_resend(tr); p && wtp_ps_rebuild_packet(tr, p)) wtp_ps_send_packet(tr, p);
          return r.state;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(MO_CK_RTR_COUNTER);
          if (wtp_ps_retry(tr) == WTP_RETRIES_EXHAUSTED) {
            r.go(MO_ABORTING);
            wtp_ps_send_abort(tr);
            wtp_ps_abort_ind(tr);
            return r.state;
          }
          r.go(MO_SEG_WAIT_RESEND);
          WtpPacket* last = tr->packets.empty() ? nullptr : tr->packets.back().get();
          if (last) last->flags |= WTP_PF_RESEND;
          if (wtp_ps_rebuild_packet(tr, last)) {
            if (last) last->flags &= static_cast<std::uint8_t>(~WTP_PF_RESEND);
            if (last && !(tr->flags & WTP_TF_TVE_ASKED)) wtp_ps_send_packet(tr, last);
          }
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case MO_I1: {
        r.take();
        const std::uint16_t a = wtp_ps_ack(tr, ev);
        if (a == WTP_TID_VERIFY) {
          r.go(MO_TID_VE);
          wtp_trace("WTP_MO::Sending TID OK confirmation.\n");
          wtp_ps_send_tid_ack(tr);
          zero_retries(tr);
          return r.state;
        }
        if (a != 0) {
          r.go(MO_SEG_WAIT_ACK);
          return r.state;
        }
        r.go(MO_I2);
        stop(tr);
        zero_retries(tr);
        if (message_end_sent(tr)) {
          r.go(MO_INVOKE_ACKED);
          invoke_cnf(tr);
          timer(tr, 5);
          continue;
        }
        r.duck(0xFF);
        r.go(MO_SEG_WAIT_SEND);
        if (!send_next(tr)) {
          r.go(ANYSTATE);
          continue;
        }
        return r.state;
      }

      case MO_I2:
        r.go(MO_INVOKE_ACKED);
        continue;

      case MO_TID_VE:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(MO_SEG_GROUP);
          stop(tr);
          continue;
        }
        if (r.result() && cls(tr) == 2 && message_end_sent(tr)) {
          r.state = MO_SEG_WAIT_ACK;  // the Tok was taken: the Result follows
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case MO_SEG_WAIT_RESEND:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(MO_SEG_DATA_RESENT);
          if (WtpPacket* p = wtp_ps_next_resend(tr)) {
            r.go(MO_SEG_WAIT_RESEND);
            if (wtp_ps_rebuild_packet(tr, p)) wtp_ps_send_packet(tr, p);
            return r.state;
          }
          r.go(MO_SEG_GROUP);
          continue;
        }
        if (r.is(WTP_PDU_ACK) || (r.result() && cls(tr) == 2 && message_end_sent(tr))) {
          r.state = MO_SEG_WAIT_ACK;
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case MO_INVOKE_ACKED:
        if (cls(tr) == 1) {
          r.go(MO_COMPLETE);
          stop(tr);
          wtp_ps_clean(tr);
          wtp_ps_finish(tr);
          r.go(MO_TA_OK);
          stop(tr);
          timer(tr, 7);
          return r.state;
        }
        if (r.result() && cls(tr) == 2) {
          r.go(MO_WAIT_RESULT);
          to_receiving(tr);
          stop(tr);
          r.go(MO_WR);
          timer(tr, 5);
          continue;
        }
        if (r.is(WTP_EV_TIMER)) {
          // Acknowledged, and still no Result: as when waiting for it.
          r.state = MO_WR;
          continue;
        }
        if (r.code == kConsumed) return r.state;
        r.go(ANYSTATE);
        continue;

      case MO_WR:
        if (r.result()) {
          r.take();
          r.go(MO_CHECK_DUP);
          const std::uint8_t a = wtp_ps_reassemble(tr, ev);
          if (a == WTP_REASON_MESSAGETOOLARGE) return r.state;  // aborted; the packet services end it
          if (a != 0) {
            r.go(MO_WR);
            return r.state;
          }
          r.go(MO_RAS);
          continue;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(MO_ABORTING);
          tr->status = kStatusNoResult;
          wtp_ps_send_abort(tr);
          wtp_ps_abort_ind(tr);
          return r.state;
        }
        if (r.code == kConsumed) return r.state;
        r.go(ANYSTATE);
        continue;

      case MO_RAS: {
        if (!group_complete && !(tr->last_flags & (WTP_PF_GROUP_END | WTP_PF_LAST))) {
          r.go(MO_WAIT_RESULT);
          r.go(MO_WR);
          timer(tr, 5);
          return r.state;
        }
        r.go(MO_RAS_SEL_RETRANS);
        const bool complete = group_complete || wtp_ps_group_check(tr) == WTP_GROUP_COMPLETE;
        group_complete = false;
        if (!complete) {
          r.go(MO_NACK_TIMING);
          timer(tr, 4);
          return r.state;
        }
        if (tr->complete) {
          r.go(MO_ACK_TIMER);
          stop(tr);
          result_ind(tr);
          if (tr->flags & WTP_TF_USER_ACK) {
            r.go(MO_WAIT_USER_ACK);
            timer(tr, 6);
          } else {
            r.go(MO_PROVIDER_ACK);
            timer(tr, 3);
          }
          return r.state;
        }
        r.go(MO_RAS_WAIT_SEND);
        wtp_ps_send_ack(tr);
        return r.state;
      }

      case MO_NACK_TIMING:
        if (r.result()) {
          r.take();
          r.go(MO_NA_DUP);
          const std::uint8_t a = wtp_ps_reassemble(tr, ev);
          if (a == WTP_REASON_MESSAGETOOLARGE) return r.state;
          if (a == 1) {
            r.go(MO_NACK_TIMING);
            return r.state;
          }
          if (a == 2) {
            r.go(MO_NACK_SENDING);
            wtp_ps_send_nack(tr);
            stop(tr);
            return r.state;
          }
          r.go(MO_NA_GRP);
          if (wtp_ps_group_check(tr) == WTP_GROUP_COMPLETE) {
            r.go(MO_RAS);
            stop(tr);
            group_complete = true;
            continue;
          }
          r.go(MO_NACK_TIMING);
          timer(tr, 4);
          return r.state;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(MO_NACK_SENDING);
          wtp_ps_send_nack(tr);
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case MO_NACK_SENDING:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(MO_GRP_NA_CHECK);
          if (wtp_ps_group_check(tr) != WTP_GROUP_COMPLETE || !(tr->last_flags & WTP_PF_LAST)) {
            r.go(MO_WAIT_RESULT);
            r.go(MO_WR);
            timer(tr, 5);
            return r.state;
          }
          r.go(MO_RAS);
          group_complete = true;
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case MO_RAS_WAIT_SEND:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          if (!tr->complete) {
            r.go(MO_WAIT_RESULT);
            r.go(MO_WR);
            timer(tr, 5);
            return r.state;
          }
          r.go(MO_COMPLETE);
          tr->packets.clear();  // the stored Ack stays for a repeated Result
          wtp_ps_finish(tr);
          r.go(MO_TA_OK);
          timer(tr, 7);
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case MO_PROVIDER_ACK:
        if (r.is(WTP_EV_RESULT_RES)) {
          r.take();  // the packet services kept its exit information
          return r.state;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.go(MO_WAIT_USER_ACK);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case MO_WAIT_USER_ACK:
        if (r.is(WTP_EV_RESULT_RES) || !(tr->flags & WTP_TF_USER_ACK)) {
          if (r.code != kConsumed && (r.is(WTP_EV_RESULT_RES) || r.is(WTP_EV_TIMER))) r.take();
          r.duck(0xFF);
          r.go(MO_RAS_WAIT_SEND);
          stop(tr);
          wtp_ps_send_ack_info(tr);
          return r.state;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.duck(0xFF);
          r.go(MO_APP_DEAD);
          r.go(MO_ABORTING);
          tr->status = kStatusAppDead;
          wtp_ps_send_abort(tr);
          wtp_ps_abort_ind(tr);
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case MO_TA_OK:
        if (r.result() && cls(tr) == 2) {
          r.take();
          wtp_ps_resend_ack(tr);
          return r.state;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.go(MO_EJECT);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case MO_FAILED_TA:
        if (r.is(WTP_EV_TIMER)) {
          r.go(MO_EJECT);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case MO_ABORTING:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(MO_ABORT_CHK);
          r.go(MO_FAILED);
          wtp_ps_finish(tr);
          r.go(MO_FAILED_TA);
          timer(tr, 7);
          return r.state;
        }
        if (r.is(WTP_EV_CONN_FAIL)) {
          wtp_ps_finish(tr);
          r.go(MO_EJECT);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case ANYSTATE: {
        const std::uint8_t waited = r.state;
        (void)waited;
        if (tr->status >> 8) {
          // A message too long for the handle ends here too: its user hears of it.
          if (tr->status == WTP_STATUS_TOO_LONG) wtp_ps_abort_ind(tr);
          r.go(MO_EJECT);
          continue;
        }
        if (r.is(WTP_PDU_ABORT) || r.is(WTP_EV_ABORT_REQ)) {
          if (r.is(WTP_EV_ABORT_REQ)) r.duck(0xFE);
          r.go(MO_ABORT_REQ_CHECK);
          const std::uint8_t a = wtp_ps_abort_code(tr, ev);
          r.take();
          if (a == 1) {
            r.go(MO_ABORTING);
            wtp_ps_send_abort(tr);
            wtp_ps_abort_ind(tr);
            return r.state;
          }
          if (a == 3) {
            r.go(MO_SEG_WAIT_SEND);
            stop(tr);
            restart_unsegmented(tr);
            tr->sending = true;
            if (!send_next(tr)) {
              r.go(ANYSTATE);
              continue;
            }
            return r.state;
          }
          r.go(MO_ABORT_CHK);
          wtp_ps_abort_ind(tr);
          r.go(MO_FAILED);
          wtp_ps_finish(tr);
          r.go(MO_FAILED_TA);
          timer(tr, 7);
          return r.state;
        }
        r.go(PICK_AS);
        if (tr->sending) {
          r.go(SENDING_ANYSTATE);
        } else {
          r.go(RECEIVING_ANYSTATE);
          if (r.result() && !tr->complete) wtp_ps_reassemble(tr, ev);
        }
        r.take();
        r.go(MO_EXIT);
        wtp_trace("WTP::MO Statemachine %s(%d) -> %s(%d).\n", name(MO_EXIT), MO_EXIT, "", 0);
        return tr->resume == 0xFF ? static_cast<std::uint8_t>(MO_IDLE) : tr->resume;
      }

      case MO_EJECT:
        stop(tr);
        wtp_ps_cleanup(tr);
        return 0;

      default:
        r.go(ANYSTATE);
        continue;
    }
  }
}
