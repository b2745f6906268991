/*
 * Checks the toolkit command decoder and the response encoder against fixed byte records. The same
 * records serve three ways: decoded whole, damaged at chosen byte positions or cut short, and
 * decoded again to supply the details that an encoded response must echo. The tests share only
 * these constants, and each decode gets a fresh record, so they may run in any order. The damage
 * is placed by plain index, so a change to a record's layout means moving the indexes in the test
 * that patches it.
 */
#include "mmi/apps/simtk/simtk_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Proactive commands and terminal responses as the toolkit conformance examples give them.
const Bytes kDisplayText = {0xD0, 0x1A, 0x81, 0x03, 0x01, 0x21, 0x80, 0x82, 0x02, 0x81, 0x02, 0x8D, 0x0F, 0x04,
                            'T',  'o',  'o',  'l',  'k',  'i',  't',  ' ',  'T',  'e',  's',  't',  ' ',  '1'};
// The response length object is the last four bytes (from index 25), so cutting there removes that
// one object whole.
const Bytes kGetInput = {0xD0, 0x1B, 0x81, 0x03, 0x01, 0x23, 0x00, 0x82, 0x02, 0x81, 0x82, 0x8D, 0x0C, 0x04, 'E',
                         'n',  't',  'e',  'r',  ' ',  '1',  '2',  '3',  '4',  '5',  0x91, 0x02, 0x05, 0x05};
// Index 12 holds the alpha length and index 53 the fourth item's length; each item's length of 7
// counts its identifier and six characters.
const Bytes kSetupMenu = {0xD0, 0x3B, 0x81, 0x03, 0x01, 0x25, 0x00, 0x82, 0x02, 0x81, 0x82, 0x85, 0x0C, 'T',  'o',
                          'o',  'l',  'k',  'i',  't',  ' ',  'M',  'e',  'n',  'u',  0x8F, 0x07, 0x01, 'I',  't',
                          'e',  'm',  ' ',  '1',  0x8F, 0x07, 0x02, 'I',  't',  'e',  'm',  ' ',  '2',  0x8F, 0x07,
                          0x03, 'I',  't',  'e',  'm',  ' ',  '3',  0x8F, 0x07, 0x04, 'I',  't',  'e',  'm',  ' ',
                          '4'};
const Bytes kPlayTone = {0xD0, 0x1B, 0x81, 0x03, 0x01, 0x20, 0x00, 0x82, 0x02, 0x81, 0x03, 0x85, 0x09, 'D', 'i',
                         'a',  'l',  ' ',  'T',  'o',  'n',  'e',  0x8E, 0x01, 0x01, 0x84, 0x02, 0x01, 0x05};
const Bytes kSetupCall = {0xD0, 0x1E, 0x81, 0x03, 0x01, 0x10, 0x00, 0x82, 0x02, 0x81, 0x83, 0x85, 0x08, 'N', 'o', 't',
                          ' ',  'b',  'u',  's',  'y',  0x86, 0x09, 0x91, 0x10, 0x32, 0x04, 0x21, 0x43, 0x65, 0x1C, 0x2C};
const Bytes kSendSs = {0xD0, 0x29, 0x81, 0x03, 0x01, 0x11, 0x00, 0x82, 0x02, 0x81, 0x83, 0x85, 0x0C, 'C',
                       'a',  'l',  'l',  ' ',  'F',  'o',  'r',  'w',  'a',  'r',  'd',  0x89, 0x10, 0x91,
                       0xAA, 0x12, 0x0A, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0x65, 0x87, 0xA9, 0x01, 0xFB};
// The TPDU fills indexes 33 to 56, 24 bytes: 01 is SMS-SUBMIT without a validity period, 00 the
// reference, then nine destination digits packed in five bytes after 0x91, protocol 0x40, coding
// 0xF4, and a user-data length of 12 at index 44.
const Bytes kSendSms = {0xD0, 0x37, 0x81, 0x03, 0x01, 0x13, 0x00, 0x82, 0x02, 0x81, 0x83, 0x85, 0x07, 'S', 'e',
                        'n',  'd',  ' ',  'S',  'M',  0x86, 0x09, 0x91, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                        0xF8, 0x8B, 0x18, 0x01, 0x00, 0x09, 0x91, 0x10, 0x32, 0x54, 0x76, 0xF8, 0x40, 0xF4, 0x0C,
                        'T',  'e',  's',  't',  ' ',  'M',  'e',  's',  's',  'a',  'g',  'e'};

