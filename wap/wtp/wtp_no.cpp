// The responder transaction machine (WTP_NO): one transaction the peer started with an Invoke
// (a gateway's push on a connection-oriented session), with reassembly, Nack timing, user
// acknowledgement, TID verification and a segmented Result. The packet services create the
// transaction and run the machine with every later event of it; a run passes through states
// until it reaches one that waits, and answers it. UI task only.
#include <cstring>

#include "wap/wtp/wtp_state.h"

namespace {

// The values matter: a run returns one, the next run starts from it through tr->resume, and name()
// uses it as an index. Several states, such as NO_I1 or NO_EXIT, have no case in the machine and
// appear only as steps in the trace.
enum NoState : std::uint8_t {
  NO_NONE = 0,
  NO_CK_TVE = 1, NO_SEND_TVE = 2, NO_WAIT_TOK = 3, NO_TOK_RES = 4, NO_CK_TOK = 5, NO_CHECK_DUP = 6,
  NO_SEG_WAIT_SEND = 7, NO_SEG_WAIT_ACK = 8, NO_WAITING_RESULT = 9, NO_COMPLETE = 10, NO_SEG_DATA_SENT = 11,
  NO_I1 = 12, NO_I2 = 13, NO_SEG_DATA_RESENT = 14, NO_SEG_WAIT_RESEND = 15, NO_I21 = 16, NO_CK_RTR_COUNTER = 17,
  NO_ABORTING = 18, NO_CK_RTR2 = 19, NO_IDLE = 20, ANYSTATE = 21, NO_FAILED = 22, NO_WAIT_INVOKE = 23,
  NO_FAILED_TA = 24, NO_TA_COMPLETE = 25, NO_ABORT_REQ_CHECK = 26, NO_ABORT_CHK = 27, NO_EJECT = 28,
  NO_PICK_AS = 29, NO_EXIT = 30, NO_RECEIVING_AS = 31, NO_SENDING_AS = 32, NO_RAS = 33, NO_RAS_WAIT_SEND = 34,
  NO_RAS_SEL_RETRANS = 35, NO_WAIT_USER_ACK = 36, NO_NACK_SENDING = 37, NO_PROVIDER_ACK = 38, NO_ACK_TIMER = 39,
  NO_QUEUE_RESULT = 40, NO_QROK = 41, NO_WAIT_RESULT_REQ = 42, NO_APP_DEAD = 43, NO_NA_GRP_CHECK = 44,
  NO_CHK_DATA = 45, NO_NACK_TIMING = 46, NO_NA_DUP = 47, NO_NA_GRP = 48, NO_INV_DUP = 49, NO_WI = 50,
};

// The table is indexed by state value, so a new state needs its name at the same position as in
// NoState; a value past the end gives "?".
const char* name(std::uint8_t s) {
  static constexpr const char* kNames[] = {
      "",
      "NO_CK_TVE", "NO_SEND_TVE", "NO_WAIT_TOK", "NO_TOK_RES", "NO_CK_TOK", "NO_CHECK_DUP",
      "NO_SEG_WAIT_SEND", "NO_SEG_WAIT_ACK", "NO_WAITING_RESULT", "NO_COMPLETE", "NO_SEG_DATA_SENT",
      "NO_I1", "NO_I2", "NO_SEG_DATA_RESENT", "NO_SEG_WAIT_RESEND", "NO_I21", "NO_CK_RTR_COUNTER",
      "NO_ABORTING", "NO_CK_RTR2", "NO_IDLE", "ANYSTATE", "NO_FAILED", "NO_WAIT_INVOKE",
      "NO_FAILED_TA", "NO_TA_COMPLETE", "NO_ABORT_REQ_CHECK", "NO_ABORT_CHK", "NO_EJECT",
      "NO_PICK_AS", "NO_EXIT", "NO_RECEIVING_AS", "NO_SENDING_AS", "NO_RAS", "NO_RAS_WAIT_SEND",
      "NO_RAS_SEL_RETRANS", "NO_WAIT_USER_ACK", "NO_NACK_SENDING", "NO_PROVIDER_ACK", "NO_ACK_TIMER",
      "NO_QUEUE_RESULT", "NO_QROK", "NO_WAIT_RESULT_REQ", "NO_APP_DEAD", "NO_NA_GRP_CHECK",
      "NO_CHK_DATA", "NO_NACK_TIMING", "NO_NA_DUP", "NO_NA_GRP", "NO_INV_DUP", "NO_WI"};
  return s < sizeof kNames / sizeof kNames[0] ? kNames[s] : "?";
}

// Marks the event as used up while the run goes on. States entered later in the same run compare
// against it to tell "nothing left to handle, wait here" from an event that belongs in ANYSTATE.
constexpr int kConsumed = -1;
// Has a nonzero high byte (0x100 >> 8 is 1), which ANYSTATE tests first. While a transaction
// carries this status, an event its state does not handle leads to NO_EJECT.
constexpr std::uint16_t kStatusNoInvoke = 0x100;

// The working copy for one call. go() changes the state here and not in tr->resume, so progress
// reaches the caller solely through the return value.
struct Run {
  WtpTransaction* tr;
  WtpEvent* ev;
  int code;  // the event's code until a transition takes it
  std::uint8_t state;

