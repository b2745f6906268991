/*
 * Runs one download as a state machine driven by UI events, with its state in the single Screen g.
 * Entry takes the record and raises the fetch step; run_step sends requests to the protocol
 * loader, and the loader's callbacks turn results into further steps. A good run goes fetch,
 * answer, report, answer, end, then APPL_BACK. Leaving stops the loader, gives the record to a
 * view or returns it in MCD_EVENT_DONE, and clears g. Callbacks must be set before the first step
 * is raised.
 */
#include "mmi/apps/download/download_screen.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "browser/loader/http_request.h"
#include "browser/loader/proto_loader.h"
#include "browser/loader/proto_loader_app.h"
#include "mmi/apps/browser/browser_session.h"
#include "mmi/apps/common/app_helpers.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "wap/wsp/wsp_hdr.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteKindError = 0, kNoteKindDownload = 85;
constexpr int kUiWordCallState = 66;
constexpr std::uintptr_t kKeyEnd = 15;
constexpr std::uint32_t kTextPlain = 3;

struct Screen {
  DownloadRecord* record = nullptr;
  std::uintptr_t last_step = 0;
  // Decides how the next data answer is read: as the object while false, as the reply to the
  // status post while true. Only an acknowledged report lets the end step clear it.
  bool report_pending = false;
  // Stays true once a post was sent, whatever its outcome, so the end step can tell a failed
  // report from a download that never got that far.
  bool report_sent = false;
  bool end_key = false;
  // True while a loader request is under way; a leave request then waits.
  bool busy = false;
  bool cancel_first = true;
  bool finished = false;  // a note was shown: the next leave ends the screen
  std::uint16_t remembered = 0;  // a leave event kept while the loader works
  unsigned reports = 0;
  bool not_back = true;
};
Screen g;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}
// Steps travel through the event queue and do not run nested, so run_step finishes and records
// last_step before the next one starts.
void step(std::uintptr_t s, std::uintptr_t a = 0) { raise(MCD_EVENT_STEP, 2, s, a); }

Object* loader() { return ComMgr_ObjectById(PROTOLOADER_ID); }

// ---- the loader's callbacks ----

void on_load(Ucs2Char* url, std::uint8_t status, std::uint16_t content_type, std::uint8_t* data, std::uint16_t length) {
  // The address and the data block belong to this callback; the data passes on to the answer
  // record, the address is not needed.
  os_mem_free(url);
  g.busy = false;
  auto* a = static_cast<McdLoaderAnswer*>(os_mem_alloc(sizeof(McdLoaderAnswer)));
  if (!a) {
    os_mem_free(data);
    step(MCD_STEP_END, 0);
    return;
  }
  *a = {status, content_type, data, length};
  // Raised directly because step() carries no third argument. If the event cannot be queued nobody
  // will see the pointer, so both blocks are freed here.
  if (!ui_event_raise(ui_event_word(MCD_EVENT_STEP, 3), MCD_STEP_ANSWER, MCD_ANSWER_DATA, reinterpret_cast<std::uintptr_t>(a))) {
    os_mem_free(data);
    os_mem_free(a);
  }
}
// The code travels as the end step's argument; after a post, a nonzero one keeps the report
// pending.
void on_error(std::uint32_t, std::uint32_t code, std::uint16_t) {
  g.busy = false;
  step(MCD_STEP_END, code);
}
void on_cache_delete(std::uint32_t, std::uint32_t, std::uint32_t) {
  g.busy = false;
  step(MCD_STEP_ANSWER, MCD_ANSWER_ERROR);
}
// run_step does nothing for this answer but record it, yet the step matters: handling it lets a
// remembered leave go ahead.
void on_cancel() {
  g.busy = false;
  step(MCD_STEP_ANSWER, MCD_ANSWER_DONE);
}

bool client_start() {
  ProtoCallbacks c;
  c.kind = PROTO_KIND_MAX;
  c.load = on_load;
  c.error = on_error;
  c.cache_delete = on_cache_delete;
  c.cancel = on_cancel;
  return loader() != nullptr && ProtoLoader_SetCallbacks(&c);
}
void client_stop() {
  if (Object* l = loader()) {
    if (g.busy) Object_Send1(l, PROTOLOADER_ABORT, 1);
    Object_Send0(l, PROTOLOADER_RESET);
  }
  g.busy = false;
}

// Copies the terminator too; the result is null for a null source or when memory ran out. Needed
// because the loader takes over the address it is given while the descriptor keeps its own.
Ucs2Char* copy_of(const Ucs2Char* s) {
  if (!s) return nullptr;
  const std::size_t n = ucs2_strlen(s);
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (out) std::memcpy(out, s, (n + 1) * sizeof(Ucs2Char));
  return out;
}