// Decodes a record on construction and keeps both the outcome and the fields. The command must
// stay declared before the status: members are initialised in that order, and the status
// initialiser writes through the command pointer. The command lives on the heap because its 32
// items alone take over 8 KB.
struct Decoded {
  std::unique_ptr<SimtkCommand> command = std::make_unique<SimtkCommand>();
  SimtkDecode status;
  explicit Decoded(const Bytes& b) : status(simtk_command_decode(b.data(), b.size(), command.get())) {}
};

TEST(SimtkCommandDecode, ConformanceExamplesGiveTheirFields) {
  {
    Decoded d(kDisplayText);
    ASSERT_EQ(d.status, SimtkDecode::ok);
    EXPECT_EQ(d.command->type, SIMTK_DISPLAY_TEXT);
    EXPECT_EQ(d.command->qualifier, 0x80);
    EXPECT_EQ(d.command->destination, 0x02);
    EXPECT_EQ(d.command->text.dcs, 0x04);
    // The text starts at 14: two bytes of tag and length, five of details, four of device
    // identities, then the text's tag, length and coding scheme. The object's length of 15 counts
    // the coding scheme, so 14 characters remain.
    EXPECT_EQ(Bytes(d.command->text.bytes.begin(), d.command->text.bytes.begin() + d.command->text.length),
              Bytes(kDisplayText.begin() + 14, kDisplayText.end()));
  }
  {
    Decoded d(kGetInput);
    ASSERT_EQ(d.status, SimtkDecode::ok);
    EXPECT_TRUE(d.command->response_length_present);
    EXPECT_EQ(d.command->min_length, 5);
    EXPECT_EQ(d.command->max_length, 5);
  }
  {
    Decoded d(kSetupMenu);
    ASSERT_EQ(d.status, SimtkDecode::ok);
    EXPECT_EQ(d.command->alpha.length, 12);
    ASSERT_EQ(d.command->item_count, 4);
    for (std::uint8_t i = 0; i < 4; ++i) {
      EXPECT_EQ(d.command->items[i].id, i + 1);
      EXPECT_EQ(d.command->items[i].length, 6);
      EXPECT_EQ(d.command->items[i].text[5], '1' + i);
    }
  }
  {
    Decoded d(kPlayTone);
    ASSERT_EQ(d.status, SimtkDecode::ok);
    EXPECT_TRUE(d.command->tone_present);
    EXPECT_EQ(d.command->tone, 1);
    EXPECT_EQ(d.command->duration_unit, 1);
    EXPECT_EQ(d.command->duration_value, 5);
  }
  {
    Decoded d(kSetupCall);
    ASSERT_EQ(d.status, SimtkDecode::ok);
    EXPECT_EQ(d.command->address.ton, 0x91);
    // The object's length is 9, but its first byte is the type of number and is kept apart in ton,
    // which leaves 8 bytes of digits. The SS string below goes the same way, from 16 to 15.
    EXPECT_EQ(d.command->address.length, 8);
  }
  {
    Decoded d(kSendSs);
    ASSERT_EQ(d.status, SimtkDecode::ok);
    EXPECT_EQ(d.command->ss.length, 15);
  }
  {
    Decoded d(kSendSms);
    ASSERT_EQ(d.status, SimtkDecode::ok);
    EXPECT_EQ(d.command->address.length, 8);
    // The TPDU is kept whole, so unlike the numbers its length equals the object's length byte.
    EXPECT_EQ(d.command->tpdu.length, 0x18);
  }
}

