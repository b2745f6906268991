// The natives of com/sun/cldc/io/j2me/sms/PrivateMessageConnection: each waits in a cell of
// its own, resumed from the UI task through the port layer's queued results.
#include <array>
#include <cstring>
#include <string>

#include "java/editors/java_editors.h"
#include "java/port/java_port.h"
#include "java/sms/java_sms.h"
#include "java/sms/java_sms_push.h"
#include "java/vm/native_api.h"
#include "mmi/framework/notes/note.h"
#include "platform/lib/text_id.h"

namespace {

using jvm::Ref;

constexpr const char* kClass = "com/sun/cldc/io/j2me/sms/PrivateMessageConnection";

// One cell serves all sends, so one send0 waits at a time; a second thread calling meanwhile is
// answered SMS_RESULT_REFUSED.
JavaAsyncCell g_send_cell;
JavaAsyncCell g_smsc_cell;
constexpr const char* kSmscKey = "wireless.messaging.sms.smsc";
// One cell for each possible registry entry. SmsPortEntry::listener points at the cell its thread
// waits in, which is how arrival and removal find it.
std::array<JavaAsyncCell, SMS_PORT_ENTRIES> g_listeners{};

// From the UI task (arrival): queued for the Java task's wait.
void listener_post(void* listener, std::int32_t result) {
  java_async_post_int(static_cast<JavaAsyncCell*>(listener), result);
}
// In the Java task.
void listener_resume(void* listener, std::int32_t result) {
  java_async_resume_int(static_cast<JavaAsyncCell*>(listener), result);
}

// Does not reserve the cell: it stays free until java_async_suspend takes it, so the caller must
// suspend before another search. Null when all are busy.
JavaAsyncCell* free_cell() {
  for (auto& c : g_listeners)
    if (!c.busy()) return &c;
  return nullptr;
}

// A null string reads as empty. The result is copied because the text may lie in the local buffer.
std::string text_of(Ref s) {
  if (!s) return {};
  char buf[64];
  const char* t = jvm::native_string_text(s, buf, sizeof buf);
  return t != nullptr ? t : "";
}

// The port is added only for a compliant connection and a non-zero source port: sender "+100" with
// port 5000 gives "+100:5000", with port 0 just "+100".
std::string sender_address(const SmsFileMessage& m, bool compliant) {
  std::string a = m.sender;
  if (compliant && m.source_port != 0) a += ":" + std::to_string(m.source_port);
  return a;
}

// In the Java task: the waiting property gets the address the UI task stored, or null.
void smsc_resume(JavaAsyncCell* cell) {
  // Read again here instead of carried over from the continuation, whose pointer need not last
  // until the queued resume runs.
  const std::string* a = sms_smsc_address();
  java_async_resume_ref(cell, a != nullptr ? jvm::native_string_from_utf8(a->data(), a->size()) : 0);
}
// Only queues the resume, so it serves both ways sms_smsc_get ends: the call at once in the Java
// task and the later one from the UI task.
void smsc_answered(const std::string*) { java_async_post_resume(&g_smsc_cell, smsc_resume); }

void answer(int accepted) { java_async_post_int(&g_send_cell, sms_send_answer(accepted)); }

void send0() {
  // Arguments come off the stack last first, so the payload is popped before the address. All five
  // are popped before the first return, which leaves the stack right for the result.
  const Ref payload = jvm::native_pop_ref();
  const std::int32_t type = jvm::native_pop_int();
  const std::int32_t destination_port = jvm::native_pop_int();
  const std::int32_t source_port = jvm::native_pop_int();
  const std::string address = text_of(jvm::native_pop_ref());
  if (g_send_cell.busy()) return jvm::native_push_int(SMS_RESULT_REFUSED);
  const auto* data = payload ? static_cast<const std::uint8_t*>(jvm::native_array_data(payload)) : nullptr;
  const std::size_t length = payload ? static_cast<std::size_t>(jvm::native_array_length(payload)) : 0;
  bool wait = false;
  SmsSendAsk ask;
  // Needed after the step because *wait alone does not tell whether the question or the SMS
  // server's answer is awaited.
  const bool asking = sms_ask_flag();
  const std::int32_t r = sms_send_step(address.c_str(), source_port, destination_port, type, data, length, &wait, &ask);
  if (!wait) return jvm::native_push_int(r);
  if (asking &&
      !java_permission_ask(answer, reinterpret_cast<const Ucs2Char*>(ask.text.data()), ask.text.size())) {
    // The question could not be put, so no answer will come; refusing it here closes the step's
    // waiting send.
    sms_send_answer(0);
    return jvm::native_push_int(SMS_RESULT_REFUSED);
  }
  // Once suspended, the thread gets its int from answer() or sms_send_result(), so nothing may be
  // pushed here.
  if (!java_async_suspend(&g_send_cell)) jvm::native_push_int(SMS_RESULT_BUSY);
}

void receive0() {
  const Ref message = jvm::native_pop_ref();
  const std::int32_t port = jvm::native_pop_int();
  const Ref connection = jvm::native_pop_ref();
  SmsFileMessage m;
  // The arguments are checked before the take, which removes the file; a call without a message
  // object or with a bad port therefore costs no stored message.
  if (!message || port < 0 || port > 0xFFFF || !sms_message_take(static_cast<std::uint16_t>(port), &m))
    return jvm::native_push_int(SMS_RESULT_FAILED);
  Ref data = jvm::native_new_array('B', static_cast<std::int32_t>(m.payload.size()));
  if (!data) return jvm::native_push_int(SMS_RESULT_FAILED);
  // Creating the address string below may start a collection, and until payloadData is set no
  // object refers to this array.
  jvm::native_temp_root(&data);
  if (!m.payload.empty())
    std::copy(m.payload.begin(), m.payload.end(), static_cast<std::uint8_t*>(jvm::native_array_data(data)));
  const bool compliant = connection && jvm::native_field_int(connection, "isJSR120Compliant") != 0;
  const std::string a = sender_address(m, compliant);
  Ref address = jvm::native_string_from_utf8(a.data(), a.size());
  if (!address) return jvm::native_push_int(SMS_RESULT_FAILED);
  // Both text alphabets become the text type, as their stored payload is UTF-8 either way.
  jvm::native_set_field_int(message, "type", m.alphabet == SMS_FILE_BINARY ? SMS_TYPE_BINARY : SMS_TYPE_TEXT);
  jvm::native_set_field_ref(message, "address", address);
  jvm::native_set_field_ref(message, "payloadData", data);
  jvm::native_set_field_long(message, "date", m.time_ms);
  // A push entry may announce the same port; reading its messages makes that notice out of date.
  sms_push_counts_clear(static_cast<std::uint16_t>(port));
  jvm::native_push_int(SMS_RESULT_READ);
}

void listenerRegister0() { jvm::native_push_int(sms_listener_register(jvm::native_pop_int())); }

void listenerWait0() {
  const std::int32_t port = jvm::native_pop_int();
  SmsPortEntry* e = port >= 0 && port <= 0xFFFF ? sms_connection_find(static_cast<std::uint16_t>(port)) : nullptr;
  if (e == nullptr) return jvm::native_push_int(SMS_RESULT_NOT_REGISTERED);
  // Messages already counted are answered without waiting, one for each call: with stored at 2,
  // two calls return SMS_RESULT_READ and the third suspends.
  if (e->stored > 0) {
    e->lost = 0;
    --e->stored;
    e->last_sender.clear();
    return jvm::native_push_int(SMS_RESULT_READ);
  }
  // A port has one waiting listener; a second thread on the same port gets
  // SMS_RESULT_NOT_REGISTERED, as it does when no cell is free.
  JavaAsyncCell* cell = e->listener == nullptr ? free_cell() : nullptr;
  if (cell == nullptr || !java_async_suspend(cell)) return jvm::native_push_int(SMS_RESULT_NOT_REGISTERED);
  // Set only after the suspend succeeded, so arrival does not post to a cell in which no thread
  // waits.
  e->listener = cell;
}

void listenerDestroy0() {
  const std::int32_t port = jvm::native_pop_int();
  if (port < 0 || port > 0xFFFF) return;
  // This already runs in the Java task, so the waiting thread is resumed directly and not through
  // the queue. It sees the port as no longer registered.
  if (void* l = sms_listener_remove(static_cast<std::uint16_t>(port))) listener_resume(l, SMS_RESULT_NOT_REGISTERED);
}

void numberOfMessages0() {
  const std::int32_t type = jvm::native_pop_int();
  const Ref payload = jvm::native_pop_ref();
  const auto* data = payload ? static_cast<const std::uint8_t*>(jvm::native_array_data(payload)) : nullptr;
  const std::size_t length = payload ? static_cast<std::size_t>(jvm::native_array_length(payload)) : 0;
  jvm::native_push_int(sms_parts_count(data, length, type));
}

void portIsAvailable0() {
  const std::int32_t port = jvm::native_pop_int();
  const auto& h = java_sms_hooks();
  // Without the hook each port counts as taken, as does a number outside 0 to 65535.
  const bool free = port >= 0 && port <= 0xFFFF && h.port_is_free != nullptr &&
                    h.port_is_free(static_cast<std::uint16_t>(port)) != 0;
  jvm::native_push_int(free ? 1 : 0);
}

// Each descriptor must match its function: the pops run from the last argument to the first, and
// only listenerDestroy0, being void, leaves no result.
const jvm::NativeEntry kNatives[] = {
    {kClass, "send0", "(Ljava/lang/String;III[B)I", send0},
    {kClass, "receive0", "(Lcom/sun/cldc/io/j2me/sms/PrivateMessageConnection;ILjava/lang/Object;)I", receive0},
    {kClass, "listenerRegister0", "(I)I", listenerRegister0},
    {kClass, "listenerWait0", "(I)I", listenerWait0},
    {kClass, "listenerDestroy0", "(I)V", listenerDestroy0},
    {kClass, "numberOfMessages0", "([BI)I", numberOfMessages0},
    {kClass, "portIsAvailable0", "(I)I", portIsAvailable0},
};

}  // namespace

