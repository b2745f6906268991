#include "platform/drivers/kelox.h"

#include <array>
#include <atomic>
#include <mutex>

#include "host/services/shell_files.h"
#include "platform/kernel/os_task.h"

namespace {
std::array<std::uint8_t, kKeloxBytes> g_block{};
std::mutex g_block_mutex;  // the tick writes from the fiber thread, the shell reads from its own
std::atomic<void (*)()> g_notify{nullptr};
constexpr const char* kKeloxFile = "kelox";

int byte_of(std::uint16_t id) { return (id >> 8) & 0x7F; }
int shift_of(std::uint8_t mask) { return mask ? __builtin_ctz(mask) : 0; }
}  // namespace

void kelox_reg_set(std::uint16_t id, std::uint8_t value) {
  const int at = byte_of(id);
  const std::uint8_t mask = static_cast<std::uint8_t>(id & 0xFF);
  if (at >= kKeloxBytes) return;
  {
    OsIntLevelScope level;
    std::lock_guard<std::mutex> lock(g_block_mutex);
    const std::uint8_t bits = static_cast<std::uint8_t>((value << shift_of(mask)) & mask);
    g_block[at] = static_cast<std::uint8_t>((g_block[at] & ~mask) | bits);
  }
}

void hw_reg_write(std::uint16_t id, std::uint8_t value) {
  if (byte_of(id) >= kKeloxBytes) return;
  kelox_reg_set(id, value);
  if (auto notify = g_notify.load()) notify();
}

std::uint8_t hw_reg_read(std::uint16_t id) {
  const int at = byte_of(id);
  const std::uint8_t mask = static_cast<std::uint8_t>(id & 0xFF);
  if (at >= kKeloxBytes) return 0;
  std::lock_guard<std::mutex> lock(g_block_mutex);
  return static_cast<std::uint8_t>((g_block[at] & mask) >> shift_of(mask));
}

void kelox_write_notify_set(void (*notify)()) { g_notify = notify; }

bool kelox_load() {
  std::array<std::uint8_t, kKeloxBytes> bytes{};
  const bool ok = ShellFileAccess(kKeloxFile, bytes.data(), 0, kKeloxBytes,
                                  kShellFileQuiet | kShellFileRelative | kShellFileRead, nullptr) != 0;
  std::lock_guard<std::mutex> lock(g_block_mutex);
  g_block = ok ? bytes : std::array<std::uint8_t, kKeloxBytes>{};
  return ok;
}

bool kelox_save() {
  std::array<std::uint8_t, kKeloxBytes> bytes;
  {
    std::lock_guard<std::mutex> lock(g_block_mutex);
    bytes = g_block;
  }
  return ShellFileAccess(kKeloxFile, bytes.data(), 0, kKeloxBytes,
                         kShellFileQuiet | kShellFileRelative | kShellFileCreate | kShellFileWrite, nullptr) != 0;
}

const std::uint8_t* kelox_block() { return g_block.data(); }

void kelox_reset() {
  std::lock_guard<std::mutex> lock(g_block_mutex);
  g_block.fill(0);
  g_notify = nullptr;
}
