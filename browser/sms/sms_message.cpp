/*
 * Holds incoming short messages as objects and decides who gets each one. mt_arrived turns a raw
 * payload into an object and puts it in a queue of two, of which only the front is processed.
 * Processing offers the message to the SIM, acknowledges it at once, hands it to a client or posts
 * it to the phone's server, whose answer returns through mt_recv. Deleting the front object moves
 * the queue on. DeliveryMessage overrides MtMessage, which builds on TextMessage, and the class
 * objects take arrivals and registrations. The queue, client table, hooks and sender are shared by
 * all messages.
 */
#include "browser/sms/sms_message.h"

#include <algorithm>
#include <cstring>

#include "browser/sms/sms_server.h"
#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/gsm_convert.h"
#include "platform/lib/sms_codec.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "port/byte_order.h"

// One fixed block of SMS_UNCLAIMED_RECORD bytes, which must match the record mt_unclaimed builds.
const MsgTplOp SMS_UNCLAIMED_TEMPLATE[] = {
    {MSGTPL_FIXED, 0, 0, 0, 0, static_cast<std::uint16_t>(SMS_UNCLAIMED_RECORD), 0, nullptr},
    {MSGTPL_END, 0, 0, 0, 0, 0, 0, nullptr}};

namespace {

// A null client marks a free place. A filled one holds a reference taken with SMSCL_REF, to be
// given back with SMSCL_UNREF when the place is emptied.
struct ClientEntry {
  Object* client = nullptr;
  std::uint16_t key = 0;
};
// Ties the type byte of a raw payload to the class created for it, and keeps the clients
// registered with that class.
struct ClassInfo {
  const ClassDescriptor* cls;
  std::uint8_t type;
  std::array<ClientEntry, SMS_CLIENTS_PER_CLASS> clients{};
};

// Looked up by type in this order.
std::array<ClassInfo, 2> g_classes = {{{&DeliveryMessage_Class, SMS_TYPE_DELIVERY, {}},
                                       {&MtMessage_Class, SMS_TYPE_MT, {}}}};
// The front message comes first. The second place is filled only while the first is;
// remove_from_queue keeps this by moving the second up.
std::array<Object*, 2> g_queue{};
SmsMessageHooks g_hooks;
// The phone's server object, or null. It gets the memory-full notice and is named as the sender of
// posted unclaimed messages.
Object* g_sender = nullptr;

constexpr std::uint8_t kDataDownloadPid = 0x7F;
constexpr std::uint8_t kUdhi = 0x40;
constexpr std::uint8_t kIeSpecialIndication = 0x01;

// Climbs the parents, so a subclass without an entry gets its nearest listed ancestor. TextMessage
// has none in its chain and gives null.
ClassInfo* info_of_class(const ClassDescriptor* cls) {
  for (; cls; cls = cls->parent)
    for (ClassInfo& c : g_classes)
      if (c.cls == cls) return &c;
  return nullptr;
}
ClassInfo* info_of(Object* o) { return info_of_class(object_class(o)); }
// A class descriptor starts with a pointer to itself, so an object that is its own class is a
// class object and not a message.
bool is_class(Object* o) { return object_class(o) == reinterpret_cast<const ClassDescriptor*>(o); }

TextMessage* tm(Object* o) { return obj_cast<TextMessage>(o); }
DeliveryMessage* dm(Object* o) { return obj_cast<DeliveryMessage>(o); }
const std::uint8_t* dp(Object* o) { return dm(o)->deliver.data(); }

std::uint8_t dcs_of(Object* o) { return dp(o)[SMS_DP_DCS]; }
std::uint8_t class_of(Object* o) { return sms_message_class(dcs_of(o)); }

// With no hook set, a class 2 download message takes the ordinary path to clients and server.
bool sim_download(Object* o) {
  return dp(o)[SMS_DP_PID] == kDataDownloadPid && class_of(o) == 2 && g_hooks.sim_data_download_offered &&
         g_hooks.sim_data_download_offered();
}

// A waiting message leaves without touching the front. When the front leaves, the second moves up
// before it is told to process, because processing does nothing for an object that is not
// g_queue[0]. An object in neither place, such as a refused third message, changes nothing.
void remove_from_queue(Object* o) {
  if (g_queue[1] == o) g_queue[1] = nullptr;
  if (g_queue[0] != o) return;
  g_queue[0] = g_queue[1];
  g_queue[1] = nullptr;
  if (g_queue[0]) Object_Send0(g_queue[0], SMSMSG_PROCESS);
}

void trace_record(const char* what, const std::uint8_t* r, std::size_t n) {
  EsimTrace("SMSMSG:: %s", what);
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 8); ++i) EsimTrace(" %02x", r[i]);
  EsimTrace("\n");
}

