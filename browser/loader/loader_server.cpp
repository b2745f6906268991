/*
 * Runs an HTTP loader as a message-driven object, turning client messages into loader calls and
 * the loader's results into answer messages. Incoming messages are sorted by the resource in their
 * key: WSP answers go to the adapter, cache answers back to the waiting load, and client requests
 * to a load, an abort or a cache clearing. Questions go to the Dialog, whose result arrives later
 * by a separate call. Messages carry raw heap pointers, so ownership moves with them. The settings
 * have to be in place before the server is created.
 */
#include "browser/loader/loader_server.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "browser/app/browser_neighbours.h"
#include "browser/cache/cache_messages.h"
#include "browser/cache/cache_server.h"
#include "browser/loader/http_request.h"
#include "browser/loader/url_loader.h"
#include "objui/services/dialog.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "platform/objects/zimlink.h"
#include "wap/primitives/wsp_primitives.h"

namespace {

// The link and the identity are taken from here when the server is built, but the security
// callbacks are read at each use, so a change during its life affects only some of it.
LoaderServerSettings g_settings;

// The message id the server sends itself under resource 41 when the fake service has answers.
constexpr std::uint8_t kFakePump = 0;
// Under resource 97 from itself: the user question is over, cancelled; the security question
// is rejected.
constexpr std::uint8_t kAskCancelled = 0xFE;
constexpr std::uint8_t kAckRejected = 0xFD;
// Under resource 97 from itself after its creation: the fake service's pushes go out.
constexpr std::uint8_t kFakePushes = 0xFC;

// Null stands for an empty buffer as well as for a failed allocation.
std::uint8_t* heap_copy(const ByteBuffer& b) {
  if (b.empty()) return nullptr;
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(b.size()));
  if (p) std::memcpy(p, b.data(), b.size());
  return p;
}

std::uint8_t* heap_copy(const std::string& s) { return heap_copy(ByteBuffer(s.begin(), s.end())); }

// Characters from 0x80 up become '?', so 0x00E9 is lost here; a null URL gives an empty string.
std::string narrow(const Ucs2Char* url) {
  std::string out;
  for (const Ucs2Char* p = url; p && *p; ++p) out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
  return out;
}

Ucs2Char* wide_copy(const std::string& s) {
  auto* w = static_cast<Ucs2Char*>(os_mem_alloc((s.size() + 1) * sizeof(Ucs2Char)));
  if (!w) return nullptr;
  // The cast keeps a byte of 0x80 or more from being sign-extended: 0xE9 becomes 0x00E9, not
  // 0xFFE9.
  for (std::size_t i = 0; i < s.size(); ++i) w[i] = static_cast<unsigned char>(s[i]);
  w[s.size()] = 0;
  return w;
}

class Server;

// Primitives to the WAP stack's WSP server, packed as its messages; it answers under resource 41.
class StackLink : public WspLink {
 public:
  explicit StackLink(Object* self) : self_(self) {}
  void wsp_send(const WspPrimitive& p) override;
  // A message of the WSP server as an adapter event; false for one the adapter has no use for.
  static bool event_of(const std::uint8_t* payload, std::uint8_t id, WspEvent* e);

 private:
  void unreachable(const WspPrimitive& p);
  Object* self_;
};

// The fake service answers on a later round: each primitive makes the server post itself a
// message, on which the fake's queue is handed to the adapter.
class FakeLink : public WspLink {
 public:
  explicit FakeLink(Object* self) : self_(self) {}
  void wsp_send(const WspPrimitive& p) override {
    fake.wsp_send(p);
    if (g_settings.fake_sent) g_settings.fake_sent(p);
    std::uint8_t* m = ComMgr_AllocMessage(2);
    if (!m) return;
    m[0] = 0;
    m[ZL_MESSAGE_ID] = kFakePump;
    Object_Send(self_, CL_SEND_WITH_RESOURCE, obj_word(self_), WSP_RESOURCE, obj_word(m));
  }
  FakeWspService fake;

 private:
  Object* self_;
};

// Serves the loader in two roles: as its client it receives results and questions, and as its
// cache link it carries lookups and stores to the cache server. The transaction and key lists tie
// the later answers to the loads they belong to.
class Server : public HttpLoaderClient, public CacheLink {
 public:
  // The link is made first because the loader is given its raw pointer, and the fake gets its
  // target last because the adapter is part of the loader. fake_ stays null with the real stack,
  // and the rest of the class uses that to tell the two modes apart.
  explicit Server(Object* self) : self_(self) {
    if (!g_settings.fake_folder.empty()) {
      auto fake = std::make_unique<FakeLink>(self);
      fake->fake.serve_folder(g_settings.fake_folder);
      fake_ = fake.get();
      link_ = std::move(fake);
    } else {
      link_ = std::make_unique<StackLink>(self);
    }
    loader_ = std::make_unique<HttpLoader>(this, link_.get(), nullptr, nullptr, g_settings.identity);
    loader_->set_cache_link(this);
    if (fake_) fake_->fake.set_target(&loader_->adapter());
  }
  ~Server() override {
    // Destroyed first, while the link, the key list and the client reference still exist for any
    // call it makes on its way out.
    loader_.reset();
    release_client();
    release_peer();
  }

