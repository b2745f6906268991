#include "wap/wtls/wtls_cert_store.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"
#include "wap/crypto/sha1.h"

namespace {

void (*g_trust_hook)() = nullptr;

void trust_changed() {
  if (g_trust_hook != nullptr) g_trust_hook();
}

// Two subjects are the same when their identifiers are: the text name of a text subject,
// the bytes of any other kind (so that certificates without a text name do not all count
// as one).
bool same_subject(const WtlsIdentifier* a, const WtlsIdentifier* b) {
  const std::uint8_t *pa = nullptr, *pb = nullptr;
  std::size_t la = 0, lb = 0;
  wtls_identifier_bytes(a, &pa, &la);
  wtls_identifier_bytes(b, &pb, &lb);
  return a->type == b->type && la == lb && (la == 0 || std::memcmp(pa, pb, la) == 0);
}

// Finds the first stored certificate with the key id whose subject is the given one.
struct SubjectSearch {
  std::uint8_t key_id[WTLS_CERT_KEY_ID_BYTES];
  const WtlsIdentifier* subject;
  bool found = false;
  std::uint16_t index = PMM_NO_INDEX;
};

bool visit_subject(void* user, std::uint16_t index, const std::uint8_t key_id[WTLS_CERT_KEY_ID_BYTES],
                   const std::uint8_t* cert, std::size_t length) {
  auto* s = static_cast<SubjectSearch*>(user);
  if (std::memcmp(key_id, s->key_id, WTLS_CERT_KEY_ID_BYTES) != 0) return false;
  WtlsCertificate* c = nullptr;
  if (wtls_cert_decode(cert, length, false, &c) != WTLS_CERT_OK) return false;
  bool same = same_subject(&c->subject, s->subject);
  wtls_cert_free(c);
  if (same) {
    s->found = true;
    s->index = index;
  }
  return same;
}

void fill_info(const WtlsCertificate* c, const std::uint8_t* bytes, std::size_t length, WtlsCertInfo* info) {
  info->subject_charset = c->subject.charset;
  info->not_before = c->not_before;
  info->not_after = c->not_after;
  if (c->subject.type == WTLS_ID_TEXT) {
    info->subject_length = c->subject.length;
    std::memcpy(info->subject, c->subject.name, c->subject.length);
  }
  wtls_cert_fingerprint(bytes, length, info->fingerprint);
  info->fingerprint_length = WTLS_FINGERPRINT_CHARS;
}

// A stored record's bytes, or null.
std::uint8_t* read_record(std::uint16_t index, std::uint32_t* size, PmmResult* result) {
  *result = pmm_record_size(WTLS_CERT_GROUP, index, size);
  if (*result != PMM_OK) return nullptr;
  auto* data = static_cast<std::uint8_t*>(os_mem_alloc(*size == 0 ? 1 : *size));
  if (data == nullptr) return nullptr;
  *result = pmm_record_read(WTLS_CERT_GROUP, index, 0, PMM_TO_END, data);
  if (*result != PMM_OK) {
    os_mem_free(data);
    return nullptr;
  }
  return data;
}

// The certificate inside a record, when the record is well formed.
bool record_parts(const std::uint8_t* data, std::uint32_t size, const std::uint8_t** key_id, const std::uint8_t** cert,
                  std::size_t* cert_length) {
  if (size < WTLS_CERT_RECORD_HEADER) return false;
  std::uint16_t id_length = load_le16(data), length = load_le16(data + 2);
  if (id_length != WTLS_CERT_KEY_ID_BYTES || std::size_t{length} > size - WTLS_CERT_RECORD_HEADER) return false;
  *key_id = data + 4;
  *cert = data + WTLS_CERT_RECORD_HEADER;
  *cert_length = length;
  return true;
}

}  // namespace

