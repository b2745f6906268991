// The sound natives of com/orvel/mid/sound/Sound: one player that hands notes and ringing
// tones to the tone player, replays loops and tells a waiting listener when a sound ended.
// Java task, unless a line says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// The ringing-tone converter (stream, length, list capacity): a new phone-heap block of a
// 16-byte header and the note list, or null. The application layer fills it in at start-up.
using JavaToneConverter = std::uint8_t* (*)(const std::uint8_t* stream, std::size_t length, std::size_t capacity);
void java_sound_converter_set(JavaToneConverter converter);

inline constexpr std::size_t JAVA_SOUND_NOTES = 40;        // note indexes 0..39; others a pause
inline constexpr std::size_t JAVA_SOUND_TONE_LIST = 2700;  // note list of a ringing tone
inline constexpr std::size_t JAVA_SOUND_NOTE_LIST = 300;   // note list of a single note
inline constexpr std::size_t JAVA_SOUND_LIST_HEADER = 16;
inline constexpr std::uint8_t JAVA_SOUND_CHANNEL = 3;      // the tone player's channel
inline constexpr std::uint8_t JAVA_SOUND_STOP_TONE = 42;   // stopping this tone stops the channel
inline constexpr std::uint8_t JAVA_SOUND_VOLUME_CODE = 242;
inline constexpr std::uint8_t JAVA_SOUND_TONE_ID = 64;
inline constexpr std::uint8_t JAVA_SOUND_FLAGS = 12;       // lights, and the end reported
inline constexpr std::uint8_t JAVA_SOUND_LEVEL_SILENT = 255;

// Active profile words (UI words): the incoming-call alert, the ringing volume (6-10) and the
// vibrating alert (0 off).
inline constexpr int JAVA_UI_WORD_ALERT_KIND = -8;
inline constexpr int JAVA_UI_WORD_RING_VOLUME = -6;
inline constexpr int JAVA_UI_WORD_VIBRA = -4;

const char* java_sound_note_text(std::int32_t index);
// Volume level 6-10 of a gain 0-255, and the gain the profile's volume level starts with.
std::uint8_t java_sound_level_of_gain(std::int32_t gain);
std::int32_t java_sound_gain_of_level(std::uint16_t level);
// Alert kinds 2, 3 and 4 are silent.
bool java_sound_profile_silent();

// What the natives do, once their arguments are taken. A note index outside the table plays
// a pause; loops 0 repeats until stopped; null data or a negative length plays nothing and
// counts as ended.
void java_sound_play_note(std::int32_t index, std::int32_t duration_ms, std::int32_t loops);
void java_sound_play_tone(const std::uint8_t* data, std::int32_t length, std::int32_t loops);
void java_sound_stop();
void java_sound_set_gain(std::int32_t gain);

// The start and end of a run (the natives' start and finish).
void java_sound_init_gain();
void java_sound_release();
// UI task: the tone player reported the end marker of the Java tone.
void java_sound_tone_done(int reason);

// The vibrating-alert word saved at the start of the run (0 when it was off).
std::uint16_t java_sound_saved_vibra();

void java_sound_natives_register();

// Tests: the player's state.
struct JavaSoundState {
  bool playing;
  bool note;
  std::int32_t loops;
  std::uint8_t level;
  std::int32_t gain;
  bool listener_waits;
  bool end_pending;  // an end that no listener waited for
};
JavaSoundState java_sound_state();
