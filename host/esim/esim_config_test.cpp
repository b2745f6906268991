// The handset's configuration record against a table typed from the handset's documents.
#include "host/esim/esim_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/esim/esim_build.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_task.h"

namespace {
// Holds the initial bytes and sub-ports by value, so the checks compare contents instead of the
// record's pointers. An empty initial means the row has none, which differs from one zero byte.
struct Expected {
  int handle;
  const char* name;
  int direction, type, size, queue;
  std::string initial;          // bytes; empty: none
  std::vector<int> subs;
  const char* handler;          // null: no interrupt
};

// The length argument matters: from the literal alone std::string would stop at the zero and be
// empty, which in Expected means no initial value.
const std::string Z("\0", 1);

// Rebuilds the table with plain numbers instead of the constants and helpers of esim_config.cpp,
// so a slip there shows up as a mismatch. It works the same way: defaults for the rows first, then
// changes by handle.
std::vector<Expected> expected_rows() {
  const char* names[] = {
      "KEY_1", "KEY_2", "KEY_3", "KEY_4", "KEY_5", "KEY_6", "KEY_7", "KEY_8", "KEY_9", "KEY_0", "KEY_HASH", "KEY_STAR",
      "KEY_POWER", "KEY_SEND", "KEY_END", "KEY_CLR", "KEY_ALPHA", "KEY_NEXT", "KEY_PREV", "KEY_SOFT_LEFT",
      "KEY_SOFT_RIGHT", "KEY_PLUS", "KEY_MINUS", "KEY_ROLLER", "HOOK", "KEYBOARD", "DISP_ROW0", "DISP_ROW1",
      "DISP_ROW2", "DISP_ROW3", "DISP_ROW4", "DISP_ROW5", "DISP_ROW6", "DISP_ROW7", "DISP_ROW8", "INDEX_DISP_ELE1",
      "INDEX_DISP_ELE2", "INDEX_DISP_ELE3", "IndexDisplay", "MOUTH1", "PHONE1", "CALL_BUTTON1", "PHONE_NUMBER1",
      "CONNECTION_INDICATOR1", "CALL_GOING_INDICATOR1", "CALL_COMING_INDICATOR1", "PARTNER_NAME1", "MOUTH2", "PHONE2",
      "CALL_BUTTON2", "PHONE_NUMBER2", "CONNECTION_INDICATOR2", "CALL_GOING_INDICATOR2", "CALL_COMING_INDICATOR2",
      "PARTNER_NAME2", "PARTNER_CALL_BUTTONS", "DUMMY_INDICATOR1", "DUMMY_INDICATOR2", "CC_MESSAGE_IN",
      "CC_MESSAGE_OUT", "NW_MESSAGE_IN", "NW_MESSAGE_OUT", "TestCallHeader", "TestCall_1", "TestCall_2", "TestCall_3",
      "NW2RP", "RP2NW", "CS2CC", "TONE_TRACE", "DTMF_TONE_TRACE", "TONE_TX_PATH", "MIC_UI", "EXTERNAL_EVENT",
      "APPLICATION_EVENT", "SERVICE_EVENT", "EXECUTION_EVENT", "BUFFERED_EVENT", "INTERNAL_EVENT", "UI_PARAM_TRACE",
      "WBUS_RX", "USE_MODE", "GrWinInit", "GrWinEnable", "GrWinDisable", "GrWinInvalidate", "GrWinIsWindowEnabled",
      "GrWinRefresh", "GrWinClearWindow", "CallWindowProcedure", "ActiveSoftIndicator", "ActiveWinTest",
      "FormatModeTest", "ModifyRegionMap", "clear_area", "fill_area", "get_font_info", "flush_display",
      "display_bitmap", "draw_text", "set_pixel", "clear_pixel", "draw_line", "EnableTones", "SERV_STATE", "RF_LEVEL",
      "CHARGE_LEVEL", "IND_SERV", "SIM_UI_WINDOW", "SIM_AUD_WINDOW", "SIM_GRPH_WINDOW", "SIM_TEXT_NAME_WINDOW",
      "SIM_TRACE_WINDOW", "SIM_MISC_WINDOW", "ClearDisplayRegion", "WindowStatus0", "WindowStatus1", "WindowStatus2",
      "WindowStatus3", "WindowStatus4", "WindowStatus5", "WindowStatus6", "WindowStatus7", "WindowStatus8",
      "WindowStatus9", "win_update_window_entry", "win_update_window_exit", "win_format_str", "win_block_str",
      "win_format_result", "FUNCTIONKEY", "TEXTUAL_OUTPUT_WINDOW", "SMS_FILE_NAME", "SMS_PDU_TYPE",
      "SMS_ROUTING_MODE", "SMS_CB_MESSAGE_STR", "SMS_MT_STR", "SMS_READ_TEXTFILE", "SMS_SEND_ERROR_STR",
      "SMS_SEND_ACK_STR", "UI_SIMP_DOWNLOAD_STATUS_STR", "SMS_RESERVE_DDI", "SMS_RELEASE_DDI",
      "SMS_RECEIVE_ACK_DDI_STR", "SMS_RECEIVE_ERROR_DDI_STR"};
  std::vector<Expected> rows;
  // The default row is an output of type 8 with size 0, no queue, no initial value, no sub-ports
  // and no interrupt. names must hold at least 145 entries, as it is read up to index 144.
  for (int h = 1; h <= 145; ++h) rows.push_back({h, names[h - 1], 0, 8, 0, 0, "", {}, nullptr});
  auto at = [&](int h) -> Expected& { return rows[static_cast<std::size_t>(h - 1)]; };
  // Sets four fields and leaves queue, subs and handler alone, so it can come before or after
  // those are assigned.
  auto plain = [&](int h, int d, int t, int s, const std::string& init) {
    at(h).direction = d;
    at(h).type = t;
    at(h).size = s;
    at(h).initial = init;
  };
  for (int h = 1; h <= 25; ++h) plain(h, 1, 1, 1, Z);
  plain(26, 1, 1, 24, "");
  // Compared element by element, so a swapped pair fails. The order matters to readers, as HWInput
  // returns the key bytes in it.
  at(26).subs = {4, 7, 12, 17, 16, 1, 5, 8, 10, 21, 20, 14, 2, 6, 9, 11, 18, 19, 15, 3, 13, 22, 23, 24};
  at(26).handler = "hw_esim_key_int";
  for (int h = 36; h <= 38; ++h) plain(h, 0, 8, 1, "\x20");
  plain(39, 0, 8, 27, "");
  at(39).subs = {36, 37, 38};
  for (int h : {40, 41, 49}) plain(h, 0, 8, 1, "A");
  plain(48, 0, 8, 1, "a");
  for (int h : {42, 50}) plain(h, 1, 8, 1, Z);
  plain(43, 1, 8, 0, "12345");
  plain(51, 1, 8, 0, "555222");
  for (int h : {44, 45, 46, 47, 52, 53, 54, 55, 57, 58}) plain(h, 0, 8, 1, Z);
  plain(56, 1, 8, 29, "");
  at(56).subs = {42, 50};
  at(56).handler = "PartnerKeyInterrupt";
  plain(59, 1, 8, 0, "");
  at(59).queue = 8;
  at(59).handler = "message_interrupt";
  at(60).queue = 8;
  plain(61, 1, 8, 0, "");
  at(61).queue = 8;
  at(61).handler = "nw_message_interrupt";
  at(62).queue = 8;
  at(62).handler = "rp_message_interrupt";
  plain(72, 0, 8, 1, "");
  plain(73, 0, 8, 1, "");
  plain(81, 1, 8, 0, "");
  at(81).queue = 1;
  at(81).handler = "wbus_interrupt";
  plain(82, 1, 8, 1, "");
  plain(104, 1, 1, 1, Z);
  plain(105, 1, 1, 1, Z);
  at(105).handler = "ServStateInterrupt";
  plain(106, 1, 4, 1, "\x03");
  plain(107, 1, 4, 1, "\x03");
  plain(108, 0, 1, 1, "");
  // The size stays 0 here while the initial value is one zero byte. 116 and 123 are left at the
  // default, so an initial value in those rows would fail the comparison.
  for (int h : {117, 118, 119, 120, 121, 122, 124, 125}) plain(h, 0, 8, 0, Z);
  plain(131, 1, 8, 1, "");
  at(131).handler = "funct_keyb_interrupt";
  plain(133, 1, 8, 0, "");
  at(133).queue = 1;  // a file name is kept whole
  plain(134, 1, 8, 1, "");
  plain(135, 1, 8, 1, "");
  const char* sms[] = {"ui_function_key_31", "ui_function_key_32", "ui_function_key_51",
                       "ui_function_key_33", "ui_function_key_34", "ui_function_key_49"};
  for (int h = 136; h <= 141; ++h) {
    plain(h, 1, 8, 0, "");
    at(h).subs = {133};
    // sms starts at handle 136; handle 138, for example, takes element 2, ui_function_key_51.
    at(h).handler = sms[h - 136];
  }
  plain(144, 1, 8, 0, "");
  at(144).subs = {133};
  at(144).handler = "test_sms_indicate_mt_ack_ddi";
  plain(145, 1, 8, 0, "");
  at(145).subs = {133};
  at(145).handler = "test_sms_indicate_mt_error_ddi";
  plain(142, 1, 8, 2, "");
  at(142).subs = {134, 135};
  at(142).handler = "test_sms_pp_reserve_ddi";
  plain(143, 1, 8, 4, "");
  at(143).subs = {134, 135};
  at(143).handler = "test_sms_pp_release_ddi";
  return rows;
}

// Empties the tables before each test, so handles start at 1 whatever ran earlier, and again
// afterwards. The configuration record is not part of that reset; bindings made by a test survive
// it.
class EsimConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { esim_reset_all(); }
  void TearDown() override { esim_reset_all(); }
};

