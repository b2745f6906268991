/*
 * Serves SMS requests that other objects send to the SMS server object, and hands received
 * messages to their clients. server_dispatch makes a client object for each request it serves; the
 * client parses the payload by a template into a record on the stack, passes it to the shared
 * SMSClient behaviour or to the handset's SMS path, and answers its requester with the request's
 * transaction byte. Clients are reference counted, so one kept by a registration outlives its
 * request. The client table and the single outstanding submit are shared state without locks.
 * SMSServer_Initialize must run before messages can arrive.
 */
#include "browser/sms/sms_server.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "browser/sms/sms_message.h"
#include "host/services/esim_trace.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/gsm_convert.h"
#include "platform/lib/sms_codec.h"
#include "platform/objects/com_mgr.h"
#include "platform/servers/sms/sms_send.h"
#include "platform/servers/sms/sms_server.h"
#include "port/byte_order.h"
#include "wap/wdp/wdp_sms.h"

namespace {

// An entry is free when client is null. A used entry holds one reference on its client and has a
// mask that is not zero, because registering with a zero mask clears the entry.
struct TableEntry {
  Object* client = nullptr;
  std::uint16_t mask = 0;
};

// Static storage: SMSServer_Initialize constructs the object in place, and it is not freed.
SMSBaseServer g_server;
bool g_registered = false;
std::array<TableEntry, SMS_CLIENT_TABLE> g_table{};
Object* g_plx_server = nullptr;
// While this is null, the records made for the DDI client are dropped.
void (*g_ddi_send)(std::uint8_t, const std::uint8_t*) = nullptr;
// A static object in the client table. It inherits SMSCL_REF and SMSCL_UNREF from SMSClient, which
// count nothing, so releasing its entry never frees it.
Object g_ddi{&SMSDDIClient_Class};
// The client whose submit is out on the handset's SMS path, and that submit's closing byte:
// one at a time, as the phone's SMS server takes one requester at a time.
Object* g_submit = nullptr;
// Kept apart from the submit record, because the SMS path does not get this byte; it goes back to
// the requester at the end of the answer.
std::uint8_t g_submit_closing = 0;
bool g_submit_hooks = false;

constexpr std::uint16_t kSubscribed[] = {COMMGR_KEY_LIST, 0x0813, 0x1459, 0x145A, 0x1484, 0x146F, 0x1470, 0x1485, 0};
constexpr const std::uint16_t* kFilters[] = {kSubscribed, nullptr};

constexpr std::uint8_t kUdhi = 0x40;

// In these templates the fifth value is the offset in the record and the sixth the number of
// bytes, as kNotifyTpl shows: its second step works on 4 bytes at offset 360. The lengths must
// match the arrays that the request handlers parse into.
constexpr MsgTplOp kRegisterTpl[] = {{MSGTPL_FIXED, 0, 0, 0, 0, 3, 0, nullptr}, {MSGTPL_END, 0, 0, 0, 0, 0, 0, nullptr}};
constexpr MsgTplOp kMaskTpl[] = {{MSGTPL_FIXED, 0, 0, 0, 0, 2, 0, nullptr}, {MSGTPL_END, 0, 0, 0, 0, 0, 0, nullptr}};
constexpr MsgTplOp kAckTpl[] = {{MSGTPL_FIXED, 0, 0, 0, 0, static_cast<std::uint16_t>(SMS_ACK_RECORD), 0, nullptr},
                                {MSGTPL_END, 0, 0, 0, 0, 0, 0, nullptr}};
constexpr MsgTplOp kCauseTpl[] = {{MSGTPL_FIXED, 0, 0, 0, 0, static_cast<std::uint16_t>(SMS_CAUSE_RECORD), 0, nullptr},
                                  {MSGTPL_END, 0, 0, 0, 0, 0, 0, nullptr}};
// The deliver part as the WDP layer reads it, then the notification's four bytes.
constexpr MsgTplOp kNotifyTpl[] = {
    {MSGTPL_FIXED, 0, 0, 0, 0, static_cast<std::uint16_t>(WDP_SMS_DELIVER_WIRE), 0, nullptr},
    {MSGTPL_FIXED, 0, 0, 0, static_cast<std::uint16_t>(SMS_SERVER_RECORD), 4, 0, nullptr},
    {MSGTPL_END, 0, 0, 0, 0, 0, 0, nullptr}};

Object* self() { return &g_server.cl.head; }
Object* current() { return sms_message_current(); }
// Each reference taken here needs one unref; the clients pair them in their init and dispose
// handlers.
Object* ref(Object* o) { return o ? word_ptr<Object>(Object_Send0(o, CL_GET_REF)) : nullptr; }
void unref(Object* o) {
  if (o) Object_Send0(o, CL_RELEASE_REF);
}
std::uint8_t resource_of(Object* o) { return o ? obj_cast<ConnLayer>(o)->resource : 0; }

// Null stands for a type without a message class, and cl_register turns it into SMS_REG_NO_ROOM.
const ClassDescriptor* class_of_type(std::uint8_t type) {
  if (type == SMS_TYPE_MT) return &MtMessage_Class;
  if (type == SMS_TYPE_DELIVERY) return &DeliveryMessage_Class;
  return nullptr;
}

// --- SMSClient ---------------------------------------------------------------------------

ObjWord cl_register(Object* self_, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // The record is three bytes: class type, a byte not read here, and the key. For example {101, 0,
  // 5} registers the client with MtMessage_Class under key 5.
  const auto* r = word_ptr<const std::uint8_t>(a);
  const ClassDescriptor* cls = class_of_type(r[0]);
  if (!cls) return SMS_REG_NO_ROOM;
  // A key byte of 101 asks for removal, so 101 cannot be registered as a key. The result 0 equals
  // SMS_REG_NEW, and qmx_register therefore reports a removal as a success.
  if (r[2] == 101) {
    Object_Send1(Class_AsObject(cls), SMSMSG_UNREGISTER, obj_word(self_));
    return 0;
  }
  return Object_Send2(Class_AsObject(cls), SMSMSG_REGISTER, obj_word(self_), r[2]);
}

// a points to the wanted mask and b, which may be null, to the place for the result. The result is
// the mask now in force; 0 means that the entry was removed, the table is full or no wanted bit is
// known.
ObjWord cl_table_register(Object* self_, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const std::uint16_t known =
      static_cast<std::uint16_t>(Object_Send0(Class_AsObject(&MtMessage_Class), SMSMSG_CLASS_MASK));
  // Bits the message class does not know are cut off first, so a mask made only of unknown bits
  // acts as a removal.
  const std::uint16_t mask = static_cast<std::uint16_t>(*word_ptr<const std::uint16_t>(a) & known);
  TableEntry* slot = nullptr;
  // SMSCL_SAME is asked instead of comparing pointers, because each request comes with a new
  // client object; two of them match when they speak for the same requester.
  for (TableEntry& e : g_table)
    if (e.client && Object_Send1(e.client, SMSCL_SAME, obj_word(self_))) slot = &e;
  // Only a client that is not in the table yet looks for a free entry, and it takes the first one.
  if (!slot)
    for (TableEntry& e : g_table)
      if (!e.client && !slot) slot = &e;
  std::uint16_t result = 0;
  if (slot && mask == 0 && slot->client) {
    // The entry is emptied before the reference is dropped, since that release may destroy the
    // client and the table must not point to it then.
    Object* former = slot->client;
    *slot = {};
    Object_Send0(former, SMSCL_UNREF);
  } else if (slot && mask != 0) {
    // A repeated registration puts the new client object in place of the old one, so later
    // notifications carry the transaction of the latest request. The new reference is taken before
    // the old one is released.
    if (slot->client != self_) {
      Object* former = slot->client;
      slot->client = word_ptr<Object>(Object_Send0(self_, SMSCL_REF));
      if (former) Object_Send0(former, SMSCL_UNREF);
    }
    slot->mask = mask;
    result = mask;
  }
  if (b) *word_ptr<std::uint16_t>(b) = result;
  return result;
}

ObjWord cl_ack(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (Object* m = current()) {
    // Without data from the client, the acknowledgement is a record of 174 zero bytes.
    std::array<std::uint8_t, SMS_ACK_RECORD> zero{};
    Object_Send1(m, SMSMSG_ACK, a ? a : obj_word(zero.data()));
    // SMSMSG_ACK does not stand for the end of the message here: it is deleted as a separate step,
    // and must not be used after that.
    Object_Delete(m);
  }
  return 0;
}

ObjWord cl_reject_or_hand_on(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Object* m = current();
  if (!m) return 0;
  const auto* r = word_ptr<const std::uint8_t>(a);
  // Only a record whose first byte is 1 rejects the message towards the network. Any other first
  // byte, or no record, leaves it to the handling of unclaimed messages. The message is not
  // deleted here, unlike in cl_ack.
  if (r && r[0] == 1) Object_Send1(m, SMSMSG_REJECT, a);
  else Object_Send0(m, SMSMSG_UNCLAIMED);
  return 0;
}

ObjWord cl_notify_all(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  ObjWord n = 0;
  // A client told may leave the table: walk a copy.
  const std::array<TableEntry, SMS_CLIENT_TABLE> table = g_table;
  for (const TableEntry& e : table)
    if (e.client && (e.mask & c)) {
      // a is the message and b the notification, passed on unchanged. An entry is told when it
      // shares at least one bit with c: mask 0x0300 matches c = 0x0100, mask 0x0200 does not. The
      // result counts the clients told.
      Object_Send2(e.client, SMSCL_NOTIFY, a, b);
      ++n;
    }
  return n;
}

ObjWord cl_same(Object* self_, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return obj_word(self_) == a; }
// Plain clients are not counted, which is why SMSCL_UNREF is a no-op in the map below. A class
// whose objects live on the heap has to override both, as SMSQMXClient does.
ObjWord cl_ref(Object* self_, std::uint32_t, ObjWord, ObjWord, ObjWord) { return obj_word(self_); }

constexpr MessageMapEntry kClientMap[] = {
    {SMSCL_REGISTER, cl_register},
    {SMSCL_TABLE_REGISTER, cl_table_register},
    {SMSCL_ACK, cl_ack},
    {SMSCL_REJECT_OR_HAND_ON, cl_reject_or_hand_on},
    {SMSCL_NOTIFY_ALL, cl_notify_all},
    {SMSCL_SAME, cl_same},
    {SMSCL_REF, cl_ref},
    {SMSCL_UNREF, Object_Nop},
    {0, nullptr}};

// --- SMSDDIClient ------------------------------------------------------------------------

void ddi_hand_over(std::uint8_t request, Object* message, const std::uint8_t* notification) {
  // The record starts as zeros and is filled by the message itself; only a notification changes it
  // afterwards.
  std::array<std::uint8_t, SMS_DDI_RECORD> r{};
  Object_Send1(message, SMSMSG_FILL_CLIENT, obj_word(r.data()));
  if (notification) {
    // The two notification bytes go in swapped order over the start of the record: {7, 0, 9} gives
    // r[0] = 9 and r[1] = 7. qmx_notify stores the same two bytes the other way round.
    r[0] = notification[2];
    r[1] = notification[0];
  }
  // The record is on this function's stack, so the hook must copy what it needs after it returns.
  if (g_ddi_send) g_ddi_send(request, r.data());
}

ObjWord ddi_deliver(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ddi_hand_over(SMS_DDI_DELIVER, word_ptr<Object>(a), nullptr);
  return 0;
}
ObjWord ddi_notify(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ddi_hand_over(SMS_DDI_NOTIFY, word_ptr<Object>(a), word_ptr<const std::uint8_t>(b));
  return 0;
}
ObjWord ddi_table_register(Object* self_, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  // The caller's mask is ignored, so SMSServer_Initialize can pass 0 for it. The mask 0x100 is the
  // one that SMSMSG_NOTIFY uses when it is given 0.
  const std::uint16_t mask = 0x100;
  return Object_SendSuper(&SMSDDIClient_Class, self_, id, obj_word(&mask), b, 0);
}

constexpr MessageMapEntry kDdiMap[] = {{SMSCL_DELIVER, ddi_deliver},
                                       {SMSCL_NOTIFY, ddi_notify},
                                       {SMSCL_TABLE_REGISTER, ddi_table_register},
                                       {0, nullptr}};

// --- SMSQMXClient ------------------------------------------------------------------------

SMSQMXClient* qmx(Object* o) { return obj_cast<SMSQMXClient>(o); }

// Takes over the block m: it is either sent to the requester or freed, and the caller must not
// touch it again. A null block is ignored.
void answer(Object* o, std::uint8_t* m) {
  SMSQMXClient* c = qmx(o);
  if (!m) return;
  // Byte 0 is written here for every answer, so the code that builds a message can leave it 0.
  m[0] = c->transaction;
  if (c->requester) Object_Send(c->requester, CL_SEND_RESP, obj_word(c->server), obj_word(m), 0);
  else ComMgr_FreeMessage(m);
}
// The layout is the transaction, the message id, then the given bytes; two bytes make a block of
// four.
std::uint8_t* small(std::uint8_t id, std::initializer_list<std::uint8_t> bytes) {
  std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(2 + bytes.size()));
  m[0] = 0;
  m[1] = id;
  std::copy(bytes.begin(), bytes.end(), m + 2);
  return m;
}
// A request served: the client's own hold ends.
void done(Object* o) { Object_Delete(o); }

