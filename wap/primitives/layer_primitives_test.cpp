// Round trips of every layout family, the wire bytes where the byte order or a cap matters,
// and every unpacker fed each truncation of a whole block (ASan watches the reads).
#include "wap/primitives/layer_primitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"

namespace {

class LayerPrimitivesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  void SetUp() override { heap_free_ = PhoneHeapBytesFree(); }
  void TearDown() override { EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block or buffer was not released"; }
  std::size_t heap_free_ = 0;
};

std::vector<std::uint8_t> bytes_of(const std::uint8_t* payload) {
  return std::vector<std::uint8_t>(payload, payload + ComMgr_MessageSize(payload));
}
std::uint8_t* block_of(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  return p;
}
std::uint8_t* heap_copy(const std::string& s) {
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(s.size()));
  std::memcpy(p, s.data(), s.size());
  return p;
}

MsgHandleReq sample_handle_req(std::uint8_t address_length, std::uint8_t extra_length) {
  MsgHandleReq r{};
  r.transaction = 3;
  r.bearer_kind = WAP_BEARER_CSD;
  r.service_flags = 0x0A;
  r.param = 24;
  r.local_port = 49998;
  r.peer_port = 9201;
  r.service_number[0] = 5;
  r.service_number[1] = 0x91;
  r.address_kind = 1;
  r.address_length = address_length;
  for (int i = 0; i < 12; ++i) r.address[i] = static_cast<std::uint8_t>(10 + i);
  r.extra_length = extra_length;
  return r;
}

TEST_F(LayerPrimitivesTest, HandleRequestsRoundTripWithTheirEntries) {
  struct Case {
    std::uint8_t address_length, extra_length, count, user_length, password_length;
    std::size_t wire_size;
    std::uint8_t count_read;
  };
  const Case cases[] = {
      {4, 0, 0, 0, 0, 27 + 4, 0},
      {4, 0, 1, 5, 3, 27 + 4 + 2 + 2 + 1 + 5 + 1 + 3, 1},
      {12, 15, 1, 32, 20, 27 + 12 + 15 + 2 + 56, 1},
      {4, 0, 2, 1, 1, 27 + 4 + 2 + 2 + 1 + 1 + 1 + 1, 1},  // count 2 is sent as 1
      {13, 0, 0, 0, 0, 27 + 12, 0},                        // the address is cut to its cap
      {4, 0, 1, 40, 25, 27 + 4 + 2 + 56, 1},               // user and password cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "address " << int(c.address_length) << " count " << int(c.count));
    MsgHandleReq in = sample_handle_req(c.address_length, c.extra_length);
    MsgDialEntry entries[2]{};
    for (MsgDialEntry& e : entries) {
      e.kind = 1;
      e.call_type = 1;
      e.speed = 2;
      e.user_length = c.user_length;
      std::memset(e.user, 'u', sizeof e.user);
      e.password_length = c.password_length;
      std::memset(e.password, 'p', sizeof e.password);
    }
    in.entry_count = c.count;
    in.entries = c.count ? entries : nullptr;
    std::uint8_t* p = msg_pack_handle_req(WDP_HANDLE_REQ, &in);
    EXPECT_EQ(ComMgr_MessageSize(p), c.wire_size);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], WDP_HANDLE_REQ);
    EXPECT_EQ(load_be16(p + 8), 9201);

    MsgHandleReq out;
    ASSERT_TRUE(msg_unpack_handle_req(p, &out));
    EXPECT_EQ(out.peer_port, 9201);
    EXPECT_EQ(out.local_port, 49998);
    EXPECT_EQ(out.param, 24);
    EXPECT_EQ(out.address_length, std::min<std::uint8_t>(c.address_length, 12));
    EXPECT_EQ(0, std::memcmp(out.address, in.address, out.address_length));
    EXPECT_EQ(out.entry_count, c.count_read);
    if (c.count_read == 0) {
      EXPECT_EQ(out.entries, nullptr);
    } else {
      ASSERT_NE(out.entries, nullptr);
      EXPECT_EQ(out.entries[0].kind, 1);
      EXPECT_EQ(out.entries[0].speed, 2);
      EXPECT_EQ(out.entries[0].user_length, std::min<std::uint8_t>(c.user_length, 32));
      EXPECT_EQ(out.entries[0].password_length, std::min<std::uint8_t>(c.password_length, 20));
      EXPECT_EQ(out.entries[0].length, 2 + 1 + out.entries[0].user_length + 1 + out.entries[0].password_length);
    }
    os_mem_free(out.entries);

    MsgWtpHandleReq wtp;
    ASSERT_TRUE(msg_unpack_wtp_handle_req(p, &wtp));
    EXPECT_EQ(wtp.entry_count, c.count_read);
    EXPECT_EQ(wtp.peer_port, 9201);
    std::uint8_t* again = msg_pack_wtp_handle_req(WTP_HANDLE_REQ, &wtp);
    EXPECT_EQ(bytes_of(again), bytes_of(p)) << "the WTP record packs the same bytes";
    ComMgr_FreeMessage(again);
    ComMgr_FreeMessage(p);
  }
}

