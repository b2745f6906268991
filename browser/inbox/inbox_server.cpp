/*
 * Turns pushed documents into stored inbox records and answers requests about those records. A
 * push is decoded, then either parked in the single pending slot of the shared state or processed
 * at once: checked, matched against stored records by id and creation date, and added according to
 * its action. Each InboxItem has one owner at a time, and the processing steps either free it or
 * hand it on with a notification. Requests arrive as messages in on_recv, which reads or changes
 * the store and replies to the sender. The server object has to be created first, since that also
 * initialises the store.
 */
#include "browser/inbox/inbox_server.h"

#include <cstring>
#include <ctime>

#include "browser/inbox/inbox_store.h"
#include "browser/settings/start_url_app.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "platform/objects/zimlink.h"

// Declared ahead because on_recv passes this class to Object_SendSuper, while the definition needs
// the message map that holds on_recv.
extern const ClassDescriptor INBOXServer_Class;

namespace {

InboxShared g_shared{};
InboxNotify g_notify = nullptr;
std::int64_t system_now() { return static_cast<std::int64_t>(std::time(nullptr)); }
std::int64_t (*g_now)() = system_now;
bool (*g_off_after_reset)() = nullptr;

bool expired(const InboxDate& expires, std::int64_t now) {
  // An item without an expiry date stays. Since now carries INBOX_CLOCK_OFFSET, an expiry at
  // second 1000000 counts as passed once now exceeds 1086400, which is when g_now() exceeds
  // 1079200.
  return inbox_date_present(expires) && inbox_date_seconds(expires) + INBOX_EXPIRY_GRACE < now;
}

std::int64_t now_seconds() { return g_now() + INBOX_CLOCK_OFFSET; }

// Two absent strings do not match, so records without an id are not taken for duplicates of each
// other.
bool same(const Ucs2Char* a, const Ucs2Char* b) { return a && b && ucs2_strcmp(a, b) == 0; }

Ucs2Char* copy_text(const Ucs2Char* t, std::size_t max) {
  // Unlike a plain copy, null yields an allocated empty string, so the result can serve as a list
  // label without looking like the null that ends the list.
  std::size_t n = t ? ucs2_strlen(t) : 0;
  if (n > max) n = max;
  auto* c = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (n) std::memcpy(c, t, n * sizeof(Ucs2Char));
  c[n] = 0;
  return c;
}

void notify(InboxItem* item, std::uint16_t full, std::uint8_t stored);

// The indexes in list order (at most the group's records).
std::uint16_t chain(std::uint16_t* out) {
  std::uint16_t n = 0, i = INBOX_NONE;
  // The caller's array must hold INBOX_CHAIN_STEPS_MAX entries. The same limit ends the walk if
  // the links ever form a loop.
  for (std::uint8_t r = inbox_head_get(&i); r == INBOX_OK && n < INBOX_CHAIN_STEPS_MAX; r = inbox_next_get(&i))
    out[n++] = i;
  return n;
}

std::uint16_t stored_count() {
  std::uint16_t n = 0;
  inbox_count(&n);
  return n;
}

// Store step: adds by action and tells the subscribers.
void store(InboxItem* item) {
  switch (item->action) {
    case SI_ACTION_SIGNAL_LOW: {
      // A low-priority item is announced only when adding it fills the inbox; otherwise it is
      // stored silently and the working copy is freed below.
      if (stored_count() >= INBOX_ITEMS_MAX) break;  // dropped without a word
      if (inbox_item_add(*item) != INBOX_OK) break;
      if (stored_count() == INBOX_ITEMS_MAX) {
        notify(item, 1, 1);
        return;
      }
      break;
    }
    case SI_ACTION_SIGNAL_MEDIUM:
    case SI_ACTION_SIGNAL_HIGH: {
      if (inbox_item_add(*item) != INBOX_OK) {
        // A failed add is still announced, reported as full and not stored, and the listener then
        // owns the item.
        notify(item, 1, 0);
        return;
      }
      notify(item, stored_count() == INBOX_ITEMS_MAX ? 1 : 0, 1);
      return;
    }
    default:
      break;
  }
  inbox_item_free(item);
}

// Takes over the item: it goes to the listener, travels as a pointer in the message, or is freed
// when there is no server object or no message memory. The count of full goes out high byte first.
void notify(InboxItem* item, std::uint16_t full, std::uint8_t stored) {
  if (g_notify) {
    g_notify(item, full, stored);
    return;
  }
  Object* self = ComMgr_ObjectById(INBOX_SERVER_ID);
  std::uint8_t* m = self ? ComMgr_AllocMessage(2 + sizeof(void*) + 3) : nullptr;
  if (!m) {
    inbox_item_free(item);
    return;
  }
  m[ZL_TRANSACTION] = 0;
  m[ZL_MESSAGE_ID] = INBOX_MSG_NEW_ITEM;
  std::memcpy(m + 2, &item, sizeof item);  // a pointer inside the process
  m[2 + sizeof item] = static_cast<std::uint8_t>(full >> 8);
  m[3 + sizeof item] = static_cast<std::uint8_t>(full);
  m[4 + sizeof item] = stored;
  ComMgr_SendToObject(self, m);  // to the subscribers of 0x4D05
}

}  // namespace