  void receive(Object* sender, std::uint8_t* payload, std::uint16_t key);
  FakeWspService* fake() { return fake_ ? &fake_->fake : nullptr; }
  // With the fake service: its folder's pushes are delivered on a later round, once every
  // object of the task is there to hear them.
  void start() {
    if (fake_) post_self(LOADER_RESOURCE, kFakePushes);
  }
  HttpLoader* loader() { return loader_.get(); }

 private:
  // HttpLoaderClient: every answer goes to the latest sender.
  void loader_result(std::uint32_t key, LoaderReply reply) override;
  // take_key gives back the client's own key and forgets the load, so a second ending for the same
  // number finds no key.
  void loader_failed(std::uint32_t key, std::uint8_t code, std::uint8_t code2) override {
    answer(LOADER_ANS_FAILED, take_key(key), code, code2);
  }
  void loader_cancelled(std::uint32_t key) override { answer(LOADER_ANS_CANCELLED, take_key(key), 0, 0); }
  // The user name or password question through the Dialog; without one it is answered as
  // cancelled on the next round (never from inside the challenge that asked it), so the load
  // ends with answer 6.
  void loader_ask(const AuthQuestion& question) override;
  // The session's security question: accepted only when the user accepts it.
  void loader_user_ack(const ByteBuffer& record) override;
  void loader_session_icon(std::uint8_t value) override;

 public:
  // DLG_RESULT: the answer to one of the questions this server asked.
  void dialog_result(std::uint8_t result, const void* record);

 private:
  void security_details();
  void security_reject();
  void question_texts_free();
  static void inline_ref(std::vector<std::uint8_t>& ref, Ucs2Char* text);
  void ui_event(std::uint16_t code) {
    if (browser_neighbours().ui_event_post) browser_neighbours().ui_event_post(code);
  }

  // CacheLink: messages to the cache server under resource 45, answered to this server; without
  // a cache server the answer is at once that of a cache that cannot be opened.
  void lookup(std::uint32_t key, const std::string& url, std::uint8_t mode, std::uint8_t flags) override;
  void store(std::uint32_t key, const std::string& url, const CacheStoreRecord& record) override;
  void cache_clear(std::uint8_t mode, std::uint8_t flag);
  bool cache_send(std::uint8_t* message);
  void cache_answer(const std::uint8_t* payload, std::uint8_t id);
  // Remembers which load a cache message is for, because the answer brings back only the one-byte
  // transaction. After 255 the numbers start again at 0.
  std::uint8_t cache_op(std::uint32_t key) {
    cache_ops_.push_back({next_transaction_, key});
    return next_transaction_++;
  }
  void cache_op_drop(std::uint8_t transaction) {
    for (auto it = cache_ops_.begin(); it != cache_ops_.end(); ++it)
      if (it->transaction == transaction) {
        cache_ops_.erase(it);
        return;
      }
  }

  void request(Object* sender, const std::uint8_t* payload);
  void answer(std::uint8_t number, std::uintptr_t w1, std::uintptr_t w2, std::uintptr_t w3);
  std::uint32_t key_for(std::uintptr_t url_key);
  // The client's key of a load, forgotten with it; 0 for 0 (every load).
  std::uintptr_t take_key(std::uint32_t key);
  void post_self(std::uint8_t resource, std::uint8_t id) {
    std::uint8_t* m = ComMgr_AllocMessage(2);
    if (!m) return;
    m[0] = 0;
    m[ZL_MESSAGE_ID] = id;
    Object_Send(self_, CL_SEND_WITH_RESOURCE, obj_word(self_), resource, obj_word(m));
  }
  // Each push as the WSP layer's WSPPushInd under resource 41 (key 0x2914) to the object that
  // takes pushes; none are read while there is none.
  void deliver_pushes() {
    // Looked up by id for each delivery; an id of 0 or an unregistered object means that the
    // folder's pushes are not even read.
    Object* to = g_settings.fake_push_object ? ComMgr_ObjectById(g_settings.fake_push_object) : nullptr;
    if (!to) return;
    for (const FakeWspPush& p : fake_->fake.folder_pushes()) {
      WSPPushInd r{};
      r.header_length = static_cast<std::uint16_t>(p.headers.size());
      r.headers = heap_copy(p.headers);
      r.body_length = static_cast<std::uint32_t>(p.body.size());
      r.body = heap_copy(p.body);
      if (!p.originator.empty()) {
        // The extra byte is for the terminator; without an originator the pointer stays null.
        r.originator = static_cast<char*>(os_mem_alloc(p.originator.size() + 1));
        std::memcpy(r.originator, p.originator.c_str(), p.originator.size() + 1);
      }
      if (std::uint8_t* m = WSPPushInd::PACK(WSP_PUSH_IND, &r))
        Object_Send(to, CL_SEND_WITH_RESOURCE, obj_word(self_), WSP_RESOURCE, obj_word(m));
      else
        WSPPushInd::FREE(&r);
    }
  }
  // The pointer is cleared after the release, so calling this again releases nothing twice.
  void release_client() {
    if (client_) Object_Send0(client_, CL_RELEASE_REF);
    client_ = nullptr;
  }
  void release_peer() {
    if (peer_) Object_Send0(peer_, CL_RELEASE_REF);
    peer_ = nullptr;
  }
 public:
  // LOADERSRV_SEND: the payload goes to the peer under resource 97; without one its two
  // blocks and the payload are freed.
  void relay(std::uint8_t* m) {
    if (peer_) {
      Object_Send(peer_, CL_SEND_WITH_RESOURCE, obj_word(self_), LOADER_RESOURCE, obj_word(m));
      return;
    }
    loader_relay_free(m);
  }

