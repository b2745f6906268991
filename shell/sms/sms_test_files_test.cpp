/*
 * Checks how labelled text becomes SMS driver structures and how the port handlers turn those into
 * posted messages. The first tests feed strings straight to the readers and compare the resulting
 * block byte by byte. Later ones write files, name one through the SMS_FILE_NAME port, call a
 * handler directly and then look at the posted messages and the traces. The last fixture builds
 * the handset's configuration and raises the real ports instead. The feature's state and the
 * simulated hardware are process-wide, so both fixtures reset them before and after a test.
 */
#include "shell/sms/sms_test_files.h"

#include "host/esim/esim_build.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "shell/sms/sms_file.h"
#include "shell/sms/sms_shell_test_support.h"

namespace {

using namespace sms_shell_test;

// Runs with dir_ as the working directory, so that bare file names and the sms0.sms style dumps
// resolve there. It creates just the name port; the handlers are called as plain functions.
class SmsTestFilesTest : public SmsShellTest {
 public:
  void SetUp() override {
    SmsShellTest::SetUp();
    sms_test_files_reset();
    esim_hw_reset();
    ASSERT_EQ(HWCreate("SMS_FILE_NAME", "SMS_SIMULATION", 1, 8, 0, 1, 0, nullptr, &name_port_), 0);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the working directory is process-wide and would otherwise carry
    // over into the next test.
    std::filesystem::current_path(old_cwd_);
    esim_hw_reset();
    sms_test_files_reset();
    SmsShellTest::TearDown();
  }
  void name(const std::string& n) {
    // The port takes a 16-bit length and the bare characters, so no terminating zero is counted
    // in.
    const auto length = static_cast<std::uint16_t>(n.size());
    HWOutput(name_port_, &length, n.data());
  }
  // Reads text as one structure into a block of size bytes that ASan guards.
  static bool read_as(bool (*reader)(SmsTestFileReader&, std::uint8_t*), const std::string& text, std::size_t size,
                      Bytes* out = nullptr) {
    // The block has exactly the structure's size, so a write one byte past it is reported. The
    // readers expect it zeroed, and fields they skip are later compared as 0. The copy to out is
    // made even when the reader fails.
    auto* block = static_cast<std::uint8_t*>(os_mem_alloc(size));
    std::memset(block, 0, size);
    SmsTestFileReader in(text);
    const bool ok = reader(in, block);
    if (out != nullptr) out->assign(block, block + size);
    os_mem_free(block);
    return ok;
  }
  EsimHandle name_port_ = 0;
  std::filesystem::path old_cwd_;
};

// Writes one labelled line per bit, bit 0 first, as the bits reader takes them. For 0x04 only the
// "bit 2" line ends in 1. The digit inside the label does no harm, since reading starts after the
// colon.
std::string bits_of(const char* field, std::uint8_t v) {
  std::string s;
  for (int b = 0; b < 8; ++b) s += std::string(field) + " bit " + std::to_string(b) + ": " + std::to_string((v >> b) & 1) + "\n";
  return s;
}

TEST_F(SmsTestFilesTest, ValuesFollowTheirColons) {
  SmsTestFileReader in(
      "number: -12\nflags:1\n:0\n:0\n:2\n:0\n:0\n:0\n:1\nbytes : 0a B 7f\n   ff\n"
      "text: a\\tb\\\\c\\q\\n\r\nshort:abcdef\n");
  int d = 0;
  std::uint8_t b = 0, h[4] = {};
  std::string t;
  ASSERT_TRUE(in.decimal("number", &d));
  EXPECT_EQ(d, -12);
  // The eight values are 1, 0, 0, 2, 0, 0, 0, 1. The fourth is 2 and still sets just bit 3, giving
  // 0x01 + 0x08 + 0x80 = 0x89.
  ASSERT_TRUE(in.bits("flags", &b));
  EXPECT_EQ(b, 0x89);  // bits 0, 3 and 7
  // Hex bytes may run over a line break, and a lone digit counts as a byte: "B" gives 0x0B.
  ASSERT_TRUE(in.hex("bytes", h, 4));
  EXPECT_EQ(Bytes(h, h + 4), (Bytes{0x0A, 0x0B, 0x7F, 0xFF}));
  // The escapes for tab, backslash and newline are replaced, while the unknown \q keeps its
  // backslash. The real carriage return and line feed end the value and are not part of it.
  ASSERT_TRUE(in.text("text", 160, &t));
  EXPECT_EQ(t, " a\tb\\c\\q\n");  // the rest of the line, its space too
  // Text over the maximum is cut and the read still succeeds, unlike a hex value with too few
  // bytes.
  ASSERT_TRUE(in.text("short", 3, &t));
  EXPECT_EQ(t, "abc");
  EXPECT_NE(traces().find("number                                 :-12\n"), std::string::npos) << traces();
}

TEST_F(SmsTestFilesTest, ShortFilesFailWithTheirReason) {
  struct Case {
    const char* text;
    int kind;  // 0 decimal, 1 hex of 3, 2 text
    const char* trace;
  };
  const Case cases[] = {
      {"no colon at all", 0, "\nUnexpected end of file while reading decimal number!\n"},
      {"value:", 0, "\nUnexpected end of file while reading decimal number!\n"},
      {"value: x", 0, "\nUnexpected end of file while reading decimal number!\n"},
      {"no colon", 1, "\nUnexpected end of file when reading hex_string!\n"},
      {"bytes: 01 02", 1, "\nhex_string too short!\n"},
      {"bytes: 01 zz 02", 1, "\nhex_string too short!\n"},
      {"no colon", 2, "\nUnexpected end of file when reading text string!\n"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, because several cases expect the same reason and an earlier trace
    // would satisfy a later check.
    trace_ring_reset();
    trace_filter_set({"ALL"});
    SmsTestFileReader in(c.text);
    int d;
    std::uint8_t h[3];
    std::string t;
    const bool ok = c.kind == 0 ? in.decimal("v", &d) : c.kind == 1 ? in.hex("v", h, 3) : in.text("v", 10, &t);
    EXPECT_FALSE(ok) << c.text;
    EXPECT_NE(traces().find(c.trace), std::string::npos) << c.text << ": " << traces();
  }
}

// Everything of a received SMS up to its user data. The caller appends "data flag: 0" with a text,
// or "data flag: 1" with a length and hex bytes. The order of the values matters, not the wording
// of the labels.
std::string mt_head() {
  return "memory_type: 0\nlocation: 3\npdu_type: 0\nsc flag: 0\nsc: +4917000000\n" + bits_of("params", 0x04) +
         bits_of("pid", 0) + bits_of("dcs", 0) + "oa flag: 0\noa: +4930123\nstamp: 62 70 62 90 33 03 00\n";
}

TEST_F(SmsTestFilesTest, ReceivedRecordsFromText) {
  Bytes r;
  ASSERT_TRUE(read_as(sms_test_read_mt, mt_head() + "data flag: 0\ntext:hello\n", SMS_RECORD_SIZE, &r));
  EXPECT_EQ(r[1], 3);
  EXPECT_EQ(r[15], 0x04);
  EXPECT_EQ(r[18], 5);
  // "hello" in the GSM alphabet, packed (GSM 03.38's own example bytes).
  EXPECT_EQ(Bytes(r.begin() + 38, r.begin() + 43), (Bytes{0xE8, 0x32, 0x9B, 0xFD, 0x06}));
  // The originating address counts digits: +4930123 has 7, stored in swapped pairs from 0x94 on.
  // The service centre address at byte 3 counts bytes instead: ten digits make 5, plus the type
  // byte 0x91 gives 6.
  EXPECT_EQ(Bytes(r.begin() + 19, r.begin() + 24), (Bytes{7, 0x91, 0x94, 0x03, 0x21}));
  EXPECT_EQ(Bytes(r.begin() + 3, r.begin() + 5), (Bytes{6, 0x91}));
  ASSERT_TRUE(read_as(sms_test_read_mt, mt_head() + "data flag: 1\nudl: 3\nud: 01 02 03\n", SMS_RECORD_SIZE, &r));
  EXPECT_EQ(r[18], 3);
  EXPECT_EQ(Bytes(r.begin() + 38, r.begin() + 42), (Bytes{1, 2, 3, 0}));
}

// Lengths that do not fit their fields fail the file; ASan sees every block's end.
TEST_F(SmsTestFilesTest, HostileLengthsFailTheStructure) {
  // 300 bytes are more than any length claimed below, so a refusal comes from the length check and
  // not from the file running out.
  std::string many_bytes = "ud:";
  for (int i = 0; i < 300; ++i) many_bytes += " 11";
  struct Case {
    const char* what;
    bool (*reader)(SmsTestFileReader&, std::uint8_t*);
    std::string text;
    std::size_t size;
    bool want;
  };
  const std::string long_text(161, 'a');
  const std::string twelve_zeros = " 00 00 00 00 00 00 00 00 00 00 00 00";
  // Most limits come in pairs, the largest length that fits and the next one. The 100 braces pass
  // the cut at 160 characters but need an escape each, so 200 septets. The response text of 146
  // septets packs into 128 bytes, the same limit as the hex form. The CB text of 93 septets packs
  // into 82 bytes, leaving 6 of the block's 88.
  const Case cases[] = {
      {"user data of 216", sms_test_read_mt, mt_head() + "data flag: 1\nudl: 216\n" + many_bytes, SMS_RECORD_SIZE, true},
      {"user data of 217", sms_test_read_mt, mt_head() + "data flag: 1\nudl: 217\n" + many_bytes, SMS_RECORD_SIZE, false},
      {"negative user data", sms_test_read_mt, mt_head() + "data flag: 1\nudl: -1\n" + many_bytes, SMS_RECORD_SIZE, false},
      {"text cut to 160", sms_test_read_mt, mt_head() + "data flag: 0\nt: " + long_text + "\n", SMS_RECORD_SIZE, true},
      {"escapes past 160 septets", sms_test_read_mt, mt_head() + "data flag: 0\nt: " + std::string(100, '{') + "\n",
       SMS_RECORD_SIZE, false},
      {"tpdu of 237", sms_test_read_mt,
       "m:0\nl:0\np:4\nf:1\nsc:" + twelve_zeros + "\n" + bits_of("p", 0) + "len: 237\n" + many_bytes,
       SMS_RECORD_SIZE, true},
      {"tpdu of 238", sms_test_read_mt,
       "m:0\nl:0\np:4\nf:1\nsc:" + twelve_zeros + "\n" + bits_of("p", 0) + "len: 238\n" + many_bytes,
       SMS_RECORD_SIZE, false},
      {"unknown pdu type", sms_test_read_mt, "m:0\nl:0\np:7\nf:0\nsc:+1\n", SMS_RECORD_SIZE, false},
      {"response of 128", sms_test_read_download_status, "s:1\nf:1\nlen: 128\n" + many_bytes, SIMP_DOWNLOAD_STATUS_SIZE, true},
      {"response of 129", sms_test_read_download_status, "s:1\nf:1\nlen: 129\n" + many_bytes, SIMP_DOWNLOAD_STATUS_SIZE,
       false},
      {"response text of 146", sms_test_read_download_status, "s:1\nf:0\nt:" + std::string(146, 'z') + "\n",
       SIMP_DOWNLOAD_STATUS_SIZE, true},
      {"cb text cut to 93", sms_test_read_cb, "a:1\nb:2\nc:3\nd:4\n" + bits_of("dcs", 0) + "page: 1\nt:" + long_text + "\n",
       SMS_CB_MESSAGE_SIZE, true},
  };
  for (const Case& c : cases) EXPECT_EQ(read_as(c.reader, c.text, c.size), c.want) << c.what;
}

TEST_F(SmsTestFilesTest, ParameterIndicatorsRunWhileBitSevenIsSet) {
  std::string text = "mr: 5\nsrp: 1\n" + bits_of("p", 1) + bits_of("pid", 0) + bits_of("dcs", 0);
  for (int i = 0; i < 12; ++i) text += bits_of("pi", 0x81);
  text += "stamp: 01 02 03 04 05 06 07\nud:hi\n";
  Bytes b;
  // Ten indicators at most: the eleventh "indicator" is read as the time stamp's label.
  EXPECT_FALSE(read_as(sms_test_read_send_ack, text, 175, &b));
  // The third indicator, 0x07, has bit 7 clear and ends the run. Byte 5 then holds 2, one less
  // than the number read. The indicators start at byte 6, and their ten slots end right before the
  // time stamp at byte 16.
  std::string three = "mr: 5\nsrp: 1\n" + bits_of("p", 1) + bits_of("pid", 0) + bits_of("dcs", 0) +
                      bits_of("pi", 0x81) + bits_of("pi", 0x80) + bits_of("pi", 0x07) +
                      "stamp: 01 02 03 04 05 06 07\nud:hi\n";
  ASSERT_TRUE(read_as(sms_test_read_send_ack, three, 175, &b));
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), (Bytes{5, 1, 1, 0, 0, 2, 0x81, 0x80, 0x07, 0}));
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 23), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SmsTestFilesTest, ErrorStructuresAndTheirCauses) {
  Bytes b;
  ASSERT_TRUE(read_as(sms_test_read_receive_error, "t: 1\nrp: 22\ndrp: 0\n" + bits_of("p", 0) + "fc: d3\n",
                      SMS_RECEIVE_ERROR_SIZE, &b));
  EXPECT_EQ(b, (Bytes{1, 22, 0, 0, 0xD3}));
  EXPECT_NE(traces().find("SMS_MT_ERR_MEMORY_CAPACITY_EXC"), std::string::npos);
  // An unlisted cause is only traced as unknown and the structure is still accepted; an unknown
  // cause type, as in the next read, fails it.
  ASSERT_TRUE(read_as(sms_test_read_receive_error, "t: 1\nrp: 23\ndrp: 0\n" + bits_of("p", 0) + "fc: 0\n",
                      SMS_RECEIVE_ERROR_SIZE));
  EXPECT_NE(traces().find("---UNKNOWN CAUSE!\n"), std::string::npos);
  EXPECT_FALSE(read_as(sms_test_read_receive_error, "t: 2\n", SMS_RECEIVE_ERROR_SIZE));
  EXPECT_NE(traces().find("---UNKNOWN CAUSE TYPE\n"), std::string::npos);
  // Cause type 0 needs a single value after it, so the remaining three bytes stay as the caller
  // zeroed them.
  ASSERT_TRUE(read_as(sms_test_read_send_error, "t: 0\nmcu: 3\n", SMS_RECEIVE_ERROR_SIZE, &b));
  EXPECT_EQ(b, (Bytes{0, 3, 0, 0, 0}));
}