InboxShared& inbox_shared() { return g_shared; }
void inbox_clock_set(std::int64_t (*now)()) { g_now = now ? now : system_now; }
InboxDate inbox_now() { return inbox_date_from_seconds(now_seconds()); }
void inbox_notify_set(InboxNotify n) { g_notify = n; }
void inbox_reset_off_hook_set(bool (*off_after_reset)()) { g_off_after_reset = off_after_reset; }

void inbox_list_free(InboxListEntry* list) {
  if (!list) return;
  for (InboxListEntry* e = list; e->label; ++e) os_mem_free(e->label);
  os_mem_free(list);
}

void inbox_sweep_expired() {
  std::uint16_t ids[INBOX_CHAIN_STEPS_MAX];
  // The indexes are collected before anything is deleted, so removing a record cannot disturb the
  // walk along the chain.
  const std::uint16_t n = chain(ids);
  const std::int64_t now = now_seconds();
  for (std::uint16_t k = 0; k < n; ++k) {
    InboxItem it;
    if (inbox_item_read(&it, ids[k]) != INBOX_OK) continue;
    if (expired(it.expires, now)) inbox_item_delete(ids[k]);
    inbox_item_clear_strings(&it);
  }
}

void inbox_process(InboxItem* item) {
  if (!item) return;
  const bool has_created = inbox_date_present(item->created), has_expires = inbox_date_present(item->expires);
  // This test comes before the href fallback for si_id, so a delete must carry an id of its own.
  if (item->action == SI_ACTION_DELETE && !item->si_id) return inbox_item_free(item);
  if (!item->text && !item->href && !item->si_id && !has_created && !has_expires) return inbox_item_free(item);
  item->unread = 1;
  if (has_created) {
    const std::int64_t now = now_seconds();
    bool ok = inbox_date_valid(item->created);
    // With both dates present, the expiry must be valid, later than the creation date and not yet
    // past its grace period, or the item is dropped.
    if (ok && has_expires)
      ok = inbox_date_valid(item->expires) && inbox_date_compare(item->expires, item->created) > 0 &&
           !expired(item->expires, now);
    if (!ok) return inbox_item_free(item);
  }
  // From here the href doubles as the id, so later pushes for the same address can match this one.
  if (!item->si_id && item->href) item->si_id = copy_text(item->href, SI_ID_MAX);
  if (stored_count() > 0) {
    inbox_sweep_expired();
    if ((has_created || item->action == SI_ACTION_DELETE) && item->si_id) {
      std::uint16_t ids[INBOX_CHAIN_STEPS_MAX];
      const std::uint16_t n = chain(ids);
      for (std::uint16_t k = 0; k < n; ++k) {
        InboxItem it;
        if (inbox_item_read(&it, ids[k]) != INBOX_OK) continue;
        const bool match = same(it.si_id, item->si_id);
        const bool stored_created = inbox_date_present(it.created);
        // Negative means the stored record is older than the new item. A record created at 10:00
        // against an arrival of 11:00 gives -1 and is replaced; an undated record is given 1 and
        // stays.
        const int order = stored_created ? inbox_date_compare(it.created, item->created) : 1;
        inbox_item_clear_strings(&it);
        if (!match) continue;
        // A delete goes on through the whole chain and removes every match, whatever the dates;
        // store() then frees the delete item itself.
        if (item->action == SI_ACTION_DELETE) {
          inbox_item_delete(ids[k]);
          continue;
        }
        if (!stored_created || order > 0) continue;  // newer, or undated: left alone
        if (order < 0) {
          inbox_item_delete(ids[k]);
        } else {
          // Same id and same creation time make the arrival a duplicate. This action falls to the
          // default case of store(), which frees the item without a notification.
          item->action = SI_ACTION_NONE_STORED;
        }
        break;
      }
    }
  }
  store(item);
}