 private:

  struct CacheOp {
    std::uint8_t transaction;
    std::uint32_t key;  // 0: the client's clearing of the cache
  };

  Object* self_;
  Object* client_ = nullptr;
  Object* peer_ = nullptr;  // the object that registered with message 0
  std::vector<CacheOp> cache_ops_;
  std::uint8_t next_transaction_ = 0;
  std::unique_ptr<WspLink> link_;
  FakeLink* fake_ = nullptr;
  std::unique_ptr<HttpLoader> loader_;
  // The URL loader names a load by its key pointer; the HTTP loader by a number.
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> keys_;
  std::uint32_t next_key_ = 0;
  // The Dialog reads these records while it shows them.
  DialogTextRequest auth_request_{};
  DialogNoteRequest question_note_{}, accepted_note_{};
  DialogMessageRequest details_view_{};
  std::vector<std::uint8_t> question_ref_, details_ref_;
  // acknowledged_ separates the first result for the question note from a later one, and
  // details_shown_ tells whether there is a details view to close.
  bool acknowledged_ = false, details_shown_ = false;
};

Object* dialog_object() { return ComMgr_ObjectById(DIALOG_OBJECT_ID); }

// On true the message has gone to the cache server; on false it still belongs to the caller, who
// frees it with the blocks it points to. A null message is accepted and gives false.
bool Server::cache_send(std::uint8_t* m) {
  // The cache server lives in this task: a proxy would carry the message to nobody.
  Object* cache = ComMgr_ObjectById(CACHE_SERVER_ID);
  if (!m || !cache) return false;
  Object_Send(cache, CL_SEND_REQ, obj_word(self_), obj_word(m), 0);
  return true;
}

void Server::lookup(std::uint32_t key, const std::string& url, std::uint8_t mode, std::uint8_t flags) {
  // Recorded before the send, so the answer finds its load however soon it comes.
  const std::uint8_t t = cache_op(key);
  char* copy = cache_heap_url(url.c_str());
  std::uint8_t* m = copy ? cache_msg_query(CACHE_MSG_LOOKUP, t, {mode, flags, copy}) : nullptr;
  if (cache_send(m)) return;
  if (m) ComMgr_FreeMessage(m);
  // The message holds only a pointer to the URL, so the copy is freed separately.
  os_mem_free(copy);
  cache_op_drop(t);
  // The loader hears of the failure inside its own lookup call, and the load goes on as with a
  // cache that can't be opened.
  loader_->cache_lookup_done(key, {CACHE_FAILED, CACHE_ERR_OPEN, 0, 0, nullptr, nullptr, 0});
}

void Server::store(std::uint32_t key, const std::string& url, const CacheStoreRecord& record) {
  const std::uint8_t t = cache_op(key);
  CacheStoreMessage s{cache_heap_url(url.c_str()), record};
  // The record belongs to the caller, while the message is read later by another object, so
  // headers and body travel as copies.
  s.record.headers = cache_heap_copy(record.headers, record.header_length);
  s.record.body = cache_heap_copy(record.body, record.body_length);
  // A null copy is fine for a length of 0; with any other length it means the allocation failed,
  // and nothing is sent.
  const bool copied = s.url && (s.record.headers || !record.header_length) && (s.record.body || !record.body_length);
  std::uint8_t* m = copied ? cache_msg_store(t, s) : nullptr;
  if (cache_send(m)) return;
  if (m) ComMgr_FreeMessage(m);
  os_mem_free(s.url);
  os_mem_free(const_cast<std::uint8_t*>(s.record.headers));
  os_mem_free(const_cast<std::uint8_t*>(s.record.body));
  cache_op_drop(t);
  // Reported as stored even though it wasn't, so that the load doesn't wait for an answer that
  // won't come.
  loader_->cache_stored(key);
}

void Server::cache_clear(std::uint8_t mode, std::uint8_t flag) {
  // Key 0 marks an operation of the client rather than of a load; key_for never hands out 0.
  const std::uint8_t t = cache_op(0);
  std::uint8_t* m = cache_msg_query(CACHE_MSG_DELETE, t, {mode, flag, nullptr});
  if (cache_send(m)) return;
  if (m) ComMgr_FreeMessage(m);
  cache_op_drop(t);
  answer(LOADER_ANS_CACHE_DELETED, CACHE_FAILED, CACHE_ERR_OPEN, 0);
}

