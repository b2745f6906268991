/*
 * Keeps the layer's intrusive lists, the Bearer object with its persistent records, and the life
 * of session records. A session is made as one zeroed block sized for its mode, gets its bearer
 * from the active connection set, and gives everything back when destroyed. List members are
 * reached by casting their node, so the node must stay the first field of each. Saving a bearer
 * writes its texts first and then a record of their indexes, and loading follows those indexes
 * back. The owning-list pointer in each node and the record index beside each text tell later
 * calls what is already linked or stored.
 */
#include "wap/wsp/wsp_session.h"

#include <cstring>
#include <initializer_list>

#include "platform/kernel/os_mem.h"
#include "platform/objects/conn_layer.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"
#include "wap/primitives/wsp_trace.h"
#include "wap/wsp/wsp_browser.h"

void tWSP_Node::wsp_node_unlink() {
  // An unlinked node has no list, so a second unlink does nothing. This test reads the field, so a
  // record must be zeroed before its node is first used.
  if (!list) return;
  if (prev) prev->next = next;
  else list->first = next;
  // A missing neighbour means the node was at that end, so the list's own end pointer moves
  // instead. Removing the sole member leaves both ends null.
  if (next) next->prev = prev;
  else list->last = prev;
  next = prev = nullptr;
  list = nullptr;
}

void tWSP_List::wsp_list_add_tail(tWSP_Node* node) {
  // The node may already be in this same list, in which case the call moves it. With A, B and a
  // call for A, unlinking leaves B as first and last, then A goes behind it. Unlinking must come
  // before last is read, or A could be linked to itself.
  if (node->list) {
    wsp_trace("Node %p in old list %p\n", static_cast<void*>(node), static_cast<void*>(node->list));
    node->wsp_node_unlink();
  }
  node->prev = last;
  node->next = nullptr;
  if (last) last->next = node;
  else first = node;
  last = node;
  node->list = this;
}

void tWSP_List::wsp_list_add_head(tWSP_Node* node) {
  if (node->list) {
    wsp_trace("Node %p in old list %p\n", static_cast<void*>(node), static_cast<void*>(node->list));
    node->wsp_node_unlink();
  }
  // As in the tail version, first is read only after the unlink, which may have changed it.
  node->next = first;
  node->prev = nullptr;
  if (first) first->prev = node;
  else last = node;
  first = node;
  node->list = this;
}

// --- Bearer ---------------------------------------------------------------------------------