// A peer's address count of 20: twelve bytes kept, the later fields read after all twenty.
TEST_F(LayerPrimitivesTest, AHandleRequestAddressAboveItsCapKeepsTheLaterFieldsInPlace) {
  std::vector<std::uint8_t> wire = {7, WDP_HANDLE_REQ, 8, 0x0A, 0, 24, 0xC3, 0x4E, 0x23, 0xF1, 0};
  for (int i = 0; i < 12; ++i) wire.push_back(0);
  wire.push_back(1);   // address kind
  wire.push_back(20);  // L1
  for (int i = 0; i < 20; ++i) wire.push_back(static_cast<std::uint8_t>(100 + i));
  wire.push_back(2);  // L2
  wire.push_back(0xAA);
  wire.push_back(0xBB);
  wire.push_back(1);  // one entry, kind 1
  for (int b : {1, 7, 0, 33, 2, int('a'), int('b'), 1, int('c')}) wire.push_back(static_cast<std::uint8_t>(b));
  std::uint8_t* p = block_of(wire);
  MsgHandleReq out;
  ASSERT_TRUE(msg_unpack_handle_req(p, &out));
  EXPECT_EQ(out.address_length, 12);
  EXPECT_EQ(out.address[11], 111);
  EXPECT_EQ(out.extra_length, 2);
  EXPECT_EQ(out.extra[0], 0xAA);
  ASSERT_EQ(out.entry_count, 1);
  EXPECT_EQ(out.entries[0].speed, 33);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.entries[0].user), out.entries[0].user_length), "ab");
  EXPECT_EQ(out.entries[0].password[0], 'c');
  os_mem_free(out.entries);
  ComMgr_FreeMessage(p);
}

TEST_F(LayerPrimitivesTest, UnitDataRequestsCarryThePeerBlockOnlyWithoutAHandle) {
  struct Case {
    bool inline_form;
    std::uint8_t handle;
    std::size_t expected_size;
  };
  const Case cases[] = {
      {false, 0, MSG_UNITDATA_BYTES + MSG_PEER_BLOCK_REQ_BYTES},
      {false, 4, MSG_UNITDATA_BYTES},
      {true, 0, 6 + 5 + 20 + 4 + 1},
      {true, 4, 6 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.inline_form ? "inline" : "pointer") << " handle " << int(c.handle));
    MsgUnitdata in;
    msg_clear_unitdata(&in);
    in.handle = c.handle;
    in.pass3 = 1;
    in.pass6 = 6;
    in.pass7 = 7;
    in.length = 5;
    in.data = heap_copy("hello");
    std::uint8_t* data = in.data;
    in.peer.bearer_kind = WAP_BEARER_CSD;
    in.peer.source_port = 49998;
    in.peer.destination_port = 9201;
    in.peer.address_kind = 1;
    in.peer.address_length = 4;
    std::memcpy(in.peer.address, "\x7f\x00\x00\x01", 4);
    std::uint8_t* p = c.inline_form ? msg_pack_unitdata_inline(WDP_UNITDATA_INLINE_REQ, &in)
                                    : msg_pack_unitdata(WDP_UNITDATA_REQ, &in);
    EXPECT_EQ(in.data, nullptr) << "the record no longer owns its data";
    EXPECT_EQ(ComMgr_MessageSize(p), c.expected_size);
    MsgUnitdata out;
    ASSERT_TRUE(c.inline_form ? msg_unpack_unitdata_inline(p, &out) : msg_unpack_unitdata(p, &out));
    EXPECT_EQ(out.handle, c.handle);
    EXPECT_EQ(out.pass3, 1);
    ASSERT_EQ(out.length, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data), 5), "hello");
    if (!c.inline_form) {
      EXPECT_EQ(out.data, data) << "the pointer form hands the buffer on";
      EXPECT_EQ(out.pass7, 7);
    }
    if (c.handle == 0) {
      EXPECT_EQ(out.peer.destination_port, 9201);
      EXPECT_EQ(out.peer.address_length, 4);
      EXPECT_EQ(out.peer.address[0], 0x7f);
      // A port of 9201 travels high byte first: 0x23 0xF1.
      const std::size_t at = c.inline_form ? 6 + 5 + 3 : MSG_UNITDATA_BYTES + 3;
      EXPECT_EQ(p[at], 0x23);
      EXPECT_EQ(p[at + 1], 0xF1);
    } else {
      EXPECT_EQ(out.peer.destination_port, 0);
    }
    os_mem_free(out.data);
    ComMgr_FreeMessage(p);
  }
}

