// The network's side of sending: every SMS the handset sends becomes the next numbered SMS
// file ("sms%d.sms" in the SMS folder), and half a second later the phone gets an
// acknowledgement or a failure, by asking the user or by a draw against the success ratio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr std::size_t SMS_SEND_ACK_SIZE = 175;
inline constexpr std::size_t SMS_SEND_ERROR_SIZE = 5;
inline constexpr int SMS_SEND_ANSWER_MS = 500;
inline constexpr int SMS_SEND_RAND_MAX = 32767;

struct SmsSendSettings {
  bool ask = true;   // SMS_Ask
  int ratio = 50;    // SMS_Ratio, 0 to 100
  std::string dir;   // DirSMS
};

struct SmsSendSimHooks {
  // The settings as they stand now (read at every send and answer; any thread).
  std::function<SmsSendSettings()> settings;
  // Asks "Do you wish to simulate an SMS sending error?" and later calls answer(yes) on any
  // thread; called on the timer thread, so it must not wait for the user there. Unset: No.
  std::function<void(std::function<void(bool yes)> answer)> ask;
  // The local time as {year % 100, month, day, hour, minute, second}; unset: the PC's clock.
  std::function<void(int out[6])> local_time;
};
void sms_send_sim_hooks_set(SmsSendSimHooks hooks);

// Called by the phone's sending with each outgoing (submit) record; phone fiber thread.
// Returns 0.
int ShellSmsSend(const std::uint8_t* outgoing);

// The shell's own generator with rand()'s range, 0 to SMS_SEND_RAND_MAX.
void sms_send_seed(unsigned seed);
int sms_send_rand();
// The draw's rule: r (0 to 32767) against the ratio, then the successes-to-failures share.
bool sms_send_draw_succeeds(int ratio, int r, double successes, double failures);

// The timer's work for one answer (timer thread): ask or draw, then post.
void sms_send_answer(std::uint8_t reference);
// Counts the answer and sends the phone the acknowledgement or the error (any thread).
void sms_send_answer_post(std::uint8_t reference, bool success);

// Ends the pending answers (none is sent after this) and the timer thread; later sends write
// their files but arm nothing. Before the phone shuts down.
void sms_send_sim_shutdown();

// State for tests and the status of the run.
int sms_send_file_counter();
double sms_send_successes();
double sms_send_failures();
std::size_t sms_send_pending();
// Tests: counters, generator, timer and hooks as at start.
void sms_send_sim_reset();