ObjWord qmx_init(Object* self_, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  SMSQMXClient* q = qmx(self_);
  // The client holds references on both objects for its whole life, so they can still be used when
  // a late report or notification is answered.
  q->requester = ref(word_ptr<Object>(b));
  q->server = ref(word_ptr<Object>(c));
  q->transaction = 0;
  // This one reference belongs to the creator and is given up by done.
  q->refs = 1;
  return obj_word(self_);
}

ObjWord qmx_delete(Object* self_, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SMSQMXClient* q = qmx(self_);
  // Handles both OBJ_DELETE and SMSCL_UNREF, so deleting means giving up one reference. A client
  // that was just put in the table has two; done lowers them to one and the client lives on.
  if (q->refs > 1) {
    --q->refs;
    return 0;
  }
  q->refs = 0;
  // The references to requester and server are released while the memory is still valid. The final
  // free requires that the client came from the heap.
  Object_Send0(self_, OBJ_DISPOSE);
  os_mem_free(self_);
  return 0;
}

ObjWord qmx_dispose(Object* self_, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SMSQMXClient* q = qmx(self_);
  unref(q->requester);
  unref(q->server);
  q->requester = q->server = nullptr;
  return 0;
}

ObjWord qmx_ref(Object* self_, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ++qmx(self_)->refs;
  return obj_word(self_);
}