void inbox_push(std::uint8_t* document, std::uint32_t length) {
  std::uint8_t on = 0;
  if (inbox_enabled_get(&on) != INBOX_OK || !on) {
    os_mem_free(document);
    return;
  }
  InboxItem* item = inbox_item_new();
  const bool ok = si_decode(document, length, item);
  os_mem_free(document);
  if (!ok) return inbox_item_free(item);
  InboxShared& s = g_shared;
  // While an item is shown, an arrival waits in the one pending slot; if that is taken, the
  // newcomer is dropped and the earlier one kept. An open list holds back deletes alone.
  if (s.busy) {
    if (s.pending) inbox_item_free(item);
    else s.pending = item;
    return;
  }
  if (s.list_open && item->action == SI_ACTION_DELETE) {
    if (s.pending) inbox_item_free(item);
    else s.pending = item;
    return;
  }
  inbox_process(item);
}

void inbox_process_pending() {
  InboxItem* p = g_shared.pending;
  // The slot is emptied first because inbox_process takes the item over and may free it.
  g_shared.pending = nullptr;
  if (p) inbox_process(p);
}

InboxListEntry* inbox_list() {
  inbox_sweep_expired();
  std::uint16_t ids[INBOX_CHAIN_STEPS_MAX];
  const std::uint16_t n = chain(ids);
  if (n == 0) return nullptr;
  // The extra entry holds the null label that inbox_list_free and other readers stop at.
  auto* list = static_cast<InboxListEntry*>(os_mem_alloc((n + 1u) * sizeof(InboxListEntry)));
  std::uint16_t count = 0;
  for (std::uint16_t k = 0; k < n; ++k) {
    InboxItem it;
    if (inbox_item_read(&it, ids[k]) != INBOX_OK) continue;
    const Ucs2Char* label = it.text;
    if (!label) {
      static const Ucs2Char kSlashes[] = {'/', '/', 0};
      const Ucs2Char* after = it.href ? ucs2_strstr(it.href, kSlashes) : nullptr;
      label = after ? after + 2 : it.href;
    }
    list[count++] = {ids[k], it.unread, static_cast<std::uint8_t>(it.href ? 1 : 0), it.action,
                     copy_text(label, INBOX_LABEL_CHARS)};
    inbox_item_clear_strings(&it);
  }
  list[count] = {0, 0, 0, 0, nullptr};
  if (count == 0) {
    os_mem_free(list);
    return nullptr;
  }
  // Highest action first; equal actions keep their arrival order.
  for (std::uint16_t pass = 0; pass + 1 < count; ++pass)
    for (std::uint16_t k = 0; k + 1 < count; ++k)
      if (list[k].action < list[k + 1].action) {
        // Whole rows move, keeping each label with its index. Swapping only on a strictly lower
        // action gives 8, 8, 7, 6 from 6, 8, 7, 8 with the two 8s in their old order.
        const InboxListEntry t = list[k];
        list[k] = list[k + 1];
        list[k + 1] = t;
      }
  return list;
}

