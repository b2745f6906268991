#include "shell/sms/sms_file.h"

#include "shell/sms/sms_shell_test_support.h"

namespace {

using namespace sms_shell_test;
using SmsFileTest = SmsShellTest;

Bytes file_of(const Bytes& record) {
  Bytes f(SMS_FILE_SIGNATURE.begin(), SMS_FILE_SIGNATURE.end());
  f.insert(f.end(), record.begin(), record.end());
  return f;
}

Bytes sample_record() {
  Bytes r(SMS_RECORD_SIZE, 0);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 7 + 1);
  r[sms_mt::PDU_TYPE] = 0;
  r[sms_mt::DCS] = 0x00;  // 7-bit: delivered as it stands
  return r;
}

TEST_F(SmsFileTest, OnlyExactFilesWithTheSignatureAreRead) {
  const Bytes good = file_of(sample_record());
  struct Case {
    const char* what;
    Bytes bytes;
    int want;
  };
  std::vector<Case> cases = {{"valid", good, 1}};
  for (std::size_t i = 0; i < SMS_FILE_SIGNATURE_SIZE; ++i) {
    Bytes b = good;
    b[i] ^= 0x01;
    cases.push_back({"signature byte differs", b, 0});
  }
  Bytes longer = good;
  longer.push_back(0);
  cases.push_back({"264 bytes", longer, 0});
  cases.push_back({"262 bytes", Bytes(good.begin(), good.end() - 1), 0});
  cases.push_back({"signature only", Bytes(SMS_FILE_SIGNATURE.begin(), SMS_FILE_SIGNATURE.end()), 0});
  cases.push_back({"empty", {}, 0});
  for (const Case& c : cases) {
    write("x.sms", c.bytes);
    Bytes target(SMS_RECORD_SIZE, 0xEE);
    EXPECT_EQ(sms_file_read(path("x.sms").c_str(), target.data()), c.want) << c.what;
    if (c.want == 1)
      EXPECT_EQ(target, sample_record()) << c.what;
    else
      EXPECT_EQ(target, Bytes(SMS_RECORD_SIZE, 0xEE)) << c.what << ": the target was touched";
    EXPECT_EQ(sms_file_read(path("x.sms").c_str(), nullptr), c.want) << c.what;
    EXPECT_EQ(sms_file_is_sms(path("x.sms").c_str()), c.want == 1) << c.what;
  }
  // Only the valid file delivered a record, once.
  EXPECT_EQ(posted_count(5219), 1u);
  EXPECT_EQ(posted_record(5219, SMS_RECORD_SIZE), sample_record());
  EXPECT_EQ(sms_file_read(path("missing.sms").c_str(), nullptr), 0);
  EXPECT_EQ(sms_file_read(dir_.string().c_str(), nullptr), 0);  // a folder
  EXPECT_EQ(posted_count(5219), 1u);
}

TEST_F(SmsFileTest, WriteGivesTheSignatureAndTheRecord) {
  const Bytes r = sample_record();
  ASSERT_EQ(sms_file_write(path("w.sms").c_str(), r.data()), 1);
  EXPECT_EQ(read("w.sms"), file_of(r));
  EXPECT_EQ(sms_file_write((dir_ / "no" / "such" / "w.sms").string().c_str(), r.data()), 0);
}

// A UCS-2 record: {udhi, header bytes or none, udl, user data}; the swap must stay inside
// the 140 octets of user data whatever the lengths claim.
TEST_F(SmsFileTest, Ucs2SwapTakesTheTextPartOnly) {
  struct Case {
    const char* what;
    std::uint8_t dcs, params, udl;
    Bytes ud;
    Bytes want;  // the first bytes of user data after the swap
  };
  const std::vector<Case> cases = {
      {"no header", 0x08, 0x00, 6, {0x00, 0x41, 0x04, 0x10, 0x00, 0x42}, {0x41, 0x00, 0x10, 0x04, 0x42, 0x00}},
      {"odd length leaves the last byte", 0x08, 0x00, 3, {0x00, 0x41, 0x77}, {0x41, 0x00, 0x77}},
      {"behind a header", 0x08, 0x40, 9, {0x04, 0x05, 0x02, 0x12, 0x34, 0x00, 0x41, 0x00, 0x42},
       {0x04, 0x05, 0x02, 0x12, 0x34, 0x41, 0x00, 0x42, 0x00}},
      {"header claims everything", 0x08, 0x40, 4, {0x10, 0x00, 0x41, 0x00}, {0x10, 0x00, 0x41, 0x00}},
      {"7-bit stays", 0x00, 0x00, 2, {0x00, 0x41}, {0x00, 0x41}},
      {"8-bit stays", 0x04, 0x00, 2, {0x00, 0x41}, {0x00, 0x41}},
  };
  for (const Case& c : cases) {
    Bytes r(SMS_RECORD_SIZE, 0);
    r[sms_mt::DCS] = c.dcs;
    r[sms_mt::MSG_PARAMS] = c.params;
    r[sms_mt::UDL] = c.udl;
    std::copy(c.ud.begin(), c.ud.end(), r.begin() + sms_mt::USER_DATA);
    sms_record_ucs2_swap(r.data());
    EXPECT_EQ(Bytes(r.begin() + sms_mt::USER_DATA, r.begin() + sms_mt::USER_DATA + c.want.size()), c.want) << c.what;
  }
  // Hostile lengths in a block of exactly the record's size (ASan watches its end): a length
  // of 255 swaps 70 characters and not one byte past the 140 octets.
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(SMS_RECORD_SIZE));
  std::memset(block, 0xAB, SMS_RECORD_SIZE);
  block[sms_mt::PDU_TYPE] = 0;
  block[sms_mt::DCS] = 0x08;
  block[sms_mt::MSG_PARAMS] = 0x00;
  block[sms_mt::UDL] = 255;
  block[sms_mt::USER_DATA + 139] = 0x01;
  block[sms_mt::USER_DATA + 140] = 0x02;
  sms_record_ucs2_swap(block);
  EXPECT_EQ(block[sms_mt::USER_DATA + 138], 0x01);
  EXPECT_EQ(block[sms_mt::USER_DATA + 140], 0x02);
  block[sms_mt::MSG_PARAMS] = 0x40;
  block[sms_mt::USER_DATA] = 0xFF;  // a header past the user data
  sms_record_ucs2_swap(block);
  os_mem_free(block);
}

TEST_F(SmsFileTest, DeliveryPutsUcs2IntoThePhonesOrder) {
  Bytes r(SMS_RECORD_SIZE, 0);
  r[sms_mt::DCS] = 0x08;
  r[sms_mt::UDL] = 4;
  r[sms_mt::USER_DATA] = 0x04;
  r[sms_mt::USER_DATA + 1] = 0x10;
  r[sms_mt::USER_DATA + 2] = 0x00;
  r[sms_mt::USER_DATA + 3] = 0x41;
  write("u.sms", file_of(r));
  ASSERT_EQ(sms_file_read(path("u.sms").c_str(), nullptr), 1);
  const Bytes got = posted_record(5219, SMS_RECORD_SIZE);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(Bytes(got.begin() + sms_mt::USER_DATA, got.begin() + sms_mt::USER_DATA + 4), (Bytes{0x10, 0x04, 0x41, 0x00}));
  EXPECT_EQ(sms_deliver(nullptr), 0);
}

}  // namespace
