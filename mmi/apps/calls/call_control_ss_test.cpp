// The supplementary services' requests through the SIM's call control: the whole parsed
// request and its text come out on the forward side, whatever the request's size.
#include "mmi/apps/calls/call_control_ss.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mmi/apps/calls/call_requests.h"
#include "platform/kernel/os_mem.h"

namespace {

struct Forwarded {
  int calls = 0;
  SsRequest request;
  std::string text;
  std::uint8_t source = 0;
} g_out;

TEST(CallControlSs, TheWholeRequestReachesTheForward) {
  SsRequest r;
  r.operation = 3;
  r.code = 21;
  r.basic_service = 11;
  r.parameter_kind = 1;
  r.number_length = 4;
  r.number = {0x91, 0x44, 0x33, 0x22};
  r.passwords[0] = {'1', '2', '3', '4'};
  r.subaddress_length = 2;
  r.subaddress[SS_SUBADDRESS_FIELD - 1] = 0x5A;  // the last byte, well past 50
  r.no_reply_time = 20;
  SimCallControlHooks hooks;
  hooks.ss_request_forward = [](std::uint8_t* request, char* text, std::uint8_t source) {
    ++g_out.calls;
    std::memcpy(&g_out.request, request, sizeof g_out.request);
    g_out.text = text != nullptr ? text : "";
    g_out.source = source;
    os_mem_free(request);
    os_mem_free(text);
  };
  sim_call_control_hooks_set(hooks);
  for (std::uint8_t kind : {CC_KIND_SS, CC_KIND_SS_TOOLKIT}) {
    g_out = Forwarded{};
    EXPECT_TRUE(call_control_ss(kind, 1, "**21*0401#", r));
    EXPECT_EQ(g_out.calls, 1);
    EXPECT_EQ(std::memcmp(&g_out.request, &r, sizeof r), 0) << "every byte of the request";
    EXPECT_EQ(g_out.text, "**21*0401#");
    EXPECT_EQ(g_out.source, 1);
  }
  sim_call_control_hooks_set(SimCallControlHooks{});
  EXPECT_FALSE(call_control_ss(CC_KIND_SS, 1, "*#21#", r)) << "nowhere to forward: refused";
}

}  // namespace