TEST_F(SmsTestFilesTest, PortHandlersDeliverOrReleaseAndRepeat) {
  write_text("mt.txt", mt_head() + "data flag: 0\ntext:again\n");
  // Claims four bytes of user data and holds two, so the handler must drop the structure without
  // posting.
  write_text("bad.txt", mt_head() + "data flag: 1\nudl: 4\nud: 01 02\n");
  name("bad.txt");
  ui_function_key_32(0);
  EXPECT_EQ(posted_count(5219), 0u);
  EXPECT_NE(traces().find("\nFile not read.\n"), std::string::npos);
  name("nothing.txt");
  ui_function_key_32(0);
  EXPECT_NE(traces().find("Sorry, no such file!\n"), std::string::npos);
  // Found through SMS_TEST_FILES when the name alone does not open.
  std::filesystem::create_directories(dir_ / "sub");
  std::filesystem::current_path(dir_ / "sub");
  setenv("SMS_TEST_FILES", dir_.string().c_str(), 1);
  name("mt.txt");
  sms_test_repeat_set(true);
  ui_function_key_32(0);
  // Unset before the next assertion, so that a failure there cannot leave the variable set for
  // other tests.
  unsetenv("SMS_TEST_FILES");
  ASSERT_EQ(posted_count(5219), 1u);
  EXPECT_TRUE(sms_test_has_kept_copy());
  // Acknowledged in repeat mode: the same SMS again, without the file.
  std::filesystem::remove(dir_ / "mt.txt");
  // Each acknowledgement posts the kept copy again: one delivery and two acknowledgements make
  // three. With the file gone, the copy is the only source.
  sms_test_mt_acked();
  sms_test_mt_acked();
  ASSERT_EQ(posted_count(5219), 3u);
  EXPECT_EQ(posted_record(5219, SMS_RECORD_SIZE, 2), posted_record(5219, SMS_RECORD_SIZE, 0));
  sms_test_repeat_set(false);
  sms_test_mt_acked();
  EXPECT_FALSE(sms_test_has_kept_copy());
  EXPECT_EQ(posted_count(5219), 3u);
  sms_test_repeat_set(true);
  std::filesystem::current_path(dir_);
  write_text("mt.txt", mt_head() + "data flag: 0\ntext:again\n");
  ui_function_key_32(0);
  // A rejection drops the kept copy even though repeat mode is on.
  sms_test_mt_rejected();
  EXPECT_FALSE(sms_test_has_kept_copy());
}