void Server::cache_answer(const std::uint8_t* payload, std::uint8_t id) {
  const std::uint8_t t = payload[0];
  const CacheOp* op = nullptr;
  for (const CacheOp& o : cache_ops_)
    if (o.transaction == t) op = &o;
  if (id == CACHE_MSG_LOOKUP_ANSWER) {
    CacheLookupAnswer a{};
    if (!cache_msg_read_lookup_answer(payload, &a)) return;
    // No operation waits for this answer, yet the headers and body it brought are ours to free.
    if (!op) {
      os_mem_free(a.headers);
      os_mem_free(a.body);
      return;
    }
    // Copied out first, because dropping the operation erases the element that op points to.
    const std::uint32_t key = op->key;
    cache_op_drop(t);
    loader_->cache_lookup_done(key, a);
    return;
  }
  CacheAnswer a{};
  if (!op || !cache_msg_read_answer(payload, &a)) return;
  const std::uint32_t key = op->key;
  cache_op_drop(t);
  // The result of a store is not looked at: the load goes on whether or not the cache kept the
  // reply.
  if (id == CACHE_MSG_STORE_ANSWER) loader_->cache_stored(key);
  else if (id == CACHE_MSG_DELETE_ANSWER) answer(LOADER_ANS_CACHE_DELETED, a.result, a.code, 0);
}

// Builds a text reference that carries its own text: two marker bytes, the characters in memory
// order and a zero character. For "A" on a little-endian machine the markers are followed by 41 00
// 00 00. It takes over text and frees it; null gives an empty text.
void Server::inline_ref(std::vector<std::uint8_t>& ref, Ucs2Char* text) {
  ref.assign({kTextRefMark, kTextRefInline});
  for (const Ucs2Char* p = text; p && *p; ++p) {
    const std::uint8_t* c = reinterpret_cast<const std::uint8_t*>(p);
    ref.insert(ref.end(), c, c + sizeof(Ucs2Char));
  }
  ref.insert(ref.end(), sizeof(Ucs2Char), 0);
  if (text) os_mem_free(text);
}

void Server::loader_ask(const AuthQuestion& question) {
  Object* d = dialog_object();
  if (!d) {
    post_self(LOADER_RESOURCE, kAskCancelled);
    return;
  }
  auth_request_ = DialogTextRequest{0,     0, obj_word(text_ref(question.prompt)), question.buffer, 0, question.limit,
                                    question.input_mode, 0};
  Object_Send2(d, DIALOG_TEXT_INPUT, obj_word(self_), obj_word(&auth_request_));
}

void Server::loader_user_ack(const ByteBuffer& record) {
  const LoaderSecurityTexts& t = g_settings.security;
  Object* d = dialog_object();
  // The question needs the Dialog and all four callbacks; if one is missing the session is
  // rejected on a later round, not inside this call.
  if (!d || !t.keep || !t.reason || !t.question || !t.details) {
    post_self(LOADER_RESOURCE, kAckRejected);
    return;
  }
  // The record is handed over before question, reason or details is called: they take no
  // arguments, so this is how they can come to know it.
  t.keep(record.data(), record.size());
  acknowledged_ = false;
  inline_ref(question_ref_, t.question());
  ui_event(LOADER_UI_QUESTION_SHOWN);
  // The note holds the address of question_ref_'s bytes, so that vector must stay as it is while
  // the note is up.
  question_note_ = DialogNoteRequest{obj_word(question_ref_.data()), 2};
  Object_Send2(d, DIALOG_NOTE, obj_word(self_), obj_word(&question_note_));
}

void Server::security_reject() {
  loader_->adapter().user_ack(false);
  ui_event(LOADER_UI_QUESTION_DONE);
}

void Server::security_details() {
  const LoaderSecurityTexts& t = g_settings.security;
  // Reason 1 is accepted at once without showing details; any other goes to the details view,
  // where the user decides.
  if (t.reason() == 1) {
    loader_->adapter().user_ack(true);
    return;
  }
  Object* d = dialog_object();
  if (!d) {
    security_reject();
    return;
  }
  inline_ref(details_ref_, t.details());
  details_view_ = DialogMessageRequest{obj_word(text_ref(LOADER_DETAILS_ACCEPT)), obj_word(text_ref(LOADER_DETAILS_REJECT)),
                                       obj_word(details_ref_.data()), obj_word(text_ref(LOADER_DETAILS_TITLE))};
  // Set before the send, because a busy Dialog answers inside it and dialog_result then has to
  // have the last word on this flag.
  details_shown_ = true;
  Object_Send2(d, DIALOG_MESSAGE, obj_word(self_), obj_word(&details_view_));
}

// The Dialog hands back the address of the record it was given, and that address tells which
// question is answered. This is why the records are members: each must keep its address until its
// result has come. A result for the accepted note matches no branch and is ignored.
void Server::dialog_result(std::uint8_t result, const void* record) {
  if (record == &auth_request_) {
    // A busy Dialog answers at once, inside the ask: the cancel goes on the next round.
    if (result == DLG_RESULT_BUSY) post_self(LOADER_RESOURCE, kAskCancelled);
    else loader_->auth().dialog_result(result);
  } else if (record == &question_note_) {
    // A question the Dialog was too busy to show was never seen: the session is not accepted.
    if (result == DLG_RESULT_BACK || result == DLG_RESULT_BUSY) {
      security_reject();
    } else if (acknowledged_) {
      // A further result for a note that was already acknowledged; the decision is not taken
      // again, and only the UI is told.
      ui_event(LOADER_UI_QUESTION_DONE);
    } else {
      // The first result other than back or busy moves on to the details, or straight to
      // acceptance when the reason allows it.
      acknowledged_ = true;
      security_details();
    }
  } else if (record == &details_view_) {
    // The view is over, so the text it pointed to can go.
    details_ref_.clear();
    details_shown_ = false;
    if (result == DLG_RESULT_LEFT) {
      acknowledged_ = true;
      // The note only informs the user: without a Dialog it is left out and the session is
      // accepted all the same.
      if (Object* d = dialog_object()) {
        accepted_note_ = DialogNoteRequest{obj_word(text_ref(LOADER_ACCEPTED_NOTE)), 2};
        Object_Send2(d, DIALOG_NOTE, obj_word(self_), obj_word(&accepted_note_));
      }
      loader_->adapter().user_ack(true);
    } else if (result == DLG_RESULT_RIGHT || result == DLG_RESULT_BACK || result == DLG_RESULT_BUSY) {
      security_reject();
      // A busy Dialog never showed the details, so the session is rejected but the browser is not
      // told to exit.
      if (result != DLG_RESULT_BUSY) ui_event(LOADER_UI_BROWSER_EXIT);
    } else {
      ui_event(LOADER_UI_QUESTION_DONE);
    }
  }
}

