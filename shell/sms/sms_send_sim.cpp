/*
 * Simulates the network side of sending an SMS. ShellSmsSend turns the outgoing record into a
 * received one, writes it to a numbered file and arms a timer; when the delay is over,
 * sms_send_answer decides on success by asking the user or by a random draw, and
 * sms_send_answer_post counts the result and hands an acknowledgement or error to the phone.
 * Counters, hooks and generator share one mutex that is not recursive, so hooks are copied under
 * it and called after its release. After a shutdown, sends are still written but get no answer
 * until a reset.
 */
#include "shell/sms/sms_send_sim.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "host/services/esim_trace.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"
#include "platform/lib/sms_codec.h"
#include "shell/sms/sms_file.h"

namespace {

// Submit-record positions.
constexpr std::size_t kSubmitSc = 1, kSubmitFirstOctet = 13, kSubmitReference = 14, kSubmitPid = 15,
                      kSubmitDcs = 16, kSubmitUdl = 17, kSubmitDestination = 18, kSubmitUserData = 37;

// The one-shot answers: each armed send waits for its own deadline on one timer thread.
class AnswerTimer {
 public:
  // A thread still joinable when its object is destroyed ends the program, so it is stopped and
  // joined first.
  ~AnswerTimer() { shutdown(); }
  // The thread is started by the first send and then serves later ones. The notify wakes it when
  // it sleeps on an empty list.
  void arm(std::uint8_t reference) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(SMS_SEND_ANSWER_MS), reference});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }
  // Answers still waiting are dropped. The lock is released before the join because run needs it
  // to see closed_ and leave.
  void shutdown() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      pending_.clear();
      wake_.notify_all();
    }
    // An answer runs on the timer thread, and a thread that joined itself would deadlock.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  void reopen() {
    shutdown();
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
    thread_ = std::thread();
  }
  bool closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }
  std::size_t pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
  }

 private:
  struct Entry {
    std::chrono::steady_clock::time_point due;
    std::uint8_t reference;
  };
  // Each wake-up starts the loop again and looks at the list afresh, so a spurious one or a new
  // entry does no harm.
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed_) {
      if (pending_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto first = pending_.begin();
      for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->due < first->due) first = it;
      const auto due = first->due;  // a copy: an arm while waiting may move the entries
      if (std::chrono::steady_clock::now() < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      // The reference is copied and the entry erased while the lock is held: once it is released,
      // arm may move the entries and make first invalid.
      const std::uint8_t reference = first->reference;
      pending_.erase(first);
      lock.unlock();
      sms_send_answer(reference);  // without the lock: the answer may ask the user
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Entry> pending_;
  std::thread thread_;
  bool closed_ = false;
};

struct State {
  std::mutex mutex;
  SmsSendSimHooks hooks;
  int counter = 0;
  // Doubles, so that their quotient in sms_send_draw_succeeds keeps its fraction.
  double successes = 0, failures = 0;
  unsigned long next = 1;  // the generator's state
};
State& state() {
  static State s;
  return s;
}
AnswerTimer& timer() {
  static AnswerTimer t;
  return t;
}

// The hook runs outside the lock, so it may call back into this module. Without a hook the default
// settings apply.
SmsSendSettings settings_now() {
  std::function<SmsSendSettings()> read;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    read = state().hooks.settings;
  }
  return read ? read() : SmsSendSettings{};
}

void local_time_now(int out[6]) {
  std::function<void(int[6])> clock;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    clock = state().hooks.local_time;
  }
  if (clock) {
    clock(out);
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // tm_year counts from 1900, so 2026 is 126 and gives 26.
  out[0] = t.tm_year % 100;
  out[1] = t.tm_mon + 1;
  out[2] = t.tm_mday;
  out[3] = t.tm_hour;
  out[4] = t.tm_min;
  out[5] = t.tm_sec;
}

}  // namespace

void sms_send_sim_hooks_set(SmsSendSimHooks hooks) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().hooks = std::move(hooks);
}

void sms_send_seed(unsigned seed) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().next = seed;
}

// A linear congruential generator: the same seed repeats the same draws, and seed 1 gives 16838
// first. The result uses bits 16 to 30 only, so it does not depend on whether unsigned long has 32
// or 64 bits.
int sms_send_rand() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().next = state().next * 1103515245UL + 12345UL;
  return static_cast<int>((state().next / 65536UL) % 32768UL);
}

// The draw is scaled to a percentage and succeeds up to ratio. A failed draw is still turned into
// a success while successes per failure lag behind: at ratio 50, 1 success to 4 failures is 25 and
// succeeds, 3 to 4 is 75 and does not.
bool sms_send_draw_succeeds(int ratio, int r, double successes, double failures) {
  const int v = r * 100 / SMS_SEND_RAND_MAX;
  if (v <= ratio) return true;
  // With no failure counted yet the share cannot be formed: the draw decides alone.
  return failures > 0 && successes / failures * 100.0 <= ratio;
}