TEST_F(LayerPrimitivesTest, InlineUnitDataAboveItsLimitIsCutAndReadsNoPeerBlock) {
  std::vector<std::uint8_t> wire = {0, WDP_UNITDATA_INLINE_REQ, 0, 0, 0x1F, 0x4C};  // 8012 bytes
  wire.resize(6 + 8012, 'x');
  std::uint8_t* p = block_of(wire);
  MsgUnitdata out;
  ASSERT_TRUE(msg_unpack_unitdata_inline(p, &out));
  EXPECT_EQ(out.length, MSG_UNITDATA_INLINE_MAX);
  EXPECT_EQ(out.peer.destination_port, 0);
  os_mem_free(out.data);
  ComMgr_FreeMessage(p);
}

TEST_F(LayerPrimitivesTest, UnitDataIndicationsAndTheCutFlag) {
  struct Case {
    bool inline_form;
    std::size_t length;
    std::uint8_t address;
    std::uint8_t cut_read, address_read;
    std::size_t length_read;
  };
  const Case cases[] = {
      {true, 10, 1, 0, 1, 10},
      {true, 8046, 1, 0, 1, 8046},
      {true, 8047, 1, 1, 0, 8047},  // exactly the limit: cut, no address
      {true, 9000, 0, 1, 0, 8047},
      {false, 10, 1, 0, 1, 10},
      {false, 10, 0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.inline_form ? "inline " : "pointer ") << c.length);
    MsgUnitdataInd in{};
    in.handle = 2;
    in.bearer3 = 0x12;
    in.bearer4 = 0x34;
    in.bearer5 = 1;
    in.length = static_cast<std::uint16_t>(c.length);
    in.data = heap_copy(std::string(c.length, 'd'));
    in.address_present = c.address;
    in.peer.source_port = 9200;
    in.peer.address_length = 4;
    in.peer.extra_length = 9;
    in.peer.extra[0] = 1;
    std::uint8_t* p = c.inline_form ? msg_pack_unitdata_ind_inline(WDP_UNITDATA_INLINE_IND, &in)
                                    : msg_pack_unitdata_ind(WDP_UNITDATA_IND, &in);
    if (!c.inline_form) {
      EXPECT_EQ(ComMgr_MessageSize(p), MSG_UNITDATA_IND_BYTES + (c.address ? MSG_PEER_BLOCK_IND_BYTES : 0));
    }
    MsgUnitdataInd out;
    ASSERT_TRUE(c.inline_form ? msg_unpack_unitdata_ind_inline(p, &out) : msg_unpack_unitdata_ind(p, &out));
    EXPECT_EQ(out.cut, c.cut_read);
    EXPECT_EQ(out.address_present, c.address_read);
    EXPECT_EQ(out.length, c.length_read);
    EXPECT_EQ(out.bearer4, 0x34);
    EXPECT_EQ(out.bearer5, 1);
    if (c.address_read) {
      EXPECT_EQ(out.peer.source_port, 9200);
      EXPECT_EQ(out.peer.extra_length, 9);
      EXPECT_EQ(out.peer.extra[0], 1);
    }
    os_mem_free(out.data);
    ComMgr_FreeMessage(p);
  }
}