TEST_F(EsimConfigTest, RowsMatchTheHandsetTable) {
  const EsimConfig& c = esim_handset_config();
  // Fatal on a mismatch, because the loop below indexes hw by handle.
  ASSERT_EQ(c.hw_count, 145u);
  const std::vector<Expected> rows = expected_rows();
  for (const Expected& e : rows) {
    // Adds the port name to failure messages inside the loop, which otherwise would not tell which
    // row was meant.
    SCOPED_TRACE(e.name);
    const EsimHWDef& r = c.hw[e.handle - 1];
    EXPECT_STREQ(r.name, e.name);
    EXPECT_EQ(r.direction, static_cast<std::uint32_t>(e.direction));
    EXPECT_EQ(r.type, static_cast<std::uint32_t>(e.type));
    EXPECT_EQ(r.buffer_size, static_cast<std::uint32_t>(e.size));
    EXPECT_EQ(r.queue_mode, static_cast<std::uint32_t>(e.queue));
    // A row without an initial value has a null pointer and length 0, which makes an empty string;
    // the sub-port range below becomes an empty vector in the same way.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.init_value), r.init_length), e.initial);
    EXPECT_EQ(std::vector<int>(r.sub_ports, r.sub_ports + r.sub_port_count), e.subs);
    EXPECT_EQ(r.has_vector != 0, e.handler != nullptr);
    // Rows without a vector leave the name null and the edge 0, so both are checked just for the
    // others.
    if (e.handler) {
      EXPECT_STREQ(r.handler_name, e.handler);
      EXPECT_EQ(r.edge, kEsimEdge);
    }
    EXPECT_NE(r.group, nullptr);
  }
  // The first and last rows of the KEY run (handles 1 and 25) and the whole MOSIM run check that
  // groups change at the right handle.
  EXPECT_STREQ(c.hw[0].group, "KEY");
  EXPECT_STREQ(c.hw[24].group, "KEY");
  for (int h = 109; h <= 114; ++h) EXPECT_STREQ(c.hw[h - 1].group, "MOSIM");
}

