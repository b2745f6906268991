/*
 * Keeps the simulated ports and interrupt vectors in two fixed tables and moves bytes between
 * their writers and readers. A write through HWOutput is stored, displayed or traced, then raises
 * the port's vector, then may go over the bridge to a second port, all on the writer's thread.
 * Reads copy the oldest message, and a port with sub-ports can be read as one byte from each.
 * Handles are a base plus the table index, so the base has to be set before ports are created.
 */
#include "host/esim/esim_hw.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "host/comm/comm_manager.h"
#include "host/esim/esim_dispatch.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/shell_services.h"

namespace {
struct CHWPort {
  std::string name;
  std::string group;
  std::uint32_t direction = 0;
  std::uint32_t type = 0;
  std::uint32_t buffer_size = 0;
  std::uint32_t queue_mode = 0;
  std::vector<std::uint32_t> sub_ports;
  // Table index, not a handle; -1 means no port lists this one.
  int parent = -1;
  std::uint32_t vector = 0;
  std::uint32_t vector_type = 0;
  std::array<std::uint32_t, 4> vector_words{};
  std::uint32_t edge = 0;
  bool display = false;
  bool keyboard_light = false;
  // Only watched: what is written here is traced, bytes and all (the call frames' copies).
  bool trace = false;
  // The air-interface bridge: frames written here go on to this port.
  const char* bridge_to = nullptr;
  bool bridge_takes = false;  // nobody else reads this port: the bridge takes the frames off
  // Guards the messages; never held while the port's handler runs.
  std::mutex mutex;
  // A plain port keeps one entry and overwrites its first byte; a queue port holds one entry per
  // unread write.
  std::deque<std::vector<std::uint8_t>> messages;
};

struct CIntVector {
  std::uint32_t number = 0;
  std::atomic<EsimFunction> handler{nullptr};
  std::string name;
  std::atomic<bool> disabled{true};
};

std::array<CHWPort, SIM_HW_MAX_ENTRIES> g_ports;
std::atomic<bool> g_bridge_enabled{true};
std::atomic<std::size_t> g_port_count{0};
std::array<CIntVector, SIM_INT_MAX_ENTRIES> g_vectors;
std::atomic<std::size_t> g_vector_count{0};
std::atomic<EsimHandle> g_base{1};
std::atomic<bool> g_display_sized{false};

// With base 1, handle 59 is index 58. The first test is needed because the subtraction is unsigned
// and would wrap for a handle below the base.
CHWPort* port_of(EsimHandle handle) {
  const EsimHandle base = g_base;
  if (handle < base) return nullptr;
  const std::size_t index = handle - base;
  return index < g_port_count ? &g_ports[index] : nullptr;
}

// Number 0 means no vector. The first match wins, so a second vector created with the same number
// is not reached.
CIntVector* vector_of(std::uint32_t number) {
  if (number == 0) return nullptr;
  const std::size_t n = g_vector_count;
  for (std::size_t i = 0; i < n; ++i)
    if (g_vectors[i].number == number) return &g_vectors[i];
  return nullptr;
}

// Copies the oldest message into buffer; false when none.
bool copy_oldest(CHWPort& p, std::uint16_t* length, void* buffer, bool remove) {
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.messages.empty()) return false;
  const std::vector<std::uint8_t>& m = p.messages.front();
  // length is the room on entry and the bytes copied on return: a 5-byte message read with room
  // for 3 gives 3. On a queue the rest is dropped when the message is removed.
  const std::size_t room = length ? *length : 0;
  const std::size_t n = std::min(room, m.size());
  if (n && buffer) std::memcpy(buffer, m.data(), n);
  if (length) *length = static_cast<std::uint16_t>(n);
  // A plain port keeps its message, so each read returns the current value again.
  if (remove && p.queue_mode != 0) p.messages.pop_front();
  return true;
}

// A queue keeps the write whole, even one of length 0. A plain port takes the first byte alone:
// writing 5, 6, 7 puts 5 there.
void store(CHWPort& p, const std::uint8_t* data, std::size_t length) {
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.queue_mode != 0) {
    p.messages.emplace_back(data, data + length);
    return;
  }
  if (length == 0) return;  // nothing to take the byte from
  if (p.messages.empty()) p.messages.emplace_back(1, 0);
  p.messages.front()[0] = data[0];
}
}  // namespace