void Server::question_texts_free() {
  question_ref_.clear();
  details_ref_.clear();
  // A null record with length 0 tells the keeper to let go of what loader_user_ack gave it.
  if (g_settings.security.keep) g_settings.security.keep(nullptr, 0);
}

void Server::loader_session_icon(std::uint8_t value) {
  // Only the value 0 matters here: the texts are dropped, and a details view that is still up is
  // sent a back event.
  if (value != 0) return;
  question_texts_free();
  if (details_shown_)
    if (Object* d = dialog_object()) Object_Send1(d, PANELAPP_EVENT, DLG_EVENT_BACK);
}

void StackLink::wsp_send(const WspPrimitive& p) {
  // A reference of our own (a proxy when the server lives elsewhere), released after the send;
  // a proxy naming object 0 means no task serves the resource.
  Object* wsp = ComMgr_GetObject(WSP_RESOURCE);
  if (!wsp || (Object_Send0(wsp, CL_GET_ADDRESS) & 0xFF) == 0) {
    if (wsp) Object_Send0(wsp, CL_RELEASE_REF);
    unreachable(p);
    return;
  }
  // Stays null for an id that none of the branches below packs; then nothing is sent, but the
  // reference is still given back.
  std::uint8_t* m = nullptr;
  if (p.id == WSP_INIT_REQ) {
    WSPInitReq r{};
    r.length = static_cast<std::uint16_t>(p.headers.size());
    r.data = heap_copy(p.headers);
    m = WSPInitReq::PACK(WSP_INIT_REQ, &r);
    WSPInitReq::FREE(&r);
  } else if (p.id == WSP_HTTP_POST_REQ || p.id == WSP_HTTP_PUT_REQ) {
    // These two methods carry a body and need the larger record, so they are tested before the
    // general range of request ids.
    WSPHttpExReq r{};
    r.transaction = p.transaction;
    r.uri_length = static_cast<std::uint16_t>(p.url.size());
    r.uri = heap_copy(p.url);
    r.header_length = static_cast<std::uint16_t>(p.headers.size());
    r.headers = heap_copy(p.headers);
    r.body_length = static_cast<std::uint32_t>(p.body.size());
    r.body = heap_copy(p.body);
    m = WSPHttpExReq::PACK(p.id, &r);
    WSPHttpExReq::FREE(&r);
  } else if (p.id >= WSP_HTTP_GET_REQ && p.id <= WSP_HTTP_DELETE_REQ && p.id % 2 == 0) {
    // Requests have even ids, which is why the range test also asks for id % 2 == 0.
    WSPHttpReq r{};
    r.transaction = p.transaction;
    r.uri_length = static_cast<std::uint16_t>(p.url.size());
    r.uri = heap_copy(p.url);
    r.header_length = static_cast<std::uint16_t>(p.headers.size());
    r.headers = heap_copy(p.headers);
    m = WSPHttpReq::PACK(p.id, &r);
    WSPHttpReq::FREE(&r);
  } else if (p.id == WSP_HTTP_ABORT_REQ) {
    WSPHttpAbortReq r{p.transaction};
    m = WSPHttpAbortReq::PACK(WSP_HTTP_ABORT_REQ, &r);
  } else if (p.id == WSP_DE_INIT_REQ) {
    WSPDeInitReq r{0, 0};
    m = WSPDeInitReq::PACK(WSP_DE_INIT_REQ, &r);
  } else if (p.id == WSP_USER_ACK_INF) {
    WSPUserAckInf r{0, p.ack};
    m = WSPUserAckInf::PACK(WSP_USER_ACK_INF, &r);
  }
  if (m) Object_Send(wsp, CL_SEND_REQ, obj_word(self_), obj_word(m), 0);
  Object_Send0(wsp, CL_RELEASE_REF);
}

// The answer is posted to this server as if the WSP server had sent it, so it passes through
// receive and event_of like a real one. An init gets a failure and a request gets an abort with
// its own transaction; other primitives get no answer.
void StackLink::unreachable(const WspPrimitive& p) {
  // Answered as the server would answer a lost session or request, so no load waits forever.
  std::uint8_t* m = nullptr;
  if (p.id == WSP_INIT_REQ) {
    WSPInitFailInd r{0, 0, 0};
    m = WSPInitFailInd::PACK(WSP_INIT_FAIL_IND, &r);
  } else if (p.id >= WSP_HTTP_GET_REQ && p.id <= WSP_HTTP_DELETE_REQ && p.id % 2 == 0) {
    WSPHttpAbortInd r{p.transaction, WSP_ABORT_USER};
    m = WSPHttpAbortInd::PACK(WSP_HTTP_ABORT_IND, &r);
  }
  if (m) Object_Send(self_, CL_SEND_WITH_RESOURCE, obj_word(self_), WSP_RESOURCE, obj_word(m));
}