TEST_F(LayerPrimitivesTest, TransactionPrimitivesRoundTrip) {
  MsgInvoke inv{9, 3, 0x0A, 4, heap_copy("abcd")};
  std::uint8_t* data = inv.data;
  std::uint8_t* p = msg_pack_invoke(WTP_INVOKE_REQ, &inv);
  EXPECT_EQ(ComMgr_MessageSize(p), MSG_INVOKE_BYTES);
  EXPECT_EQ(load_be32(p + 4), 4u);
  MsgInvoke inv_out;
  ASSERT_TRUE(msg_unpack_invoke(p, &inv_out));
  EXPECT_EQ(inv_out.transaction, 9);
  EXPECT_EQ(inv_out.data, data);
  ComMgr_FreeMessage(p);

  inv_out.length = 9000;
  auto* big = static_cast<std::uint8_t*>(os_mem_alloc(9000));
  std::memset(big, 'z', 9000);
  os_mem_free(inv_out.data);
  inv_out.data = big;
  p = msg_pack_invoke_inline(WTP_INVOKE_INLINE_REQ, &inv_out);
  MsgInvoke inl;
  ASSERT_TRUE(msg_unpack_invoke_inline(p, &inl));
  EXPECT_EQ(inl.length, MSG_TR_INLINE_MAX) << "the receiver keeps at most 8014 bytes";
  ASSERT_NE(inl.data, nullptr);
  EXPECT_EQ(inl.data[8013], 'z');
  os_mem_free(inl.data);
  ComMgr_FreeMessage(p);

  MsgTrInd tr{0, 3, 0x8005, 0x02, 3, heap_copy("xyz")};
  p = msg_pack_tr_ind_inline(WTP_RESULT_INLINE_IND, &tr);
  EXPECT_EQ(ComMgr_MessageSize(p), 12u + 3);
  MsgTrInd tr_out;
  ASSERT_TRUE(msg_unpack_tr_ind_inline(p, &tr_out));
  EXPECT_EQ(tr_out.tr_ref, 0x8005);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tr_out.data), 3), "xyz");
  ComMgr_FreeMessage(p);
  p = msg_pack_result_ind(WTP_RESULT_IND_CONS, &tr_out);
  EXPECT_EQ(ComMgr_MessageSize(p), MSG_TR_IND_BYTES);
  MsgTrInd ptr_out;
  ASSERT_TRUE(msg_unpack_tr_ind(p, &ptr_out));
  EXPECT_EQ(ptr_out.flags, 0x02);
  EXPECT_EQ(ptr_out.length, 3u);
  os_mem_free(ptr_out.data);
  ComMgr_FreeMessage(p);

  MsgTrRes res{0, 3, 0x8005, 40, {}};
  p = msg_pack_tr_res(WTP_RESULT_RES, &res);
  EXPECT_EQ(ComMgr_MessageSize(p), 6u + 32) << "exit information is cut to 32 bytes";
  ComMgr_FreeMessage(p);

  MsgHandleTid tid{0, 3, 0x0107};
  p = msg_pack_handle_tid(WTP_INVOKE_REQ_RESP, &tid);
  EXPECT_EQ(bytes_of(p), (std::vector<std::uint8_t>{0x07, 0x82, 3, 0x01, 0x07}));
  ComMgr_FreeMessage(p);
}

TEST_F(LayerPrimitivesTest, ParameterPrimitivesHaveTheirTwoSizes) {
  for (std::uint8_t param : {MSG_PARAM_PEER_ADDRESS, MSG_PARAM_RETRANSMISSION}) {
    MsgParamSetReq set{};
    set.handle = 2;
    set.param = param;
    set.value = param == 40 ? 9203 : 2000;
    set.b1 = 0xC0;
    set.address_kind = 1;
    set.address_length = 4;
    std::memcpy(set.address, "\x0a\x00\x00\x02", 4);
    std::uint8_t* p = msg_pack_param_set_req(WDP_PARAM_SET_REQ, &set);
    EXPECT_EQ(ComMgr_MessageSize(p), param == 40 ? 22u : 8u);
    MsgParamSetReq set_out;
    ASSERT_TRUE(msg_unpack_param_set_req(p, &set_out));
    EXPECT_EQ(set_out.value, set.value);
    EXPECT_EQ(set_out.b1, 0xC0);
    if (param == 40) {
      EXPECT_EQ(set_out.address_kind, 1);
      EXPECT_EQ(set_out.address[3], 2);
    }
    ComMgr_FreeMessage(p);

    MsgParamGetResp get{};
    get.handle = 2;
    get.status = 2;
    get.param = param;
    get.value = 77;
    get.b1 = 4;
    p = msg_pack_param_get_resp(WDP_PARAM_GET_RESP, &get);
    EXPECT_EQ(ComMgr_MessageSize(p), param == 40 ? 23u : 9u);
    MsgParamGetResp get_out;
    ASSERT_TRUE(msg_unpack_param_get_resp(p, &get_out));
    EXPECT_EQ(get_out.value, 77);
    EXPECT_EQ(get_out.b1, 4);
    ComMgr_FreeMessage(p);
  }
}