// A null record becomes zeros, so the handler can read SMS_ACK_RECORD bytes in either case.
void ack(Object* o, const std::uint8_t* record) {
  std::array<std::uint8_t, SMS_ACK_RECORD> zero{};
  Object_Send1(o, SMSMSG_ACK, obj_word(record ? record : zero.data()));
}
// Cause bytes left out are zero, and an empty list sends 0 in place of a record. mt_reject deletes
// the object, so a caller must not touch it afterwards.
void reject(Object* o, std::initializer_list<std::uint8_t> cause) {
  std::array<std::uint8_t, SMS_CAUSE_RECORD> r{};
  std::copy(cause.begin(), cause.end(), r.begin());
  Object_Send1(o, SMSMSG_REJECT, cause.size() ? obj_word(r.data()) : 0);
}

// --- TextMessage -------------------------------------------------------------------------

ObjWord tm_type(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  // 0xFF stands for a class that has no entry in g_classes, neither itself nor through a parent.
  const ClassInfo* c = info_of(self);
  return c ? c->type : 0xFF;
}

ObjWord tm_fill_info(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* r = word_ptr<SmsInfoRecord>(a);
  *r = SmsInfoRecord{};
  r->type = static_cast<std::uint8_t>(Object_Send0(self, SMSMSG_TYPE));
  r->centre = tm(self)->centre;
  // The size counts characters including the terminator, so a longer text is cut to fit the
  // record.
  Object_Send2(self, SMSMSG_COPY_TEXT, obj_word(r->text.data()), r->text.size());
  return 0;
}

// Uses the same places as tm_fill_record, so tm_set_address can read back either form.
ObjWord tm_get_address(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* r = word_ptr<std::uint8_t>(a);
  r[0] = static_cast<std::uint8_t>(Object_Send0(self, SMSMSG_TYPE));
  std::memcpy(r + SMS_SR_ADDRESS, tm(self)->centre.data(), SMS_ADDRESS_BYTES);
  return 0;
}

// Serves SMSMSG_SET_FROM_RECORD too. The type byte of the record is not compared with this
// object's type.
ObjWord tm_set_address(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  std::memcpy(tm(self)->centre.data(), word_ptr<std::uint8_t>(a) + SMS_SR_ADDRESS, SMS_ADDRESS_BYTES);
  return 0;
}

// Clears SMS_SERVER_RECORD bytes, so the buffer must be at least that long. Only 'f' changes the
// result, by taking the place of the type; the values 0 and 3 used below give the same record.
ObjWord tm_fill_record(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* r = word_ptr<std::uint8_t>(b);
  std::memset(r, 0, SMS_SERVER_RECORD);
  r[0] = a == 'f' ? 'f' : static_cast<std::uint8_t>(Object_Send0(self, SMSMSG_TYPE));
  std::memcpy(r + SMS_SR_ADDRESS, tm(self)->centre.data(), SMS_ADDRESS_BYTES);
  return 0;
}