namespace {

// The record index is left alone, so a later save can rewrite the same record and a clean can
// still find it.
void text_free(BearerText* t) {
  os_mem_free(t->text);
  t->text = nullptr;
  t->length = 0;
}

ObjWord Bearer_Init(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  auto* b = obj_cast<Bearer>(self);
  // Zero would pass for a real index, because only WSP_NO_RECORD is treated as having nothing
  // stored.
  b->record_index = WSP_NO_RECORD;
  for (BearerText* t : {&b->address, &b->service_number, &b->password, &b->user_name}) *t = BearerText{nullptr, 0, WSP_NO_RECORD};
  b->type = 0;
  b->call_type = b->line_kind = b->speed = b->address_format = 0;
  return obj_word(self);
}

// The order here fixes which index slot of the stored record belongs to which text; changing it
// would make existing records load into the wrong fields. The index i must be below kBearerTexts.
BearerText* texts_of(Bearer* b, std::size_t i) {
  BearerText* all[] = {&b->address, &b->service_number, &b->password, &b->user_name};
  return all[i];
}
constexpr std::size_t kBearerTexts = 4;

void forget_record(std::uint8_t group, std::uint16_t* index) {
  // An already absent record counts as deleted. Any other failure is only traced, and the index is
  // dropped all the same.
  if (*index != WSP_NO_RECORD) {
    const PmmResult r = pmm_record_delete(group, *index, nullptr);
    if (r != PMM_OK && r != PMM_ERR_ABSENT) wsp_trace("Bearer: record %u of group %u not deleted (%u)\n", *index, group, r);
  }
  *index = WSP_NO_RECORD;
}

// Writes a record in place when its index is known, else adds it and keeps the new index.
PmmResult store_record(std::uint8_t group, std::uint16_t* index, const void* bytes, std::uint32_t length) {
  void* data = os_mem_alloc(length);
  std::memcpy(data, bytes, length);
  if (*index != WSP_NO_RECORD) return pmm_record_write(group, *index, data, length, nullptr);
  return pmm_record_add(group, data, length, index, nullptr);
}

// The texts' and the bearer's persistent records are deleted; what memory holds stays.
ObjWord Bearer_Clean(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  auto* b = obj_cast<Bearer>(self);
  for (std::size_t i = 0; i < kBearerTexts; ++i) forget_record(WSP_GROUP_TEXTS, &texts_of(b, i)->index);
  forget_record(WSP_GROUP_BEARERS, &b->record_index);
  return 0;
}

// Stops at the first error, so texts stored before it stay stored while the bearer record is not
// yet written.
ObjWord Bearer_Save(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  auto* b = obj_cast<Bearer>(self);
  for (std::size_t i = 0; i < kBearerTexts; ++i) {
    BearerText* t = texts_of(b, i);
    // An empty string set through bearer_text_set has length 1 and is stored; only a text that was
    // never set or was freed loses its record.
    if (!t->text || t->length == 0) {
      forget_record(WSP_GROUP_TEXTS, &t->index);
      continue;
    }
    if (const PmmResult r = store_record(WSP_GROUP_TEXTS, &t->index, t->text, t->length); r != PMM_OK) return r;
  }
  std::uint8_t record[WSP_BEARER_RECORD_BYTES] = {};
  // The indexes are final only after the loop above, since adding a record assigns one. They fill
  // bytes 0 to 7, the five settings bytes 8 to 12, and byte 13 stays zero.
  for (std::size_t i = 0; i < kBearerTexts; ++i) store_le16(record + 2 * i, texts_of(b, i)->index);
  record[8] = b->type;
  record[9] = b->call_type;
  record[10] = b->line_kind;
  record[11] = b->speed;
  record[12] = b->address_format;
  return store_record(WSP_GROUP_BEARERS, &b->record_index, record, sizeof record);
}

ObjWord Bearer_Load(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* b = obj_cast<Bearer>(self);
  const auto index = static_cast<std::uint16_t>(a);
  std::uint8_t record[WSP_BEARER_RECORD_BYTES];
  // A failed read returns before the bearer is changed. A failure later, among the texts, leaves
  // the settings and earlier texts already replaced.
  if (const PmmResult r = pmm_record_read(WSP_GROUP_BEARERS, index, 0, sizeof record, record); r != PMM_OK) return r;
  b->record_index = index;
  b->type = record[8];
  b->call_type = record[9];
  b->line_kind = record[10];
  b->speed = record[11];
  b->address_format = record[12];
  for (std::size_t i = 0; i < kBearerTexts; ++i) {
    BearerText* t = texts_of(b, i);
    text_free(t);
    t->index = load_le16(record + 2 * i);
    // A text without a record ends up with null text and length 0, which bearer_text shows as an
    // empty string.
    if (t->index == WSP_NO_RECORD) continue;
    std::uint32_t size = 0;
    if (const PmmResult r = pmm_record_size(WSP_GROUP_TEXTS, t->index, &size); r != PMM_OK) return r;
    // A stored text always ends in its terminator; one that does not gets it here.
    t->text = static_cast<char*>(os_mem_alloc(size + 1));
    if (const PmmResult r = pmm_record_read(WSP_GROUP_TEXTS, t->index, 0, static_cast<std::int32_t>(size), t->text);
        r != PMM_OK) {
      text_free(t);
      return r;
    }
    t->text[size] = 0;
    // Length is counted again from the characters: a 4-byte record "abcd" and a 5-byte one with
    // its zero both give 5.
    t->length = static_cast<std::uint32_t>(std::strlen(t->text) + 1);
  }
  return PMM_OK;
}

// Disposing also deletes the persistent records, not just the memory. The superclass comes last
// because the steps before it still use the object's fields.
ObjWord Bearer_Dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  auto* bearer = obj_cast<Bearer>(self);
  for (BearerText* t : {&bearer->address, &bearer->service_number, &bearer->password, &bearer->user_name}) text_free(t);
  Bearer_Clean(self, id, a, b, c);
  return Object_SendSuper(&Bearer_Class, self, OBJ_DISPOSE, a, b, c);
}

constexpr MessageMapEntry kBearerMap[] = {{OBJ_INIT, Bearer_Init}, {OBJ_DISPOSE, Bearer_Dispose},
                                          {BEARER_SAVE, Bearer_Save}, {BEARER_LOAD, Bearer_Load},
                                          {BEARER_CLEAN, Bearer_Clean}, {0, nullptr}};

}  // namespace

// The count of 5 leaves out the closing null entry of the map and must follow it when a message is
// added.
const ClassDescriptor Bearer_Class = {&Bearer_Class, &Object_Class, kBearerMap, 5, sizeof(Bearer), "Bearer"};

// The old text is freed before s is read, so s must not point into it. The record index survives,
// and the next save writes over the same record.
void bearer_text_set(BearerText* t, const char* s) {
  text_free(t);
  const std::size_t n = s ? std::strlen(s) : 0;
  t->text = static_cast<char*>(os_mem_alloc(n + 1));
  if (n) std::memcpy(t->text, s, n);
  t->text[n] = 0;
  t->length = static_cast<std::uint32_t>(n + 1);
}

const char* bearer_text(const BearerText& t) { return t.text ? t.text : ""; }

// --- sessions --------------------------------------------------------------------------------

std::uint16_t wsp_gateway_port(std::uint8_t mode, std::uint8_t security) {
  // Security 1 in connectionless mode gives 9202, while security 2 gives 0, which
  // cons_tWSP_Session stores without complaint.
  if (mode == WSP_MODE_CL) return security == 0 ? 9200 : security == 1 ? 9202 : 0;
  if (mode == WSP_MODE_CO) return security == 0 ? 9201 : security == 1 ? 9203 : 0;
  return 0;
}