ObjWord qmx_same(Object* self_, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* other = word_ptr<Object>(a);
  if (other == self_) return 1;
  // The class is tested before the other object's fields are read, since the table can also hold
  // the DDI client, which has no requester.
  if (!other || !Object_Send1(other, OBJ_IS_KIND_OF, obj_word(&SMSQMXClient_Class))) return 0;
  Object* mine = qmx(self_)->requester;
  Object* theirs = qmx(other)->requester;
  // Clients with different requester objects are still the same when both report the same address.
  // A missing requester matches nothing except the identical client object.
  return mine && theirs && Object_Send0(mine, CL_GET_ADDRESS) == Object_Send0(theirs, CL_GET_ADDRESS);
}

ObjWord qmx_register(Object* self_, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  const auto* payload = word_ptr<const std::uint8_t>(a);
  // The transaction is stored before anything can fail, so that a refusal also reaches the right
  // request.
  qmx(self_)->transaction = payload[0];
  std::array<std::uint8_t, 3> r{};
  ObjWord result = SMS_REG_NO_ROOM;
  // A payload that does not fit the template keeps SMS_REG_NO_ROOM and is answered with the
  // general refusal.
  if (MsgTpl_ParseMessage(payload, r.data(), kRegisterTpl) >= 0)
    result = Object_SendSuper(&SMSQMXClient_Class, self_, id, obj_word(r.data()), 0, 0);
  if (result <= SMS_REG_UPDATED) answer(self_, small(SMS_ANSWER_REGISTERED, {static_cast<std::uint8_t>(result)}));
  else if (result == SMS_REG_IN_USE) answer(self_, small(SMS_ANSWER_REFUSED, {SMS_REFUSED_KEY_IN_USE}));
  else answer(self_, small(SMS_ANSWER_REFUSED, {SMS_REFUSED_GENERAL}));
  // Drops only the creator's hold. If the registration took a reference, the client stays alive;
  // otherwise it is gone, so only the local result is used afterwards.
  done(self_);
  return result;
}

