#include "platform/router/link_double.h"

#include <deque>
#include <mutex>

#include "platform/kernel/os_mem.h"
#include "platform/objects/zimlink.h"

namespace {

std::mutex g_mutex;  // the tests read from their own thread
std::deque<LinkDoubleSend> g_sends;

std::uint8_t record(std::uint8_t* block, bool bus) {
  const std::size_t n = zl_frame_size(block);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sends.push_back({bus, std::vector<std::uint8_t>(block, block + n)});
    if (g_sends.size() > LINK_DOUBLE_KEEP) g_sends.pop_front();
  }
  os_mem_free(block);
  return 0;
}

}  // namespace

std::uint8_t link_send(std::uint8_t* block) { return record(block, false); }
std::uint8_t bus_send(std::uint8_t* block) { return record(block, true); }

std::vector<LinkDoubleSend> link_double_sends() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return {g_sends.begin(), g_sends.end()};
}

void link_double_reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sends.clear();
}