// Hostile and truncated records: answered 0x32 (or 0x30), or dropped when not even the
// command details can be read; never a read past the record (AddressSanitizer watches the
// exact-sized copies).
TEST(SimtkCommandDecode, HostileRecordsAreAnsweredOrDropped) {
  // Takes its record by value, so the shared constant stays intact for the other cases.
  auto with = [](Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
  };
  // Keeps the first n bytes and leaves the outer length as it was. A case that wants just one
  // field wrong must also patch byte 1: GET INPUT cut to 25 bytes gets 0x17, which is 23, the
  // bytes after the tag and length.
  auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
  struct Case {
    const char* what;
    Bytes bytes;
    SimtkDecode want;
  };
  Bytes many_items = {0xD0, 0x00, 0x81, 0x03, 0x01, 0x24, 0x00, 0x82, 0x02, 0x81, 0x82};
  // Each item is well formed, so the count of 40 against a limit of 32 is the one reason to refuse
  // the record.
  for (int i = 0; i < 40; ++i) many_items.insert(many_items.end(), {0x8F, 0x02, static_cast<std::uint8_t>(i + 1), 'x'});
  many_items[1] = 0x81;
  // The body is 11 - 2 + 40 * 4 = 169 bytes, too long for a single length byte, hence 0x81 and
  // then 169. The size is taken before the insertion, so the added byte is not counted.
  many_items.insert(many_items.begin() + 2, static_cast<std::uint8_t>(many_items.size() - 2));
  // In the validity-period case 0x19 announces an absolute period of seven bytes. Those would
  // swallow indexes 44 to 50, and the 'e' at 51 (101) would then stand as the user-data length
  // with only five bytes left. The zero-length alpha drops its twelve characters and lowers the
  // outer length from 59 to 47, showing that an empty alpha is valid.
  const std::vector<Case> cases = {
      {"empty", {}, SimtkDecode::dropped},
      {"not a proactive tag", with(kDisplayText, 0, 0xD1), SimtkDecode::dropped},
      {"only the tag and length", cut(kDisplayText, 2), SimtkDecode::dropped},
      {"details cut", cut(kDisplayText, 6), SimtkDecode::dropped},
      {"body longer than the record", cut(kDisplayText, 20), SimtkDecode::inconsistent},
      {"text length beyond the body", with(kDisplayText, 12, 0x20), SimtkDecode::inconsistent},
      {"text length in the reserved 0x80 form", with(kDisplayText, 12, 0x80), SimtkDecode::inconsistent},
      {"text length in a three-byte form", with(kDisplayText, 12, 0x82), SimtkDecode::inconsistent},
      {"alpha length beyond the body", with(kSetupMenu, 12, 0x7F), SimtkDecode::inconsistent},
      {"item length beyond the body", with(kSetupMenu, 53, 0x30), SimtkDecode::inconsistent},
      {"tone of two bytes", with(kPlayTone, 23, 0x02), SimtkDecode::inconsistent},
      {"response length of one byte", with(kGetInput, 26, 0x01), SimtkDecode::inconsistent},
      {"GET INPUT without response length", [&] { Bytes b = cut(kGetInput, 25); b[1] = 0x17; return b; }(),
       SimtkDecode::inconsistent},
      {"SET UP CALL with an empty address", [&] { Bytes b = cut(kSetupCall, 23); b[1] = 0x15; b[22] = 0; return b; }(),
       SimtkDecode::inconsistent},
      {"TPDU user-data length beyond the TPDU", with(kSendSms, 44, 0x40), SimtkDecode::inconsistent},
      {"TPDU destination beyond the TPDU", with(kSendSms, 35, 0x30), SimtkDecode::inconsistent},
      {"TPDU absolute validity period without its bytes", with(kSendSms, 33, 0x19), SimtkDecode::inconsistent},
      {"SELECT ITEM of 40 items", many_items, SimtkDecode::beyond},
      {"zero-length alpha", [&] { Bytes b = kSetupMenu; b[12] = 0; b.erase(b.begin() + 13, b.begin() + 25); b[1] = 0x2F; return b; }(),
       SimtkDecode::ok},
  };
  for (const auto& c : cases) {
    // An exact-sized heap copy, so a read one past the end is caught.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[c.bytes.size() + 1]);
    std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
    auto out = std::make_unique<SimtkCommand>();
    // The empty case passes null with length 0, so the decoder must look at the length before it
    // touches the pointer.
    EXPECT_EQ(simtk_command_decode(c.bytes.empty() ? nullptr : copy.get(), c.bytes.size(), out.get()), c.want) << c.what;
    if (c.want == SimtkDecode::inconsistent) {
      // A new record has type 0, so any other value shows that the decoder stored the details
      // before it met the bad field. The feed relies on this when it refuses an inconsistent
      // command, since the response echoes those details.
      EXPECT_NE(out->type, 0) << c.what << ": the type is kept for the answer";
    }
  }
}

