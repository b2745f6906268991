/*
 * Plays one Java sound at a time, either a single note, first turned into ringing-tone data, or
 * ringing-tone data handed in. start marks the player as playing and play_once converts the data
 * and posts a copy to the tone player; its end comes back through java_sound_tone_done, which
 * repeats the sound or reports the end to the waiting listener. A sound that cannot be played is
 * reported as ended, not as an error. java_sound_init_gain must run at the start of a run, because
 * java_sound_release writes back the volume and vibra it saved.
 */
#include "java/sound/java_sound.h"

#include <array>
#include <cstring>
#include <vector>

#include "java/port/java_port.h"
#include "java/sound/note_ota.h"
#include "java/vm/native_api.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"

namespace {

// Semitone steps, so an octave is 12 places: a1 is 1 and a2 is 13. The octave digit changes at c,
// not at a. Entry 0 also serves as the answer for an index outside the table.
constexpr std::array<const char*, JAVA_SOUND_NOTES> kNotes = {
    "-",   "a1", "#a1", "b1", "c2", "#c2", "d2", "#d2", "e2", "f2", "#f2", "g2", "#g2", "a2",
    "#a2", "b2", "c3",  "#c3", "d3", "#d3", "e3", "f3", "#f3", "g3", "#g3", "a3", "#a3", "b3",
    "c4",  "#c4", "d4", "#d4", "e4", "f4", "#f4", "g4", "#g4", "a4", "#a4", "b4"};

constexpr unsigned kNoteInstructions = 5;

// While this is null nothing sounds. The block it returns is freed with os_mem_free, so it must
// come from the same heap.
JavaToneConverter g_converter = nullptr;

struct Player {
  bool playing = false;
  bool note = false;  // kind: a single note, else ringing-tone data
  std::vector<std::uint8_t> data;
  const char* note_text = "-";
  std::int32_t duration = 0;
  // Plays still to go, the current one included. 0 repeats until the sound is stopped.
  std::int32_t loops = 0;
};
Player g_player;

struct Sound {
  JavaAsyncCell listener;
  bool end_pending = false;  // a sound ended while no listener waited
  std::int32_t gain = 153;
  std::uint8_t level = 8;
  std::uint16_t run_level = 8;
  std::uint16_t run_vibra = 0;
  // Guards the saved word: saving a second time during a note would store the 0 the note itself
  // has put there.
  bool note_vibra_saved = false;
  std::uint16_t note_vibra = 0;
};
Sound g_sound;

// May be called at any time and more than once, as the flag lets one restore through for each
// save.
void note_vibra_restore() {
  if (!g_sound.note_vibra_saved) return;
  ui_word(JAVA_UI_WORD_VIBRA) = g_sound.note_vibra;
  g_sound.note_vibra_saved = false;
}

// Any task: the Java task resumes the listener itself, the UI task through the port's record.
void sound_ended(bool from_ui) {
  g_player.playing = false;
  if (g_sound.listener.busy()) {
    if (from_ui)
      java_async_post_int(&g_sound.listener, 0);
    else
      java_async_resume_int(&g_sound.listener, 0);
  } else {
    // A flag and not a count: two ends before the listener waits are reported as one.
    g_sound.end_pending = true;
  }
}

// Copies the converted list into a tone request the tone player owns from here on.
bool post_list(const std::uint8_t* converted, std::size_t list_bytes) {
  auto* list = static_cast<std::uint8_t*>(os_mem_alloc(list_bytes));
  auto* record = static_cast<ToneRecord*>(os_mem_alloc(sizeof(ToneRecord)));
  if (list == nullptr || record == nullptr) {
    os_mem_free(list);
    os_mem_free(record);
    return false;
  }
  // The list header is left out of the copy, so the converted block must hold the header and
  // list_bytes after it.
  std::memcpy(list, converted + JAVA_SOUND_LIST_HEADER, list_bytes);
  *record = ToneRecord{list, JAVA_SOUND_CHANNEL, JAVA_SOUND_FLAGS, static_cast<std::uint16_t>(list_bytes)};
  // Zero means that the event was not taken, and both blocks are still ours to free. After any
  // other result they belong to the tone player and must not be touched.
  if (ui_event_post(ui_event_word(412, 3), reinterpret_cast<std::uintptr_t>(record), JAVA_SOUND_VOLUME_CODE,
                    JAVA_SOUND_TONE_ID) == 0) {
    os_mem_free(list);
    os_mem_free(record);
    return false;
  }
  return true;
}

// Plays the player's sound once; false when nothing sounds (it then counts as ended).
bool play_once() {
  if (java_sound_profile_silent() || g_sound.level == JAVA_SOUND_LEVEL_SILENT || g_converter == nullptr) return false;
  std::uint8_t* converted = nullptr;
  std::size_t list_bytes = 0;
  if (g_player.note) {
    std::array<std::uint8_t, JAVA_NOTE_OTA_BYTES> ota{};
    std::size_t len = 0;
    if (!java_note_to_ota(g_player.note_text, kNoteInstructions, JAVA_NOTE_TEMPO_DEFAULT, ota.data(), ota.size(), &len,
                          "", g_player.duration))
      return false;
    // The same size goes to the converter and to post_list, which copies that many bytes; the two
    // must change together.
    converted = g_converter(ota.data(), len, JAVA_SOUND_NOTE_LIST);
    list_bytes = JAVA_SOUND_NOTE_LIST;
  } else {
    converted = g_converter(g_player.data.data(), g_player.data.size(), JAVA_SOUND_TONE_LIST);
    list_bytes = JAVA_SOUND_TONE_LIST;
  }
  if (converted == nullptr) return false;
  // Done only once the conversion has worked, so the failures above leave the word alone. If the
  // post fails after this, start puts the word back.
  if (g_player.note && !g_sound.note_vibra_saved && ui_word(JAVA_UI_WORD_VIBRA) != 0) {
    // A note must not vibrate.
    g_sound.note_vibra = ui_word(JAVA_UI_WORD_VIBRA);
    g_sound.note_vibra_saved = true;
    ui_word(JAVA_UI_WORD_VIBRA) = 0;
  }
  const bool posted = post_list(converted, list_bytes);
  os_mem_free(converted);
  return posted;
}

void tone_stop_post() { ui_event_post(ui_event_word(401, 1), JAVA_SOUND_STOP_TONE); }

// Ends the sound without telling the listener; a wait goes on until another sound ends or the
// listener is destroyed.
void sound_stop() {
  if (g_player.playing) tone_stop_post();
  g_player.playing = false;
  note_vibra_restore();
}

// When nothing sounds, the end is reported at once and the remaining repeats are dropped: a note
// with 3 loops under a silent profile ends immediately.
void start(bool from_ui) {
  g_player.playing = true;
  if (!play_once()) {
    note_vibra_restore();
    sound_ended(from_ui);
  }
}

// ---- natives ----
void Sound_playNote0() {
  // The arguments come off the stack last one first.
  const std::int32_t loops = jvm::native_pop_int();
  const std::int32_t duration = jvm::native_pop_int();
  const std::int32_t index = jvm::native_pop_int();
  java_sound_play_note(index, duration, loops);
}

void Sound_play0() {
  const std::int32_t loops = jvm::native_pop_int();
  const std::int32_t length = jvm::native_pop_int();
  const jvm::Ref array = jvm::native_pop_ref();
  if (array == 0) return jvm::native_raise("java/lang/NullPointerException", nullptr);
  const std::int32_t n = jvm::native_array_length(array);
  const auto* bytes = static_cast<const std::uint8_t*>(jvm::native_array_data(array));
  // A length outside the array hands the converter nothing: refused data counts as ended.
  if (length < 0 || length > n) return java_sound_play_tone(nullptr, -1, loops);
  java_sound_play_tone(bytes, length, loops);
}

void Sound_stop0() { java_sound_stop(); }

void Sound_setGain0() { java_sound_set_gain(jvm::native_pop_int()); }

void Sound_getGain0() { jvm::native_push_int(g_sound.gain); }

// An end that came before the wait is used up here and answered at once. Otherwise the thread is
// suspended and its result comes later: 0 for the end of a sound, 1 from soundListenerDestroy0.
void Sound_soundListenerWait0() {
  if (g_sound.end_pending) {
    g_sound.end_pending = false;
    return jvm::native_push_int(0);
  }
  if (!java_async_suspend(&g_sound.listener))
    jvm::native_raise("java/lang/IllegalStateException", "a listener waits already");
}

void Sound_soundListenerDestroy0() {
  if (g_sound.listener.busy()) java_async_resume_int(&g_sound.listener, 1);
}

const jvm::NativeEntry kNatives[] = {
    {"com/orvel/mid/sound/Sound", "playNote0", "(III)V", Sound_playNote0},
    {"com/orvel/mid/sound/Sound", "play0", "([BII)V", Sound_play0},
    {"com/orvel/mid/sound/Sound", "stop0", "()V", Sound_stop0},
    {"com/orvel/mid/sound/Sound", "setGain0", "(I)V", Sound_setGain0},
    {"com/orvel/mid/sound/Sound", "getGain0", "()I", Sound_getGain0},
    {"com/orvel/mid/sound/Sound", "soundListenerWait0", "()I", Sound_soundListenerWait0},
    {"com/orvel/mid/sound/Sound", "soundListenerDestroy0", "()V", Sound_soundListenerDestroy0},
};

}  // namespace

