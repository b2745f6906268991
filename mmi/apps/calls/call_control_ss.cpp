#include "mmi/apps/calls/call_control_ss.h"

#include "mmi/apps/calls/call_requests.h"
#include "mmi/apps/ss/ss_request.h"
#include "platform/kernel/os_mem.h"

#include <cstring>
#include <type_traits>

// The request crosses the call control as a copy of its bytes (inside the process only).
static_assert(std::is_trivially_copyable_v<SsRequest>, "an SS request is copied bytewise");

bool call_control_ss(std::uint8_t kind, std::uint8_t source, const std::string& text, const SsRequest& request) {
  CallControlRequest r;
  r.kind = kind;
  r.source = source;
  r.data = &request;
  r.data_size = sizeof(SsRequest);
  r.text = text.c_str();
  return call_control_request(r);
}

void call_control_ss_forward(std::uint8_t* request, char* text, std::uint8_t source) {
  if (request != nullptr) {
    SsRequest r;
    std::memcpy(&r, request, sizeof r);
    // Passwords leave no copy behind.
    volatile std::uint8_t* p = request;
    for (std::size_t i = 0; i < sizeof r; ++i) p[i] = 0;
    os_mem_free(request);
    ss_request_forward(r, source);
    r.wipe();
  }
  os_mem_free(text);
}
