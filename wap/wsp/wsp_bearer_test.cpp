// A session's bearer kept in persistent memory: its texts in group 107, its record in 108.
#include "wap/wsp/wsp_session.h"

#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "platform/objects/objects_test_support.h"
#include "wap/wsp/wsp_co.h"
#include "wap/wsp/wsp_server.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

class WspBearerTest : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }

  static Bearer* new_bearer() { return obj_cast<Bearer>(Object_New(&Bearer_Class)); }
};

Bytes text_bytes(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

TEST_F(WspBearerTest, SavedBearersLoadAsTheyWere) {
  Bearer* b = new_bearer();
  b->type = 1;
  b->call_type = 1;
  b->line_kind = 0;
  b->speed = 2;
  b->address_format = 1;
  bearer_text_set(&b->address, "10.0.0.1");
  bearer_text_set(&b->service_number, "+4412345");
  bearer_text_set(&b->user_name, "wap");
  ASSERT_EQ(Object_Send0(&b->head, BEARER_SAVE), 0u);
  ASSERT_NE(b->record_index, WSP_NO_RECORD);
  EXPECT_EQ(b->password.index, WSP_NO_RECORD) << "an empty text has no record";

  const Bytes record = read(WSP_GROUP_BEARERS, b->record_index);
  ASSERT_EQ(record.size(), WSP_BEARER_RECORD_BYTES);
  EXPECT_EQ(load_le16(record.data()), b->address.index);
  EXPECT_EQ(load_le16(record.data() + 2), b->service_number.index);
  EXPECT_EQ(load_le16(record.data() + 4), 0xFFFF);
  EXPECT_EQ(load_le16(record.data() + 6), b->user_name.index);
  EXPECT_EQ(Bytes(record.begin() + 8, record.begin() + 13), (Bytes{1, 1, 0, 2, 1}));
  EXPECT_EQ(read(WSP_GROUP_TEXTS, b->address.index), text_bytes("10.0.0.1"));

  restart();
  Bearer* loaded = new_bearer();
  ASSERT_EQ(Object_Send1(&loaded->head, BEARER_LOAD, b->record_index), 0u);
  EXPECT_STREQ(bearer_text(loaded->address), "10.0.0.1");
  EXPECT_STREQ(bearer_text(loaded->service_number), "+4412345");
  EXPECT_STREQ(bearer_text(loaded->user_name), "wap");
  EXPECT_STREQ(bearer_text(loaded->password), "");
  EXPECT_EQ(loaded->speed, 2);
  EXPECT_EQ(loaded->address_format, 1);

  // A second save writes in place; an emptied text loses its record.
  const std::uint16_t address_index = loaded->address.index;
  bearer_text_set(&loaded->address, "10.0.0.2");
  loaded->user_name.length = 0;
  ASSERT_EQ(Object_Send0(&loaded->head, BEARER_SAVE), 0u);
  EXPECT_EQ(loaded->address.index, address_index);
  EXPECT_EQ(read(WSP_GROUP_TEXTS, address_index), text_bytes("10.0.0.2"));
  EXPECT_EQ(group_contents(WSP_GROUP_TEXTS).size(), 2u);

  // Clean forgets the records and keeps what memory holds; deleting the bearer removes its records.
  Object_Send0(&loaded->head, BEARER_CLEAN);
  EXPECT_TRUE(group_contents(WSP_GROUP_TEXTS).empty());
  EXPECT_TRUE(group_contents(WSP_GROUP_BEARERS).empty());
  EXPECT_STREQ(bearer_text(loaded->address), "10.0.0.2");
  Object_Delete(&loaded->head);
  b->record_index = WSP_NO_RECORD;  // its records went with the other copy
  for (BearerText* t : {&b->address, &b->service_number, &b->password, &b->user_name}) t->index = WSP_NO_RECORD;
  Object_Delete(&b->head);
}

TEST_F(WspBearerTest, ALoadOfAMissingOrShortRecordFails) {
  Bearer* b = new_bearer();
  EXPECT_NE(Object_Send1(&b->head, BEARER_LOAD, 0), 0u);
  std::uint16_t index = 0;
  ASSERT_EQ(pmm_record_add(WSP_GROUP_BEARERS, pmm_test::block({1, 2, 3}), 3, &index, nullptr), PMM_OK);
  EXPECT_NE(Object_Send1(&b->head, BEARER_LOAD, index), 0u);
  EXPECT_STREQ(bearer_text(b->address), "");
  Object_Delete(&b->head);
}

std::vector<std::uint16_t> g_loaded;

// Saved sessions come back at start, in the order of their group, with their security.
TEST_F(WspBearerTest, SavedSessionsAreRestoredAtStart) {
  ComMgrRouter router = objects_test::CaptureRouter::router();
  ComMgr_SetRouter(&router);
  ComMgrRegistry reg{COMMGR_MAX_ENTRIES, 100, nullptr};
  ComMgr_Init(&reg);
  objects_test::CaptureRouter::release_all();
  g_loaded.clear();
  wsp_protocol_machines() = WspProtocolMachines{};
  wsp_protocol_machines().co_load = [](tWSP_Session* s, std::uint16_t index, const std::uint8_t* record) {
    g_loaded.push_back(index);
    s->remote_port = load_le16(record);
    return record[2] != 0xEE;  // the test's mark of a record that cannot be used
  };
  Bytes secure(WSP_SAVED_SESSION_BYTES, 0), broken(WSP_SAVED_SESSION_BYTES, 0);
  store_le16(secure.data(), 9203);
  secure[WSP_SAVED_SESSION_SECURITY] = 1;
  broken[2] = 0xEE;
  std::uint16_t first = 0, second = 0;
  ASSERT_EQ(pmm_record_add(WSP_GROUP_SESSIONS, pmm_test::block(secure), 32, &first, nullptr), PMM_OK);
  ASSERT_EQ(pmm_record_add(WSP_GROUP_SESSIONS, pmm_test::block(broken), 32, &second, nullptr), PMM_OK);

  ASSERT_EQ(WSPServer_Initialize(0, WSP_OBJECT_ID, WSP_RESOURCE), 0);
  EXPECT_EQ(g_loaded, (std::vector<std::uint16_t>{first, second}));
  auto* s = reinterpret_cast<tWSP_Session*>(wsp_server()->sessions.first);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->mode, WSP_MODE_CO);
  EXPECT_EQ(s->security, 1);
  EXPECT_EQ(s->remote_port, 9203);
  EXPECT_EQ(s->node.next, nullptr) << "the record that did not load is gone";

  WSPServer_Reset();
  wsp_protocol_machines() = WspProtocolMachines{};
  ComMgr_Exit();
  ComMgr_SetRouter(nullptr);
}