TEST_F(SmsTestFilesTest, TextFilesSplitIntoParts) {
  struct Case {
    std::string text;
    std::size_t parts;
    std::uint8_t dcs;
  };
  // A part's 6-byte header takes the room of 7 septets, leaving 153 of 160: 306 characters fill
  // two parts and 307 need a third. In 16-bit characters one SMS holds 70, a part 67. In the last
  // case the brace needs two septets but only one is left after 152, so the parts hold 152 and 12.
  const Case cases[] = {
      {std::string(160, 'a'), 1, 0x00},
      {std::string(306, 'a'), 2, 0x00},
      {std::string(307, 'a'), 3, 0x00},
      {std::string(70, '\xE2'), 1, 0x08},   // "â": no default-alphabet character
      {std::string(71, '\xE2'), 2, 0x08},
      {std::string(152, 'a') + "{" + std::string(10, 'a'), 2, 0x00},  // the pair moves whole into part 2
  };
  for (const Case& c : cases) {
    clear_posted();
    EXPECT_EQ(sms_test_text_deliver(c.text), c.parts) << c.text.size();
    ASSERT_EQ(posted_count(5219), c.parts);
    std::size_t units = 0;
    for (std::size_t k = 0; k < c.parts; ++k) {
      const Bytes r = posted_record(5219, SMS_RECORD_SIZE, k);
      EXPECT_EQ(r[17], c.dcs);
      EXPECT_EQ(r[1], c.parts == 1 ? 0 : k + 1);
      // A part differs from a single SMS by 0x40, the flag that says the user data begins with a
      // header.
      EXPECT_EQ(r[15], c.parts == 1 ? 0x11 : 0x51);
      EXPECT_EQ(Bytes(r.begin() + 31, r.begin() + 38), (Bytes{0x69, 0x70, 0x62, 0x90, 0x33, 0x03, 0x28}));
      if (c.parts > 1) {
        EXPECT_EQ(Bytes(r.begin() + 38, r.begin() + 41), (Bytes{5, 0, 3}));
        EXPECT_EQ(r[42], c.parts);
        EXPECT_EQ(r[43], k + 1);
        // Byte 18 counts septets for the default alphabet and bytes for 16-bit text, header
        // included, so the header is taken off as 7 or 6 before adding up.
        units += c.dcs == 0 ? r[18] - 7u : (r[18] - 6u) / 2;
      } else {
        units += c.dcs == 0 ? r[18] : r[18] / 2u;
      }
    }
    // A brace costs two septets, so each one adds a unit beyond the character count.
    const std::size_t want_units = c.text.size() + static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '{'));
    EXPECT_EQ(units, want_units) << c.text.size();
    // The first part reads back from its dump as the same record.
    const Bytes first = posted_record(5219, SMS_RECORD_SIZE, 0);
    // The dump's number matches byte 1 of the record: 0 for a single SMS, 1 for the first of
    // several parts.
    name(c.parts == 1 ? "sms0.sms" : "sms1.sms");
    clear_posted();
    ui_function_key_32(0);
    ASSERT_EQ(posted_count(5219), 1u) << traces();
    EXPECT_EQ(posted_record(5219, SMS_RECORD_SIZE), first) << c.text.size();
  }
  // A real SMS file of the dump's name is not written over.
  clear_posted();
  // Replaces the text dump left by the cases above with the signature and full size of an SMS
  // file. "short" fits one SMS, so its dump would go to this same name.
  Bytes sms(SMS_FILE_SIGNATURE.begin(), SMS_FILE_SIGNATURE.end());
  sms.resize(SMS_FILE_SIZE, 0);
  write("sms0.sms", sms);
  sms_test_text_deliver("short");
  EXPECT_EQ(read("sms0.sms"), sms);
  EXPECT_NE(traces().find("File not written to disk\n"), std::string::npos);
}

