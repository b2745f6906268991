#include "platform/drivers/dsp_if.h"

#include <algorithm>

#include "platform/drivers/asic.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_sem.h"

namespace {

std::array<std::uint16_t, DSP_BLOCK_WORDS> g_block{};
DspHooks g_hooks;
bool g_started = false;
const std::uint16_t* g_seq = nullptr;
std::size_t g_seq_left = 0;
std::uint8_t g_seq_state = 0;

constexpr std::uint8_t kSeqPending = 2, kSeqDone = 4;
constexpr std::uint8_t kMailboxRequest = 2;  // DSP request bit 1
constexpr std::uint8_t kServiceRequest = 16;
constexpr std::size_t kControl = DSP_AUDIO_WORDS, kMicrophone = DSP_AUDIO_WORDS + 1,
                      kEarpiece = DSP_AUDIO_WORDS + 2, kSwitches = DSP_AUDIO_WORDS + 3,
                      kCommits = DSP_AUDIO_WORDS + 11;
constexpr std::uint8_t kTypeCommit = 47, kTypeModeStore = 48, kTypeModeRead = 49;

std::size_t out_waiting() {
  const std::size_t w = g_block[DSP_OUT_WRITE], r = g_block[DSP_OUT_READ];
  if (w < DSP_OUT_RING || w >= DSP_OUT_RING + DSP_OUT_RING_WORDS || r < DSP_OUT_RING ||
      r >= DSP_OUT_RING + DSP_OUT_RING_WORDS)
    return 0;  // pointers the DSP never set
  return (w + DSP_OUT_RING_WORDS - r) % DSP_OUT_RING_WORDS;
}

}  // namespace

void dsp_hooks_set(const DspHooks& hooks) { g_hooks = hooks; }
const std::array<std::uint16_t, DSP_BLOCK_WORDS>& dsp_block() { return g_block; }
std::uint16_t dsp_word(std::size_t index) { return index < DSP_BLOCK_WORDS ? g_block[index] : 0; }
void dsp_word_set(std::size_t index, std::uint16_t value) {
  if (index < DSP_BLOCK_WORDS) g_block[index] = value;
}

void dsp_if_start() {
  g_block = {};
  g_block[DSP_IN_WRITE] = 0;
  g_block[DSP_OUT_WRITE] = DSP_OUT_RING;
  g_block[DSP_OUT_READ] = DSP_OUT_RING;
  g_block[DSP_CLOCK_MODE] = asic_reg(ASIC_CLOCK_MODE);
  g_block[DSP_REG_IMAGE + kTypeModeStore] = g_hooks.mode_setting ? g_hooks.mode_setting() : 0;
  if (g_hooks.first_tone) {
    if (const std::uint16_t* t = g_hooks.first_tone()) std::copy(t, t + 5, g_block.begin() + DSP_TONE_CHUNK);
  }
  asic_reg_set(ASIC_CLOCK_CTRL, static_cast<std::uint8_t>(asic_reg(ASIC_CLOCK_CTRL) | 1));
  asic_dsp_irq_unmask(kMailboxRequest);
  asic_mcu_irq_unmask(ASIC_IRQ_DSP);
  g_started = true;
}

bool dsp_link_up() { return g_started; }

bool dsp_msg_write(std::size_t length, const std::uint8_t* bytes) {
  if (length == 0 || bytes == nullptr) return false;
  const std::size_t words = 1 + (length + 1) / 2;
  if (words > DSP_IN_RING_WORDS - 1 || length > 0xFF) return false;
  std::size_t at = g_block[DSP_IN_WRITE] % DSP_IN_RING_WORDS;
  auto put = [&](std::uint16_t w) {
    g_block[at] = w;
    at = (at + 1) % DSP_IN_RING_WORDS;
  };
  put(static_cast<std::uint16_t>(length << 8 | bytes[0]));
  for (std::size_t i = 0; i < length; i += 2)
    put(static_cast<std::uint16_t>(bytes[i] << 8 | (i + 1 < length ? bytes[i + 1] : 0)));
  g_block[DSP_IN_WRITE] = static_cast<std::uint16_t>(at);
  asic_dsp_irq_raise(kMailboxRequest);
  asic_dsp_irq_unmask(kMailboxRequest);
  return true;
}

std::size_t dsp_msg_count() { return out_waiting(); }

