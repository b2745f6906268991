// The submit record of SEND SMS, from the GSM 11.14 example TPDUs and their variants, with the
// packed text checked against a bit-by-bit packer of the test's own.
#include "mmi/apps/simtk/simtk_sms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Septets into octets, least significant bit first, one bit at a time.
Bytes reference_pack(const std::string& text) {
  // Rounds up to whole octets: two septets are 14 bits and take 2 octets, twelve are 84 bits and
  // take 11.
  Bytes out((text.size() * 7 + 7) / 8, 0);
  std::size_t bit = 0;
  for (char ch : text)
    for (int b = 0; b < 7; ++b, ++bit)
      if ((static_cast<unsigned char>(ch) >> b) & 1) out[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  return out;
}

// Wraps the TPDU as the SIM would send it, so the record is built from what the real decoder
// yields. An empty centre leaves the address object out altogether.
Bytes command(std::uint8_t qualifier, const Bytes& centre, const Bytes& tpdu) {
  Bytes b = {0x81, 0x03, 0x01, 0x13, qualifier, 0x82, 0x02, 0x81, 0x83};
  if (!centre.empty()) {
    b.push_back(0x86);
    b.push_back(static_cast<std::uint8_t>(centre.size()));
    b.insert(b.end(), centre.begin(), centre.end());
  }
  b.push_back(0x8B);
  b.push_back(static_cast<std::uint8_t>(tpdu.size()));
  b.insert(b.end(), tpdu.begin(), tpdu.end());
  Bytes out = {0xD0};
  // A length of 0x80 or more does not fit the one-byte form and needs the 0x81 prefix.
  if (b.size() >= 0x80) out.push_back(0x81);
  out.push_back(static_cast<std::uint8_t>(b.size()));
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes slice(const std::uint8_t* r, std::size_t from, std::size_t n) { return Bytes(r + from, r + from + n); }

// The type octet and eight digit octets; swapped digit pairs read 112233445566778, with F as the
// filler.
const Bytes kCentre = {0x91, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xF8};
const Bytes kDestination = {0x09, 0x91, 0x10, 0x32, 0x54, 0x76, 0xF8};
// The standard's example: "Test Message" in 8-bit data of class 0 to +012345678.
Bytes example_tpdu(std::uint8_t first) {
  // The first octet is a parameter so that a test can set the header bit (0x41) and leave the rest
  // alone. The message reference is 0.
  Bytes t = {first, 0x00};
  t.insert(t.end(), kDestination.begin(), kDestination.end());
  t.insert(t.end(), {0x40, 0xF4, 0x0C});
  for (char ch : std::string("Test Message")) t.push_back(static_cast<std::uint8_t>(ch));
  return t;
}

TEST(SimtkSmsRecord, SubmitRecordsFromExampleTpdus) {
  struct Case {
    const char* what;
    std::uint8_t qualifier;
    Bytes centre, tpdu;
    std::uint8_t dcs, udl;
    Bytes vp, user_data;
  };
  // Format 2 in 0x11 makes 0xA7 the whole validity period; the 0x02 after it counts septets.
  Bytes relative = {0x11, 0x07, 0x05, 0x81, 0x21, 0x43, 0xF5, 0x00, 0x00, 0xA7, 0x02};
  const Bytes hi = reference_pack("Hi");
  relative.insert(relative.end(), hi.begin(), hi.end());
  // Format 3 in 0x19 puts seven validity bytes before the length octet.
  Bytes absolute = {0x19, 0x07, 0x05, 0x81, 0x21, 0x43, 0xF5, 0x00, 0x00, 0x62, 0x21, 0x72, 0x31, 0x05, 0x00, 0x21, 0x02};
  const Bytes ok = reference_pack("OK");
  absolute.insert(absolute.end(), ok.begin(), ok.end());
  const Bytes example = example_tpdu(0x01);
  // The last twelve octets are the unpacked text, which must come through unchanged when no
  // packing is asked.
  const Bytes text(example.end() - 12, example.end());
  const std::vector<Case> cases = {
      {"packing asked", 0x01, kCentre, example_tpdu(0x01), 0xF0, 12, {}, reference_pack("Test Message")},
      {"sent as it stands", 0x00, kCentre, example_tpdu(0x01), 0xF4, 12, {}, text},
      {"already 7-bit, relative validity", 0x01, {}, relative, 0x00, 2, {0xA7}, hi},
      {"absolute validity", 0x01, {}, absolute, 0x00, 2, {0x62, 0x21, 0x72, 0x31, 0x05, 0x00, 0x21}, ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = command(c.qualifier, c.centre, c.tpdu);
    SimtkCommand cmd;
    ASSERT_EQ(simtk_command_decode(b.data(), b.size(), &cmd), SimtkDecode::ok);
    std::uint8_t r[SIMTK_SMS_RECORD_BYTES];
    // A non-zero fill, so the zero checks below prove that the builder clears the record itself.
    std::memset(r, 0xEE, sizeof r);
    ASSERT_TRUE(simtk_sms_record_build(cmd, (c.qualifier & 1) != 0, r));
    EXPECT_EQ(r[0], 2);
    if (c.centre.empty()) {
      EXPECT_EQ(slice(r, 1, 12), Bytes(12, 0));
    } else {
      // The centre's length counts octets, its type included: 9 here. The destination's counts
      // digits instead, as the TPDU does.
      EXPECT_EQ(r[1], c.centre.size());
      EXPECT_EQ(slice(r, 2, c.centre.size()), c.centre);
    }
    EXPECT_EQ(r[13], c.tpdu[0]);
    EXPECT_EQ(r[14], c.tpdu[1]);
    // Nine digits take five octets, so with length and type the field is 7 bytes and the other 5
    // of its 12 stay zero.
    const std::size_t da = 2 + (c.tpdu[2] + 1u) / 2;
    EXPECT_EQ(slice(r, 18, da), slice(c.tpdu.data(), 2, da));
    EXPECT_EQ(slice(r, 18 + da, 12 - da), Bytes(12 - da, 0));
    EXPECT_EQ(r[15], c.tpdu[2 + da]);
    EXPECT_EQ(r[16], c.dcs);
    EXPECT_EQ(r[17], c.udl);
    Bytes vp = c.vp;
    // Shorter periods are padded, as the field is seven bytes wide whatever the format.
    vp.resize(7, 0);
    EXPECT_EQ(slice(r, 30, 7), vp);
    EXPECT_EQ(slice(r, 37, c.user_data.size()), c.user_data);
    // The rest must be zero: with 11 packed octets that is everything from offset 48 to 251.
    EXPECT_EQ(slice(r, 37 + c.user_data.size(), SIMTK_SMS_RECORD_BYTES - 37 - c.user_data.size()),
              Bytes(SIMTK_SMS_RECORD_BYTES - 37 - c.user_data.size(), 0));
  }
}

TEST(SimtkSmsRecord, WhatCannotBeSentIsRefused) {
  Bytes header = example_tpdu(0x41);  // a user-data header that packing would break
  // The type and eleven digit octets: one digit octet more than the record's centre field holds.
  Bytes long_centre = {0x91, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The low two bits of 0x02 are not those of a submit, so the builder refuses it although the
  // command itself decodes.
  const Bytes sms_command = {0x02, 0x00, 0x00, 0x01, 0x00, 0x05, 0x81, 0x21, 0x43, 0xF5, 0x00};
  struct Case {
    const char* what;
    Bytes b;
  };
  const std::vector<Case> cases = {
      {"header and packing", command(0x01, {}, header)},
      {"service centre past its field", command(0x00, long_centre, example_tpdu(0x01))},
      {"SMS-COMMAND", command(0x00, {}, sms_command)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimtkCommand cmd;
    // Decoding has to succeed, so that the refusal checked below is the builder's own.
    ASSERT_EQ(simtk_command_decode(c.b.data(), c.b.size(), &cmd), SimtkDecode::ok);
    std::uint8_t r[SIMTK_SMS_RECORD_BYTES];
    EXPECT_FALSE(simtk_sms_record_build(cmd, (cmd.qualifier & 1) != 0, r));
  }
  // The same header sent as it stands goes whole.
  SimtkCommand cmd;
  const Bytes b = command(0x00, {}, header);
  ASSERT_EQ(simtk_command_decode(b.data(), b.size(), &cmd), SimtkDecode::ok);
  std::uint8_t r[SIMTK_SMS_RECORD_BYTES];
  EXPECT_TRUE(simtk_sms_record_build(cmd, false, r));
}

// What python3-gammu reads from each SMS-SUBMIT PDU: centre|destination|coding|class|text.
std::vector<std::string> gammu_read(const std::vector<std::string>& pdus) {
  std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_SMS_GAMMU_SCRIPT;
  for (const auto& p : pdus) command += " " + p;
  // Error output joins the lines read, so a failing script shows up in the comparison.
  command += " 2>&1";
  std::vector<std::string> out;
  std::FILE* pipe = popen(command.c_str(), "r");
  // An empty result cannot equal the expected list, so a failed start fails the test.
  if (!pipe) return out;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // The script's last line; what was read before it is the result.
    if (s == "done") break;
    out.push_back(s);
  }
  pclose(pipe);
  return out;
}

// The PDU a record stands for, service centre first, in hex.
std::string record_pdu(const std::uint8_t* r) {
  // The length octet and the octets it counts. Without a centre this is a single 0.
  Bytes p(r + 1, r + 2 + r[1]);
  p.insert(p.end(), {r[13], r[14]});
  p.insert(p.end(), r + 18, r + 20 + (r[18] + 1) / 2);
  p.insert(p.end(), {r[15], r[16]});
  const int vpf = (r[13] >> 3) & 3;
  p.insert(p.end(), r + 30, r + 30 + (vpf == 0 ? 0 : vpf == 2 ? 1 : 7));
  // Holds for schemes 0x00 and 0xF0, where the length counts septets: 12 of them are sent as 11
  // octets.
  const bool septets = (r[16] & 0x0C) == 0;
  p.push_back(r[17]);
  p.insert(p.end(), r + 37, r + 37 + (septets ? (r[17] * 7 + 7) / 8 : r[17]));
  std::string hex;
  char b[3];
  for (std::uint8_t x : p) {
    std::snprintf(b, sizeof b, "%02X", x);
    hex += b;
  }
  return hex;
}

TEST(SimtkSmsRecord, GammuReadsWhatTheRecordsSend) {
  Bytes hi = {0x11, 0x07, 0x05, 0x81, 0x21, 0x43, 0xF5, 0x00, 0x00, 0xA7, 0x02};
  const Bytes packed_hi = reference_pack("Hi");
  hi.insert(hi.end(), packed_hi.begin(), packed_hi.end());
  // The first message is packed on the way. The second is 7-bit already, so asking for packing
  // must leave it alone; it has no class, which reads as -1.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {command(0x01, kCentre, example_tpdu(0x01)), "+112233445566778|+012345678|Default_No_Compression|0|Test Message"},
      {command(0x01, {0x81, 0x21, 0x43}, hi), "1234|12345|Default_No_Compression|-1|Hi"},
  };
  std::vector<std::string> pdus, expected;
  for (const auto& [b, read] : cases) {
    SimtkCommand cmd;
    ASSERT_EQ(simtk_command_decode(b.data(), b.size(), &cmd), SimtkDecode::ok);
    std::uint8_t r[SIMTK_SMS_RECORD_BYTES];
    ASSERT_TRUE(simtk_sms_record_build(cmd, true, r));
    pdus.push_back(record_pdu(r));
    expected.push_back(read);
  }
  EXPECT_EQ(gammu_read(pdus), expected);
}

}  // namespace