// Every cut of every example: whatever stays of a record is answered or dropped.
TEST(SimtkCommandDecode, EveryTruncationIsSafe) {
  for (const Bytes* b : {&kDisplayText, &kGetInput, &kSetupMenu, &kPlayTone, &kSetupCall, &kSendSs, &kSendSms}) {
    // Stops short of the full size, as the whole record would decode as ok. A shorter one cannot:
    // its outer length still claims the full body.
    for (std::size_t n = 0; n < b->size(); ++n) {
      // For n of 1 or more the block is exactly n bytes, so a read at index n leaves it and the
      // sanitizer reports it. With n of 0 the decoder gets a valid pointer and no bytes, where the
      // table above passes null.
      std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[n == 0 ? 1 : n]);
      std::copy(b->begin(), b->begin() + static_cast<long>(n), copy.get());
      auto out = std::make_unique<SimtkCommand>();
      const SimtkDecode s = simtk_command_decode(copy.get(), n, out.get());
      EXPECT_TRUE(s == SimtkDecode::dropped || s == SimtkDecode::inconsistent) << n;
    }
  }
}

TEST(SimtkResponseEncode, MatchesTheConformanceResponses) {
  struct Case {
    const char* what;
    const Bytes* command;
    SimtkResponse response;
    Bytes want;
  };
  // Left at its defaults: result 0x00 with no additional byte, which gives a result object of
  // length 1. The busy response below carries one additional byte, so its object has length 2.
  SimtkResponse ok;
  SimtkResponse item;
  item.item_present = true;
  item.item = 2;
  SimtkResponse text;
  text.text_present = true;
  text.text_dcs = 0x04;
  // Counts the characters only; the encoded object says 6 because the coding scheme goes in front
  // of them.
  text.text_length = 5;
  for (std::size_t i = 0; i < 5; ++i) text.text[i] = static_cast<std::uint8_t>('1' + i);
  SimtkResponse busy;
  busy.result = SIMTK_BUSY;
  busy.additional_length = 1;
  busy.additional[0] = 0x01;
  const Bytes select = {0xD0, 0x0B, 0x81, 0x03, 0x01, 0x24, 0x00, 0x82, 0x02, 0x81, 0x82};
  // The device identities are 82 then 81 in each expected response, even for DISPLAY TEXT, whose
  // command was addressed to 02: the answer comes from the handset and goes to the SIM, whatever
  // the command's destination.
  const std::vector<Case> cases = {
      {"DISPLAY TEXT done", &kDisplayText, ok, {0x81, 0x03, 0x01, 0x21, 0x80, 0x82, 0x02, 0x82, 0x81, 0x83, 0x01, 0x00}},
      {"SELECT ITEM item 2", &select, item,
       {0x81, 0x03, 0x01, 0x24, 0x00, 0x82, 0x02, 0x82, 0x81, 0x83, 0x01, 0x00, 0x90, 0x01, 0x02}},
      {"GET INPUT 12345", &kGetInput, text,
       {0x81, 0x03, 0x01, 0x23, 0x00, 0x82, 0x02, 0x82, 0x81, 0x83, 0x01, 0x00, 0x8D, 0x06, 0x04, '1', '2', '3', '4',
        '5'}},
      {"DISPLAY TEXT screen busy", &kDisplayText, busy,
       {0x81, 0x03, 0x01, 0x21, 0x80, 0x82, 0x02, 0x82, 0x81, 0x83, 0x02, 0x20, 0x01}},
  };
  for (const auto& c : cases) {
    auto command = std::make_unique<SimtkCommand>();
    // SELECT ITEM's stand-in has no items: only its details are needed here.
    simtk_command_decode(c.command->data(), c.command->size(), command.get());
    std::uint8_t out[64] = {};
    const std::size_t n = simtk_response_encode(*command, c.response, out, sizeof out);
    EXPECT_EQ(Bytes(out, out + n), c.want) << c.what;
    // One byte less than the response needs must give 0, not a shortened response: DISPLAY TEXT
    // done takes 12 bytes and is offered 11.
    EXPECT_EQ(simtk_response_encode(*command, c.response, out, n - 1), 0u) << c.what << ": too small a buffer";
  }
}

}  // namespace