ObjWord qmx_table_register(Object* self_, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  const auto* payload = word_ptr<const std::uint8_t>(a);
  qmx(self_)->transaction = payload[0];
  // A two-byte field is a number: the template reads it in machine order.
  std::uint16_t mask = 0, result = 0;
  if (MsgTpl_ParseMessage(payload, &mask, kMaskTpl) >= 0) {
    Object_SendSuper(&SMSQMXClient_Class, self_, id, obj_word(&mask), obj_word(&result), 0);
  }
  // The mask goes out high byte first: 0x0100 becomes 1, 0. A payload that cannot be parsed gets
  // the same kind of answer with mask 0.
  answer(self_, small(SMS_ANSWER_TABLE, {static_cast<std::uint8_t>(result >> 8), static_cast<std::uint8_t>(result)}));
  done(self_);
  return result;
}

ObjWord qmx_ack_request(Object* self_, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* payload = word_ptr<const std::uint8_t>(a);
  qmx(self_)->transaction = payload[0];
  std::array<std::uint8_t, SMS_ACK_RECORD> r{};
  // The requester gets no answer to this request, and a payload that does not fit the template has
  // no effect on the current message.
  if (MsgTpl_ParseMessage(payload, r.data(), kAckTpl) >= 0) Object_Send1(self_, SMSCL_ACK, obj_word(r.data()));
  done(self_);
  return 0;
}

ObjWord qmx_reject_request(Object* self_, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* payload = word_ptr<const std::uint8_t>(a);
  qmx(self_)->transaction = payload[0];
  std::array<std::uint8_t, SMS_CAUSE_RECORD> r{};
  // As with the acknowledgement, a payload that cannot be parsed changes nothing; it is not taken
  // as a request to hand the message on.
  if (MsgTpl_ParseMessage(payload, r.data(), kCauseTpl) >= 0)
    Object_Send1(self_, SMSCL_REJECT_OR_HAND_ON, obj_word(r.data()));
  done(self_);
  return 0;
}

ObjWord qmx_unsupported(Object* self_, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  qmx(self_)->transaction = word_ptr<const std::uint8_t>(a)[0];
  answer(self_, small(SMS_ANSWER_UNSUPPORTED, {}));
  done(self_);
  return 0;
}

// The submit's answer: the phone's record (n bytes of it) and the submit's closing byte.
void submit_answer(Object* client, std::uint8_t id, const std::uint8_t* record, std::size_t n, std::size_t size,
                   std::uint8_t closing) {
  // size counts the record with its closing byte, so the phone's record can fill at most size - 1
  // bytes. With size 6 and n 5 the block has 8 bytes: the record in bytes 2 to 6 and the closing
  // byte in byte 7. A shorter or missing record leaves zeros.
  std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(2 + size));
  std::memset(m, 0, 2 + size);
  m[1] = id;
  if (record) std::memcpy(m + 2, record, std::min(n, size - 1));
  m[2 + size - 1] = closing;
  answer(client, m);
}