  // Traces and assigns, with no entry action. In a chain of go() calls the last one decides the
  // next case or the returned state; the earlier ones just leave their names in the trace.
  void go(std::uint8_t to) {
    wtp_trace("WTP::NO Statemachine %s(%d) -> %s(%d).\n", name(state), state, name(to), to);
    state = to;
  }
  void duck(std::uint8_t value) {
    wtp_trace("YEEEES. NOW I GOT YOU !!!  Duck on NO statem... Value %2.2x.\n", value);
  }
  bool is(int c) const { return code == c; }
  bool invoke() const { return code == WTP_PDU_INVOKE || code == WTP_PDU_SEG_INVOKE; }
  void take() { code = kConsumed; }
};

// Both ends of a message and ends of a group count as group_end(), so code that must tell them
// apart asks message_end() as well.
std::uint8_t cls(const WtpTransaction* tr) { return static_cast<std::uint8_t>(tr->flags & WTP_TF_CLASS); }
bool message_end(const WtpTransaction* tr) { return (tr->last_flags & WTP_PF_LAST) != 0; }
bool group_end(const WtpTransaction* tr) { return (tr->last_flags & (WTP_PF_GROUP_END | WTP_PF_LAST)) != 0; }
void stop(WtpTransaction* tr) { wtp_timer_stop(tr, 0); }
// Stops the running timer first, so a restart replaces the old period. By their use here: 1 and 2
// wait for the Ack of a message or group, 3 delays our own Ack, 4 delays a Nack, 5 waits for more
// of the Invoke, 6 waits for the user and 7 keeps a finished transaction for a while.
void timer(WtpTransaction* tr, std::uint8_t code) {
  wtp_timer_stop(tr, 0);
  wtp_timer_start(tr, code);
}
void zero_retries(WtpTransaction* tr) {
  // The retry count shares the status field and occupies 0xF0 to 0xFF. Other values are left
  // alone: 0xF3 becomes 0, while 0x100 from kStatusNoInvoke stays.
  if (tr->status >= 0xF0 && tr->status <= 0xFF) tr->status = 0;
}
// The received packets go; the stored Ack stays, so that a repeated Invoke still gets it.
void clean_received(WtpTransaction* tr) { tr->packets.clear(); }

// The result request's data is already the transaction's (the packet services moved it).
void take_result(WtpTransaction* tr, const WtpEvent* ev) {
  const auto* r = static_cast<const MsgTrInd*>(ev->record);
  tr->sending = true;
  // The direction has already switched to sending at this point, so a missing record or a class
  // mismatch suppresses just the answer to the user, not the switch.
  if (!r || (r->flags & WTP_TF_CLASS) != cls(tr)) return;
  MsgHandleRef a{r->transaction, tr->handle->id, tr->ref};
  wtp_send_up(tr->handle->user, msg_pack_handle_ref(WTP_RESULT_REQ_RESP, &a));
}

void result_cnf(WtpTransaction* tr) {
  MsgTrRes r{};
  r.handle = tr->handle->id;
  r.tr_ref = tr->ref;
  wtp_send_up(tr->handle->user, msg_pack_tr_res(WTP_RESULT_CNF_IND, &r));
}

// Returns false when no packet could be built; nothing has been sent then, so no WTP_EV_DATA_SENT
// will follow from it and the callers go to ANYSTATE instead of waiting.
bool send_next(WtpTransaction* tr) {
  WtpPacket* p = wtp_ps_build_packet(tr);
  if (!p) return false;
  wtp_ps_send_packet(tr, p);
  return true;
}

bool result_request_class2(const Run& r) {
  if (!r.is(WTP_EV_RESULT_REQ)) return false;
  return cls(r.tr) == 2;
}

}  // namespace