void wtls_cert_key_id(const WtlsIdentifier* id, std::uint8_t out[WTLS_CERT_KEY_ID_BYTES]) {
  Sha1Context ctx;
  sha1_init(&ctx);
  if (id->type == WTLS_ID_TEXT && id->name != nullptr) sha1_update(&ctx, id->name, id->length);
  std::uint8_t digest[SHA1_DIGEST_BYTES];
  sha1_final(&ctx, digest);
  std::memcpy(out, digest, WTLS_CERT_KEY_ID_BYTES);
}

PmmResult wtls_certstore_walk(WtlsCertVisitFn fn, void* user) {
  std::uint16_t index = PMM_NO_INDEX;
  for (;;) {
    PmmResult r = pmm_record_next(WTLS_CERT_GROUP, &index);
    if (r != PMM_OK) return r;
    if (index == PMM_NO_INDEX) return PMM_OK;
    std::uint32_t size = 0;
    std::uint8_t* data = read_record(index, &size, &r);
    if (data == nullptr) {
      if (r != PMM_OK) return r;
      continue;
    }
    const std::uint8_t *key_id = nullptr, *cert = nullptr;
    std::size_t length = 0;
    bool stop = record_parts(data, size, &key_id, &cert, &length) && fn(user, index, key_id, cert, length);
    os_mem_free(data);
    if (stop) return PMM_OK;
  }
}

void wtls_certstore_trust_hook_set(void (*hook)()) { g_trust_hook = hook; }

std::uint8_t wtls_cert_info_request(const std::uint8_t* bytes, std::uint16_t length, WtlsCertInfo* info,
                                    std::uint8_t fail[2]) {
  std::memset(info, 0, sizeof *info);
  WtlsCertificate* c = nullptr;
  if (wtls_cert_decode(bytes, length, true, &c) != WTLS_CERT_OK) {
    fail[0] = WTLS_CERT_FAIL_UNDECODABLE;
    fail[1] = WTLS_CERT_FAIL_SECOND;
    return WTLS_CERT_INFO_FAIL_RESP;
  }
  fill_info(c, bytes, length, info);
  SubjectSearch search;
  wtls_cert_key_id(&c->subject, search.key_id);
  search.subject = &c->subject;
  wtls_certstore_walk(visit_subject, &search);
  info->stored = search.found ? 1 : 0;
  wtls_cert_free(c);
  return WTLS_CERT_INFO_RESP;
}

std::uint8_t wtls_cert_store_request(const std::uint8_t* bytes, std::uint16_t length, std::uint8_t fail[2]) {
  fail[1] = WTLS_CERT_FAIL_SECOND;
  WtlsCertificate* c = nullptr;
  if (bytes == nullptr || wtls_cert_decode(bytes, length, true, &c) != WTLS_CERT_OK) {
    fail[0] = WTLS_CERT_FAIL_UNDECODABLE;
    return WTLS_CERT_STORE_FAIL_RESP;
  }
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc(WTLS_CERT_RECORD_HEADER + length));
  if (record == nullptr) {
    wtls_cert_free(c);
    fail[0] = WTLS_CERT_FAIL_STORE_ERROR;
    return WTLS_CERT_STORE_FAIL_RESP;
  }
  store_le16(record, WTLS_CERT_KEY_ID_BYTES);
  store_le16(record + 2, length);
  wtls_cert_key_id(&c->subject, record + 4);
  std::memcpy(record + WTLS_CERT_RECORD_HEADER, bytes, length);

  SubjectSearch search;
  std::memcpy(search.key_id, record + 4, WTLS_CERT_KEY_ID_BYTES);
  search.subject = &c->subject;
  PmmResult r = wtls_certstore_walk(visit_subject, &search);
  wtls_cert_free(c);
  if (r != PMM_OK) {
    os_mem_free(record);
  } else if (search.found) {
    r = pmm_record_write(WTLS_CERT_GROUP, search.index, record, WTLS_CERT_RECORD_HEADER + length, nullptr);
  } else {
    std::uint16_t index = 0;
    r = pmm_record_add(WTLS_CERT_GROUP, record, WTLS_CERT_RECORD_HEADER + length, &index, nullptr);
    if (r == PMM_ERR_INDEX) r = PMM_ERR_SPACE;  // every record of the group is in use: full as well
  }
  if (r != PMM_OK) {
    // A write that did not happen is never reported as stored.
    fail[0] = r == PMM_ERR_SPACE ? WTLS_CERT_FAIL_STORE_FULL : WTLS_CERT_FAIL_STORE_ERROR;
    return WTLS_CERT_STORE_FAIL_RESP;
  }
  trust_changed();
  return WTLS_CERT_STORE_OK_RESP;
}

