/*
 * Serves requests to add, list and update bookmarks through one static object registered with the
 * object manager. kMap routes each message to its handler, which works on the bookmark store and
 * raises a UI event with the outcome. Handlers take over the record they are sent and free it
 * before answering, whether or not the store accepted it. A list travels the other way: its
 * receiver owns it once the event is raised. url_from_sms_create has to run before messages can
 * reach the object.
 */
#include "browser/inbox/url_from_sms.h"

#include <cstring>

#include "browser/bookmarks/bookmark_store.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"

namespace {

constexpr std::uint16_t kEmptyText = 1820;
constexpr std::uint16_t kEmptyIndex = 255;
constexpr std::uint8_t kRefused = BOOKMARK_NO_SPACE;

ConnLayer g_object{};

void free_record(UrlFromSmsRecord* r) {
  if (!r) return;
  os_mem_free(r->url);
  os_mem_free(r->title);
  os_mem_free(r);
}

// A null text becomes an allocated empty string, not null, because a null label would end the
// list.
Ucs2Char* copy_of(const Ucs2Char* t) {
  const std::size_t n = t ? ucs2_strlen(t) : 0;
  auto* c = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (n) std::memcpy(c, t, n * sizeof(Ucs2Char));
  c[n] = 0;
  return c;
}

ObjWord on_add(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto* r = word_ptr<UrlFromSmsRecord>(a);
  std::uint8_t result = kRefused, count = 0;
  // A missing record, an unreadable count and a full list all leave the preset refusal as the
  // answer.
  if (r && bookmark_count(&count) == BOOKMARK_OK && count < BOOKMARK_LIST_MAX)
    result = bookmark_add(bookmark_make_entry(r->url, r->title));
  free_record(r);
  ui_event_raise(ui_event_word(URLSMS_ADDED, 2), 0, result);
  return 0;
}

ObjWord on_list(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  auto* list = static_cast<UrlFromSmsEntry*>(os_mem_alloc((BOOKMARK_LIST_MAX + 2) * sizeof(UrlFromSmsEntry)));
  std::uint16_t n = 0, i = 0;
  for (std::uint8_t r = bookmark_first(&i); r == BOOKMARK_OK && n < BOOKMARK_LIST_MAX; r = bookmark_next(&i)) {
    BookmarkEntry* e = nullptr;
    // A failed read ends the walk, and the rows gathered so far are still sent.
    if (bookmark_read(&e, i) != BOOKMARK_OK) break;
    list[n++] = {bookmark_list_text(e, BOOKMARK_NAME_MAX), i};
  }
  // Taken before the placeholder row is added, so an empty store answers 0 although the list has
  // one row to show.
  const std::uint16_t count = n;
  if (n == 0) {
    const auto* t = static_cast<const Ucs2Char*>(text_resolve_checked(text_ref(kEmptyText), true));
    list[n++] = {copy_of(t), kEmptyIndex};
  }
  list[n] = {nullptr, 0};
  // Now the MMI owns the list.
  if (!ui_event_raise(ui_event_word(URLSMS_LISTED, 3), 0, count, reinterpret_cast<std::uintptr_t>(list)))
    url_from_sms_list_free(list);
  return 0;
}

ObjWord on_update(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* r = word_ptr<UrlFromSmsRecord>(b);
  std::uint8_t result = BOOKMARK_STORE_ERROR;
  BookmarkEntry* e = nullptr;
  const auto index = static_cast<std::uint16_t>(a);
  result = bookmark_read(&e, index);
  // The entry is read just to learn whether the index exists, so it is released at once.
  bookmark_entry_free(e);
  if (result == BOOKMARK_OK && r) result = bookmark_replace(index, bookmark_make_entry(r->url, r->title));
  free_record(r);
  ui_event_raise(ui_event_word(URLSMS_UPDATED, 2), 0, result);
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {URLSMS_ADD, on_add}, {URLSMS_LIST, on_list}, {URLSMS_UPDATE, on_update}, {0, nullptr}};
const std::uint16_t kIds[] = {URLSMS_ADD, URLSMS_LIST, URLSMS_UPDATE, 0};
const std::uint16_t* const kFilters[] = {kIds, nullptr};

}  // namespace

// The size leaves out the closing {0, nullptr} row of kMap.
const ClassDescriptor URLFromSMS_Class = {&URLFromSMS_Class, &ConnLayer_Class, kMap,
                                          static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(ConnLayer),
                                          "URLFromSMS"};

void url_from_sms_list_free(UrlFromSmsEntry* list) {
  if (!list) return;
  for (UrlFromSmsEntry* e = list; e->label; ++e) os_mem_free(e->label);
  os_mem_free(list);
}

int url_from_sms_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_object = ConnLayer{};
  g_object.head.cls = &URLFromSMS_Class;
  // An object_id of 0 selects the default id. The class must be set before this call.
  const int r = ComMgr_RegisterObject(&g_object.head, object_id ? object_id : URL_FROM_SMS_ID, resource);
  ComMgr_SetFilterList(&g_object.head, kFilters);
  return r;
}
