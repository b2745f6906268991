// The copy sequence of link mode 6: settings and user data read from a second handset on the
// cable, one step at a time. Each step sends one frame and waits (timer 27) for the reply that
// fits it. What a server step's reply carries is not copied into this handset's own servers:
// the steps check that the peer answered and move on.
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/drivers/ddi.h"
#include "platform/drivers/hw_services.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/objects/zimlink.h"
#include "platform/pmm/ee_emu.h"
#include "platform/router/router.h"
#include "platform/service/pc_link.h"
#include "platform/service/pc_service.h"

namespace {

enum class Kind : std::uint8_t { kInstruction, kServer, kLocal, kTestDevice, kEnd };
struct Step {
  Kind kind;
  std::uint8_t resource;  // the reply's resource (66 for the peer's test link)
  std::uint8_t message;   // the instruction code or the server message
  std::uint8_t argument;  // the instruction's first argument
};

constexpr std::uint8_t kTestResource = 112;
constexpr std::uint8_t kDeviceTest = ROUTER_DEVICE_TEST;
constexpr std::uint8_t kCopyBusMedia = ZL_MEDIA_BUS;

// The link control, the identification, then the servers in their fixed order.
constexpr std::array<Step, 40> kSteps = {{
    {Kind::kInstruction, PC_RESOURCE_COPY, 100, 2},  // the peer's test link
    {Kind::kInstruction, PC_RESOURCE_COPY, 204, 6},  // its service-mode mark
    {Kind::kInstruction, PC_RESOURCE_COPY, 200, 18},  // its language package
    {Kind::kInstruction, PC_RESOURCE_COPY, 106, 0},  // its feature record
    {Kind::kServer, 17, 98, 0},
    {Kind::kServer, 17, 193, 0},
    {Kind::kServer, 5, 200, 0},
    {Kind::kLocal, 19, 104, 0},
    {Kind::kServer, 19, 102, 0},
    {Kind::kServer, 5, 22, 0},
    {Kind::kServer, 3, 7, 0},
    {Kind::kServer, 3, 1, 0},
    {Kind::kServer, 3, 22, 0},
    {Kind::kServer, 5, 19, 0},
    {Kind::kServer, 5, 26, 0},
    {Kind::kInstruction, PC_RESOURCE_COPY, 167, 0},
    {Kind::kInstruction, PC_RESOURCE_COPY, 158, 0},
    {Kind::kServer, 5, 51, 0},
    {Kind::kServer, 132, 1, 0},
    {Kind::kInstruction, PC_RESOURCE_COPY, 175, 2},
    {Kind::kServer, 71, 7, 0},
    {Kind::kServer, 71, 1, 0},
    {Kind::kServer, 71, 16, 0},
    {Kind::kServer, 71, 9, 0},
    {Kind::kServer, 71, 27, 0},
    {Kind::kServer, 71, 29, 0},
    {Kind::kServer, 71, 25, 0},
    {Kind::kServer, 71, 18, 0},
    {Kind::kServer, 130, 6, 0},
    {Kind::kServer, 130, 0, 0},
    {Kind::kServer, 131, 6, 0},
    {Kind::kServer, 131, 0, 0},
    {Kind::kServer, 132, 8, 0},
    {Kind::kServer, 5, 177, 0},
    {Kind::kServer, 5, 170, 0},
    {Kind::kServer, 132, 16, 0},
    {Kind::kServer, 132, 19, 0},
    {Kind::kTestDevice, kTestResource, 1, 0},  // own device normal, to the peer's test device
    {Kind::kTestDevice, kTestResource, 2, 0},  // own device test again
    {Kind::kEnd, 0, 0, 0},
}};
constexpr std::uint8_t kFirstStep = 2;  // copy step of kSteps[0]

std::uint8_t g_step = 0;  // 0 no copy, 1 entered, 2.. kSteps[step - 2]

const Step* current() { return g_step >= kFirstStep && static_cast<std::size_t>(g_step - kFirstStep) < kSteps.size() ? &kSteps[g_step - kFirstStep] : nullptr; }

void end(std::uint8_t code) {
  os_timer_stop(PC_T_STEP);
  g_step = 0;
  pc_link_mode_set(2);
  router_own_dev_normal();
  EsimTrace("service_task: copy ended, code %d\n", code);
  ui_pc_link_event_1706(code);
}

// A frame to the peer (or to the own server); false when the router refused it.
bool send(const Step& s) {
  std::uint8_t* f = nullptr;
  switch (s.kind) {
    case Kind::kInstruction: {
      const std::size_t n = s.message == 175 ? 3 : 1;
      f = static_cast<std::uint8_t*>(os_mem_alloc_nowait(9 + n));
      if (f == nullptr) return false;
      const std::uint8_t head[8] = {kCopyBusMedia, 0, kDeviceTest, PC_RESOURCE, 0, 0, 1, 1};
      std::memcpy(f, head, sizeof head);
      store_be16(f + ZL_LENGTH, static_cast<std::uint16_t>(3 + n));
      f[8] = s.message;
      std::memset(f + 9, 0, n);
      f[9] = s.argument;
      break;
    }
    case Kind::kServer:
    case Kind::kLocal: {
      f = static_cast<std::uint8_t*>(os_mem_alloc_nowait(10));
      if (f == nullptr) return false;
      const bool local = s.kind == Kind::kLocal;
      const std::uint8_t head[10] = {static_cast<std::uint8_t>(local ? ZL_MEDIA_LOCAL : kCopyBusMedia),
                                     static_cast<std::uint8_t>(local ? kDeviceTest : 0), kDeviceTest, s.resource, 0, 0,
                                     static_cast<std::uint8_t>(local ? 8 : 0), 1, local ? g_step : std::uint8_t{0}, s.message};
      std::memcpy(f, head, sizeof head);
      zl_set_length(f, 4);
      break;
    }
    case Kind::kTestDevice: {
      if (s.message == 1)
        router_own_dev_normal();
      else
        router_own_dev_test();
      f = static_cast<std::uint8_t*>(os_mem_alloc_nowait(10));
      if (f == nullptr) return false;
      const std::uint8_t head[10] = {kCopyBusMedia, static_cast<std::uint8_t>(s.message == 1 ? kDeviceTest : 0),
                                     router_own_device(), kTestResource, 0, 0, 0, 1, g_step, s.message};
      std::memcpy(f, head, sizeof head);
      zl_set_length(f, 4);
      break;
    }
    case Kind::kEnd: return true;
  }
  if (router_msg_send(f) != 0) {
    os_mem_free(f);
    return false;
  }
  return true;
}

void run_step() {
  const Step* s = current();
  if (s == nullptr) return end(1);
  if (s->kind == Kind::kEnd) {
    pc_service_mark_set(0);
    ee_checksum_store();
    return end(0);
  }
  if (s->kind == Kind::kLocal) {
    // The own server that would take the peer's data has no task here (object 8 lies in a
    // task that never runs): the step passes without a request that nobody would release.
    ++g_step;
    return run_step();
  }
  if (!send(*s)) return end(1);
  os_timer_start(PC_T_STEP, PC_STEP_TICKS);
}

// The reply to an identification instruction: 0 fits, else the end code.
std::uint8_t identification(const Step& s, const std::uint8_t* h, std::size_t size) {
  const std::uint8_t* d = h + 9;
  const std::size_t n = size - 9;
  switch (s.message) {
    case 100: return n >= 3 && d[2] != 255 ? 0 : 3;
    case 204: return n >= 3 && d[0] == 6 && d[2] == 0 ? 0 : 1;
    case 200: {
      char own[52] = {};
      const std::uint8_t r = hw_info_text_get(18, own, sizeof own);
      if (n < 2 || d[0] != 18 || d[1] != r) return 4;
      const std::size_t len = std::strlen(own);
      return n >= 2 + len + 1 && std::memcmp(d + 2, own, len + 1) == 0 ? 0 : 4;
    }
    case 106: {
      if (n < 4) return 1;
      std::uint8_t rec[4] = {};
      if (!ee_read(EE_FEATURES, rec, 4)) return 1;
      std::memcpy(rec, d, 3);
      ee_write(EE_FEATURES, rec, 4);
      ee_checksum_store();
      return 0;
    }
    default: return 0;
  }
}

}  // namespace

std::uint8_t pc_copy_step() { return g_step; }

void pc_copy_begin() {
  g_step = kFirstStep;
  router_own_dev_test();
  EsimTrace("service_task: copy begins\n");
  run_step();
}

bool pc_copy_reply(const std::uint8_t* h, std::size_t size) {
  const Step* s = current();
  if (s == nullptr) return false;
  const std::uint8_t resource = h[ZL_RESOURCE];
  bool fits = resource == s->resource;
  std::uint8_t code = 1;
  if (fits && s->kind == Kind::kInstruction) {
    if (h[8] == PC_REPLY_UNSUPPORTED)
      fits = false, code = s->message == 100 ? 3 : 1;
    else if (h[8] != s->message)
      fits = false;
    else if ((code = identification(*s, h, size)) != 0)
      fits = false;
  }
  os_timer_stop(PC_T_STEP);
  if (!fits) {
    end(code == 0 ? 1 : code);
    return true;
  }
  ++g_step;
  run_step();
  return true;
}

void pc_copy_reset() { g_step = 0; }