void esim_hw_set_handle_base(EsimHandle base) { g_base = base; }
EsimHandle esim_hw_handle_base() { return g_base; }

EsimStatus HWCreate(const char* name, const char* group, std::uint32_t direction, std::uint32_t type,
                    std::uint32_t buffer_size, std::uint32_t queue_mode, std::uint32_t sub_port_count,
                    const std::uint32_t* sub_ports, EsimHandle* handle) {
  const std::size_t index = g_port_count;
  if (index >= SIM_HW_MAX_ENTRIES) {
    EmulatorError("Cannot store hardware definition - increase SIM_HW_MAX_ENTRIES");
    return ESIM_INVALID_HANDLE;
  }
  CHWPort& p = g_ports[index];
  p.name = name ? name : "";
  p.group = group ? group : "";
  p.direction = direction;
  p.type = type;
  p.buffer_size = buffer_size;
  p.queue_mode = queue_mode;
  p.sub_ports.assign(sub_ports, sub_ports ? sub_ports + sub_port_count : sub_ports);
  p.parent = -1;
  p.vector = 0;
  p.edge = 0;
  // Special behaviour hangs on the exact port name; a renamed row turns into an ordinary store.
  p.display = p.name == "DISP_ROW0";
  p.keyboard_light = p.name == "KBD_LIGHT_INDICATOR";
  p.trace = p.name == "CS2CC" || p.name == "NW2RP" || p.name == "RP2NW";
  p.bridge_to = nullptr;
  p.bridge_takes = false;
  if (p.name == "CC_MESSAGE_OUT") {
    p.bridge_to = "NW_MESSAGE_IN";
    p.bridge_takes = true;
  } else if (p.name == "NW_MESSAGE_OUT") {
    p.bridge_to = "CC_MESSAGE_IN";
  }
  p.messages.clear();
  // A plain port has a value from the start, so HWCheck finds a 0 before the first write, while a
  // queue reports no data.
  if (queue_mode == 0) p.messages.emplace_back(1, 0);
  const EsimHandle base = g_base;
  // Links just sub-ports that already exist, so a parent has to be created after them. If several
  // ports list the same one, the last created wins: in the handset's table 133 ends with parent
  // index 144, which is port 145.
  for (std::uint32_t sub : p.sub_ports)
    if (sub >= base && sub - base < index) g_ports[sub - base].parent = static_cast<int>(index);
  // Raised last, so port_of does not find the port while it is half filled.
  g_port_count = index + 1;
  if (handle) *handle = static_cast<EsimHandle>(index + base);
  return ESIM_OK;
}

// Stores the number without looking it up; the vector is searched at each raise and may be created
// later.
EsimStatus HWSetInterruptVector(EsimHandle handle, std::uint32_t vector, std::uint32_t type, std::uint32_t w1,
                                std::uint32_t w2, std::uint32_t w3, std::uint32_t w4, std::uint32_t edge) {
  CHWPort* p = port_of(handle);
  if (!p) return ESIM_INVALID_HANDLE;
  p->vector = vector;
  p->vector_type = type;
  p->vector_words = {w1, w2, w3, w4};
  p->edge = edge;
  return ESIM_OK;
}

EsimStatus hw_port_set_initial(EsimHandle handle, const std::uint8_t* bytes, std::uint16_t length) {
  CHWPort* p = port_of(handle);
  if (!p) return ESIM_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(p->mutex);
  p->messages.clear();
  p->messages.emplace_back(bytes, bytes + length);
  return ESIM_OK;
}

EsimStatus HWCheck(EsimHandle handle, std::uint16_t* length, void* buffer) {
  CHWPort* p = port_of(handle);
  if (!p) return ESIM_INVALID_HANDLE;
  return copy_oldest(*p, length, buffer, false) ? ESIM_OK : ESIM_NO_DATA;
}