bool StackLink::event_of(const std::uint8_t* payload, std::uint8_t id, WspEvent* e) {
  e->id = id;
  // A default taken from the first byte; for responses and aborts the unpacked transaction
  // replaces it.
  e->transaction = payload[0];
  // Responses have the odd ids from 7 to 19: 7 and 9 are taken here, while 8 goes on to the
  // switch.
  if (id >= 7 && id <= 19 && (id & 1)) {
    WSPHttpResp r{};
    if (!WSPHttpResp::UNPACK(payload, &r)) return false;
    e->status = r.status;
    e->transaction = r.transaction;
    // The event keeps its own copies, since FREE below ends the record's hold on these blocks.
    if (r.headers) e->headers.assign(r.headers, r.headers + r.header_length);
    if (r.body) e->body.assign(r.body, r.body + r.body_length);
    WSPHttpResp::FREE(&r);
    return true;
  }
  switch (id) {
    case WSP_HTTP_ABORT_IND: {
      WSPHttpAbortInd r{};
      if (!WSPHttpAbortInd::UNPACK(payload, &r)) return false;
      e->transaction = r.transaction;
      e->reason = r.reason;
      return true;
    }
    case WSP_ERROR_IND: {
      WSPErrorInd r{};
      if (!WSPErrorInd::UNPACK(payload, &r)) return false;
      e->code1 = r.error_class;
      e->code2 = r.error_code;
      WSPErrorInd::FREE(&r);
      return true;
    }
    case WSP_ICON_ON_IND: {
      WSPIconOnInd r{};
      if (!WSPIconOnInd::UNPACK(payload, &r)) return false;
      // The icon's value travels in reason, as the event has no field of its own for it.
      e->reason = r.value;
      return true;
    }
    case WSP_USER_ACK_CONS:
      // The security question's record as it travels (572 bytes, byte 0 its number).
      e->body.assign(payload, payload + ComMgr_MessageSize(payload));
      return true;
    case WSP_INIT_OK_RESP:
    case WSP_DE_INIT_OK_RESP:
    case WSP_INIT_FAIL_IND:
      // For these the id alone is the news.
      return true;
    default:
      return false;
  }
}

// Sorts a message by its key, the resource in the high byte and the id in the low byte. The ids
// that the server posts to itself are tested before the general loader branch, so they never reach
// request. The payload is freed by on_recv afterwards, so whatever has to last is copied.
void Server::receive(Object* sender, std::uint8_t* payload, std::uint16_t key) {
  const std::uint8_t resource = static_cast<std::uint8_t>(key >> 8);
  const std::uint8_t id = static_cast<std::uint8_t>(key & 0xFF);
  if (resource == WSP_RESOURCE) {
    if (fake_) {
      // With the fake service a message under this resource is only a signal to deliver what the
      // fake has queued; its content is not read.
      fake_->fake.pump();
    } else {
      WspEvent e;
      if (StackLink::event_of(payload, id, &e)) loader_->adapter().receive(e);
    }
  } else if (resource == CACHE_RESOURCE) {
    cache_answer(payload, id);
  } else if (resource == LOADER_RESOURCE && id == kAskCancelled) {
    // The same id from another object is ignored; otherwise a client could end a question that is
    // still open.
    if (sender == self_) loader_->auth().dialog_result(DLG_CANCELLED);
  } else if (resource == LOADER_RESOURCE && id == kAckRejected) {
    if (sender == self_) loader_->adapter().user_ack(false);
  } else if (resource == LOADER_RESOURCE && id == kFakePushes) {
    if (sender == self_ && fake_) deliver_pushes();
  } else if (resource == LOADER_RESOURCE && id == LOADER_REQ_REGISTER) {
    // A peer announces itself: it takes what LOADERSRV_SEND relays, and {0, 1, 1} goes back.
    if (sender) {
      // The new reference is taken before the old one is released, so a peer that registers again
      // doesn't lose its last reference in between.
      Object* ref = word_ptr<Object>(Object_Send0(sender, CL_GET_REF));
      release_peer();
      peer_ = ref;
    }
    std::uint8_t* m = ComMgr_AllocMessage(3);
    if (m && sender) {
      m[0] = 0;
      m[1] = 1;
      m[2] = 1;
      Object_Send(sender, CL_SEND_RESP, obj_word(self_), obj_word(m), 0);
    } else if (m) {
      ComMgr_FreeMessage(m);
    }
  } else if (resource == LOADER_RESOURCE) {
    // A shorter message is dropped, because request reads words and a mode byte at fixed places.
    if (ComMgr_MessageSize(payload) >= LOADER_MSG_REQUEST_SIZE) request(sender, payload);
  }
}