// The phone's SMS server reports the end of a submit as 3113 (sent) or 3114 (failed) with its
// record; while the object world's submit is out, the report is its own, and the messages
// application (whose sending notes those events drive) never sees it.
std::uint16_t hook_submit_report(std::uint16_t code) {
  Object* client = g_submit;
  // Reports of submits that were not started by qmx_submit pass unchanged.
  if (!client) return code;
  // The slot is freed before the answer goes out, and the closing byte is copied as well, because
  // the requester may start its next submit while it handles the answer.
  g_submit = nullptr;
  auto* record = reinterpret_cast<std::uint8_t*>(UiEventArgs.arg[0]);
  const std::uint8_t closing = g_submit_closing;
  if (code == SMS_EVENT_SENT)
    submit_answer(client, SMS_ANSWER_SUBMIT_CONFIRM, record, SMS_SEND_ACK, SMS_SUBMIT_CONFIRM_RECORD, closing);
  else
    submit_answer(client, SMS_ANSWER_SUBMIT_FAILURE, record, SMS_SEND_ERROR, SMS_SUBMIT_FAILURE_RECORD, closing);
  // The event is consumed here, so its record is freed here too; the argument is cleared so that
  // nobody uses the freed block.
  os_mem_free(record);
  UiEventArgs.arg[0] = 0;
  // Ends the hold that qmx_submit left open.
  done(client);
  return UI_EVENT_NONE;
}
constexpr UiEventHookEntry kSubmitHooks[] = {{SMS_EVENT_SENT, UI_HOOK_BEFORE_APPL, hook_submit_report},
                                             {SMS_EVENT_SEND_FAILED, UI_HOOK_BEFORE_APPL, hook_submit_report}};

// A submit from the WDP layer: its record goes through the handset's SMS path (the emulator's
// outgoing SMS file, then the phone's SMS server), and the client waits for the report.
ObjWord qmx_submit(Object* self_, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* payload = word_ptr<const std::uint8_t>(a);
  qmx(self_)->transaction = payload[0];
  std::array<std::uint8_t, WDP_SMS_SUBMIT_RECORD> r{};
  // A submit counts as whole only when the template fits and the first byte of the record is 2.
  const bool whole = MsgTpl_ParseMessage(payload, r.data(), WDP_SMS_SUBMIT_TEMPLATE) >= 0 && r[0] == 2;
  // There is one slot for a waiting client, and the handset's path may also be busy with a message
  // of the phone itself. Either case is refused at once; nothing is queued.
  if (!whole || g_submit || sms_busy()) {
    // The phone's own answer to a requester it cannot serve now: {0, 3 (busy)}.
    EsimTrace(whole ? "SMSServer: submit refused, another is on its way\n" : "SMSServer: short submit refused\n");
    const std::uint8_t busy[SMS_SEND_ERROR] = {0, 3, 0, 0, 0};
    // The closing byte is returned only from a whole record; otherwise the answer ends with 0.
    submit_answer(self_, SMS_ANSWER_SUBMIT_FAILURE, busy, sizeof busy, SMS_SUBMIT_FAILURE_RECORD,
                  whole ? r[WDP_SMS_SUBMIT_CLOSING] : 0);
    done(self_);
    return 0;
  }
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SUBMIT_RECORD_SIZE));
  std::memset(record, 0, SMS_SUBMIT_RECORD_SIZE);
  // Copies just the bytes in front of the closing byte; the rest of the larger record stays zero.
  std::memcpy(record, r.data(), WDP_SMS_SUBMIT_CLOSING);
  // The hooks are added with the first submit and stay until the reset. The flag prevents a second
  // registration, which would run the hook twice for a report.
  if (!g_submit_hooks) {
    ui_event_hooks_add(kSubmitHooks, std::size(kSubmitHooks));
    g_submit_hooks = true;
  }
  // Client and closing byte are set before the send, so the report finds them however early it
  // comes.
  g_submit = self_;  // the client's hold lasts until the report
  g_submit_closing = r[WDP_SMS_SUBMIT_CLOSING];
  sms_send_message(nullptr, record);  // the SMS path owns the record now
  return 0;
}

ObjWord qmx_deliver(Object* self_, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* message = word_ptr<Object>(a);
  if (!qmx(self_)->server) {
    // A client without a server cannot answer, so the current message goes on as unclaimed, since
    // the argument 0 carries no reject record.
    Object_Send1(self_, SMSCL_REJECT_OR_HAND_ON, 0);
    return 0;
  }
  std::array<std::uint8_t, SMS_SERVER_RECORD> r{};
  Object_Send2(message, SMSMSG_FILL_RECORD, 0, obj_word(r.data()));
  // The message goes out as an answer to the client's last request, with that transaction. The
  // client is not released here, so a registered one can take further messages.
  answer(self_, MsgTpl_BuildMessage(SMS_ANSWER_DELIVER, r.data(), WDP_SMS_DELIVER_TEMPLATE));
  return 0;
}