TEST_F(EsimConfigTest, TasksMailboxesAndRecordWords) {
  const EsimConfig& c = esim_handset_config();
  ASSERT_EQ(c.task_count, 4u);
  const char* tasks[] = {"cc_task", "nw_task", "rp_task", "PartnerTask"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(c.tasks[i].name, tasks[i]);
    EXPECT_EQ(c.tasks[i].priority, 3);
    EXPECT_EQ(c.tasks[i].status, 1);
    EXPECT_EQ(c.tasks[i].stack_size, 26384);
  }
  ASSERT_EQ(c.mbox_count, 6u);
  const char* boxes[] = {"Scheduler", "CCMailbox", "RPMailbox", "socket_send_task", "socket_trace_task", "NWMailbox"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(c.mboxes[i].name, boxes[i]);
    EXPECT_EQ(c.mboxes[i].type, 1u);
  }
  EXPECT_STREQ(c.version, "Version 3.2");
  EXPECT_NE(c.dispatcher, nullptr);
}

TEST_F(EsimConfigTest, BuildGivesHandlesVectorsAndInitialValues) {
  // SetUp has reset the handle base and the port count, so row n gets handle n, which the checks
  // below rely on.
  esim_build(esim_handset_config());
  ASSERT_EQ(hw_port_count(), 145u);
  const std::vector<Expected> rows = expected_rows();
  for (const Expected& e : rows) {
    SCOPED_TRACE(e.name);
    HWPortInfo info{};
    ASSERT_TRUE(hw_port_info(static_cast<EsimHandle>(e.handle), &info));
    EXPECT_STREQ(info.name, e.name);
    // Every configured vector has the port's own handle as its number and is enabled.
    EXPECT_EQ(info.vector, e.handler ? static_cast<std::uint32_t>(e.handle) : 0u);
    EXPECT_EQ(info.vector_enabled, e.handler != nullptr);
    if (e.handler) {
      EXPECT_STREQ(info.handler_name, e.handler);
    }
    // What a reader sees first: the initial value, a single 0 of a plain port, nothing queued.
    std::uint8_t buf[64] = {};
    // On entry the room in buf, on return the number of bytes copied. HWCheck leaves the message
    // in place; 64 bytes exceed the longest initial value, the six digits of port 51.
    std::uint16_t len = sizeof buf;
    const EsimStatus st = HWCheck(static_cast<EsimHandle>(e.handle), &len, buf);
    // No queued row has an initial value, and a queue starts empty.
    if (e.queue != 0) {
      EXPECT_EQ(st, ESIM_NO_DATA);
    } else {
      ASSERT_EQ(st, ESIM_OK);
      // HWCreate seeds a plain port with one zero byte, so having no initial value reads the same
      // as an initial 0.
      const std::string want = e.initial.empty() ? Z : e.initial;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), want);
    }
  }
  EsimTaskInfo t{};
  // PartnerTask is the fourth row and is expected at 2003, so 2004 must be unknown.
  ASSERT_TRUE(esim_task_info(2003, &t));
  EXPECT_STREQ(t.name, "PartnerTask");
  EXPECT_FALSE(esim_task_info(2004, &t));
  EXPECT_EQ(esim_mbox_count(), 6u);
}

TEST_F(EsimConfigTest, BindSetsNamedHandlersAndTaskEntries) {
  static int calls = 0;
  // Captures nothing, which the conversion to a plain function pointer requires; the static
  // counter needs no capture.
  EsimFunction fn = [](std::uintptr_t) { ++calls; };
  EXPECT_TRUE(esim_config_bind("message_interrupt", fn));
  EXPECT_TRUE(esim_config_bind("nw_task", fn));
  EXPECT_FALSE(esim_config_bind("no_such_function", fn));
  const EsimConfig& c = esim_handset_config();
  EXPECT_EQ(c.hw[58].handler, fn);
  EXPECT_EQ(c.tasks[1].entry, fn);
  // Unbinds again: the record is static and outlives the test, and a later build in this process
  // would otherwise attach fn.
  esim_config_bind("message_interrupt", nullptr);
  esim_config_bind("nw_task", nullptr);
}
}  // namespace