// ---- steps ----

bool report(int status) {
  CodRecord* cod = g.record ? g.record->cod : nullptr;
  Object* l = loader();
  if (!cod || !cod->install_notify || !cod->install_notify[0] || !l) return false;
  HttpRequest* r = mcd_status_request(status);
  Ucs2Char* url = copy_of(cod->install_notify);
  // Either allocation may have failed alone, so both are released before giving up.
  if (!r || !url) {
    post_data_free(r);
    os_mem_free(url);
    return false;
  }
  // The flags are set before the send, so a callback made during it would not have its changes
  // overwritten.
  g.report_pending = true;
  g.report_sent = true;
  g.busy = true;
  ++g.reports;
  // The loader copies the request and takes the address over.
  Object_Send(l, PROTOLOADER_REQUEST, obj_word(url), obj_word(r), 0);
  post_data_free(r);
  return true;
}

void run_step(std::uintptr_t s, std::uintptr_t a, std::uintptr_t b) {
  switch (s) {
    case MCD_STEP_FETCH: {
      CodRecord* cod = g.record ? g.record->cod : nullptr;
      Object* l = loader();
      if (!cod || !cod->url || !cod->url[0] || !l) {
        step(MCD_STEP_END);
        break;
      }
      g.busy = true;
      Object_Send(l, PROTOLOADER_LOAD, obj_word(copy_of(cod->url)), 0, 0);
      break;
    }
    // The content is already stored here, so a report that cannot be sent closes the screen
    // without an error note; the failure step below goes to the end step, which shows one.
    case MCD_STEP_REPORT:
      if (!report(static_cast<int>(a))) step(MCD_STEP_END_PENDING);
      break;
    case MCD_STEP_REPORT_FAILURE:
      if (!report(static_cast<int>(a))) step(MCD_STEP_END);
      break;
    case MCD_STEP_END:
      // last_step still names the step before this one. A 2xx reply to the post arrives as 0 and
      // clears the pending flag; a 404 arrives as 1 and falls through to MCD_STEP_END_PENDING with
      // the flag still set.
      if (g.last_step == MCD_STEP_REPORT || g.last_step == MCD_STEP_ANSWER) {
        if (g.report_sent && a == 0) {
          g.report_pending = false;
          raise(APPL_BACK);
          break;
        }
      }
      if (g.report_sent) {
        step(MCD_STEP_END_PENDING);
        break;
      }
      note(kNoteKindError, MCD_TEXT_FAILED);
      g.finished = true;
      break;
    case MCD_STEP_ANSWER:
      if (a == MCD_ANSWER_DATA) {
        auto* answer = reinterpret_cast<McdLoaderAnswer*>(b);
        if (!answer) break;
        if (g.report_pending) {
          // The report's answer: only a success counts as reported.
          step(MCD_STEP_END, status_class(answer->status) == 0 ? 0 : 1);
        } else {
          const int stored = g.record ? content_store(g.record, answer->content_type, answer->data, answer->length, 2)
                                      : CONTENT_BAD_DATA;
          if (stored == CONTENT_OK) step(MCD_STEP_REPORT, MCD_STATUS_SUCCESS);
          else step(MCD_STEP_REPORT_FAILURE, MCD_STATUS_FAILED);
        }
        // The answer and its data are freed in both branches, after content_store has read them.
        os_mem_free(answer->data);
        os_mem_free(answer);
      }
      break;
    case MCD_STEP_END_PENDING:
      raise(APPL_BACK);
      break;
    default:
      return;
  }
  g.last_step = s;
}

std::uint16_t leave(std::uint16_t answer) {
  client_stop();
  // The record leaves g before g is cleared, so its ownership passes on with the event and the
  // reset cannot lose it.
  DownloadRecord* record = std::exchange(g.record, nullptr);
  // The stored content goes to its view; a record no view takes stays with the download side.
  bool handed = false;
  // Only content whose report was acknowledged goes to a view; otherwise the record returns in the
  // done event.
  if (g.report_sent && !g.report_pending && record && record->data)
    handed = content_type_event_post(record, record->type_code) == 0;
  raise(MCD_EVENT_DONE, 3, reinterpret_cast<std::uintptr_t>(handed ? nullptr : record), 0, g.not_back ? 1 : 0);
  g = Screen{};
  return answer;
}