// Copies at most b - 1 characters and returns how many: with b 5, a text of ten gives four
// characters, a zero and the result 4. The text from SMSMSG_GET_TEXT belongs to this method, which
// frees it after the copy.
ObjWord tm_copy_text(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* out = word_ptr<Ucs2Char>(a);
  if (!out || b == 0) return 0;
  out[0] = 0;
  auto* text = word_ptr<Ucs2Char>(Object_Send0(self, SMSMSG_GET_TEXT));
  if (!text) return 0;
  std::size_t n = 0;
  while (n + 1 < b && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  os_mem_free(text);
  return n;
}

// A message without text answers 0, which leaves tm_copy_text with an empty result and nothing to
// free.
ObjWord tm_get_text(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 0; }

ObjWord tm_init(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  tm(self)->centre = {};
  return obj_word(self);
}

constexpr MessageMapEntry kTextMap[] = {
    {OBJ_INIT, tm_init},
    {SMSMSG_FILL_INFO, tm_fill_info},
    {SMSMSG_GET_ADDRESS, tm_get_address},
    {SMSMSG_SET_ADDRESS, tm_set_address},
    {SMSMSG_FILL_RECORD, tm_fill_record},
    {SMSMSG_SET_FROM_RECORD, tm_set_address},
    {SMSMSG_GET_TEXT, tm_get_text},
    {SMSMSG_TYPE, tm_type},
    {SMSMSG_COPY_TEXT, tm_copy_text},
    {0, nullptr}};

// --- MtMessage ---------------------------------------------------------------------------

ObjWord mt_fill_client(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* r = word_ptr<std::uint8_t>(a);
  // The client's record has the kind in four big-endian bytes, a zero, the type and then the
  // address from byte 6; dm_fill_client appends the deliver part right behind.
  store_be32(r, static_cast<std::uint32_t>(Object_Send0(self, SMSMSG_CLIENT_KIND)));
  r[4] = 0;
  r[5] = static_cast<std::uint8_t>(Object_Send0(self, SMSMSG_TYPE));
  std::memcpy(r + 6, tm(self)->centre.data(), SMS_ADDRESS_BYTES);
  return 0;
}

// Whoever gets the message, it stays at the front until a reply, an acknowledgement or a rejection
// deletes it, so the second message waits that long.
void mt_deliver(Object* self) {
  if (g_queue[0] != self) return;
  if (auto* client = word_ptr<Object>(Object_Send0(self, SMSMSG_FIND_CLIENT))) {
    Object_Send1(client, SMSCL_DELIVER, obj_word(self));
    return;
  }
  Object_Send0(self, SMSMSG_UNCLAIMED);
}

ObjWord mt_process(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  mt_deliver(self);
  return 0;
}

// Reports only. Unlike mt_reject it leaves the object alive, so the code that acknowledges must
// also delete it.
ObjWord mt_ack(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* r = word_ptr<const std::uint8_t>(a);
  if (g_hooks.mt_ack) g_hooks.mt_ack(r);
  else trace_record("ack", r, SMS_ACK_RECORD);
  return 0;
}

// A null cause is reported as zeros, so the hook gets a full record.
ObjWord mt_reject(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  std::array<std::uint8_t, SMS_CAUSE_RECORD> cause{};
  if (a) std::memcpy(cause.data(), word_ptr<std::uint8_t>(a), SMS_CAUSE_RECORD);
  // The notice goes out only for a cause that begins {1, SMS_CAUSE_FULL}, and only when a sender
  // is set.
  if (cause[0] == 1 && cause[1] == SMS_CAUSE_FULL && g_sender) {
    std::uint8_t* m = ComMgr_AllocMessage(2);
    m[0] = 0;
    m[1] = SMS_MEMORY_FULL_MESSAGE;
    ComMgr_SendToObject(g_sender, m);
  }
  if (g_hooks.mt_error) g_hooks.mt_error(cause.data());
  else trace_record("reject", cause.data(), cause.size());
  // Must come last: deleting the front message can start the next one at once, and this message's
  // answer has to be out before that.
  Object_Delete(self);
  return 0;
}

// The record is the server record followed by the byte 3 and the client kind, so
// SMS_UNCLAIMED_RECORD must be at least two bytes longer than SMS_SERVER_RECORD. The message is
// not deleted here, as mt_recv needs it when the server answers.
ObjWord mt_unclaimed(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  std::array<std::uint8_t, SMS_UNCLAIMED_RECORD> r{};
  Object_Send2(self, SMSMSG_FILL_RECORD, 3, obj_word(r.data()));
  r[SMS_SERVER_RECORD] = 3;
  r[SMS_SERVER_RECORD + 1] = static_cast<std::uint8_t>(Object_Send0(self, SMSMSG_CLIENT_KIND));
  std::uint8_t* m = MsgTpl_BuildMessage(SMS_PHONE_UNCLAIMED, r.data(), SMS_UNCLAIMED_TEMPLATE);
  if (!m) return 0;
  m[0] = SMS_PHONE_TRANSACTION;
  ComMgr_PostToResource(SMS_PHONE_RESOURCE, g_sender, m);
  return 0;
}

// At this level only the client's key counts, not the message; dm_match_key also looks at the
// message class.
ObjWord mt_match_key(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return a == 1 || a == 2; }

// The first place whose key matches wins. info_of goes by the object's real class, so a
// DeliveryMessage that gets here through its super call still searches its own clients.
ObjWord mt_find_client(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ClassInfo* c = info_of(self);
  if (!c) return 0;
  for (const ClientEntry& e : c->clients)
    if (e.client && Object_Send1(self, SMSMSG_MATCH_KEY, e.key)) return obj_word(e.client);
  return 0;
}

ObjWord mt_one(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 1; }
ObjWord mt_client_kind(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 0; }
ObjWord mt_mask_of(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return a & 0x100; }

// Goes to the SMSClient class object and not to the registered client. A mask of 0 becomes 256,
// the bit mt_mask_of keeps, and a missing record is replaced by zeros that last only for this
// call.
ObjWord mt_notify(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  std::array<std::uint8_t, SMS_ACK_RECORD> zero{};
  const ObjWord record = b ? b : obj_word(zero.data());
  return Object_Send(Class_AsObject(&SMSClient_Class), SMSCL_NOTIFY_ALL, obj_word(self), record, a ? a : 256);
}

// A reply is {1, length, data...}. A null reply or another first byte rejects the message with a
// protocol error; either way the object is gone on return.
ObjWord mt_client_reply(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* reply = word_ptr<const std::uint8_t>(a);
  if (!reply || reply[0] != 1) {
    reject(self, {1, SMS_CAUSE_PROTOCOL_ERROR, 1, 0, 212});
    return 0;
  }
  std::array<std::uint8_t, SMS_ACK_RECORD> r{};
  // The data goes in from byte 15, so at most SMS_ACK_RECORD - 15 bytes fit and a longer one is
  // cut. With no data the record stays zero, like a plain acknowledgement.
  const std::size_t n = std::min<std::size_t>(reply[1], SMS_ACK_RECORD - 15);
  if (n) {
    r[0] = 1;
    r[4] = static_cast<std::uint8_t>(n);
    r[5] = 7;
    std::memcpy(&r[15], reply + 2, n);
  }
  ack(self, r.data());
  Object_Delete(self);
  return 0;
}

// The order matters: the network hears first, then the clients are told while the message still
// exists, and the delete lets the next one in.
ObjWord mt_server_ack(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ack(self, nullptr);
  Object_Send2(self, SMSMSG_NOTIFY, 0, 0);
  Object_Delete(self);
  return 0;
}

// The answer's layout: {3, free places (0: none), used and capacity of the SIM, the same of
// the phone, ...}.
bool store_full(const std::uint8_t* d, std::size_t n) {
  // An answer too short to name its free places counts as full. With free places reported, both
  // stores must still have a capacity and be used up to count as full: 10 of 10 on the SIM with 99
  // of 100 on the phone does not.
  if (n < 2 || d[1] == 0) return true;
  if (n < 6) return false;
  return d[3] != 0 && d[2] >= d[3] && d[5] != 0 && d[4] >= d[5];
}

// Only an answer that begins with 3 is read for store figures. Others, including the null data
// mt_recv passes for 0x14C9 and 0x14CA, reject with an all-zero cause.
ObjWord mt_server_error(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const auto* d = word_ptr<const std::uint8_t>(a);
  if (d && b >= 1 && d[0] == 3)
    reject(self, {1, store_full(d, b) ? SMS_CAUSE_FULL : SMS_CAUSE_PROTOCOL_ERROR, 0});
  else
    reject(self, {});
  return 0;
}

// Class objects are never queued, so only an instance is taken out.
ObjWord mt_dispose(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (!is_class(self)) remove_from_queue(self);
  return 0;
}

// Class level.

ObjWord mt_arrived(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // This method owns the payload from here and frees it on each path, once the bytes it needs are
  // copied out.
  auto* payload = word_ptr<std::uint8_t>(a);
  if (!payload) return 0;
  const std::size_t size = ComMgr_MessageSize(payload);
  const ClassInfo* c = nullptr;
  if (size > 2)
    for (const ClassInfo& k : g_classes)
      if (k.type == payload[2]) c = &k;
  // A DeliveryMessage needs the whole raw message; an MtMessage needs only the part in front of
  // the deliver bytes, as it copies just the address.
  const std::size_t need = c && c->cls == &DeliveryMessage_Class ? SMS_RAW_MESSAGE : SMS_RAW_DELIVER;
  if (!c || size < need) {
    // Nothing can hold it: the network still gets its answer.
    EsimTrace("SMSMSG:: message of type %u, %u bytes: rejected\n", size > 2 ? payload[2] : 0xFFu,
              static_cast<unsigned>(size));
    ComMgr_FreeMessage(payload);
    const std::array<std::uint8_t, SMS_CAUSE_RECORD> cause{1, SMS_CAUSE_PROTOCOL_ERROR, 0, 0, 0};
    if (g_hooks.mt_error) g_hooks.mt_error(cause.data());
    return 0;
  }
  Object* o = Object_New(c->cls);
  if (!o) {
    ComMgr_FreeMessage(payload);
    return 0;
  }
  std::memcpy(tm(o)->centre.data(), payload + SMS_RAW_ADDRESS, SMS_ADDRESS_BYTES);
  if (c->cls == &DeliveryMessage_Class) std::memcpy(dm(o)->deliver.data(), payload + SMS_RAW_DELIVER, SMS_DELIVER_PART);
  ComMgr_FreeMessage(payload);
  // The object takes its place before it is told to process, since processing checks for the
  // front. A third message finds both places taken and is rejected with a zero cause, which also
  // deletes it.
  if (!g_queue[0]) {
    g_queue[0] = o;
    Object_Send0(o, SMSMSG_PROCESS);
  } else if (!g_queue[1]) {
    g_queue[1] = o;
  } else {
    reject(o, {});
  }
  return 0;
}

// The place is emptied before the reference goes back, so the table never points at a client that
// the release may destroy. Returns the number of places cleared.
ObjWord mt_unregister(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  ClassInfo* c = info_of_class(reinterpret_cast<const ClassDescriptor*>(self));
  if (!c) return 0;
  ObjWord removed = 0;
  for (ClientEntry& e : c->clients)
    if (e.client && Object_Send1(e.client, SMSCL_SAME, a)) {
      Object* former = e.client;
      e = {};
      Object_Send0(former, SMSCL_UNREF);
      ++removed;
    }
  return removed;
}

ObjWord mt_register(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  ClassInfo* c = info_of_class(reinterpret_cast<const ClassDescriptor*>(self));
  // info_of_class also finds ancestors; the second test refuses a subclass that would otherwise
  // register in its parent's places.
  if (!c || c->cls != reinterpret_cast<const ClassDescriptor*>(self)) return SMS_REG_NO_ROOM;
  auto* client = word_ptr<Object>(a);
  for (ClientEntry& e : c->clients)
    if (e.client && Object_Send1(e.client, SMSCL_SAME, obj_word(client))) {
      e.key = static_cast<std::uint16_t>(b);
      return SMS_REG_UPDATED;
    }
  // One filled place is enough to refuse a different client, so a class has one client at a time
  // however many places it has. The same client coming again was handled above, by changing its
  // key.
  for (const ClientEntry& e : c->clients)
    if (e.client) return SMS_REG_IN_USE;
  for (ClientEntry& e : c->clients)
    if (!e.client) {
      // The entry holds the client from now on.
      e = {word_ptr<Object>(Object_Send0(client, SMSCL_REF)), static_cast<std::uint16_t>(b)};
      return SMS_REG_NEW;
    }
  return SMS_REG_NO_ROOM;
}

// Asks each listed class which bits it uses: 0x1800 from DeliveryMessage and 0x100 from MtMessage
// give 0x1900.
ObjWord mt_class_mask(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ObjWord mask = 0;
  for (const ClassInfo& c : g_classes) mask |= Object_Send1(Class_AsObject(c.cls), SMSMSG_MASK_OF, 0xFFFF);
  return mask;
}

ObjWord mt_current(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return obj_word(g_queue[0]); }

// The delete takes the message out of the queue and so starts the next; g_queue is not changed
// here.
ObjWord mt_drop_current(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (g_queue[0]) Object_Delete(g_queue[0]);
  return 0;
}

// The phone's SMS server's answers to an unclaimed message, for the current one.
ObjWord mt_recv(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  Object* current = g_queue[0];
  auto* payload = word_ptr<std::uint8_t>(b);
  if (!current || !payload) return 0;
  const std::size_t size = ComMgr_MessageSize(payload);
  // The answer proper starts after two header bytes; a message of two bytes or fewer gives null
  // data and length 0.
  const std::uint8_t* data = size > 2 ? payload + 2 : nullptr;
  const std::size_t n = size > 2 ? size - 2 : 0;
  switch (c) {
    case 0x1405: Object_Send1(current, SMSMSG_SERVER_ACK, obj_word(data)); break;
    case 0x1406: Object_Send2(current, SMSMSG_SERVER_ERROR, obj_word(data), std::min<std::size_t>(n, 18)); break;
    case 0x14C9: case 0x14CA: Object_Send2(current, SMSMSG_SERVER_ERROR, 0, 0); break;
    default: break;
  }
  return 0;
}

constexpr MessageMapEntry kMtMap[] = {
    {SMSMSG_FILL_CLIENT, mt_fill_client},
    {SMSMSG_PROCESS, mt_process},
    {SMSMSG_ACK, mt_ack},
    {SMSMSG_REJECT, mt_reject},
    {SMSMSG_UNCLAIMED, mt_unclaimed},
    {SMSMSG_MATCH_KEY, mt_match_key},
    {SMSMSG_FIND_CLIENT, mt_find_client},
    {0x4191, mt_one},
    {SMSMSG_CLIENT_KIND, mt_client_kind},
    {SMSMSG_MASK_OF, mt_mask_of},
    {SMSMSG_NOTIFY, mt_notify},
    {SMSMSG_CLIENT_REPLY, mt_client_reply},
    {SMSMSG_SERVER_ACK, mt_server_ack},
    {SMSMSG_SERVER_ERROR, mt_server_error},
    {OBJ_DISPOSE, mt_dispose},
    {SMSMSG_ARRIVED, mt_arrived},
    {SMSMSG_UNREGISTER, mt_unregister},
    {SMSMSG_REGISTER, mt_register},
    {SMSMSG_CLASS_MASK, mt_class_mask},
    {SMSMSG_CURRENT, mt_current},
    {SMSMSG_DROP_CURRENT, mt_drop_current},
    {CL_RECV_MESSAGE, mt_recv},
    {0, nullptr}};

// --- DeliveryMessage ---------------------------------------------------------------------

bool seven_bit(std::uint8_t dcs) {
  // Decides whether the user data is read as packed 7-bit text: 0xF1 passes, 0xF4 does not, and
  // dm_get_text then returns no text.
  return dcs <= 0x03 || (dcs >= 0xD0 && dcs <= 0xD3) || (dcs >= 0xD8 && dcs <= 0xDB) || (dcs >= 0xF0 && dcs <= 0xF3);
}

ObjWord dm_fill_info(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // The parent resets the whole record, so it has to run before the fields below are filled.
  Object_SendSuper(&DeliveryMessage_Class, self, SMSMSG_FILL_INFO, a, 0, 0);
  auto* r = word_ptr<SmsInfoRecord>(a);
  r->pid = dp(self)[SMS_DP_PID];
  std::memcpy(r->originator.data(), dp(self) + SMS_DP_OA, SMS_ADDRESS_BYTES);
  std::memcpy(r->stamp.data(), dp(self) + SMS_DP_STAMP, r->stamp.size());
  return 0;
}

bool replace_type(std::uint8_t pid) { return (pid >= 0x40 && pid <= 0x47) || pid == 0x5F; }

// A null record asks only whether this kind of message can replace another. With a record, the
// protocol identifier, the centre and the originator must all agree.
ObjWord dm_replaces(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const std::uint8_t pid = dp(self)[SMS_DP_PID];
  if (!replace_type(pid)) return 0;
  const auto* stored = word_ptr<const std::uint8_t>(a);
  if (!stored) return 1;
  const std::uint8_t* sd = stored + SMS_SR_DELIVER;
  return sd[SMS_DP_PID] == pid &&
         std::memcmp(stored + SMS_SR_ADDRESS, tm(self)->centre.data(), SMS_ADDRESS_BYTES) == 0 &&
         std::memcmp(sd + SMS_DP_OA, dp(self) + SMS_DP_OA, SMS_ADDRESS_BYTES) == 0;
}

ObjWord dm_get_address(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Object_SendSuper(&DeliveryMessage_Class, self, SMSMSG_GET_ADDRESS, a, 0, 0);
  std::memcpy(word_ptr<std::uint8_t>(a) + SMS_SR_DELIVER, dp(self), SMS_DELIVER_PART);
  return 0;
}

// Registered for two messages, so it passes on the id it was called with, and the parent handles
// the same one.
ObjWord dm_set_address(Object* self, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  Object_SendSuper(&DeliveryMessage_Class, self, id, a, 0, 0);
  std::memcpy(dm(self)->deliver.data(), word_ptr<std::uint8_t>(a) + SMS_SR_DELIVER, SMS_DELIVER_PART);
  return 0;
}

ObjWord dm_fill_record(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  Object_SendSuper(&DeliveryMessage_Class, self, SMSMSG_FILL_RECORD, a, b, 0);
  auto* r = word_ptr<std::uint8_t>(b);
  if (a == 'f') {
    // The short form: the type, the user-data length and the user data.
    r[1] = static_cast<std::uint8_t>(Object_Send0(self, SMSMSG_TYPE));
    // The parent has written the centre's address, which the short form does not carry, so its
    // remaining bytes are cleared before the length and user data go in.
    std::memset(r + SMS_SR_ADDRESS + 1, 0, SMS_ADDRESS_BYTES - 1);
    r[2] = dp(self)[SMS_DP_UDL];
    std::memcpy(r + 3, dp(self) + SMS_DP_UD, SMS_DP_UD_BYTES);
    return 0;
  }
  std::memcpy(r + SMS_SR_DELIVER, dp(self), SMS_DELIVER_PART);
  return 0;
}

// The caller owns the returned text. 0 means the coding scheme is not a 7-bit one.
ObjWord dm_get_text(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  const std::uint8_t* d = dp(self);
  if (!seven_bit(d[SMS_DP_DCS])) return 0;
  // The length counts septets, not bytes, and is cut to what the array holds.
  const std::size_t udl = std::min<std::size_t>(d[SMS_DP_UDL], SMS_MAX_SEPTETS);
  std::array<std::uint8_t, SMS_MAX_SEPTETS> septets{};
  sms_unpack_7bit(septets.data(), d + SMS_DP_UD, udl);
  std::size_t skip = 0;
  // Turns the header's length, without its own length byte, into whole septets, rounded up. A
  // header of 5 takes 6 bytes or 48 bits: (5 * 8 + 14) / 7 gives 7 septets to skip.
  if (d[SMS_DP_FIRST_OCTET] & kUdhi) skip = (d[SMS_DP_UD] * 8u + 14u) / 7u;
  // A header that claims more than the message holds leaves an empty text and keeps the
  // subtraction below from wrapping.
  skip = std::min(skip, udl);
  return obj_word(gsm_to_ucs2(septets.data() + skip, udl - skip));
}

ObjWord dm_fill_client(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Object_SendSuper(&DeliveryMessage_Class, self, SMSMSG_FILL_CLIENT, a, 0, 0);
  std::memcpy(word_ptr<std::uint8_t>(a) + 6 + SMS_ADDRESS_BYTES, dp(self), SMS_DELIVER_PART);
  return 0;
}

ObjWord dm_process(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (g_queue[0] != self) return 0;
  if (sim_download(self)) {
    // The SIM answers the download; the queue moves on either way.
    std::array<std::uint8_t, SMS_SERVER_RECORD> r{};
    Object_Send2(self, SMSMSG_FILL_RECORD, 0, obj_word(r.data()));
    if (g_hooks.sim_data_download && g_hooks.sim_data_download(r.data())) {
      ack(self, nullptr);
      Object_Delete(self);
    } else {
      reject(self, {1, SMS_CAUSE_PROTOCOL_ERROR, 0});
    }
    return 0;
  }
  const std::uint8_t group = sms_waiting_group(dp(self));
  const std::uint8_t dcs_group = dcs_of(self) & 0xF0;
  // Messages to show at once and waiting indications to discard are acknowledged, announced and
  // deleted without reaching a client or the server. A coding scheme of 0x10, class 0, ends here.
  if ((class_of(self) == 0 && (dcs_group == 0x10 || dcs_group == 0x30 || dcs_group == 0xF0)) || group == 0xC0) {
    ack(self, nullptr);
    Object_Send2(self, SMSMSG_NOTIFY, 0, 0);
    Object_Delete(self);
    return 0;
  }
  mt_deliver(self);
  return 0;
}

// Classes 0 and 2 match no registered client, so a class 2 message nobody else claims goes to the
// server. Class 3 also accepts key 0; class 1 and messages without a class need key 1 or 2.
ObjWord dm_match_key(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const std::uint8_t c = class_of(self);
  if (c == 0 || c == 2) return 0;
  if (c == 3 && a == 0) return 1;
  return a == 1 || a == 2;
}

// The SMSPLXClient class is asked first, so its clients come before the one registered with this
// class.
ObjWord dm_find_client(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (ObjWord plx = Object_Send1(Class_AsObject(&SMSPLXClient_Class), SMSCL_PLX_FOR_MESSAGE, obj_word(self)))
    return plx;
  return Object_SendSuper(&DeliveryMessage_Class, self, SMSMSG_FIND_CLIENT, 0, 0, 0);
}

// The is_class test comes first because a class object has no deliver bytes to read.
ObjWord dm_client_kind(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  return !is_class(self) && class_of(self) == 2 ? 2 : 0;
}
ObjWord dm_mask_of(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return a & 0x1800; }

// Ignores the mask it is given and works out its own, adding up the results. Coding scheme 0xF0 is
// class 0 and tells only 0x1000. 0xD0 has no class and tells 0x800, then 0x100 only if the first
// call returned 0.
ObjWord dm_notify(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  if (sim_download(self)) return 0;
  auto tell = [&](ObjWord mask) { return Object_SendSuper(&DeliveryMessage_Class, self, SMSMSG_NOTIFY, mask, b, 0); };
  const std::uint8_t group = sms_waiting_group(dp(self));
  const bool class0 = class_of(self) == 0;
  ObjWord n = 0;
  if (class0 && group != 0xC0) n += tell(0x1000);
  if (group == 0xC0 || group == 0xD0 || group == 0xE0) {
    n += tell(0x800);
    if (n) return n;
  }
  if (class0) return n;
  return n + tell(0x100);
}

constexpr MessageMapEntry kDeliveryMap[] = {
    {SMSMSG_FILL_INFO, dm_fill_info},
    {SMSMSG_REPLACES, dm_replaces},
    {SMSMSG_GET_ADDRESS, dm_get_address},
    {SMSMSG_SET_ADDRESS, dm_set_address},
    {SMSMSG_FILL_RECORD, dm_fill_record},
    {SMSMSG_SET_FROM_RECORD, dm_set_address},
    {SMSMSG_GET_TEXT, dm_get_text},
    {SMSMSG_FILL_CLIENT, dm_fill_client},
    {SMSMSG_PROCESS, dm_process},
    {SMSMSG_MATCH_KEY, dm_match_key},
    {SMSMSG_FIND_CLIENT, dm_find_client},
    {SMSMSG_CLIENT_KIND, dm_client_kind},
    {SMSMSG_MASK_OF, dm_mask_of},
    {SMSMSG_NOTIFY, dm_notify},
    {0, nullptr}};

}  // namespace