// Runs the machine for one event, starting at tr->resume or, when that is 0xFF, at NO_IDLE. The
// result is the state in which the next event must be handled; 0 means the transaction has been
// cleaned up.
std::uint8_t wtp_no_state_machine(WtpTransaction* tr, WtpEvent* ev) {
  Run r{tr, ev, ev->code, tr->resume == 0xFF ? static_cast<std::uint8_t>(NO_IDLE) : tr->resume};
  wtp_trace("WTP::NO Statemachine %s(%d) -> %s(%d).\n", "Entering wtp122.csm", 0, name(r.state), r.state);
  bool group_complete = false;  // NO_RAS_SEL_RETRANS entered with the group known complete
  bool resent = false;          // NO_SEG_DATA_SENT after a resend keeps the retransmission count
  // Each continue dispatches again on the new state with the same event, live or consumed. A
  // transition that leaves the event untaken hands it to the next state on purpose.
  for (;;) {
    switch (r.state) {
      case NO_IDLE:
        if (r.invoke()) {
          r.go(NO_WAIT_INVOKE);
          // Makes ANYSTATE treat the transaction as receiving. The Invoke is not taken here, so
          // NO_WI reassembles it in the next pass, with timer 5 already running.
          tr->sending = false;
          r.go(NO_WI);
          timer(tr, 5);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case NO_WI:
        if (r.invoke()) {
          // Must be read before take(), which overwrites the code that tells a first Invoke from a
          // later segment.
          const bool first = r.is(WTP_PDU_INVOKE);
          r.take();
          r.go(first ? NO_INV_DUP : NO_CHECK_DUP);
          const std::uint8_t a = wtp_ps_reassemble(tr, ev);
          if (a == WTP_REASON_MESSAGETOOLARGE) return r.state;  // aborted; the packet services end it
          // The packet adds nothing to the message. Timer 5 is not restarted here, so such packets
          // do not lengthen the wait.
          if (a != 0) {
            r.go(NO_WI);
            return r.state;
          }
          if (first) {
            r.go(NO_CK_TVE);
            // A class 1 or 2 Invoke whose TID the packet services cannot vouch for is verified
            // once (Ack with Tve) before it reaches the user.
            const bool verify = ev->value == WTP_TID_VERIFY && cls(tr) != 0 && !(tr->flags & WTP_TF_TID_VERIFIED);
            wtp_trace(verify ? "WTP_NO::Verify this TID.\n" : "WTP_NO::TID already verified.\n");
            // The Invoke just reassembled stays stored, and NO_WAIT_TOK carries on with it once
            // the Ack is accepted. Timer 5 keeps running and so also limits the wait for that Ack.
            if (verify) {
              r.go(NO_SEND_TVE);
              wtp_trace("WTP_NO::Sending TID verification request.\n");
              wtp_ps_send_tid_ack(tr);
              return r.state;
            }
          }
          r.go(NO_RAS);
          continue;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(NO_ABORTING);
          tr->status = kStatusNoInvoke;
          wtp_ps_send_abort(tr);
          wtp_ps_abort_ind(tr);
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case NO_RAS:
        // Inside a group there is nothing to acknowledge yet, so the wait for the next segment
        // starts afresh. group_complete bypasses the test because NO_NACK_SENDING has already
        // checked the group.
        if (!group_complete && !group_end(tr)) {
          r.go(NO_WAIT_INVOKE);
          r.go(NO_WI);
          timer(tr, 5);
          return r.state;
        }
        r.go(NO_RAS_SEL_RETRANS);
        continue;

      case NO_RAS_SEL_RETRANS: {
        // The flag saves a second group check when the previous state has made it. It is cleared
        // at once so that it vouches for one pass only.
        const bool complete = group_complete || wtp_ps_group_check(tr) == WTP_GROUP_COMPLETE;
        group_complete = false;
        if (!complete) {
          // A gap in the group does not cause a Nack yet: missing segments may still arrive until
          // timer 4 expires.
          r.go(NO_NACK_TIMING);
          timer(tr, 4);
          return r.state;
        }
        // The whole message is here, so the user is told before any Ack goes out. Class 0 needs no
        // Ack and finishes at once; otherwise WTP_TF_USER_ACK decides between waiting for the user
        // (timer 6) and acknowledging without him after timer 3.
        if (tr->complete) {
          r.go(NO_ACK_TIMER);
          r.duck(0xFF);
          stop(tr);
          wtp_ps_invoke_ind(tr);
          if (cls(tr) == 0) {
            r.go(NO_COMPLETE);
            wtp_ps_clean(tr);
            wtp_ps_finish(tr);
            r.go(NO_TA_COMPLETE);
            timer(tr, 7);
          } else if (tr->flags & WTP_TF_USER_ACK) {
            r.go(NO_WAIT_USER_ACK);
            timer(tr, 6);
          } else {
            r.go(NO_PROVIDER_ACK);
            timer(tr, 3);
          }
          return r.state;
        }
        // The group is complete but the message is not: acknowledge the group, and go on receiving
        // when the Ack is reported sent.
        r.go(NO_RAS_WAIT_SEND);
        wtp_ps_send_ack(tr);
        return r.state;
      }

      case NO_NACK_TIMING:
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(NO_NACK_SENDING);
          wtp_ps_send_nack(tr);
          stop(tr);
          return r.state;
        }
        if (r.invoke()) {
          r.take();
          r.go(NO_NA_DUP);
          const std::uint8_t a = wtp_ps_reassemble(tr, ev);
          if (a == WTP_REASON_MESSAGETOOLARGE) return r.state;
          // Neither result changes the group, so timer 4 runs on towards the Nack.
          if (a == 1 || a == 3) {
            r.go(NO_NACK_TIMING);
            return r.state;
          }
          // This result does not wait for timer 4: the Nack goes out immediately.
          if (a == 2) {
            r.go(NO_NACK_SENDING);
            wtp_ps_send_nack(tr);
            stop(tr);
            return r.state;
          }
          r.go(NO_NA_GRP);
          if (wtp_ps_group_check(tr) == WTP_GROUP_COMPLETE) {
            r.go(NO_RAS_SEL_RETRANS);
            stop(tr);
            group_complete = true;
            continue;
          }
          r.go(NO_NACK_TIMING);
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case NO_NACK_SENDING:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(NO_NA_GRP_CHECK);
          // The group is checked again because a segment that arrived while the Nack was being
          // sent went through ANYSTATE, which reassembles it without looking at the group.
          if (wtp_ps_group_check(tr) != WTP_GROUP_COMPLETE) {
            r.go(NO_WAIT_INVOKE);
            r.go(NO_WI);
            timer(tr, 5);
            return r.state;
          }
          r.go(NO_RAS);
          group_complete = true;
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case NO_RAS_WAIT_SEND:
        // The Ack that went out covered one group of an unfinished message. Segments of the next
        // group may have come in meanwhile through ANYSTATE, so the group is checked before
        // waiting for more.
        if (r.is(WTP_EV_DATA_SENT) && !tr->complete) {
          r.take();
          r.go(NO_CHK_DATA);
          stop(tr);
          if (wtp_ps_group_check(tr) != WTP_GROUP_COMPLETE || !message_end(tr)) {
            r.go(NO_WAIT_INVOKE);
            r.go(NO_WI);
            timer(tr, 5);
            return r.state;
          }
          r.go(NO_RAS_SEL_RETRANS);
          group_complete = true;
          continue;
        }
        // The Ack for the whole message is out. The event is consumed, so NO_WAITING_RESULT either
        // finishes a class 1 transaction or returns to wait for the Result of class 2.
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(NO_WAITING_RESULT);
          clean_received(tr);
          tr->sending = true;
          stop(tr);
          continue;
        }
        // The Result came while the Ack is still being sent. The request stays untaken for
        // NO_QUEUE_RESULT, which builds the first packet but holds it back until the Ack is
        // reported sent.
        if (result_request_class2(r)) {
          r.go(NO_QUEUE_RESULT);
          stop(tr);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case NO_QUEUE_RESULT:
        if (tr->complete && cls(tr) == 2 && (r.is(WTP_EV_RESULT_REQ) || r.code == kConsumed)) {
          r.go(NO_QROK);
          // The packet list serves both directions. Received packets must be gone before the first
          // Result packet is built, as NO_QROK sends the last entry and a resend searches the list
          // by psn.
          clean_received(tr);
          take_result(tr, ev);
          r.take();
          if (!wtp_ps_build_packet(tr)) {
            // A reason already recorded by the failed build is kept.
            if (tr->status == 0) tr->status = WTP_STATUS_TOO_LONG;
            r.go(ANYSTATE);
            continue;
          }
          return r.state;
        }
        if (r.code == kConsumed || r.is(WTP_EV_RESULT_REQ)) {
          r.take();
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case NO_QROK:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(NO_SEG_WAIT_SEND);
          // The report was for the Ack; the packet built in NO_QUEUE_RESULT goes out now, and its
          // own report is handled in NO_SEG_WAIT_SEND.
          if (!tr->packets.empty()) wtp_ps_send_packet(tr, tr->packets.back().get());
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case NO_WAITING_RESULT:
        // The request can come straight from the user or be passed on untaken by NO_WAIT_USER_ACK
        // or NO_WAIT_RESULT_REQ; in both cases the first packet is sent in this run.
        if (r.is(WTP_EV_RESULT_REQ)) {
          r.go(NO_SEG_WAIT_SEND);
          take_result(tr, ev);
          r.take();
          if (!send_next(tr)) {
            if (tr->status == 0) tr->status = WTP_STATUS_TOO_LONG;
            r.go(ANYSTATE);
            continue;
          }
          return r.state;
        }
        // Without a Result to come, the acknowledged transaction is finished and kept until timer
        // 7 expires.
        if (cls(tr) != 2) {
          r.go(NO_COMPLETE);
          wtp_ps_finish(tr);
          r.go(NO_TA_COMPLETE);
          timer(tr, 7);
          return r.state;
        }
        if (r.code == kConsumed) return r.state;
        r.go(ANYSTATE);
        continue;

      case NO_SEG_WAIT_SEND:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          // Within a group the next packet follows as soon as the previous one is reported sent.
          // With three segments and the group end on the third, two reports each send another
          // packet and the third report starts the wait for an Ack.
          if (group_end(tr)) {
            r.go(NO_SEG_DATA_SENT);
            continue;
          }
          if (!send_next(tr)) {
            r.go(ANYSTATE);
            continue;
          }
          return r.state;
        }
        if (r.is(WTP_EV_CONN_FAIL)) {
          r.take();
          r.go(NO_CK_RTR2);
          wtp_ps_retry(tr);
          r.go(NO_ABORTING);
          tr->status = kStatusNoInvoke;
          wtp_ps_abort_ind(tr);
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case NO_SEG_DATA_SENT:
        // A resend keeps its count: zeroing it here would let a Result go out for ever.
        if (!resent) zero_retries(tr);
        resent = false;
        if (message_end(tr)) {
          r.go(NO_SEG_WAIT_ACK);
          timer(tr, 1);
          wtp_ps_data_sent_ind(tr);
        } else {
          r.go(NO_SEG_WAIT_ACK);
          timer(tr, 2);
        }
        return r.state;

      case NO_SEG_WAIT_ACK:
        if (r.is(WTP_PDU_ACK)) {
          r.take();
          r.go(NO_I1);
          // An Ack that is not accepted leaves the state and the running timer as they are.
          if (wtp_ps_ack(tr, ev) != 0) {
            r.go(NO_SEG_WAIT_ACK);
            return r.state;
          }
          r.go(NO_I2);
          // Progress clears the count, so every group starts with its full number of retries.
          zero_retries(tr);
          if (message_end(tr)) {
            r.go(NO_COMPLETE);
            wtp_ps_clean(tr);
            // The confirmation reads the handle and reference from the transaction, and it goes up
            // before wtp_ps_finish.
            result_cnf(tr);
            wtp_ps_finish(tr);
            r.go(NO_TA_COMPLETE);
            timer(tr, 7);
            return r.state;
          }
          r.go(NO_SEG_WAIT_SEND);
          stop(tr);
          if (!send_next(tr)) {
            r.go(ANYSTATE);
            continue;
          }
          return r.state;
        }
        if (r.is(WTP_PDU_NACK)) {
          r.take();
          r.go(NO_I21);
          if (wtp_ps_nack(tr, ev) != 0) {
            r.go(NO_SEG_WAIT_ACK);
            return r.state;
          }
          r.go(NO_SEG_WAIT_RESEND);
          stop(tr);
          // Sends the first packet the Nack asks for. The others follow one at a time, each on the
          // report of the one before, by way of NO_SEG_WAIT_RESEND and NO_SEG_DATA_RESENT.
          if (WtpPacket* p = wtp_ps_next_resend(tr); p && wtp_ps_rebuild_packet(tr, p)) wtp_ps_send_packet(tr, p);
          zero_retries(tr);
          return r.state;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(NO_CK_RTR_COUNTER);
          if (wtp_ps_retry(tr) == WTP_RETRIES_EXHAUSTED) {
            r.go(NO_ABORTING);
            wtp_ps_send_abort(tr);
            wtp_ps_abort_ind(tr);
            return r.state;
          }
          r.go(NO_SEG_DATA_RESENT);
          WtpPacket* last = nullptr;
          // Only the packet sent last is repeated after a timeout, not the whole group; it is
          // found by its psn.
          for (auto& p : tr->packets)
            if (p->psn == tr->last_sent_psn) last = p.get();
          if (last && wtp_ps_rebuild_packet(tr, last)) wtp_ps_send_packet(tr, last);
          // With nothing else to resend, the run passes through NO_SEG_DATA_RESENT to
          // NO_SEG_DATA_SENT, which restarts the Ack timer and leaves the retry count alone.
          resent = true;
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case NO_SEG_WAIT_RESEND:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(NO_SEG_DATA_RESENT);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case NO_SEG_DATA_RESENT:
        // When no packet is left to resend, the group counts as sent again and the wait for its
        // Ack restarts.
        if (WtpPacket* p = wtp_ps_next_resend(tr)) {
          r.go(NO_SEG_WAIT_RESEND);
          if (wtp_ps_rebuild_packet(tr, p)) wtp_ps_send_packet(tr, p);
          return r.state;
        }
        r.go(NO_SEG_DATA_SENT);
        continue;

      case NO_PROVIDER_ACK:
        // Timer 3 is left running; its expiry sends the Ack.
        if (r.is(WTP_EV_INVOKE_RES)) {
          r.take();  // the packet services kept its exit information
          return r.state;
        }
        // The event is not taken, so the following states act on it. For class 1 without
        // WTP_TF_USER_ACK, the timer passes through NO_WAIT_USER_ACK to NO_WAIT_RESULT_REQ, which
        // sends the Ack and returns NO_RAS_WAIT_SEND; the report of that Ack then leads through
        // NO_WAITING_RESULT to NO_TA_COMPLETE.
        if (r.is(WTP_EV_TIMER) || result_request_class2(r)) {
          r.go(NO_WAIT_USER_ACK);
          stop(tr);
          continue;
        }
        if (r.code == kConsumed) return r.state;
        r.go(ANYSTATE);
        continue;

      case NO_WAIT_USER_ACK:
        // The Result takes the place of a separate Ack, so none is sent on this path.
        if (result_request_class2(r)) {
          r.go(NO_WAITING_RESULT);
          clean_received(tr);
          tr->sending = true;
          stop(tr);
          continue;
        }
        // No user acknowledgement was asked for, so the timer stays live and makes
        // NO_WAIT_RESULT_REQ send the Ack.
        if (r.is(WTP_EV_TIMER) && !(tr->flags & WTP_TF_USER_ACK)) {
          r.go(NO_WAIT_RESULT_REQ);
          continue;
        }
        // The user has answered. Class 1 is acknowledged in the next pass; class 2 gets timer 3 as
        // a last chance for the Result to replace the Ack.
        if (r.is(WTP_EV_INVOKE_RES)) {
          r.take();
          r.go(NO_WAIT_RESULT_REQ);
          timer(tr, 3);
          continue;
        }
        // Reached just with WTP_TF_USER_ACK set, as the test above has handled the other timer
        // case.
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(NO_APP_DEAD);
          r.go(NO_FAILED);
          r.go(NO_FAILED_TA);
          timer(tr, 7);
          return r.state;
        }
        if (r.code == kConsumed) return r.state;
        r.go(ANYSTATE);
        continue;

      case NO_WAIT_RESULT_REQ:
        // Class 1 has no Result to wait for, so the Ack goes out now, with wtp_ps_send_ack_info in
        // place of the plain Ack used for class 2.
        if (cls(tr) == 1) {
          if (r.is(WTP_EV_TIMER)) r.take();
          r.go(NO_RAS_WAIT_SEND);
          wtp_ps_send_ack_info(tr);
          if (r.code == kConsumed) return r.state;
          r.go(ANYSTATE);
          continue;
        }
        if (r.is(WTP_EV_RESULT_REQ)) {
          r.go(NO_WAITING_RESULT);
          tr->sending = true;
          stop(tr);
          clean_received(tr);
          continue;
        }
        // The user is slower than timer 3, so the Invoke is acknowledged by itself. The Result can
        // still follow, from NO_RAS_WAIT_SEND or NO_WAITING_RESULT.
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(NO_RAS_WAIT_SEND);
          wtp_ps_send_ack(tr);
          return r.state;
        }
        if (r.code == kConsumed) return r.state;
        r.go(ANYSTATE);
        continue;

      case NO_TA_COMPLETE:
        // The peer repeats its Invoke when our Ack was lost. This is why a finished transaction
        // stays until timer 7 expires; the repeat does not restart that timer.
        if (r.invoke() && cls(tr) == 1) {
          r.take();
          wtp_ps_resend_ack(tr);
          return r.state;
        }
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(NO_EJECT);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case NO_FAILED_TA:
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(NO_EJECT);
          continue;
        }
        r.go(ANYSTATE);
        continue;

      case NO_ABORTING:
        // The transaction is finished after the Abort is reported sent, then held in NO_FAILED_TA
        // until timer 7 expires.
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(NO_ABORT_CHK);
          r.go(NO_FAILED);
          wtp_ps_finish(tr);
          r.go(NO_FAILED_TA);
          timer(tr, 7);
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case NO_SEND_TVE:
        if (r.is(WTP_EV_DATA_SENT)) {
          r.take();
          r.go(NO_WAIT_TOK);
          return r.state;
        }
        // The Ack or the timer can arrive before the report that the request was sent, so both are
        // handled here too. An Invoke is not: the state test below sends it to ANYSTATE while the
        // request is still on its way.
        [[fallthrough]];
      case NO_WAIT_TOK:
        if (r.state == NO_WAIT_TOK && r.invoke()) {
          r.take();
          r.go(NO_TOK_RES);
          // For this result the verification request is sent again; after the others the wait
          // simply goes on.
          if (wtp_ps_reassemble(tr, ev) == 2) {
            r.go(NO_SEND_TVE);
            wtp_ps_send_tid_ack(tr);
            return r.state;
          }
          r.go(NO_WAIT_TOK);
          return r.state;
        }
        if (r.is(WTP_PDU_ACK)) {
          r.take();
          r.go(NO_CK_TOK);
          wtp_trace("WTP_NO::TOK_Check: ");
          if (wtp_ps_ack(tr, ev) != 0) {
            r.go(NO_WAIT_TOK);
            return r.state;
          }
          // The TID is confirmed, so the stored Invoke continues where an unverified one would
          // have gone directly, at the group test in NO_RAS.
          r.go(NO_CHECK_DUP);
          r.go(NO_RAS);
          continue;
        }
        // No Tok within the time left for the Invoke: as when the Invoke stays incomplete,
        // so that the transaction does not wait for ever.
        if (r.is(WTP_EV_TIMER)) {
          r.take();
          r.go(NO_ABORTING);
          tr->status = kStatusNoInvoke;
          wtp_ps_send_abort(tr);
          wtp_ps_abort_ind(tr);
          return r.state;
        }
        r.go(ANYSTATE);
        continue;

      case ANYSTATE:
        // A status above 0xFF means the transaction has already failed: it is removed on the next
        // event that ends up here, whatever that event is.
        if (tr->status >> 8) {
          r.go(NO_EJECT);
          continue;
        }
        if (r.is(WTP_PDU_ABORT) || r.is(WTP_EV_ABORT_REQ)) {
          if (r.is(WTP_EV_ABORT_REQ)) r.duck(0xFE);
          r.go(NO_ABORT_REQ_CHECK);
          // 1 means that an Abort has to go out, so NO_ABORTING waits for its report. With any
          // other result there is nothing to send and the transaction is finished in this run.
          const std::uint8_t a = wtp_ps_abort_code(tr, ev);
          r.take();
          if (a == 1) {
            r.go(NO_ABORTING);
            wtp_ps_abort_ind(tr);
            wtp_ps_send_abort(tr);
            return r.state;
          }
          r.go(NO_ABORT_CHK);
          wtp_ps_abort_ind(tr);
          r.go(NO_FAILED);
          wtp_ps_finish(tr);
          r.go(NO_FAILED_TA);
          timer(tr, 7);
          return r.state;
        }
        r.go(NO_PICK_AS);
        if (tr->sending) {
          r.go(NO_SENDING_AS);
        } else {
          r.go(NO_RECEIVING_AS);
          // A segment is stored in states that do not expect one, as long as the message is
          // incomplete. Nothing is acknowledged here; the group checks after a sent Nack or Ack
          // pick it up.
          if (r.invoke() && !tr->complete && wtp_ps_reassemble(tr, ev) == 0)
            wtp_trace("WTP_NO::Packet kept for a later group check.\n");
        }
        r.take();
        r.go(NO_EXIT);
        wtp_trace("WTP::NO Statemachine %s(%d) -> %s(%d).\n", name(NO_EXIT), NO_EXIT, "", 0);
        // Returns the state in which the run began, not r.state, so an unhandled event leaves the
        // machine where it was. Entered at NO_SEG_WAIT_ACK, it returns 8 again. A state that has
        // made progress must therefore return by itself to keep it.
        return tr->resume == 0xFF ? static_cast<std::uint8_t>(NO_IDLE) : tr->resume;

      case NO_EJECT:
        // The timer is stopped before the cleanup so that it cannot fire for a removed
        // transaction. tr is not used after wtp_ps_cleanup.
        stop(tr);
        wtp_ps_cleanup(tr);
        return 0;

      // Catches states without a case, such as the NO_INV_DUP, NO_CHECK_DUP or NO_NA_DUP returned
      // when a message is too large.
      default:
        r.go(ANYSTATE);
        continue;
    }
  }
}