void Server::request(Object* sender, const std::uint8_t* m) {
  if (sender) {
    // Each request makes its sender the receiver of all later answers, including those of loads
    // that another object started. As with the peer, the new reference comes before the release.
    Object* ref = word_ptr<Object>(Object_Send0(sender, CL_GET_REF));
    release_client();
    client_ = ref;
  }
  const std::uintptr_t w1 = loader_msg_word(m, LOADER_MSG_WORD1);
  const std::uintptr_t w2 = loader_msg_word(m, LOADER_MSG_WORD2);
  const std::uint8_t mode = m[LOADER_MSG_MODE];
  switch (m[ZL_MESSAGE_ID]) {
    case LOADER_REQ_START: {
      const auto* url = word_ptr<const Ucs2Char>(w1);
      const auto* in = word_ptr<const HttpRequest>(w2);
      if (!url || !in) {
        // The client's key goes back even when the URL or the request is null, so the client can
        // tell which load failed.
        answer(LOADER_ANS_FAILED, w1, LOADER_STATUS_BAD_REQUEST, 0);
        return;
      }
      // The request stays the URL loader's: the HTTP loader gets its own copy.
      LoaderRequest r;
      r.no_cache = in->no_cache;
      r.method = in->method;
      if (in->headers) r.headers.assign(in->headers, in->headers + in->header_length);
      if (in->body) r.body.assign(in->body, in->body + in->body_length);
      // One load at a time: the HTTP loader cancels the ones before, naming their keys.
      const std::uint32_t key = key_for(w1);
      loader_->start(key, narrow(url), std::move(r), mode);
      return;
    }
    case LOADER_REQ_ABORT: {
      std::uint32_t key = 0;
      // The search runs to the end, so when one URL pointer names several loads the latest is
      // chosen. A w1 of 0 skips the check below and passes key 0, which stands for every load.
      for (const auto& k : keys_)
        if (k.second == w1) key = k.first;
      if (w1 != 0 && key == 0) {
        // Not a load of ours (any more): nothing to stop, but the client hears the end.
        answer(LOADER_ANS_CANCELLED, w1, 0, 0);
        return;
      }
      loader_->cancel(key, static_cast<std::uint8_t>(w2));
      return;
    }
    case LOADER_REQ_CLEAR_CACHE:
      cache_clear(static_cast<std::uint8_t>(w1), static_cast<std::uint8_t>(w2));
      return;
    default:
      return;
  }
}

std::uint32_t Server::key_for(std::uintptr_t url_key) {
  // 0 is skipped when the counter wraps, since it means every load: after 0xFFFFFFFF comes 1.
  if (++next_key_ == 0) next_key_ = 1;
  keys_.push_back({next_key_, url_key});
  return next_key_;
}

std::uintptr_t Server::take_key(std::uint32_t key) {
  // Every load has ended, so all the keys are forgotten together.
  if (key == 0) {
    keys_.clear();
    return 0;
  }
  for (auto it = keys_.begin(); it != keys_.end(); ++it) {
    if (it->first != key) continue;
    const std::uintptr_t url_key = it->second;
    keys_.erase(it);
    return url_key;
  }
  return 0;
}

void Server::loader_result(std::uint32_t key, LoaderReply reply) {
  const std::uintptr_t url_key = take_key(key);
  // The load is no longer known, so there is nobody to name the reply to and it is dropped.
  if (url_key == 0) return;
  // The client's records count in 16 bits: a larger reply fails rather than arrive cut short.
  if (reply.body.size() > 0xFFFF || reply.headers.size() > 0xFFFF) {
    answer(LOADER_ANS_FAILED, url_key, 0, 0);
    return;
  }
  auto* r = static_cast<HttpReply*>(os_mem_alloc(sizeof(HttpReply)));
  if (!r) {
    answer(LOADER_ANS_FAILED, url_key, 0, 0);
    return;
  }
  *r = HttpReply{heap_copy(reply.headers),
                 heap_copy(reply.body),
                 reply.final_url.empty() ? nullptr : wide_copy(reply.final_url),
                 static_cast<std::uint16_t>(reply.headers.size()),
                 static_cast<std::uint16_t>(reply.body.size()),
                 reply.content_type,
                 reply.charset,
                 reply.status};
  // The record and its blocks now travel by pointer, and the receiver has to free them with
  // http_reply_free.
  answer(LOADER_ANS_RESULT, url_key, obj_word(r), 0);
}

void Server::answer(std::uint8_t number, std::uintptr_t w1, std::uintptr_t w2, std::uintptr_t w3) {
  std::uint8_t* m = ComMgr_AllocMessage(LOADER_MSG_ANSWER_SIZE);
  if (!m) return;
  std::memset(m, 0, LOADER_MSG_ANSWER_SIZE);
  m[ZL_MESSAGE_ID] = number;
  loader_msg_put_word(m, LOADER_MSG_WORD1, w1);
  loader_msg_put_word(m, LOADER_MSG_WORD2, w2);
  loader_msg_put_word(m, LOADER_MSG_WORD3, w3);
  if (!client_) {
    // Nobody to take it: what a result carries is freed here.
    if (number == LOADER_ANS_RESULT) http_reply_free(word_ptr<HttpReply>(w2));
    ComMgr_FreeMessage(m);
    return;
  }
  // The message goes under the loader's resource and belongs to the receiver from here on.
  Object_Send(client_, CL_SEND_WITH_RESOURCE, obj_word(self_), LOADER_RESOURCE, obj_word(m));
}