// The count of 9 leaves out the closing {0, nullptr} entry. The counts here are written by hand,
// so a new map entry needs its count raised too.
const ClassDescriptor TextMessage_Class = {&TextMessage_Class, &Object_Class, kTextMap, 9, sizeof(TextMessage),
                                           "TextMessage"};
// MtMessage adds no fields of its own, so it takes the size of TextMessage.
const ClassDescriptor MtMessage_Class = {&MtMessage_Class, &TextMessage_Class, kMtMap, 22, sizeof(TextMessage),
                                         "MtMessage"};
const ClassDescriptor DeliveryMessage_Class = {&DeliveryMessage_Class, &MtMessage_Class, kDeliveryMap, 14,
                                               sizeof(DeliveryMessage), "DeliveryMessage"};

// Returns class 0 to 3, or 4 when the coding scheme names none. The masks drop the bits that do
// not matter here: 0x31 becomes 0x11, class 1; 0xF6 becomes 0xF2, class 2; 0x00 fits neither range
// and gives 4.
std::uint8_t sms_message_class(std::uint8_t dcs) {
  const std::uint8_t a = dcs & 0xD3, b = dcs & 0xFB;
  if (a >= 0x10 && a <= 0x13) return a & 3;
  if (b >= 0xF0 && b <= 0xF3) return b & 3;
  return 4;
}