TEST_F(LayerPrimitivesTest, WtlsFieldsTravelInHostOrderTheOthersBigEndian) {
  MsgCreateOk ok{};
  ok.handle = 5;
  ok.next_request = WTLS_COMMIT_REQ;
  ok.key_bits = 0x0400;
  ok.w13 = 0x01020304;
  ok.l1 = 3;
  std::memcpy(ok.s1, "CN=", 3);
  ok.l3 = 45;  // above its cap of 40
  std::uint8_t* p = msg_pack_create_ok(WTLS_CREATE_OK_RESP, &ok);
  EXPECT_EQ(ComMgr_MessageSize(p), 28u + 3 + 40);
  EXPECT_EQ(p[5], 0x00);
  EXPECT_EQ(p[6], 0x04);
  EXPECT_EQ(p[13], 0x04);
  EXPECT_EQ(p[16], 0x01);
  MsgCreateOk ok_out;
  ASSERT_TRUE(msg_unpack_create_ok(p, &ok_out));
  EXPECT_EQ(ok_out.next_request, WTLS_COMMIT_REQ);
  EXPECT_EQ(ok_out.key_bits, 0x0400);
  EXPECT_EQ(ok_out.w13, 0x01020304u);
  EXPECT_EQ(ok_out.l3, 40);
  ComMgr_FreeMessage(p);

  MsgCertRef ref{0, 0x0102};
  p = msg_pack_cert_ref(WTLS_CERT_READ_REQ, &ref);
  EXPECT_EQ(bytes_of(p), (std::vector<std::uint8_t>{0, 0x46, 0x02, 0x01}));
  ComMgr_FreeMessage(p);

  MsgError err{};
  err.handle = 1;
  err.error_type = 0x82;
  err.value = 0x0102;
  err.error_code = 1;
  err.text_length = 100;
  p = msg_pack_error(WDP_ERROR_IND, &err);
  EXPECT_EQ(ComMgr_MessageSize(p), 8u + 86);
  EXPECT_EQ(p[4], 0x01);
  EXPECT_EQ(p[5], 0x02);
  MsgError err_out;
  ASSERT_TRUE(msg_unpack_wtp_error(p, &err_out));
  EXPECT_EQ(err_out.value, 0x0102);
  EXPECT_EQ(err_out.text_length, 86);
  ComMgr_FreeMessage(p);

  MsgCertInfo info{};
  info.charset = 0x006A;
  info.not_after = 0xAABBCCDD;
  info.stored = 1;
  info.l1 = 2;
  info.l2 = 50;
  p = msg_pack_cert_info(WTLS_CERT_INFO_RESP, &info);
  EXPECT_EQ(ComMgr_MessageSize(p), 15u + 2 + 40);
  EXPECT_EQ(p[8], 0xDD);
  MsgCertInfo info_out;
  ASSERT_TRUE(msg_unpack_cert_info(p, &info_out));
  EXPECT_EQ(info_out.not_after, 0xAABBCCDDu);
  EXPECT_EQ(info_out.stored, 1);
  ComMgr_FreeMessage(p);
  p = msg_pack_cert_data(WTLS_CERT_READ_RESP, &info);
  EXPECT_EQ(ComMgr_MessageSize(p), 14u + 2 + 40);
  ASSERT_TRUE(msg_unpack_cert_data(p, &info_out));
  EXPECT_EQ(info_out.l2, 40);
  ComMgr_FreeMessage(p);
}

