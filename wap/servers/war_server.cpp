/*
 * Copies the records of a fixed table of storage groups out to a requester, one per request, and
 * replaces them with records sent in. WARServer_RecvMessage notes the requester and its
 * transaction byte, picks the read or write step by message key, and the step answers through
 * reply(). Mode and walk position stay in g_server between messages, so a transfer must begin with
 * the first flag before next or last is accepted. There is one such state for all requesters: a
 * new first flag, for reading or writing, replaces a transfer in progress. Storage is reached only
 * through the war_store() table.
 */
#include "wap/servers/war_server.h"

#include <cstring>
#include <vector>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

WARServer g_server;
constexpr const std::uint16_t* kFilters[] = {nullptr};

constexpr std::uint8_t kRecordReply = 3, kWriteReply = 4;
constexpr std::uint8_t kFlagFirst = 0, kFlagNext = 1, kFlagLast = 2;
// Serves both ways: passed to next() it asks for a group's first record, and coming back from it,
// it means the group has no more.
constexpr std::uint16_t kBeforeFirst = 0xFFFF;

int pmm_next(std::uint8_t g, std::uint16_t* i) { return pmm_record_next(g, i); }
int pmm_size(std::uint8_t g, std::uint16_t i, std::uint32_t* s) { return pmm_record_size(g, i, s); }
int pmm_read(std::uint8_t g, std::uint16_t i, std::uint32_t n, void* out) {
  return pmm_record_read(g, i, 0, static_cast<std::int32_t>(n), out);
}
int pmm_write(std::uint8_t g, std::uint16_t i, void* d, std::uint32_t n) { return pmm_record_write(g, i, d, n, nullptr); }
int pmm_clear(std::uint8_t g) { return pmm_group_clear(g, nullptr); }

Object* self() { return &g_server.cl.head; }

// Works only while a message is being handled, since the requester is cleared afterwards.
void reply(std::uint8_t* m) {
  m[0] = g_server.tid;
  Object_Send(g_server.requester, CL_SEND_RESP, obj_word(self()), obj_word(m), 0);
}

void record_reply(std::uint8_t group, std::uint16_t index, std::uint8_t flag, const std::uint8_t* data,
                  std::uint16_t length) {
  std::uint8_t* m = ComMgr_AllocMessage(7u + length);
  m[1] = kRecordReply;
  m[2] = group;
  m[3] = static_cast<std::uint8_t>(index);
  m[4] = flag;
  store_be16(m + 5, length);
  // The end and failure replies pass a null data pointer, which memcpy must not get even for
  // length 0.
  if (length) std::memcpy(m + 7, data, length);
  reply(m);
}

void write_reply(bool written) {
  std::uint8_t* m = ComMgr_AllocMessage(3);
  m[1] = kWriteReply;
  m[2] = written ? 1 : 0;
  reply(m);
}

void reset_walk() {
  g_server.position = 0;
  g_server.index = kBeforeFirst;
}

// The next used record under 900 bytes, through the groups in table order; the end reply
// when the six are exhausted.
void war_send_next() {
  WarStore& st = war_store();
  while (g_server.position < WAR_GROUPS) {
    const std::uint8_t group = WAR_GROUP_TABLE[g_server.position].group;
    std::uint16_t i = g_server.index;
    if (st.next(group, &i) != 0 || i == kBeforeFirst) {
      ++g_server.position;
      g_server.index = kBeforeFirst;
      continue;
    }
    // Stored before the size check, so that a skipped record is still passed; otherwise the loop
    // would find the same one for ever. It also lets the walk go on after a failed read.
    g_server.index = i;
    std::uint32_t size = 0;
    if (st.size(group, i, &size) != 0 || size >= WAR_RECORD_SKIP) continue;
    std::vector<std::uint8_t> data(size);
    // An empty record needs no read and goes out with flag 1 and length 0, whereas a failed read
    // answers with flag 0.
    if (size && st.read(group, i, size, data.data()) != 0) {
      record_reply(group, i, 0, nullptr, 0);
      return;
    }
    record_reply(group, i, 1, data.data(), static_cast<std::uint16_t>(size));
    return;
  }
  record_reply(0, 0xFF, 0, nullptr, 0);
  reset_walk();
  g_server.mode = WAR_IDLE;
}