void java_sound_converter_set(JavaToneConverter converter) { g_converter = converter; }

// The old sound is stopped and its unreported end dropped first, so the listener cannot take it
// for the end of this one. Negative loops become 0, which repeats until stopped.
void java_sound_play_note(std::int32_t index, std::int32_t duration_ms, std::int32_t loops) {
  sound_stop();
  g_sound.end_pending = false;
  g_player.note = true;
  g_player.note_text = java_sound_note_text(index);
  g_player.duration = duration_ms;
  g_player.loops = loops < 0 ? 0 : loops;
  g_player.data.clear();
  start(false);
}

void java_sound_play_tone(const std::uint8_t* data, std::int32_t length, std::int32_t loops) {
  sound_stop();
  g_sound.end_pending = false;
  g_player.note = false;
  g_player.loops = loops < 0 ? 0 : loops;
  g_player.data.clear();
  if (data == nullptr || length < 0) {
    // Marked as playing only so that sound_ended sees the usual state; the converter is not
    // called.
    g_player.playing = true;
    sound_ended(false);
    return;
  }
  // A copy is needed because each repeat converts the data again, long after the caller's array
  // may be gone.
  g_player.data.assign(data, data + length);
  start(false);
}

void java_sound_stop() { sound_stop(); }

// Zero, a negative gain or a silent profile stops the sound and leaves the silent level behind.
// play_once then refuses later sounds until a positive gain is set under a profile that is not
// silent.
void java_sound_set_gain(std::int32_t gain) {
  if (gain <= 0 || java_sound_profile_silent()) {
    sound_stop();
    g_sound.level = JAVA_SOUND_LEVEL_SILENT;
    return;
  }
  g_sound.level = java_sound_level_of_gain(gain);
  tone_channel_enable(JAVA_SOUND_CHANNEL);
  tone_channel_volume(JAVA_SOUND_CHANNEL, g_sound.level);
}