std::uint8_t* dsp_msg_read() {
  const std::size_t waiting = out_waiting();
  if (waiting == 0) return nullptr;
  std::size_t r = g_block[DSP_OUT_READ];
  auto next = [&] {
    r = r + 1 == DSP_OUT_RING + DSP_OUT_RING_WORDS ? DSP_OUT_RING : r + 1;
  };
  // The first word counts the words after it; a count past what the ring holds is cut.
  const std::size_t n = std::min<std::size_t>(g_block[r], waiting - 1);
  next();
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc_nowait(4 + 2 * n));
  if (block == nullptr) return nullptr;
  block[0] = 24;
  block[1] = 2;
  block[2] = static_cast<std::uint8_t>(n >> 8);
  block[3] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i, next()) {
    block[4 + 2 * i] = static_cast<std::uint8_t>(g_block[r] >> 8);
    block[5 + 2 * i] = static_cast<std::uint8_t>(g_block[r]);
  }
  g_block[DSP_OUT_READ] = static_cast<std::uint16_t>(r);
  return block;
}

bool dsp_request_slot_set(std::uint8_t slot, std::uint16_t word) {
  const std::size_t at = slot == 1 ? DSP_SLOT1 : slot == 2 ? DSP_SLOT2 : DSP_SLOT3;
  if (g_block[at] != 0) return false;
  g_block[at] = word;
  asic_dsp_irq_raise(kMailboxRequest);
  return true;
}

void dsp_tone_sequence_set(const std::uint16_t* words, std::size_t count) {
  g_seq = words;
  g_seq_left = words ? count : 0;
  g_seq_state = g_seq_left ? kSeqPending : 0;
}
std::uint8_t dsp_tone_sequence_state() { return g_seq_state; }

void dsp_irq_service() {
  asic_mcu_irq_mask(ASIC_IRQ_DSP);
  asic_dsp_irq_raise(kServiceRequest);
  if (const std::uint16_t status = g_block[DSP_STATUS]) {
    // Task 4 never runs: the post must not wait, and a full ring releases the block.
    if (auto* m = static_cast<std::uint8_t*>(os_mem_alloc_nowait(5))) {
      m[0] = 24;
      m[1] = 2;
      m[2] = 1;
      m[3] = static_cast<std::uint8_t>(status);
      m[4] = static_cast<std::uint8_t>(status >> 8);
      if (os_msg_send_urgent(DSP_AUDIO_TASK, reinterpret_cast<OsMessage>(m)) == 0) os_mem_free(m);
    }
    g_block[DSP_STATUS] = 0;
  }
  while (g_seq_state == kSeqPending && g_block[DSP_TONE_ASK] != 0) {
    const std::size_t n = std::min(g_seq_left, DSP_TONE_CHUNK_WORDS);
    std::copy(g_seq, g_seq + n, g_block.begin() + DSP_TONE_CHUNK);
    g_seq += n;
    g_seq_left -= n;
    g_block[DSP_TONE_ASK] = 0;
    if (g_seq_left == 0) g_seq_state = kSeqDone;
  }
  asic_mcu_irq_unmask(ASIC_IRQ_DSP);
}

std::uint8_t dsp_audio_reg_set(std::uint8_t type, std::uint16_t value, bool send) {
  if (type >= DSP_REG_TYPES) return 0;
  os_sem_take(OS_SEM_HW_REQUEST);
  std::uint8_t ok = 0;
  if (g_block[DSP_SLOT2] == 0) {
    ok = 1;
    if (type < 16) {
      const auto w = static_cast<std::uint16_t>((value & 0x0FFF) | (type << 12));
      g_block[kControl] = w;
      if (type == 8) g_block[kMicrophone] = w;
      if (type == 9) g_block[kEarpiece] = w;
    } else if (type < 28) {
      const auto b = static_cast<std::uint16_t>(1u << (type - 16));
      g_block[kSwitches] = static_cast<std::uint16_t>(value ? g_block[kSwitches] | b : g_block[kSwitches] & ~b);
    } else if (type == kTypeCommit) {
      ++g_block[kCommits];
    }
    if (type != kTypeModeRead) g_block[DSP_REG_IMAGE + type] = value;
  }
  os_sem_give(OS_SEM_HW_REQUEST);
  if (ok && (send || type == kTypeCommit) && g_hooks.audio_path_print) g_hooks.audio_path_print();
  return ok;
}

std::uint32_t dsp_ref_count_get() {
  return static_cast<std::uint32_t>(g_block[DSP_REF_COUNT]) | static_cast<std::uint32_t>(g_block[DSP_REF_COUNT + 1]) << 16;
}

void dsp_reset() {
  g_block = {};
  g_hooks = {};
  g_started = false;
  g_seq = nullptr;
  g_seq_left = 0;
  g_seq_state = 0;
}