ObjWord qmx_notify(Object* self_, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* message = word_ptr<Object>(a);
  const auto* note = word_ptr<const std::uint8_t>(b);
  std::array<std::uint8_t, SMS_NOTIFY_RECORD> r{};
  Object_Send2(message, SMSMSG_FILL_RECORD, 0, obj_word(r.data()));
  // Behind the 360 bytes of the server record come the client kind, high byte first, at 360 and
  // 361, then two notification bytes at 362 and 363. Without a notification these two stay 0.
  store_be16(&r[SMS_SERVER_RECORD], static_cast<std::uint16_t>(Object_Send0(message, SMSMSG_CLIENT_KIND)));
  if (note) {
    r[SMS_SERVER_RECORD + 2] = note[0];
    r[SMS_SERVER_RECORD + 3] = note[2];
  }
  answer(self_, MsgTpl_BuildMessage(SMS_ANSWER_NOTIFY, r.data(), kNotifyTpl));
  return 0;
}

constexpr MessageMapEntry kQmxMap[] = {
    {OBJ_INIT, qmx_init},
    {OBJ_DELETE, qmx_delete},
    {OBJ_DISPOSE, qmx_dispose},
    {SMSCL_UNREF, qmx_delete},
    {SMSCL_REF, qmx_ref},
    {SMSCL_SAME, qmx_same},
    {SMSCL_REGISTER, qmx_register},
    {SMSCL_TABLE_REGISTER, qmx_table_register},
    {SMSCL_ACK_REQUEST, qmx_ack_request},
    {SMSCL_REJECT_REQUEST, qmx_reject_request},
    {SMSCL_UNSUPPORTED, qmx_unsupported},
    {SMSCL_SUBMIT, qmx_submit},
    {SMSCL_DELIVER, qmx_deliver},
    {SMSCL_NOTIFY, qmx_notify},
    {0, nullptr}};

// --- SMSPLXClient ------------------------------------------------------------------------

// Made for a port-addressed message, the client answers the WDP layer in the name of the
// server, so the message reaches the layer as message 17 under resource 2.
ObjWord plx_init(Object* self_, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  SMSQMXClient* q = qmx(self_);
  // Both arguments are optional: plx_for_message passes neither and gets the WDP layer's object
  // and the stored server, while server_dispatch passes the real sender and itself.
  q->requester = b ? ref(word_ptr<Object>(b)) : ComMgr_GetObject(SMS_WDP_RESOURCE);
  q->server = ref(word_ptr<Object>(c ? c : obj_word(g_plx_server)));
  q->transaction = 0;
  q->refs = 1;
  return obj_word(self_);
}

ObjWord plx_deliver(Object* self_, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  EsimTrace("SMSPLX:: port-addressed message to the WDP layer\n");
  Object_SendSuper(&SMSPLXClient_Class, self_, id, a, 0, 0);
  // The WDP layer answers no deliver record: it has the datagram, so the network gets its
  // acknowledgement here and the queue moves on.
  if (current() == word_ptr<Object>(a)) Object_Send1(self_, SMSCL_ACK, 0);
  // Such a client serves one message and destroys itself, so the sender of SMSCL_DELIVER must not
  // use it afterwards.
  Object_Delete(self_);
  return 0;
}

ObjWord plx_server_set(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  g_plx_server = word_ptr<Object>(a);
  return 0;
}

ObjWord plx_for_message(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* message = word_ptr<Object>(a);
  // The class is tested first because only a delivery message has the deliver part read below. The
  // result is a new client for the caller, or 0 when the message is not port-addressed.
  if (!message || !Object_Send1(message, OBJ_IS_KIND_OF, obj_word(&DeliveryMessage_Class))) return 0;
  if (!sms_port_addressed(obj_cast<DeliveryMessage>(message)->deliver.data())) return 0;
  return obj_word(Object_New(&SMSPLXClient_Class, nullptr, 0, 0));
}

constexpr MessageMapEntry kPlxMap[] = {{OBJ_INIT, plx_init},
                                       {SMSCL_DELIVER, plx_deliver},
                                       {SMSCL_PLX_SERVER_SET, plx_server_set},
                                       {SMSCL_PLX_FOR_MESSAGE, plx_for_message},
                                       {0, nullptr}};

// --- SMSBaseServer and SMSServer ---------------------------------------------------------

ObjWord base_answer(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  std::uint8_t* m = ComMgr_AllocMessage(3);
  m[0] = static_cast<std::uint8_t>(a);
  m[1] = static_cast<std::uint8_t>(b);
  m[2] = static_cast<std::uint8_t>(c);
  return obj_word(m);
}

ObjWord base_recv(Object* self_, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* payload = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  if (key == 0x0813) {
    // Byte 3 is read only when the message is long enough. Bytes 2 and 3 of {4, 7} set the status
    // to 7, a byte 2 of 2, 3 or 5 sets it to 0, and other values leave it as it was.
    if (ComMgr_MessageSize(payload) >= 4 && payload[2] != 0) {
      auto* s = obj_cast<SMSBaseServer>(self_);
      if (payload[2] == 1 || payload[2] == 4) s->status = payload[3];
      else if (payload[2] == 2 || payload[2] == 3 || payload[2] == 5) s->status = 0;
    }
    ComMgr_FreeMessage(payload);
    return 0;
  }
  // From here the dispatcher owns the payload and must free it or pass it on.
  Object_Send(self_, SMSSRV_DISPATCH, a, b, c);
  return 0;
}