const char* java_sound_note_text(std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < kNotes.size() ? kNotes[static_cast<std::size_t>(index)]
                                                                         : kNotes[0];
}

// Five bands of 51, each including its upper end: 51 gives 6, 52 gives 7, and anything above 204
// gives 10.
std::uint8_t java_sound_level_of_gain(std::int32_t gain) {
  if (gain <= 51) return 6;
  if (gain <= 102) return 7;
  if (gain <= 153) return 8;
  if (gain <= 204) return 9;
  return 10;
}

// Gives the upper end of the level's band, so a round trip rounds up: gain 60 is level 7, which
// reads back as 102. Level 8 and levels outside 6 to 10 give 153.
std::int32_t java_sound_gain_of_level(std::uint16_t level) {
  switch (level) {
    case 6: return 51;
    case 7: return 102;
    case 9: return 204;
    case 10: return 255;
    default: return 153;
  }
}

bool java_sound_profile_silent() {
  const std::uint16_t kind = ui_word(JAVA_UI_WORD_ALERT_KIND);
  return kind == 2 || kind == 3 || kind == 4;
}

void java_sound_init_gain() {
  g_player = Player{};
  g_sound.end_pending = false;
  g_sound.note_vibra_saved = false;
  g_sound.run_level = ui_word(JAVA_UI_WORD_RING_VOLUME);
  g_sound.run_vibra = ui_word(JAVA_UI_WORD_VIBRA);
  g_sound.gain = java_sound_gain_of_level(g_sound.run_level);
  g_sound.level = static_cast<std::uint8_t>(g_sound.run_level);
}

// The sound is stopped first, since that may put back a note's vibra word; the value from the
// start of the run is written after it and wins.
void java_sound_release() {
  sound_stop();
  tone_channel_enable(JAVA_SOUND_CHANNEL);
  tone_channel_volume(JAVA_SOUND_CHANNEL, static_cast<std::uint8_t>(g_sound.run_level));
  ui_word(JAVA_UI_WORD_VIBRA) = g_sound.run_vibra;
  // The machine is ending: the listener's thread never runs again, so the cell is emptied.
  if (g_sound.listener.busy()) {
    jvm::native_global_root_remove(&g_sound.listener.thread);
    g_sound.listener.thread = 0;
  }
  g_player = Player{};
}

// A report that arrives after a stop finds playing false and is ignored. Otherwise the tone is
// stopped before the next play is posted, and the vibra word is put back between the plays of a
// note.
void java_sound_tone_done(int /*reason*/) {
  if (!g_player.playing) return;
  tone_stop_post();
  if (g_player.note) note_vibra_restore();
  // With loops 3 the reports bring it to 2 and 1, each followed by another play, and then to 0,
  // which ends the sound after three plays. With 0 the first test fails and the sound starts again
  // each time.
  if (g_player.loops > 0 && --g_player.loops == 0) {
    sound_ended(true);
    return;
  }
  start(true);
}

std::uint16_t java_sound_saved_vibra() { return g_sound.run_vibra; }

void java_sound_natives_register() {
  static bool done = false;
  if (done) return;
  done = true;
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}

JavaSoundState java_sound_state() {
  return {g_player.playing, g_player.note, g_player.loops, g_sound.level, g_sound.gain, g_sound.listener.busy(),
          g_sound.end_pending};
}