// The object that the message system knows, with a pointer to the C++ server behind it. The
// pointer is owned: on_dispose deletes it.
struct LoaderServer {
  ConnLayer cl;
  Server* server;
};
// There is one server per process; a non-null server pointer is what the functions below take as
// its existence.
LoaderServer g_server{};

Server* server_of(Object* o) { return obj_cast<LoaderServer>(o)->server; }

// The words are the sender, the payload and the key. The payload is freed here after receive
// returns, whatever the branch, so no handler may free it or keep a pointer into it.
ObjWord on_recv(Object* o, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* payload = word_ptr<std::uint8_t>(b);
  if (!payload) return 0;
  if (Server* s = server_of(o)) s->receive(word_ptr<Object>(a), payload, static_cast<std::uint16_t>(c));
  ComMgr_FreeMessage(payload);
  return 0;
}

ObjWord on_send(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* m = word_ptr<std::uint8_t>(a);
  if (!m) return 0;
  if (Server* s = server_of(o)) {
    // relay takes over the message and either passes it to the peer or frees it.
    s->relay(m);
  } else {
    loader_relay_free(m);
  }
  return 0;
}

ObjWord on_dispose(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  LoaderServer* s = obj_cast<LoaderServer>(o);
  delete s->server;
  // Cleared so that a message handled after the disposal finds no server.
  s->server = nullptr;
  return 0;
}

// The words used are the result and the address of the record that was shown.
ObjWord on_dialog(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  if (Server* s = server_of(o)) s->dialog_result(static_cast<std::uint8_t>(b), word_ptr<const void>(c));
  return 0;
}

constexpr MessageMapEntry kServerMap[] = {
    {CL_RECV_MESSAGE, on_recv}, {OBJ_DISPOSE, on_dispose}, {DLG_RESULT, on_dialog}, {LOADERSRV_SEND, on_send},
    {0, nullptr}};

}  // namespace

// The 4 matches the handlers listed in kServerMap, without its closing null row, and must change
// with them.
const ClassDescriptor LoaderServer_Class = {&LoaderServer_Class, &ConnLayer_Class, kServerMap, 4,
                                            sizeof(LoaderServer), "LoaderServer"};

void loader_server_configure(const LoaderServerSettings& settings) { g_settings = settings; }

// Stores the pointers, not copies, so the blocks belong to the message once it is made. On a null
// return they are still the caller's.
std::uint8_t* loader_relay_make(std::uint8_t* body, std::uint16_t body_length, std::uint8_t* headers,
                                std::uint16_t header_length, char* originator) {
  std::uint8_t* m = ComMgr_AllocMessage(LOADER_RELAY_SIZE);
  if (!m) return nullptr;
  std::memset(m, 0, LOADER_RELAY_SIZE);
  m[ZL_MESSAGE_ID] = LOADER_MSG_RELAY;
  loader_msg_put_word(m, LOADER_RELAY_BODY, obj_word(body));
  loader_msg_put_word(m, LOADER_RELAY_HEADERS, obj_word(headers));
  // Copied as bytes, so the offset need not be aligned for a 16-bit value.
  std::memcpy(m + LOADER_RELAY_BODY_LENGTH, &body_length, 2);
  std::memcpy(m + LOADER_RELAY_HEADER_LENGTH, &header_length, 2);
  loader_msg_put_word(m, LOADER_RELAY_ORIGINATOR, obj_word(originator));
  return m;
}

void loader_relay_free(std::uint8_t* m) {
  if (!m) return;
  os_mem_free(word_ptr<std::uint8_t>(loader_msg_word(m, LOADER_RELAY_BODY)));
  os_mem_free(word_ptr<std::uint8_t>(loader_msg_word(m, LOADER_RELAY_HEADERS)));
  // A shorter message has no originator word, and reading one would go past its end.
  if (ComMgr_MessageSize(m) >= LOADER_RELAY_SIZE)
    os_mem_free(word_ptr<char>(loader_msg_word(m, LOADER_RELAY_ORIGINATOR)));
  ComMgr_FreeMessage(m);
}

int loader_server_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  // A second call keeps the running server and its loads and only registers the object again.
  if (g_server.server) return ComMgr_RegisterObject(&g_server.cl.head, object_id, resource);
  g_server = LoaderServer{};
  // The class comes first, since the object has to be able to take messages once it is registered.
  g_server.cl.head.cls = &LoaderServer_Class;
  g_server.server = new Server(&g_server.cl.head);
  const int r = ComMgr_RegisterObject(&g_server.cl.head, object_id, resource);
  // Only a result of exactly 0 starts the pushes; other values are handed to the caller without
  // it.
  if (r == 0) g_server.server->start();
  return r;
}

void loader_server_destroy() {
  if (!g_server.server) return;
  // Unregistered first so that no new message finds the object, then disposed of, which deletes
  // the server, and then cleared for a new creation.
  ComMgr_UnregisterObject(&g_server.cl.head);
  Object_Send0(&g_server.cl.head, OBJ_DISPOSE);
  g_server = LoaderServer{};
}

Object* loader_server_object() { return g_server.server ? &g_server.cl.head : nullptr; }

// Also null while the server runs over the real stack.
FakeWspService* loader_server_fake() { return g_server.server ? g_server.server->fake() : nullptr; }

HttpLoader* loader_server_loader() { return g_server.server ? g_server.server->loader() : nullptr; }