EsimStatus HWInput(EsimHandle handle, std::uint16_t* length, void* buffer) {
  CHWPort* p = port_of(handle);
  if (!p) return ESIM_INVALID_HANDLE;
  // With room for 2 or more bytes the port is read as a group: at length 24 the keyboard returns
  // the byte of handle 4 first, then that of handle 7. At length 1 its own store is read instead.
  if (!p->sub_ports.empty() && length && *length >= 2) {
    // One byte per sub-port; a buffer shorter than the list takes only what fits.
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t n = out ? std::min<std::size_t>(*length, p->sub_ports.size()) : 0;
    EsimStatus status = ESIM_OK;
    for (std::size_t i = 0; i < n; ++i) {
      // Room for 1 makes the inner call read the sub-port's own store, so the recursion ends after
      // one level. It comes back as 0 when there was no data, and the output byte is then 0.
      std::uint16_t one = 1;
      std::uint8_t byte = 0;
      status = HWInput(static_cast<EsimHandle>(p->sub_ports[i]), &one, &byte);
      out[i] = one ? byte : 0;
    }
    *length = static_cast<std::uint16_t>(n);
    return status;
  }
  return copy_oldest(*p, length, buffer, true) ? ESIM_OK : ESIM_NO_DATA;
}

namespace {
// The simulated air interface: the handset's frames reach the network and the network's
// frames reach the handset as well as the partners. Frames pass unchanged; the channel
// bytes address the receivers. Runs on the writer's thread, after the port's own handler.
void bridge_forward(CHWPort& from, const std::uint8_t* bytes, std::size_t n) {
  // Looked up by name at each write; a missing target yields the port count, and nothing is
  // forwarded.
  const std::size_t target = hw_port_index(from.bridge_to);
  if (target >= g_port_count) return;
  const EsimHandle to = static_cast<EsimHandle>(target + g_base);
  if (!from.bridge_takes) {
    const std::uint16_t length = static_cast<std::uint16_t>(n);
    HWOutput(to, &length, bytes);
    return;
  }
  for (;;) {
    std::vector<std::uint8_t> frame;
    {
      // Held just while one frame is taken off. HWOutput below runs the target's handler, which
      // may write to this port again and needs the mutex for that.
      std::lock_guard<std::mutex> lock(from.mutex);
      if (from.messages.empty()) return;
      frame = std::move(from.messages.front());
      from.messages.pop_front();
    }
    const std::uint16_t length = static_cast<std::uint16_t>(frame.size());
    HWOutput(to, &length, frame.data());
  }
}
}  // namespace