std::uint16_t leave_request(std::uint16_t code) {
  // Only the first leave request aborts the loader; repeats merely wait for it.
  if (g.cancel_first) {
    g.cancel_first = false;
    g.report_pending = false;
    if (Object* l = loader(); l && g.busy) Object_Send1(l, PROTOLOADER_ABORT, 1);
  }
  // The request is kept and raised again after a later step finds the loader idle. The end key
  // holds back one request, then its flag is dropped.
  if (g.busy || g.end_key) {
    g.remembered = code;
    g.end_key = false;
    return UI_EVENT_NONE;
  }
  return leave(code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP);
}

}  // namespace

HttpRequest* mcd_status_request(int status) {
  char* text = nullptr;
  std::uint32_t length = 0;
  cod_status_text(status, &text, &length);
  if (!text) return nullptr;
  WspHdrBlock block{};
  WspHdrValue type;
  type.number = kTextPlain;
  // A request with a body carries its content type as the block's leading value.
  if (wsp_hdr_block_new(&block, 0) != WSP_HDR_OK || wsp_hdr_add(&block, WSP_HDR_CONTENT_TYPE, type) != WSP_HDR_OK) {
    wsp_hdr_block_free(&block, true, false);
    os_mem_free(text);
    return nullptr;
  }
  HttpRequest* r = http_request_new(1, HTTP_METHOD_POST);
  if (!r) {
    wsp_hdr_block_free(&block, true, false);
    os_mem_free(text);
    return nullptr;
  }
  // From here the request holds the header buffer and the text, so neither is freed separately.
  r->headers = block.buffer;
  r->header_length = static_cast<std::uint16_t>(block.used);
  // The body is the status text without its terminator.
  r->body = reinterpret_cast<std::uint8_t*>(text);
  // The length counts the terminator: "900 Success" gives 12, so 11 bytes are sent. The test for
  // zero keeps the subtraction from wrapping.
  r->body_length = static_cast<std::uint16_t>(length > 0 ? length - 1 : 0);
  return r;
}

McdScreenView mcd_screen_view() {
  char posted[16];
  // The remainder keeps the counter to two digits, so the text fits the buffer.
  std::snprintf(posted, sizeof posted, "posted = %02u", g.reports % 100);
  return {g.record, g.last_step, g.report_pending, g.busy, posted};
}

std::uint16_t mcd_download_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      g = Screen{};
      // The record is accepted only with three arguments and a second argument of 2; without it
      // the entry ends in the error note.
      if (UiEventArgs.count >= 3 && arg[1] == 2) g.record = reinterpret_cast<DownloadRecord*>(arg[2]);
      if (g.record && g.record->cod && client_start()) {
        note(kNoteKindDownload, MCD_TEXT_DOWNLOADING);
        step(MCD_STEP_FETCH);
      } else {
        note(kNoteKindError, MCD_TEXT_FAILED);
        g.finished = true;
      }
      return APPL_HANDLED;
    case MCD_EVENT_STEP:
      run_step(arg[0], arg[1], arg[2]);
      // The exchange clears the remembered code before raising it, so it is raised once.
      if (g.remembered && !g.busy) raise(std::exchange(g.remembered, 0));
      return UI_EVENT_NONE;
    case MCD_EVENT_RIGHT_KEY:
      if (g.report_pending) return UI_EVENT_NONE;
      if (Object* l = loader(); l && g.busy) Object_Send1(l, PROTOLOADER_ABORT, 1);
      // Cleared so that client_stop does not send a second abort when APPL_BACK arrives.
      g.busy = false;
      raise(APPL_BACK);
      return UI_EVENT_NONE;
    case UI_KEY_DOWN:
      if (arg[0] == kKeyEnd && ui_word(kUiWordCallState) != 0) g.end_key = true;
      return browser_event_forward(code, true);
    case 2760:
      if (ui_word(kUiWordCallState) == 0) {
        g.end_key = false;
        raise(APPL_LEAVE_REQ);
      }
      return code;
    case APPL_REENTER:
    case APPL_CONSUMED:
      if (g.record && g.record->cod) return APPL_HANDLED;
      raise(APPL_BACK);
      return UI_EVENT_NONE;
    case APPL_RESUME:
      return APPL_HANDLED;
    case 882:
    case APPL_LEAVE_REQ:
      return leave_request(code == 882 ? APPL_LEAVE_REQ : code);
    case APPL_BACK:
      // Must come before leave, which reports this flag in the done event and then resets it.
      g.not_back = false;
      return leave(APPL_CLOSE_BACKSTEP);
    default:
      return code;
  }
}

void download_screen_install() { appl_handler_set(APPL_DOWNLOAD_SCREEN_ID, mcd_download_appl); }

void download_screen_reset() {
  // leave already empties g.record, so this frees only a record the screen still holds.
  if (g.record) download_record_free(&g.record);
  g = Screen{};
}