constexpr MessageMapEntry kBaseMap[] = {{SMSSRV_ANSWER, base_answer}, {CL_RECV_MESSAGE, base_recv}, {0, nullptr}};

Object* new_client(const ClassDescriptor* cls, Object* requester) {
  return Object_New(cls, nullptr, obj_word(requester), obj_word(self()));
}

ObjWord server_dispatch(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* sender = word_ptr<Object>(a);
  auto* payload = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  const std::size_t size = ComMgr_MessageSize(payload);
  switch (key) {
    case 0x1484:
      // The message object takes the block.
      Object_Send1(Class_AsObject(&MtMessage_Class), SMSMSG_ARRIVED, b);
      // Returns past the common free below, which would otherwise release a block the message
      // object now owns.
      return 0;
    case 0x1485:
      Object_Send0(Class_AsObject(&MtMessage_Class), SMSMSG_DROP_CURRENT);
      break;
    case 0x1459: case 0x145A:
    case 0x1212: case 0x1213:  // nothing to serve: no client is made
      break;
    case 0x1405: case 0x1406: case 0x14C9: case 0x14CA:
      // The first byte tells whether this is an answer to the message class's own transaction,
      // 100. Other messages with these keys fall through and are answered as unsupported. The
      // payload is freed after the call, so the class must not keep it.
      if (size >= 1 && payload[0] == SMS_PHONE_TRANSACTION) {
        Object_Send(Class_AsObject(&MtMessage_Class), CL_RECV_MESSAGE, a, b, c);
        break;
      }
      [[fallthrough]];
    default: {
      const ClassDescriptor* cls = &SMSQMXClient_Class;
      std::uint32_t request = SMSCL_UNSUPPORTED;
      // A payload of one byte has a transaction but no room for a request, so it is treated as key
      // 0 and answered as unsupported.
      switch (size < 2 ? 0 : key) {
        case 0x0201: request = SMSCL_SUBMIT; break;
        case 0x020D: request = SMSCL_REGISTER; break;
        case 0x0212: request = SMSCL_ACK_REQUEST; break;
        case 0x0213: request = SMSCL_REJECT_REQUEST; break;
        case 0x0267: request = SMSCL_TABLE_REGISTER; break;
        default: break;
      }
      if ((key == 0x0212 || key == 0x0213) && resource_of(sender) == SMS_PLX_REQUESTER_RESOURCE)
        cls = &SMSPLXClient_Class;
      // An empty payload gets no client, because every request handler reads byte 0. The client is
      // not deleted here: it ends itself when served, or waits for the submit report.
      if (size >= 1)
        if (Object* client = new_client(cls, sender)) Object_Send1(client, request, b);
      break;
    }
  }
  ComMgr_FreeMessage(payload);
  return 0;
}

ObjWord server_init(Object* self_, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  auto* s = obj_cast<SMSBaseServer>(self_);
  // The status stays 99 until a message with key 0x0813 changes it in base_recv.
  s->status = 99;
  s->given = nullptr;
  return obj_word(self_);
}

constexpr MessageMapEntry kServerMap[] = {{OBJ_INIT, server_init}, {SMSSRV_DISPATCH, server_dispatch}, {0, nullptr}};

