// A connectionless WSP Push that arrives as a two-segment binary SMS on port 2948 climbs the
// whole stack (the SMS bearer of WDP, WTP unit data, WSP) to the push-application double. The
// SMS server is a double on resource 2 that plays the two deliver records.
#include <gtest/gtest.h>

#include "platform/lib/sms_codec.h"
#include "tests/wap/wap_stack.h"
#include "wap/wdp/wdp_sms.h"

namespace {

using wap_stack::Bytes;

constexpr std::uint8_t kSmsServerId = 30;

Bytes deliver_record(const Bytes& ud) {
  Bytes rec(WDP_SMS_DELIVER_WIRE, 0);
  sms_text_to_sc_address("+447785016005", &rec[1]);
  rec[13] = 0x44;  // SMS-DELIVER with a user-data header
  rec[15] = 0xF5;
  rec[16] = static_cast<std::uint8_t>(ud.size());
  gsm_address_encode("+441234567890", &rec[17]);
  std::memcpy(&rec[WDP_SMS_DELIVER_UD], ud.data(), ud.size());
  return rec;
}

// Fatal failures return from here, so that the stack is taken down before the heap check.
void run_push(wap_stack::Stack& stack) {
  wdp_sms_install();
  wap_stack::connection_set().type = WSP_BEARER_TYPE_SMS;
  std::strcpy(wap_stack::connection_set().address, "+441234567890");
  wap_stack::connection_set().address_format = 0;
  static objects_test::Probe sms;  // stays registered until the stack goes
  sms = objects_test::make_probe();
  ComMgr_RegisterObject(&sms.cl.head, kSmsServerId, WDP_SMS_SERVER_RESOURCE);

  stack.register_push_application();
  ASSERT_TRUE(stack.pump([] { return wdp_handles().size() >= 1; }, std::chrono::seconds(5)))
      << "no WDP handle for the push listener";
  bool on_2948 = false;
  for (const WdpHandle* h : wdp_handles()) on_2948 = on_2948 || (h->local_port == 2948 && h->bearer == WAP_BEARER_SMS);
  ASSERT_TRUE(on_2948) << "the listener's handle is an SMS handle on 2948";

  // A WSP Push: TID 1, type 6, one byte of headers (content type application/vnd.wap.sic).
  Bytes push = {0x01, 0x06, 0x01, 0xAE};
  for (int i = 0; i < 196; ++i) push.push_back(static_cast<std::uint8_t>('A' + i % 26));
  ASSERT_GT(push.size(), WDP_SMS_SINGLE_MAX);
  for (std::uint8_t number : {2, 1}) {
    Bytes ud = {11, 5, 4, 0x0B, 0x84, 0x23, 0xF0, 0, 3, 0x42, 2, number};
    const std::size_t from = (number - 1) * 128u;
    const std::size_t n = std::min<std::size_t>(128, push.size() - from);
    ud.insert(ud.end(), push.begin() + static_cast<std::ptrdiff_t>(from),
              push.begin() + static_cast<std::ptrdiff_t>(from + n));
    const Bytes rec = deliver_record(ud);
    std::uint8_t* m = ComMgr_AllocMessage(2 + rec.size());
    m[0] = 0;
    m[1] = WDP_SMS_DELIVER_ID;
    std::memcpy(m + 2, rec.data(), rec.size());
    Object_Send(wdp_self(), CL_SEND_RESP, obj_word(&sms.cl.head), obj_word(m), 0);
    socket_test::deliver();
  }
  ASSERT_TRUE(stack.pump([&] { return stack.count(wap_stack::kPushId, 0x2914) > 0; }, std::chrono::seconds(5)))
      << "no WSPPushInd";
  for (const wap_stack::Answer& a : wap_stack::answers()) {
    if (a.to != wap_stack::kPushId || a.key != 0x2914) continue;
    EXPECT_EQ(a.body, Bytes(push.begin() + 4, push.end())) << "the body, joined in segment order";
    EXPECT_EQ(a.originator, "+441234567890") << "the push names the short messages' sender";
  }
  EXPECT_EQ(stack.count(wap_stack::kPushId, 0x2914), 1u) << "delivered once";
}

TEST(WapSmsPush, APushInTwoShortMessagesReachesThePushApplication) {
  ASSERT_EQ(PhoneHeapCreate(), 1);
  const std::size_t heap_free = PhoneHeapBytesFree();
  {
    wap_stack::Stack stack;
    run_push(stack);
    wdp_sms_reset();
  }
  EXPECT_EQ(PhoneHeapBytesFree(), heap_free) << "a block, buffer or reference was not released";
  PhoneHeapDestroy();
}

}  // namespace