// A saved session is checked before it is used; a record that fails is discarded, so the
// next initialization connects afresh.
TEST_F(WspBearerTest, SavedSessionRecordsAreValidatedBeforeUse) {
  ComMgrRouter router = objects_test::CaptureRouter::router();
  ComMgr_SetRouter(&router);
  ComMgrRegistry reg{COMMGR_MAX_ENTRIES, 100, nullptr};
  ComMgr_Init(&reg);
  objects_test::CaptureRouter::release_all();
  Bearer* b = new_bearer();
  b->type = 1;
  b->address_format = 1;
  bearer_text_set(&b->address, "10.0.0.1");
  ASSERT_EQ(Object_Send0(&b->head, BEARER_SAVE), 0u);
  const std::uint16_t bearer_index = b->record_index;
  b->record_index = WSP_NO_RECORD;  // the record stays for the sessions below
  b->address.index = WSP_NO_RECORD;
  Object_Delete(&b->head);

  auto record = [&](std::uint8_t state, std::uint32_t sdu, std::uint8_t mom, std::uint16_t bearer) {
    Bytes r(WSP_SAVED_SESSION_BYTES, 0);
    store_le16(&r[0], 9201);
    r[2] = state;
    store_le32(&r[4], 42);
    store_le32(&r[8], sdu);
    store_le32(&r[12], 1400);
    r[16] = mom;
    r[17] = 1;
    r[18] = 0x40;
    store_le16(&r[20], 49998);
    store_le16(&r[24], bearer);
    store_le16(&r[26], WSP_NO_RECORD);
    store_le16(&r[28], WSP_NO_RECORD);
    return r;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool used;
  };
  const std::vector<Case> cases = {
      {"a connected session", record(WSP_CO_CONNECTED, 100000, 1, bearer_index), true},
      {"a short record", Bytes(20, 3), false},
      {"an unknown state", record(7, 100000, 1, bearer_index), false},
      {"a session that never connected", record(WSP_CO_STATE_NEW, 100000, 1, bearer_index), false},
      {"a client SDU size of 0", record(WSP_CO_CONNECTED, 0, 1, bearer_index), false},
      {"no outstanding method allowed", record(WSP_CO_CONNECTED, 100000, 0, bearer_index), false},
      {"a bearer record that is not there", record(WSP_CO_CONNECTED, 100000, 1, 4000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint16_t index = 0;
    ASSERT_EQ(pmm_record_add(WSP_GROUP_SESSIONS, pmm_test::block(c.bytes), static_cast<std::uint32_t>(c.bytes.size()),
                             &index, nullptr),
              PMM_OK);
    wsp_protocol_machines() = WspProtocolMachines{};
    wsp_co_install();
    ASSERT_EQ(WSPServer_Initialize(0, WSP_OBJECT_ID, WSP_RESOURCE), 0);
    auto* s = reinterpret_cast<tWSP_Session*>(wsp_server()->sessions.first);
    EXPECT_EQ(s != nullptr, c.used);
    std::uint32_t size = 0;
    EXPECT_EQ(pmm_record_size(WSP_GROUP_SESSIONS, index, &size) == PMM_OK, c.used) << "a bad record is deleted";
    if (s) {
      EXPECT_EQ(wsp_co(s)->protocol_state, WSP_CO_CONNECTED);
      EXPECT_EQ(wsp_co(s)->session_id, 42u);
      EXPECT_STREQ(bearer_text(s->bearer->address), "10.0.0.1");
      EXPECT_EQ(s->needs_init, 1);
    }
    WSPServer_PowerOff();
    pmm_record_delete(WSP_GROUP_SESSIONS, index, nullptr);
    drain();
  }
  wsp_protocol_machines() = WspProtocolMachines{};
  ComMgr_Exit();
  ComMgr_SetRouter(nullptr);
}

}  // namespace