int ShellSmsSend(const std::uint8_t* outgoing) {
  if (outgoing == nullptr) return 0;
  const SmsSendSettings settings = settings_now();
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc(SMS_RECORD_SIZE));
  // Without memory no file is written, but the answer is still armed below.
  if (record != nullptr) {
    std::memset(record, 0, SMS_RECORD_SIZE);
    std::memcpy(record + sms_mt::SC_ADDRESS, outgoing + kSubmitSc, SMS_ADDRESS_FIELD);
    record[sms_mt::MSG_PARAMS] = outgoing[kSubmitFirstOctet];
    record[sms_mt::PROTOCOL_ID] = outgoing[kSubmitPid];
    record[sms_mt::DCS] = outgoing[kSubmitDcs];
    record[sms_mt::UDL] = outgoing[kSubmitUdl];
    // The destination takes the originator's place, so the file reads like a message received from
    // that number.
    std::memcpy(record + sms_mt::ORIG_ADDRESS, outgoing + kSubmitDestination, SMS_ADDRESS_FIELD);
    std::memcpy(record + sms_mt::USER_DATA, outgoing + kSubmitUserData, SMS_MAX_OCTETS);
    // Files keep UCS-2 most significant byte first, unlike the phone's own order.
    sms_record_ucs2_swap(record);
    int t[6];
    local_time_now(t);
    for (int i = 0; i < 6; ++i) record[sms_mt::SC_TIME_STAMP + i] = sms_stamp_byte(t[i]);
    int counter;
    {
      std::lock_guard<std::mutex> lock(state().mutex);
      // Copied so that the lock is not held during the file write. The number moves on only after
      // a successful write, so a failed one is used again: sms0.sms stays next until it has been
      // written.
      counter = state().counter;
    }
    const std::string path = settings.dir + "/sms" + std::to_string(counter) + ".sms";
    if (sms_file_write(path.c_str(), record) == 1) {
      std::lock_guard<std::mutex> lock(state().mutex);
      ++state().counter;
    } else {
      EsimTrace("ShellSmsSend: %s not written\n", path.c_str());
    }
    os_mem_free(record);
  }
  // Armed whether or not the file was written: the phone waits for an answer to this reference
  // either way.
  timer().arm(outgoing[kSubmitReference]);
  return 0;
}

void sms_send_answer(std::uint8_t reference) {
  const SmsSendSettings settings = settings_now();
  std::function<void(std::function<void(bool)>)> ask;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    ask = state().hooks.ask;
  }
  // A yes from the user means failure, hence the negation. With no one to ask, the send succeeds.
  // The reference is captured by value because the reply may come after this function has
  // returned.
  if (settings.ask) {
    if (ask)
      ask([reference](bool yes) { sms_send_answer_post(reference, !yes); });
    else
      sms_send_answer_post(reference, true);
    return;
  }
  // Drawn before the lock is taken, as sms_send_rand locks the same mutex.
  const int r = sms_send_rand();
  bool success;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    success = sms_send_draw_succeeds(settings.ratio, r, state().successes, state().failures);
  }
  sms_send_answer_post(reference, success);
}

void sms_send_answer_post(std::uint8_t reference, bool success) {
  // Also catches a user's reply that comes after the shutdown; it is neither counted nor reported.
  if (timer().closed()) return;  // the phone is going down
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    (success ? state().successes : state().failures) += 1;
  }
  OsIntLevelScope level;
  if (success) {
    // The result is already counted here, so a failed allocation loses only the indication. The
    // block is not freed in this function after the hand-over.
    auto* ack = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SEND_ACK_SIZE));
    if (ack == nullptr) return;
    std::memset(ack, 0, SMS_SEND_ACK_SIZE);
    ack[0] = reference;  // message_reference
    ack[1] = 1;          // submit_report_present
    ack[2] = 1;          // msg_params
    ack[3] = 0x3F;       // protocol_id
    ack[6] = 7;          // param_indicator[0]
    sms_indicate_mo_ack_ddi(ack);
  } else {
    auto* error = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SEND_ERROR_SIZE));
    if (error == nullptr) return;
    const std::uint8_t bytes[SMS_SEND_ERROR_SIZE] = {1, 127, 0, 0, 0};  // a GSM cause, rp_cause 127
    std::memcpy(error, bytes, SMS_SEND_ERROR_SIZE);
    sms_indicate_mo_error_ddi(error);
  }
}

void sms_send_sim_shutdown() { timer().shutdown(); }

int sms_send_file_counter() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().counter;
}
double sms_send_successes() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().successes;
}
double sms_send_failures() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().failures;
}
// An answer being given at this moment is no longer counted, as its entry is erased first.
std::size_t sms_send_pending() { return timer().pending(); }

void sms_send_sim_reset() {
  // The timer is stopped before the mutex is taken: a running answer may need that mutex, and
  // joining its thread while holding it would deadlock. It also keeps a late answer from the timer
  // from changing the cleared counters.
  timer().reopen();
  std::lock_guard<std::mutex> lock(state().mutex);
  state().hooks = {};
  state().counter = 0;
  state().successes = state().failures = 0;
  state().next = 1;
}