TEST_F(LayerPrimitivesTest, SmallShapesRoundTrip) {
  struct Case {
    std::function<std::uint8_t*()> pack;
    std::vector<std::uint8_t> wire;
  };
  MsgRef sent{0, 4, 0x0102, 0, 0};
  MsgRef resumed{0, 4, 0, WAP_BEARER_CSD, 1};
  MsgShort release{0, 4, 0xC3, 0x4E};
  MsgFail fail{0, 4, 9};
  MsgTwo suspend{0, 4, 7};
  MsgByte resume{0, 4};
  MsgAbortReq abort_req{0, 4, 0x8001, 0xE8};
  MsgAbortInd abort_ind{0, 4, 0x0001, 1, 0xE3};
  MsgHandleRef result_resp{0, 4, 0x0009};
  MsgWtpHandleResp granted{1, 4, WAP_BEARER_CSD, 0, 49998};
  MsgHandleResp wdp_granted{1, {4, 8, 0, 0xC3, 0x4E}};
  MsgCreateReq create{0, 4, 1, 2, 25, 6, 7, {'a', 'b'}, {}};
  MsgAuthenticateReq auth{0, 4, 2, {9, 9}};
  MsgCert cert{0, 0x0100, nullptr};
  MsgCertCount count{0, 3, nullptr};
  MsgId id{6};
  const Case cases[] = {
      {[&] { return msg_pack_ref(WDP_DATA_SENT_IND, &sent); }, {0, 0x0A, 4, 1, 2}},
      {[&] { return msg_pack_ref(WDP_RESUME_REQ_RESP, &resumed); }, {0, 0x12, 8, 4, 1}},
      {[&] { return msg_pack_short(WDP_HANDLE_RELEASE_REQ, &release); }, {0, 0x04, 4, 0xC3, 0x4E}},
      {[&] { return msg_pack_fail(WDP_UNITDATA_FAIL_RESP, &fail); }, {0, 0x09, 4, 9}},
      {[&] { return msg_pack_two(WDP_SUSPEND_REQ, &suspend); }, {0, 0x0F, 4, 0}},
      {[&] { return msg_pack_byte(WDP_RESUME_REQ, &resume); }, {0, 0x11, 4}},
      {[&] { return msg_pack_abort_req(WTP_ABORT_REQ, &abort_req); }, {0, 0x88, 4, 0x80, 0x01, 0xE8}},
      {[&] { return msg_pack_abort_ind(WTP_ABORT_IND_IND, &abort_ind); }, {0, 0x89, 4, 0, 1, 1, 0xE3}},
      {[&] { return msg_pack_handle_ref(WTP_RESULT_REQ_RESP, &result_resp); }, {0, 0x92, 4, 0, 9}},
      {[&] { return msg_pack_wtp_handle_resp(WTP_HANDLE_OK_RESP, &granted); }, {1, 0x02, 4, 8, 0, 0xC3, 0x4E}},
      {[&] { return msg_pack_handle_resp(WDP_HANDLE_OK_RESP, &wdp_granted); }, {1, 0x02, 4, 8, 0, 0xC3, 0x4E}},
      {[&] { return msg_pack_create_req(WTLS_CREATE_REQ, &create); },
       {0, 0x29, 4, 1, 2, 20, 6, 7, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {[&] { return msg_pack_authenticate_req(WTLS_AUTHENTICATE_REQ, &auth); }, {0, 0x2C, 4, 2, 9, 9}},
      {[&] { return wtls_cert_msg_pack(WTLS_CERT_INFO_REQ, &cert); },
       std::vector<std::uint8_t>{0, 0x3E, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
      {[&] { return msg_pack_cert_count(WTLS_CERT_LIST_RESP, &count); },
       std::vector<std::uint8_t>{0, 0x45, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
      {[&] { return msg_pack_id(WTLS_CERT_LIST_REQ, &id); }, {6, 0x44}},
      {[&] { return msg_pack_cert_two(WTLS_CERT_STORE_FAIL_RESP, 3, 66); }, {0, 0x43, 3, 66}},
      {[&] { return msg_pack_empty(0x20); }, {0, 0x20}},
      {[&] { return msg_pack_three(0x21, 1, 2, 3); }, {0, 0x21, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::uint8_t* p = c.pack();
    EXPECT_EQ(bytes_of(p), c.wire) << "id " << int(c.wire[1]);
    ComMgr_FreeMessage(p);
  }
  std::uint8_t* p = msg_pack_ref(WDP_RESUME_REQ_RESP, &resumed);
  MsgRef ref_out;
  ASSERT_TRUE(msg_unpack_ref(p, &ref_out));
  EXPECT_EQ(ref_out.bearer_kind, WAP_BEARER_CSD);
  EXPECT_EQ(ref_out.status, 1);
  MsgThree three;
  ASSERT_TRUE(msg_unpack_three(p, &three));
  EXPECT_EQ(three.bytes[2], 1);
  std::uint8_t five[5];
  EXPECT_FALSE(msg_unpack_five(p, five)) << "a 5-byte block has only three bytes after the id";
  ComMgr_FreeMessage(p);
  MsgCreateReq create_out;
  p = msg_pack_create_req(WTLS_CREATE_REQ, &create);
  ASSERT_TRUE(msg_unpack_create_req(p, &create_out));
  EXPECT_EQ(create_out.l2, 20);
  EXPECT_EQ(create_out.b7, 7);
  ComMgr_FreeMessage(p);
  EXPECT_EQ(wap_bearer_pick(WAP_BEARER_USSD | WAP_BEARER_CSD), WAP_BEARER_CSD);
  EXPECT_EQ(wap_bearer_pick(0x0B), WAP_BEARER_SMS);
  EXPECT_EQ(wap_bearer_pick(WAP_BEARER_USSD), WAP_BEARER_USSD);
}

// Every whole block, cut short at every length: the unpacker says so, reads nothing past the
// block and leaves nothing allocated. The same block with bytes to spare reads as whole.
TEST_F(LayerPrimitivesTest, UnpackersRefuseEveryTruncationAndAcceptSpareBytes) {
  struct Family {
    const char* name;
    std::function<std::uint8_t*()> pack;
    std::function<bool(const std::uint8_t*)> unpack;  // frees what the record took
  };
  MsgDialEntry entry{1, 0, 0, 33, 2, {'a', 'b'}, 1, {'c'}};
  const auto free_after = [](bool ok, void* p) {
    os_mem_free(p);
    return ok;
  };
  const Family families[] = {
      {"handle request",
       [&] {
         MsgHandleReq r = sample_handle_req(4, 2);
         r.entry_count = 1;
         r.entries = &entry;
         return msg_pack_handle_req(WDP_HANDLE_REQ, &r);
       },
       [&](const std::uint8_t* p) {
         MsgHandleReq r;
         const bool ok = msg_unpack_handle_req(p, &r);
         return free_after(ok, r.entries);
       }},
      {"wtp handle request",
       [&] {
         MsgHandleReq r = sample_handle_req(4, 2);
         r.entry_count = 1;
         r.entries = &entry;
         return msg_pack_handle_req(WDP_HANDLE_REQ, &r);
       },
       [&](const std::uint8_t* p) {
         MsgWtpHandleReq r;
         return msg_unpack_wtp_handle_req(p, &r);
       }},
      {"unit data inline",
       [&] {
         MsgUnitdata r;
         msg_clear_unitdata(&r);
         r.length = 3;
         r.data = heap_copy("abc");
         r.peer.address_length = 4;
         return msg_pack_unitdata_inline(WDP_UNITDATA_INLINE_REQ, &r);
       },
       [&](const std::uint8_t* p) {
         MsgUnitdata r;
         const bool ok = msg_unpack_unitdata_inline(p, &r);
         return free_after(ok, r.data);
       }},
      {"unit data",
       [&] {
         MsgUnitdata r;
         msg_clear_unitdata(&r);
         return msg_pack_unitdata(WDP_UNITDATA_REQ, &r);
       },
       [&](const std::uint8_t* p) {
         MsgUnitdata r;
         return msg_unpack_unitdata(p, &r);
       }},
      {"unit data indication inline",
       [&] {
         MsgUnitdataInd r{};
         r.length = 3;
         r.data = heap_copy("abc");
         r.address_present = 1;
         r.peer.address_length = 4;
         r.peer.extra_length = 2;
         return msg_pack_unitdata_ind_inline(WDP_UNITDATA_INLINE_IND, &r);
       },
       [&](const std::uint8_t* p) {
         MsgUnitdataInd r;
         const bool ok = msg_unpack_unitdata_ind_inline(p, &r);
         return free_after(ok, r.data);
       }},
      {"unit data indication",
       [&] {
         MsgUnitdataInd r{};
         r.address_present = 1;
         return msg_pack_unitdata_ind(WDP_UNITDATA_IND, &r);
       },
       [&](const std::uint8_t* p) {
         MsgUnitdataInd r;
         return msg_unpack_unitdata_ind(p, &r);
       }},
      {"error",
       [&] {
         MsgError r{};
         r.text_length = 5;
         return msg_pack_error(WDP_ERROR_IND, &r);
       },
       [&](const std::uint8_t* p) {
         MsgError r;
         return msg_unpack_error(p, &r);
       }},
      {"parameter set",
       [&] {
         MsgParamSetReq r{};
         r.param = 40;
         return msg_pack_param_set_req(WDP_PARAM_SET_REQ, &r);
       },
       [&](const std::uint8_t* p) {
         MsgParamSetReq r;
         return msg_unpack_param_set_req(p, &r);
       }},
      {"parameter get",
       [&] {
         MsgParamGetResp r{};
         r.param = 40;
         return msg_pack_param_get_resp(WDP_PARAM_GET_RESP, &r);
       },
       [&](const std::uint8_t* p) {
         MsgParamGetResp r;
         return msg_unpack_param_get_resp(p, &r);
       }},
      {"invoke inline",
       [&] {
         MsgInvoke r{0, 1, 2, 3, heap_copy("abc")};
         return msg_pack_invoke_inline(WTP_INVOKE_INLINE_REQ, &r);
       },
       [&](const std::uint8_t* p) {
         MsgInvoke r;
         const bool ok = msg_unpack_invoke_inline(p, &r);
         return free_after(ok, r.data);
       }},
      {"transaction indication inline",
       [&] {
         MsgTrInd r{0, 1, 2, 3, 3, heap_copy("abc")};
         return msg_pack_tr_ind_inline(WTP_INVOKE_INLINE_IND, &r);
       },
       [&](const std::uint8_t* p) {
         MsgTrInd r;
         const bool ok = msg_unpack_tr_ind_inline(p, &r);
         return free_after(ok, r.data);
       }},
      {"transaction indication",
       [&] {
         MsgTrInd r{};
         return msg_pack_tr_ind(WTP_INVOKE_IND_CONS, &r);
       },
       [&](const std::uint8_t* p) {
         MsgTrInd r;
         return msg_unpack_tr_ind(p, &r);
       }},
      {"invoke",
       [&] {
         MsgInvoke r{};
         return msg_pack_invoke(WTP_INVOKE_REQ, &r);
       },
       [&](const std::uint8_t* p) {
         MsgInvoke r;
         return msg_unpack_invoke(p, &r);
       }},
      {"result response",
       [&] {
         MsgTrRes r{};
         r.exit_length = 4;
         return msg_pack_tr_res(WTP_RESULT_RES, &r);
       },
       [&](const std::uint8_t* p) {
         MsgTrRes r;
         return msg_unpack_tr_res(p, &r);
       }},
      {"create request",
       [&] {
         MsgCreateReq r{};
         r.l1 = 2;
         r.l2 = 3;
         return msg_pack_create_req(WTLS_CREATE_REQ, &r);
       },
       [&](const std::uint8_t* p) {
         MsgCreateReq r;
         return msg_unpack_create_req(p, &r);
       }},
      {"create result",
       [&] {
         MsgCreateOk r{};
         r.l1 = 2;
         r.l2 = 3;
         r.l3 = 4;
         return msg_pack_create_ok(WTLS_CREATE_OK_RESP, &r);
       },
       [&](const std::uint8_t* p) {
         MsgCreateOk r;
         return msg_unpack_create_ok(p, &r);
       }},
      {"certificate information",
       [&] {
         MsgCertInfo r{};
         r.l1 = 2;
         r.l2 = 3;
         return msg_pack_cert_info(WTLS_CERT_INFO_RESP, &r);
       },
       [&](const std::uint8_t* p) {
         MsgCertInfo r;
         return msg_unpack_cert_info(p, &r);
       }},
      {"abort indication",
       [&] {
         MsgAbortInd r{};
         return msg_pack_abort_ind(WTP_ABORT_IND_IND, &r);
       },
       [&](const std::uint8_t* p) {
         MsgAbortInd r;
         return msg_unpack_abort_ind(p, &r);
       }},
      {"wtp handle response",
       [&] {
         MsgWtpHandleResp r{};
         return msg_pack_wtp_handle_resp(WTP_HANDLE_OK_RESP, &r);
       },
       [&](const std::uint8_t* p) {
         MsgWtpHandleResp r;
         return msg_unpack_wtp_handle_resp(p, &r);
       }},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    std::uint8_t* whole = f.pack();
    const std::vector<std::uint8_t> wire = bytes_of(whole);
    ComMgr_FreeMessage(whole);
    for (std::size_t n = 0; n < wire.size(); ++n) {
      std::uint8_t* cut = block_of(std::vector<std::uint8_t>(wire.begin(), wire.begin() + n));
      EXPECT_FALSE(f.unpack(cut)) << "cut to " << n << " of " << wire.size();
      ComMgr_FreeMessage(cut);
    }
    std::vector<std::uint8_t> spare = wire;
    spare.resize(wire.size() + 7, 0xEE);
    std::uint8_t* big = block_of(spare);
    EXPECT_TRUE(f.unpack(big));
    ComMgr_FreeMessage(big);
  }
}

}  // namespace