void war_read_step(const std::uint8_t* payload, std::size_t size) {
  // A request too short to hold a flag gets 0xFF, which matches none of the three and so ends in
  // the refusal below.
  const std::uint8_t flag = size >= 3 ? payload[2] : 0xFF;
  if (flag == kFlagFirst) {
    reset_walk();
    g_server.mode = WAR_READING;
    war_send_next();
    return;
  }
  if ((flag != kFlagNext && flag != kFlagLast) || g_server.mode != WAR_READING) {
    record_reply(4, 5, 0, nullptr, 0);
    g_server.mode = WAR_IDLE;
    return;
  }
  war_send_next();
  // The last flag still fetches one record; only then does the transfer end.
  if (flag == kFlagLast) g_server.mode = WAR_IDLE;
}

const WarGroup* group_of(std::uint8_t group) {
  for (const WarGroup& g : WAR_GROUP_TABLE)
    if (g.group == group) return &g;
  return nullptr;
}

bool war_write_record(std::uint8_t group, std::uint16_t index, const std::uint8_t* data, std::uint16_t length) {
  const WarGroup* g = group_of(group);
  // The length is tested before the first byte is read. That byte must be the type the table gives
  // for the group.
  if (!g || length == 0 || data[0] != g->type) return false;
  void* copy = os_mem_alloc(length);
  if (!copy) return false;
  std::memcpy(copy, data, length);
  return war_store().write(group, index, copy, length) == 0;  // the copy is the store's
}

void war_write_step(const std::uint8_t* payload, std::size_t size) {
  // A request shorter than its own length field changes nothing.
  if (size < 8 || size < 8u + load_be16(payload + 6)) {
    EsimTrace("WARServer:: write request of %zu bytes is short: refused\n", size);
    write_reply(false);
    g_server.mode = WAR_IDLE;
    return;
  }
  const std::uint8_t group = payload[2], flag = payload[5];
  const std::uint16_t index = load_be16(payload + 3), length = load_be16(payload + 6);
  if (flag == kFlagFirst) {
    // All groups are emptied before the first record is stored, as clearing later would remove it
    // again.
    for (const WarGroup& g : WAR_GROUP_TABLE) war_store().clear(g.group);
    reset_walk();
    g_server.mode = WAR_WRITING;
    write_reply(war_write_record(group, index, payload + 8, length));
    return;
  }
  if ((flag != kFlagNext && flag != kFlagLast) || g_server.mode != WAR_WRITING) {
    write_reply(false);
    g_server.mode = WAR_IDLE;
    return;
  }
  write_reply(war_write_record(group, index, payload + 8, length));
  if (flag == kFlagLast) g_server.mode = WAR_IDLE;
}

ObjWord WARServer_RecvMessage(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* payload = word_ptr<std::uint8_t>(b);
  const std::size_t size = ComMgr_MessageSize(payload);
  g_server.requester = word_ptr<Object>(a);
  g_server.tid = size >= 1 ? payload[0] : 0;
  switch (static_cast<std::uint16_t>(c)) {
    case 0x7001: case 0x7005: war_read_step(payload, size); break;
    case 0x7002: war_write_step(payload, size); break;
    default: break;
  }
  g_server.requester = nullptr;
  // The payload is freed here for every key, even one that gets no reply, so the steps must copy
  // what they want to keep.
  ComMgr_FreeMessage(payload);
  return 0;
}

ObjWord WARServer_Init(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ComMgr_RegisterObject(o, WAR_OBJECT_ID, WAR_RESOURCE);
  ComMgr_SetFilterList(o, kFilters);
  return obj_word(o);
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, WARServer_Init}, {CL_RECV_MESSAGE, WARServer_RecvMessage}, {0, nullptr}};

}  // namespace

// The 2 counts the entries of kMap without the closing null entry.
const ClassDescriptor WARServer_Class = {&WARServer_Class, &ConnLayer_Class, kMap, 2, sizeof(WARServer), "WARServer"};

WarStore& war_store() {
  static WarStore s{pmm_next, pmm_size, pmm_read, pmm_write, pmm_clear};
  return s;
}

WARServer* war_server() { return &g_server; }

// The arguments are not used: the object id and resource come from the constants in
// WARServer_Init.
int WARServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  Object_New(&WARServer_Class, &g_server);
  g_server.mode = WAR_IDLE;
  reset_walk();
  return 0;
}