std::uint8_t sms_waiting_group(const std::uint8_t* d) {
  const std::uint8_t* oa = d + SMS_DP_OA;
  const std::uint8_t udl = d[SMS_DP_UDL];
  // This originator form decides before the coding scheme is looked at. An empty text or a single
  // space gives 0xC0, the group dm_process discards; longer text gives 0xD0.
  if (oa[0] == 4 && oa[1] == 0xD0) {
    const bool one_space = udl == 1 && (d[SMS_DP_UD] & 0x7F) == 0x20;
    return udl == 0 || one_space ? 0xC0 : 0xD0;
  }
  const std::uint8_t group = d[SMS_DP_DCS] & 0xF0;
  // A 0xD0 or 0xE0 coding scheme wins over the header's elements, and without a header the
  // scheme's group is the answer as it stands.
  if (group == 0xD0 || group == 0xE0 || !(d[SMS_DP_FIRST_OCTET] & kUdhi)) return group;
  // The header's elements, within the header and the user data.
  const std::uint8_t* ud = d + SMS_DP_UD;
  // ud[0] does not count itself, hence the 1 added; the cut keeps a false length within the user
  // data.
  const std::size_t end = std::min<std::size_t>(1u + ud[0], SMS_DP_UD_BYTES);
  // Each element is an identifier, a length and its data. For 04 01 02 80 03, end is 5 and the
  // element at 1 fits exactly; its first data byte, 80, has the top bit set and gives 0xD0. An
  // element that runs past the end stops the search.
  for (std::size_t i = 1; i + 1 < end;) {
    const std::uint8_t iei = ud[i], len = ud[i + 1];
    if (i + 2 + len > end) break;
    if (iei == kIeSpecialIndication && len >= 1) return ud[i + 2] & 0x80 ? 0xD0 : 0xC0;
    i += 2u + len;
  }
  return group;
}

void sms_message_hooks_set(const SmsMessageHooks& hooks) { g_hooks = hooks; }
void sms_message_sender_set(Object* server) { g_sender = server; }
Object* sms_message_current() { return g_queue[0]; }
Object* sms_message_next() { return g_queue[1]; }

void sms_message_reset() {
  // Deleting the current one would process the next: free both as they stand.
  std::array<Object*, 2> queued = g_queue;
  // The plain free below skips disposal, so nothing else would take these pointers out of the
  // queue.
  g_queue = {};
  for (Object* o : queued)
    if (o) os_mem_free(o);
  // Each entry holds its client.
  for (ClassInfo& c : g_classes) {
    // The places are cleared first and the references given back from the copy, so a client
    // reacting to SMSCL_UNREF finds no old entries in this class's places.
    const auto clients = c.clients;
    c.clients = {};
    for (const ClientEntry& e : clients)
      if (e.client) Object_Send0(e.client, SMSCL_UNREF);
  }
  g_hooks = {};
  g_sender = nullptr;
}