tWSP_Session* cons_tWSP_Session(std::uint8_t mode, std::uint8_t security) {
  // Any mode other than WSP_MODE_CO gets the connectionless layout. The destructor picks the
  // layout by the same test, so mode must not change during the session's life.
  const std::size_t size = mode == WSP_MODE_CO ? sizeof(tWSP_COSession) : sizeof(tWSP_CLSession);
  auto* s = static_cast<tWSP_Session*>(os_mem_alloc(size));
  // Zeroing gives empty lists, no bearer and an unlinked node, which the list calls and the
  // destructor rely on.
  std::memset(static_cast<void*>(s), 0, size);
  s->mode = mode;
  s->security = security;
  s->state = WSP_SES_STATE_FRESH;
  s->remote_port = wsp_gateway_port(mode, security);
  s->local_port = 49998;
  s->transaction = 255;
  s->needs_init = 1;
  if (mode == WSP_MODE_CO) {
    tWSP_COSession* co = wsp_co(s);
    co->protocol_state = WSP_CO_STATE_NEW;
    co->client_sdu_size = co->server_sdu_size = 1400;
    co->mom = co->mop = 1;
    co->saved_index = co->header_text_index = co->server_header_text_index = WSP_NO_RECORD;
  }
  return s;
}

void dest_tWSP_Session(tWSP_Session* s) {
  if (!s) return;
  os_mem_free(s->headers);
  os_mem_free(s->saved_address);
  os_mem_free(s->redirect_list);
  if (s->bearer) Object_Delete(&s->bearer->head);
  if (s->mode == WSP_MODE_CO) {
    tWSP_COSession* co = wsp_co(s);
    while (co->methods.first) {
      auto* m = reinterpret_cast<tWSP_Method*>(co->methods.first);
      // Unlinking advances methods.first, which both ends the loop and keeps it from reading freed
      // memory. The reference held on the requester is released before the record goes.
      m->node.wsp_node_unlink();
      if (m->requester) Object_Send0(m->requester, CL_RELEASE_REF);
      os_mem_free(m);
    }
    while (co->pushes.first) {
      tWSP_Node* p = co->pushes.first;
      p->wsp_node_unlink();
      os_mem_free(p);
    }
    os_mem_free(co->server_headers);
    os_mem_free(co->server_caps);
  } else {
    // Requests still outstanding lose their answer with the session; their references go.
    tWSP_CLSession* cl = wsp_cl(s);
    while (cl->requests.first) {
      auto* t = reinterpret_cast<tWSP_CLTransaction*>(cl->requests.first);
      t->node.wsp_node_unlink();
      if (t->requester) Object_Send0(t->requester, CL_RELEASE_REF);
      os_mem_free(t);
    }
  }
  // The session leaves its own list before its memory is freed, so no neighbour keeps a pointer to
  // it.
  s->node.wsp_node_unlink();
  os_mem_free(s);
}

tWSP_Method* wsp_co_method_find(tWSP_Session* s, std::uint8_t wsp_tid) {
  // A connectionless session has no methods list at that place in memory, so its mode is checked
  // before the cast.
  if (!s || s->mode != WSP_MODE_CO) return nullptr;
  for (tWSP_Node* n = wsp_co(s)->methods.first; n; n = n->next) {
    auto* m = reinterpret_cast<tWSP_Method*>(n);
    if (m->wsp_tid == wsp_tid) return m;
  }
  return nullptr;
}

void wsp_ses_set_bearer_type(tWSP_Session* s, std::uint8_t type) {
  // A bearer of the same type is kept with its texts and record indexes. One of another type is
  // deleted, and its dispose removes its persistent records too.
  if (s->bearer && s->bearer->type == type) return;
  if (s->bearer) {
    Object_Delete(&s->bearer->head);
    wsp_trace("Freed the bearer...\n");
  }
  s->bearer = obj_cast<Bearer>(Object_New(&Bearer_Class));
  s->bearer->type = type;
}

int wsp_ses_bearer_load(tWSP_Session* s) {
  WspBearerSettings set{};
  // When the settings can't be read, the session and its present bearer stay as they were.
  if (browser_set_bearer_load(&set) != 0) return 1;
  // bearer_text_set measures with strlen, so each array is closed in its last byte; a value
  // filling the whole array loses its final character.
  set.address[sizeof set.address - 1] = 0;
  set.service_number[sizeof set.service_number - 1] = 0;
  set.user_name[sizeof set.user_name - 1] = 0;
  set.password[sizeof set.password - 1] = 0;
  wsp_ses_set_bearer_type(s, set.type);
  Bearer* b = s->bearer;
  bearer_text_set(&b->address, set.address);
  bearer_text_set(&b->service_number, set.service_number);
  bearer_text_set(&b->user_name, set.user_name);
  bearer_text_set(&b->password, set.password);
  b->call_type = set.call_type;
  b->line_kind = set.line_kind;
  b->speed = set.speed;
  b->address_format = set.address_format;
  s->opened_for_real = 1;
  s->needs_init = 1;
  return 0;
}