TEST_F(SmsTestFilesTest, CellsAndRoaming) {
  EXPECT_EQ(sms_test_cell_index(), 0u);
  // As many presses as there are cells bring the selection back to the first; one more selects
  // index 1.
  for (std::size_t i = 1; i <= SMS_TEST_CELLS; ++i) ui_function_key_38();
  EXPECT_EQ(sms_test_cell_index(), 0u);
  ui_function_key_38();
  EXPECT_NE(traces().find("\nSelected cell: B"), std::string::npos);
  ui_function_key_39();
  const Bytes cell = posted_record(5090, SMS_CELL_RECORD);
  EXPECT_EQ(cell, Bytes(sms_test_cells()[1].record.begin(), sms_test_cells()[1].record.end()));
  sms_test_roaming_toggle();
  sms_test_roaming_toggle();
  sms_test_roaming_toggle();
  EXPECT_EQ(posted_count(5007), 2u);  // on, off, on
  EXPECT_EQ(posted_count(5008), 1u);
}

}  // namespace

namespace {

using namespace sms_shell_test;

// The handset's own ports: a test tool writes the name, then raises a structure's port.
class SmsTestPortsTest : public SmsShellTest {
 public:
  void SetUp() override {
    SmsShellTest::SetUp();
    sms_test_files_reset();
    esim_reset_all();
    // Binding comes before the build, since the handlers have to be in the configuration record
    // when the handset starts from it.
    sms_test_files_bind();
    esim_build(esim_handset_config());
  }
  void TearDown() override {
    esim_reset_all();
    sms_test_files_reset();
    SmsShellTest::TearDown();
  }
  // Looks the port up by name; the handle is its index plus one. A failed assertion leaves only
  // this helper, and the calling test goes on.
  static void write_port(const char* port, const std::string& bytes) {
    const auto length = static_cast<std::uint16_t>(bytes.size());
    ASSERT_EQ(HWOutput(static_cast<EsimHandle>(hw_port_index(port) + 1), &length, bytes.data()), ESIM_OK) << port;
  }
};

TEST_F(SmsTestPortsTest, ATestToolDrivesTheHandlersThroughThePorts) {
  write_text("mt.txt", "memory_type: 0\nlocation: 0\npdu_type: 0\nsc flag: 0\nsc: +4917000000\n" +
                           bits_of("params", 0x04) + bits_of("pid", 0) + bits_of("dcs", 0) +
                           "oa flag: 0\noa: +4930123\nstamp: 62 70 62 90 33 03 00\ndata flag: 0\ntext:hello\n");
  // A full path is written, because this fixture does not change the working directory.
  write_port("SMS_FILE_NAME", path("mt.txt"));
  write_port("SMS_MT_STR", std::string(1, '\1'));
  ASSERT_EQ(posted_count(5219), 1u) << traces();
  // The name stands for the next structure too.
  write_port("SMS_MT_STR", std::string(1, '\1'));
  EXPECT_EQ(posted_count(5219), 2u);
  // These two writes supply values ahead of the reserve port, which is raised last and leads to
  // the one 5209 message.
  write_port("SMS_PDU_TYPE", std::string(1, '\2'));
  write_port("SMS_ROUTING_MODE", std::string(1, '\3'));
  write_port("SMS_RESERVE_DDI", std::string(1, '\1'));
  EXPECT_EQ(posted_count(5209), 1u);
}

}  // namespace