void java_sms_natives_register() {
  // The hooks are replaced as a whole, so the current set is copied first to keep the members
  // filled in elsewhere.
  JavaSmsHooks h = java_sms_hooks();
  h.listener_wake = listener_post;
  java_sms_hooks_set(h);
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}

// On false nothing has been pushed and the caller still has to answer the key; on true the value
// is pushed or will come with the resume.
bool java_sms_property(const char* key) {
  if (key == nullptr || std::strcmp(key, kSmscKey) != 0) return false;
  if (const std::string* a = sms_smsc_address()) {
    jvm::native_push_ref(jvm::native_string_from_utf8(a->data(), a->size()));
    return true;
  }
  // One query at a time: a second thread asking meanwhile reads none.
  if (g_smsc_cell.busy() || !java_async_suspend(&g_smsc_cell)) {
    jvm::native_push_ref(0);
    return true;
  }
  // The thread is suspended before the query because sms_smsc_get may call the continuation at
  // once, and that needs a waiting cell. When another query already waits, the continuation is not
  // taken, so the thread is resumed with null here.
  if (!sms_smsc_get(smsc_answered)) java_async_resume_ref(&g_smsc_cell, 0);
  return true;
}

void java_sms_release() {
  // The listeners are resumed with the reset's 0. The two cells below are not in the registry and
  // have to be woken separately, or their threads would stay suspended.
  sms_java_reset(listener_resume);
  if (g_smsc_cell.busy()) java_async_resume_ref(&g_smsc_cell, 0);
  if (g_send_cell.busy()) java_async_resume_int(&g_send_cell, SMS_RESULT_FAILED);
}

void sms_send_result(bool ok) {
  note_show(ok ? 73 : 0, text_ref(ok ? SMS_TEXT_SENT : SMS_TEXT_SEND_FAILED));
  // The note is shown in any case, but the result is posted only while a send still waits; after a
  // release there is no thread to wake.
  if (sms_send_finish()) java_async_post_int(&g_send_cell, ok ? SMS_RESULT_READ : SMS_RESULT_FAILED);
}
