// The DSP interface block: 4096 bytes (2048 16-bit words) of shared memory with the DSP's
// input and output mailbox rings, three request slots, the audio path and tone words and the
// status word. Nothing on the DSP's side consumes it in the emulator. Phone fiber thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t DSP_BLOCK_WORDS = 2048;
inline constexpr std::size_t DSP_IN_RING_WORDS = 82;     // words 0 to 81
inline constexpr std::size_t DSP_IN_WRITE = 82;
inline constexpr std::size_t DSP_AUDIO_WORDS = 84;       // audio path words 84 to 95
inline constexpr std::size_t DSP_AUDIO_WORD_COUNT = 12;
inline constexpr std::size_t DSP_STATUS = 109;
inline constexpr std::size_t DSP_SLOT1 = 110;
inline constexpr std::size_t DSP_SLOT2 = 112;
inline constexpr std::size_t DSP_TONE_ASK = 113;         // the DSP asks for the next chunk
inline constexpr std::size_t DSP_SLOT3 = 114;
inline constexpr std::size_t DSP_TONE_CHUNK = 116;       // the chunk the DSP reads
inline constexpr std::size_t DSP_TONE_CHUNK_WORDS = 20;
inline constexpr std::size_t DSP_OUT_RING = 128;         // words 128 to 227
inline constexpr std::size_t DSP_OUT_RING_WORDS = 100;
inline constexpr std::size_t DSP_OUT_WRITE = 228;
inline constexpr std::size_t DSP_OUT_READ = 229;
inline constexpr std::size_t DSP_CLOCK_MODE = 241;
inline constexpr std::size_t DSP_REF_COUNT = 242;        // 32 bits, low word first
inline constexpr std::size_t DSP_REG_IMAGE = 256;        // the audio register image by type
inline constexpr std::size_t DSP_REG_TYPES = 50;
static_assert(DSP_REG_IMAGE + DSP_REG_TYPES <= DSP_BLOCK_WORDS, "the register image must fit the block");

inline constexpr std::uint8_t DSP_AUDIO_TASK = 4;  // never started: its posts never wait

// What the interface reaches outside. Unset entries do nothing.
struct DspHooks {
  void (*audio_path_print)() = nullptr;
  std::uint16_t (*mode_setting)() = nullptr;       // setting 1025
  const std::uint16_t* (*first_tone)() = nullptr;  // five words of the first tone record
};
void dsp_hooks_set(const DspHooks& hooks);

const std::array<std::uint16_t, DSP_BLOCK_WORDS>& dsp_block();
std::uint16_t dsp_word(std::size_t index);
void dsp_word_set(std::size_t index, std::uint16_t value);

void dsp_if_start();
// True once the interface has been started (the audio path's link flag).
bool dsp_link_up();

// False when the message does not fit the ring (above 81 words with its header).
bool dsp_msg_write(std::size_t length, const std::uint8_t* bytes);
// A new phone-heap block {24, 2, length high, length low, words big-endian...}, which the
// caller releases; null when the ring is empty or the heap has no block.
std::uint8_t* dsp_msg_read();
std::size_t dsp_msg_count();

// Slot 1, 2 or any other number for the third; false when occupied.
bool dsp_request_slot_set(std::uint8_t slot, std::uint16_t word);

// A tone sequence for the DSP to fetch in chunks (state 2 pending, 4 done); the words stay the
// caller's until the state is 4.
void dsp_tone_sequence_set(const std::uint16_t* words, std::size_t count);
std::uint8_t dsp_tone_sequence_state();

// The DSP's interrupt (processor bit 4).
void dsp_irq_service();

// Under kernel semaphore 6. 1, or 0 when refused (request slot 2 occupied or a bad type).
std::uint8_t dsp_audio_reg_set(std::uint8_t type, std::uint16_t value, bool send);
std::uint32_t dsp_ref_count_get();

void dsp_reset();  // tests