namespace {

// --- the server object ----------------------------------------------------------------------

ConnLayer g_server{};

void reply(Object* to, std::uint8_t transaction, std::uint8_t id, const void* pointer, bool with_pointer,
           std::uint8_t value) {
  if (!to) return;
  std::uint8_t* m = ComMgr_AllocMessage(with_pointer ? 2 + sizeof(void*) : 3);
  if (!m) return;
  m[ZL_TRANSACTION] = transaction;
  m[ZL_MESSAGE_ID] = id;
  // Only the pointer value is copied, so the list or item behind it has to stay allocated after
  // this call.
  if (with_pointer) std::memcpy(m + 2, &pointer, sizeof pointer);
  else m[2] = value;
  Object_Send(to, CL_SEND_RESP, obj_word(&g_server.head), obj_word(m), 0);
}

void open_url(Ucs2Char* url) {
  // The url must be a heap block the caller gives up, which is why on_recv passes copies rather
  // than a record's own string.
  if (Object* s = ComMgr_ObjectById(STARTURL_OBJECT_ID)) Object_Send(s, STARTURL_OPEN, 0, obj_word(url), 1);
  else os_mem_free(url);
}

ObjWord on_recv(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  auto* m = word_ptr<std::uint8_t>(b);
  Object* from = word_ptr<Object>(a);
  const auto key = static_cast<std::uint16_t>(c);
  const std::uint16_t size = m ? ComMgr_MessageSize(m) : 0;
  if (key == INBOX_FACTORY_RESET_KEY) {
    // The conditions run left to right: the store is reset first, and only if that succeeds does
    // the hook decide whether the inbox is switched off.
    if (size >= 3 && m[2] == 255 && inbox_store_reset() == INBOX_OK && g_off_after_reset && g_off_after_reset())
      inbox_enabled_set(0);
  } else if ((key >> 8) == INBOX_RESOURCE && size >= 2) {
    const std::uint8_t t = m[ZL_TRANSACTION];
    switch (m[ZL_MESSAGE_ID]) {
      case INBOX_MSG_LIST:
        reply(from, t, INBOX_MSG_LIST_REPLY, inbox_list(), true, 0);
        break;
      case INBOX_MSG_OPEN:
        // The payload is a url pointer followed by an index byte; with 8-byte pointers the index
        // is byte 10 and the message needs 11 bytes. Index 0 opens the given url, others open a
        // stored record and mark it read.
        if (size >= 3 + sizeof(void*)) {
          const Ucs2Char* url = nullptr;
          std::memcpy(&url, m + 2, sizeof url);
          const std::uint8_t index = m[2 + sizeof url];
          if (index == 0) {
            if (url) open_url(copy_text(url, SI_HREF_MAX));
          } else {
            InboxItem it;
            if (inbox_item_read(&it, index) == INBOX_OK) {
              it.unread = 0;
              inbox_item_rewrite(index, it);
              if (it.href) open_url(copy_text(it.href, SI_HREF_MAX));
              inbox_item_clear_strings(&it);
            }
          }
          reply(from, t, INBOX_MSG_OPENED, nullptr, false, 0);
        }
        break;
      case INBOX_MSG_DELETE:
        if (size >= 3) inbox_item_delete(m[2]);
        // The reply goes out even if the deletion failed or the index was absent.
        reply(from, t, INBOX_MSG_DELETED, nullptr, false, 0);
        break;
      case INBOX_MSG_DETAILS: {
        InboxItem* it = nullptr;
        if (size >= 3) {
          it = inbox_item_new();
          if (inbox_item_read(it, m[2]) == INBOX_OK) {
            it->unread = 0;
            inbox_item_rewrite(m[2], *it);
          } else {
            inbox_item_free(it);
            // A null pointer in the reply tells the requester that the record could not be read.
            it = nullptr;
          }
        }
        reply(from, t, INBOX_MSG_DETAILS_REPLY, it, true, 0);
        break;
      }
      case INBOX_MSG_OPEN_INBOX:
        // The MMI's request reaches the inbox application, a subscriber of 0x4D14.
        if (std::uint8_t* relay = ComMgr_AllocMessage(2)) {
          // A new message is needed because the incoming one is freed at the end of this handler.
          relay[ZL_TRANSACTION] = 0;
          relay[ZL_MESSAGE_ID] = INBOX_MSG_OPEN_INBOX;
          ComMgr_SendToObject(&g_server.head, relay);
        }
        break;
      default:
        break;
    }
  } else {
    // Returns before the free below, as the superclass is handed the message.
    return Object_SendSuper(&INBOXServer_Class, o, id, a, b, c);
  }
  if (m) ComMgr_FreeMessage(m);
  return 0;
}

const std::uint16_t kKeys[] = {COMMGR_KEY_LIST, INBOX_FACTORY_RESET_KEY, 0};
const std::uint16_t* const kFilters[] = {kKeys, nullptr};

constexpr MessageMapEntry kMap[] = {{CL_RECV_MESSAGE, on_recv}, {0, nullptr}};

}  // namespace

const ClassDescriptor INBOXServer_Class = {&INBOXServer_Class, &ConnLayer_Class, kMap,
                                           static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(ConnLayer),
                                           "INBOXServer"};

int inbox_server_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  // The store is initialised before registration, so it is ready when the first message arrives.
  // An id or resource of 0 selects the defaults, 200 and 77.
  inbox_store_init();
  g_server = ConnLayer{};
  g_server.head.cls = &INBOXServer_Class;
  const int r = ComMgr_RegisterObject(&g_server.head, object_id ? object_id : INBOX_SERVER_ID,
                                      resource ? resource : INBOX_RESOURCE);
  ComMgr_SetFilterList(&g_server.head, kFilters);
  return r;
}