namespace {

struct ListBuild {
  WtlsCertListEntry* entries;
  std::size_t capacity;
  std::size_t count;
};

bool visit_list(void* user, std::uint16_t index, const std::uint8_t*, const std::uint8_t* cert, std::size_t length) {
  auto* list = static_cast<ListBuild*>(user);
  WtlsCertificate* c = nullptr;
  if (wtls_cert_decode(cert, length, false, &c) != WTLS_CERT_OK) return false;
  WtlsCertListEntry& e = list->entries[list->count++];
  std::memset(&e, 0, sizeof e);
  e.index = index;
  e.subject_charset = c->subject.charset;
  if (c->subject.type == WTLS_ID_TEXT) {
    e.name_length = c->subject.length;
    std::memcpy(e.name, c->subject.name, c->subject.length);
  }
  wtls_cert_free(c);
  return list->count == list->capacity;
}

}  // namespace

std::uint8_t wtls_cert_list_request(std::uint8_t* count, WtlsCertListEntry** entries) {
  *count = 0;
  *entries = nullptr;
  std::uint16_t records = 0;
  if (pmm_record_count(WTLS_CERT_GROUP, &records) != PMM_OK || records == 0) return WTLS_CERT_LIST_RESP;
  // The answer's count is one byte.
  ListBuild list = {nullptr, records < 255 ? records : std::size_t{255}, 0};
  list.entries = static_cast<WtlsCertListEntry*>(os_mem_alloc(list.capacity * sizeof(WtlsCertListEntry)));
  if (list.entries == nullptr) return WTLS_CERT_LIST_RESP;
  wtls_certstore_walk(visit_list, &list);
  if (list.count == 0) {
    os_mem_free(list.entries);
    return WTLS_CERT_LIST_RESP;
  }
  *entries = list.entries;
  *count = static_cast<std::uint8_t>(list.count);
  return WTLS_CERT_LIST_RESP;
}

std::uint8_t wtls_cert_read_request(std::uint16_t index, WtlsCertInfo* info) {
  std::memset(info, 0, sizeof *info);
  std::uint32_t size = 0;
  PmmResult r = PMM_OK;
  std::uint8_t* data = read_record(index, &size, &r);
  const std::uint8_t *key_id = nullptr, *cert = nullptr;
  std::size_t length = 0;
  WtlsCertificate* c = nullptr;
  if (data != nullptr && record_parts(data, size, &key_id, &cert, &length) &&
      wtls_cert_decode(cert, length, true, &c) == WTLS_CERT_OK) {
    fill_info(c, cert, length, info);
    wtls_cert_free(c);
  }
  os_mem_free(data);
  return WTLS_CERT_READ_RESP;
}

std::uint8_t wtls_cert_delete_request(std::uint16_t index) {
  pmm_record_delete(WTLS_CERT_GROUP, index, nullptr);
  trust_changed();
  return WTLS_CERT_DELETE_RESP;
}

void wtls_cert_store_clear() { pmm_group_clear(WTLS_CERT_GROUP, nullptr); }

const WtlsCertStoreOps wtls_certstore_ops = {
    wtls_cert_info_request, wtls_cert_store_request, wtls_cert_list_request,
    wtls_cert_read_request, wtls_cert_delete_request, wtls_cert_store_clear,
};