bool hex(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A text header: the prefix, then `short_count` or `long_count` hexadecimal digits (no more
// than `long_count` counted), then a space.
bool text_header(const std::uint8_t* t, std::size_t n, const char* prefix, std::size_t short_count,
                 std::size_t long_count) {
  // With "//SCKL" and counts 4 and 14, "//SCKL1234 " matches, but five digits do not. Of fifteen
  // digits only 14 are counted, and the next character is then no space. A text that ends right
  // after the digits does not match either.
  const std::size_t p = std::strlen(prefix);
  if (n < p || std::memcmp(t, prefix, p) != 0) return false;
  std::size_t digits = 0;
  while (p + digits < n && digits < long_count && hex(t[p + digits])) ++digits;
  if (digits != short_count && digits != long_count) return false;
  return p + digits < n && t[p + digits] == ' ';
}

}  // namespace

// In each descriptor the number after the map is its count of entries without the closing zero
// entry; it has to change together with the map.
const ClassDescriptor SMSBaseServer_Class = {&SMSBaseServer_Class, &ConnLayer_Class, kBaseMap, 2,
                                             sizeof(SMSBaseServer), "SMSBaseServer"};
const ClassDescriptor SMSServer_Class = {&SMSServer_Class, &SMSBaseServer_Class, kServerMap, 2, sizeof(SMSBaseServer),
                                         "SMSServer"};
const ClassDescriptor SMSClient_Class = {&SMSClient_Class, &Object_Class, kClientMap, 8, sizeof(Object), "SMSClient"};
const ClassDescriptor SMSDDIClient_Class = {&SMSDDIClient_Class, &SMSClient_Class, kDdiMap, 3, sizeof(Object),
                                            "SMSDDIClient"};
const ClassDescriptor SMSQMXClient_Class = {&SMSQMXClient_Class, &SMSClient_Class, kQmxMap, 14, sizeof(SMSQMXClient),
                                            "SMSQMXClient"};
const ClassDescriptor SMSPLXClient_Class = {&SMSPLXClient_Class, &SMSQMXClient_Class, kPlxMap, 4,
                                            sizeof(SMSPLXClient), "SMSPLXClient"};

// Decides from the deliver part whether a message is meant for a port: by its user data header if
// it has one, otherwise by a known header at the start of the text.
bool sms_port_addressed(const std::uint8_t* d) {
  const std::uint8_t* ud = d + SMS_DP_UD;
  if (d[SMS_DP_FIRST_OCTET] & kUdhi) {
    // The first byte gives the header's length without itself. For 06 05 04 0B 84 23 F0 the end is
    // 7; the element 5 with length 4 names ports and moves i from 1 to 7, so the result is true.
    const std::size_t end = 1u + ud[0];
    if (end > SMS_DP_UD_BYTES) return false;
    bool ports = false;
    std::size_t i = 1;
    while (i + 2 <= end) {
      const std::uint8_t iei = ud[i], len = ud[i + 1];
      // An element that reaches beyond the header makes the whole header invalid, even when ports
      // were found before it.
      if (i + 2 + len > end) return false;
      if ((iei == 4 && len == 2) || (iei == 5 && len == 4) || iei == 9) ports = true;
      i += 2u + len;
    }
    // All elements must fill the header exactly; a single byte left over gives false.
    return ports && i == end;
  }
  const std::uint8_t dcs = d[SMS_DP_DCS];
  // Only data codings with the 7-bit default alphabet can carry a text header, so 8-bit and UCS-2
  // messages end here.
  if (!(dcs < 4 || (dcs >= 0xF0 && dcs <= 0xF3))) return false;
  // The length field counts septets here. It comes from the message, so it is limited to the size
  // of the buffer.
  const std::size_t n = std::min<std::size_t>(d[SMS_DP_UDL], SMS_MAX_SEPTETS);
  std::array<std::uint8_t, SMS_MAX_SEPTETS> t{};
  sms_unpack_7bit(t.data(), ud, n);
  gsm_text_convert(GSM_CONVERT_TO_LOCAL, t.data(), n);
  if (text_header(t.data(), n, "//SCKL", 4, 14) || text_header(t.data(), n, "//SCK", 2, 10)) return true;
  constexpr char kCard[] = "Business Card";
  const std::size_t k = sizeof kCard - 1;
  // n > k makes sure that the character behind the 13 letters and spaces of the card title exists
  // before it is read.
  return n > k && std::memcmp(t.data(), kCard, k) == 0 && (t[k] == ' ' || t[k] == '\n');
}

void sms_ddi_hook_set(void (*phone_sms_send)(std::uint8_t, const std::uint8_t*)) { g_ddi_send = phone_sms_send; }

int SMSServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  // A repeated call succeeds without doing anything. After a failed registration the flag stays
  // false, so the call can be made again.
  if (g_registered) return 0;
  Object_New(&SMSServer_Class, &g_server);
  if (ComMgr_RegisterObject(self(), SMS_SERVER_OBJECT_ID, SMS_SERVER_RESOURCE) != 0) return -1;
  ComMgr_SetFilterList(self(), kFilters);
  g_registered = true;
  // The steps from here on pass on the server object, so they run only once it is registered. The
  // last one puts the DDI client in the table and needs no result, hence the null pointer.
  sms_message_sender_set(self());
  Object_Send1(Class_AsObject(&SMSPLXClient_Class), SMSCL_PLX_SERVER_SET, obj_word(self()));
  Object_Send2(&g_ddi, SMSCL_TABLE_REGISTER, 0, 0);
  return 0;
}

Object* sms_server_object() { return g_registered ? self() : nullptr; }
std::uint8_t sms_server_status() { return g_server.status; }

std::size_t sms_client_table_count() {
  return static_cast<std::size_t>(std::count_if(g_table.begin(), g_table.end(), [](const TableEntry& e) { return e.client; }));
}

bool sms_server_submit_pending() { return g_submit != nullptr; }

// Brings the server back to its state before start-up. An outstanding submit is dropped without an
// answer to its requester, and its hooks are removed so that a later submit can add them again.
void sms_server_objects_reset() {
  if (g_submit) Object_Delete(g_submit);
  g_submit = nullptr;
  g_submit_closing = 0;
  if (g_submit_hooks) ui_event_hooks_remove(kSubmitHooks, std::size(kSubmitHooks));
  g_submit_hooks = false;
  if (g_registered) ComMgr_UnregisterObject(self());
  g_registered = false;
  sms_message_reset();
  for (TableEntry& e : g_table) {
    // Releases the table's hold, which frees counted clients that nobody else references; for the
    // static DDI client it does nothing.
    if (e.client) Object_Send0(e.client, SMSCL_UNREF);
    e = {};
  }
  g_plx_server = nullptr;
  g_ddi_send = nullptr;
}