EsimStatus HWOutput(EsimHandle handle, const std::uint16_t* length, const void* data) {
  CHWPort* p = port_of(handle);
  if (!p) {
    EsimTrace("HWOutput: Unsupported port Handle=%d", handle);
    return ESIM_INVALID_HANDLE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t n = (length && bytes) ? *length : 0;
  if (p->display) {
    // exchange returns the old flag, so the size goes out once, before the first frame, and again
    // only after a reset.
    if (!g_display_sized.exchange(true)) CCommManager::instance().LcdSize(kEsimLcdWidth, kEsimLcdHeight);
    const float light = esim_switches().lcd_light_scaling ? static_cast<float>(ShellLcdLightByte()) + 1.0f : 1.0f;
    // The display controller hands its whole page buffer; the length word is not a frame size.
    if (bytes) CCommManager::instance().LcdFrame(bytes, light);
  } else if (p->keyboard_light) {
    if (n) ShellLcdLight(bytes[0] ? 1.0f : 0.0f);
  } else if (p->trace) {
    // Nothing reads a trace port, so it keeps no frames; the trace is its whole output.
    constexpr std::size_t kTracedBytes = 64;
    // Three characters per byte plus the terminator, 193 in all. Each snprintf overwrites the
    // previous terminator, and the last space is then cut: for the two bytes 0A FF the string ends
    // at index 5.
    char hex[3 * kTracedBytes + 1] = {};
    for (std::size_t i = 0; i < std::min(n, kTracedBytes); ++i) std::snprintf(hex + 3 * i, 4, "%02X ", bytes[i]);
    if (n != 0) hex[3 * std::min(n, kTracedBytes) - 1] = '\0';
    EsimTrace("Trace port=%s Bytes=%s", p->name.c_str(), hex);
  } else {
    store(*p, bytes, n);
  }
  // The mutex is free again here, so the handler can read the message it is called for. The
  // pointer difference is the table index.
  hw_port_raise(static_cast<std::size_t>(p - g_ports.data()));
  if (p->bridge_to && g_bridge_enabled) bridge_forward(*p, bytes, n);
  return ESIM_OK;
}

void esim_bridge_enable(bool enabled) { g_bridge_enabled = enabled; }

// Starts disabled and without a handler, so a raise before attach and enable does nothing.
EsimStatus IntVectorCreate(std::uint32_t vector) {
  const std::size_t index = g_vector_count;
  if (index >= SIM_INT_MAX_ENTRIES) {
    EmulatorError("Cannot store interrupt definition - increase SIM_INT_MAX_ENTRIES");
    return ESIM_INVALID_HANDLE;
  }
  CIntVector& v = g_vectors[index];
  v.number = vector;
  v.handler = nullptr;
  v.name.clear();
  v.disabled = true;
  g_vector_count = index + 1;
  return ESIM_OK;
}

EsimFunction IntVectorAttach(std::uint32_t vector, EsimFunction handler) {
  CIntVector* v = vector_of(vector);
  return v ? v->handler.exchange(handler) : nullptr;
}

EsimStatus IntVectorEnable(std::uint32_t vector) {
  if (CIntVector* v = vector_of(vector)) v->disabled = false;
  return ESIM_OK;
}

EsimStatus TaskIntVectorEnable(std::uint32_t vector) { return IntVectorEnable(vector); }

void IntVectorSetName(std::uint32_t vector, const char* name) {
  if (CIntVector* v = vector_of(vector)) v->name = name ? name : "";
}

void hw_port_raise(std::size_t index) {
  if (index >= g_port_count) return;
  const CHWPort& p = g_ports[index];
  CIntVector* v = vector_of(p.vector);
  if (!v || v->disabled) return;
  // Read once, so the pointer tested is the pointer called even if another thread attaches in
  // between.
  const EsimFunction handler = v->handler;
  if (!handler) return;
  EsimTrace("HWInput/HWOutput: calling Interrupt Vector=%d, Function=%d, InterruptIndex=%d, Function=%s",
            static_cast<int>(p.vector), static_cast<int>(reinterpret_cast<std::uintptr_t>(handler)),
            static_cast<int>(index), v->name.c_str());
  try {
    // The argument is the table index, not the handle: the keyboard, handle 26 with base 1, passes
    // 25.
    EsimDispatch(handler, index);
  } catch (const std::exception&) {
    // Only faults of the handler: a fiber's unwinding is no std::exception and passes on.
    EsimTrace("** Error calling interrupt function: %d ", static_cast<int>(p.vector));
  }
}

std::size_t hw_port_count() { return g_port_count; }
std::size_t hw_vector_count() { return g_vector_count; }

// A null or unknown name returns the port count, so the result must be compared with it before use
// as an index.
std::size_t hw_port_index(const char* name) {
  const std::size_t n = g_port_count;
  if (!name) return n;
  for (std::size_t i = 0; i < n; ++i)
    if (g_ports[i].name == name) return i;
  return n;
}

int hw_port_parent(std::size_t index) { return index < g_port_count ? g_ports[index].parent : -1; }

// The strings in info point into the tables, so they hold just until the slot is filled again.
bool hw_port_info(EsimHandle handle, HWPortInfo* info) {
  CHWPort* p = port_of(handle);
  if (!p || !info) return false;
  CIntVector* v = vector_of(p->vector);
  std::lock_guard<std::mutex> lock(p->mutex);
  *info = HWPortInfo{p->name.c_str(), p->group.c_str(), p->direction, p->type, p->buffer_size, p->queue_mode,
                     static_cast<std::uint32_t>(p->sub_ports.size()), p->vector, p->edge,
                     v != nullptr && !v->disabled, v ? v->handler.load() : nullptr,
                     v ? v->name.c_str() : nullptr, p->messages.size()};
  return true;
}

// Messages and sub-ports are cleared while the old count is still known. Vectors go by dropping
// their count, and names stay in the slots until the next creation overwrites them.
void esim_hw_reset() {
  const std::size_t n = g_port_count;
  for (std::size_t i = 0; i < n; ++i) {
    std::lock_guard<std::mutex> lock(g_ports[i].mutex);
    g_ports[i].messages.clear();
    g_ports[i].sub_ports.clear();
  }
  g_port_count = 0;
  g_vector_count = 0;
  g_base = 1;
  g_display_sized = false;
  g_bridge_enabled = true;
}
