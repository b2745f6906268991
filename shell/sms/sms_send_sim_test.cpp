/*
 * Drives the simulated network side of SMS sending through its public functions and checks the two
 * things that come out: the numbered SMS files in a temporary folder and the MMI events posted to
 * the phone. A fixture installs hooks with changeable settings and a fixed clock. Some tests go
 * the whole way through ShellSmsSend and wait for the timer. Others call the answer functions
 * directly, so their results are there at once. Event 5233 carries an acknowledgement and 5234 an
 * error.
 */
#include "shell/sms/sms_send_sim.h"

#include <chrono>
#include <thread>

#include "shell/sms/sms_file.h"
#include "shell/sms/sms_shell_test_support.h"

namespace {

using namespace sms_shell_test;

class SmsSendSimTest : public SmsShellTest {
 public:
  void SetUp() override {
    SmsShellTest::SetUp();
    sms_send_sim_reset();
    // Asking off and ratio 100 make the answers succeed without a user, so a test changes just the
    // setting it is about.
    settings_ = SmsSendSettings{false, 100, dir_.string()};
    hooks(nullptr);
  }
  void TearDown() override {
    // Resets the simulator first, while the event hook and the folder still exist, because its
    // hooks hold a pointer to this fixture.
    sms_send_sim_reset();
    SmsShellTest::TearDown();
  }
  void hooks(std::function<void(std::function<void(bool)>)> ask) {
    SmsSendSimHooks h;
    // Reads settings_ at the time of the call, so a test can change a field after the hooks are
    // set.
    h.settings = [this] { return settings_; };
    h.local_time = [](int t[6]) {
      const int fixed[6] = {26, 12, 31, 23, 59, 7};
      std::copy(fixed, fixed + 6, t);
    };
    h.ask = std::move(ask);
    sms_send_sim_hooks_set(h);
  }
  // Waits (bounded) until n answers were posted.
  static bool wait_answers(std::size_t n) {
    // Gives up after 500 rounds of 10 ms, about 5 s, ten times SMS_SEND_ANSWER_MS.
    for (int i = 0; i < 500; ++i) {
      if (posted_count(5233) + posted_count(5234) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Builds an outgoing record: service centre address at 1 to 12, first octet at 13, reference at
  // 14, coding scheme at 16, user data length at 17, destination at 18 to 29 and user data from
  // 37.
  static Bytes submit(std::uint8_t dcs, const Bytes& ud, std::uint8_t udl, std::uint8_t first_octet = 0x11,
                      std::uint8_t reference = 9) {
    Bytes s(SMS_SUBMIT_RECORD_SIZE, 0);
    s[0] = 2;
    sms_text_to_sc_address("+4917000000", s.data() + 1);
    s[13] = first_octet;
    s[14] = reference;
    s[15] = 0x00;
    s[16] = dcs;
    s[17] = udl;
    gsm_address_encode("+4930123456", s.data() + 18);
    s[30] = 167;
    std::copy(ud.begin(), ud.end(), s.begin() + 37);
    return s;
  }
  SmsSendSettings settings_;
};

TEST_F(SmsSendSimTest, EachSentSmsBecomesTheNextNumberedFile) {
  // A UCS-2 text in the phone's byte order ("AB" as 41 00 42 00) behind a 16-bit port header.
  const Bytes ud = {0x06, 0x05, 0x04, 0x15, 0x81, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00};
  const Bytes s = submit(0x08, ud, static_cast<std::uint8_t>(ud.size()), 0x51);
  EXPECT_EQ(ShellSmsSend(s.data()), 0);
  EXPECT_EQ(ShellSmsSend(s.data()), 0);
  EXPECT_EQ(sms_send_file_counter(), 2);
  const Bytes f0 = read("sms0.sms"), f1 = read("sms1.sms");
  ASSERT_EQ(f0.size(), SMS_FILE_SIZE);
  EXPECT_EQ(f0, f1);
  EXPECT_TRUE(std::equal(SMS_FILE_SIGNATURE.begin(), SMS_FILE_SIGNATURE.end(), f0.begin()));
  const Bytes r(f0.begin() + SMS_FILE_SIGNATURE_SIZE, f0.end());
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 0);
  // The record in the file has its service centre address two bytes later than the outgoing one,
  // at 3 instead of 1.
  EXPECT_EQ(Bytes(r.begin() + 3, r.begin() + 15), Bytes(s.begin() + 1, s.begin() + 13));
  EXPECT_EQ(r[15], 0x51);
  EXPECT_EQ(r[16], 0x00);
  EXPECT_EQ(r[17], 0x08);
  EXPECT_EQ(r[18], ud.size());
  // The destination of the sent SMS stands in the file where a received SMS has its originator.
  EXPECT_EQ(Bytes(r.begin() + 19, r.begin() + 31), Bytes(s.begin() + 18, s.begin() + 30));
  // The fixed clock with the two digits of each value swapped: 26 becomes 0x62, 7 becomes 0x70.
  // The seventh byte is the time zone, 0.
  EXPECT_EQ(Bytes(r.begin() + 31, r.begin() + 38), (Bytes{0x62, 0x21, 0x13, 0x32, 0x95, 0x70, 0x00}));
  // The header stays, the text is most significant byte first again.
  EXPECT_EQ(Bytes(r.begin() + 38, r.begin() + 38 + 11),
            (Bytes{0x06, 0x05, 0x04, 0x15, 0x81, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42}));
  EXPECT_TRUE(wait_answers(2));
}

TEST_F(SmsSendSimTest, AnUnwritableFolderKeepsTheCounterAndStillAnswers) {
  settings_.dir = (dir_ / "missing").string();
  const Bytes s = submit(0x00, {0x41}, 1);
  ShellSmsSend(s.data());
  ShellSmsSend(s.data());
  EXPECT_EQ(sms_send_file_counter(), 0);
  EXPECT_TRUE(wait_answers(2));
  settings_.dir = dir_.string();
  ShellSmsSend(s.data());
  // The two failed writes used up no number, so the first good one is still sms0.sms.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sms0.sms"));
}

TEST_F(SmsSendSimTest, TheAnswersCarryTheirLayouts) {
  sms_send_answer_post(42, true);
  sms_send_answer_post(43, false);
  Bytes ack(SMS_SEND_ACK_SIZE, 0);
  ack[0] = 42;
  ack[1] = 1;
  ack[2] = 1;
  ack[3] = 0x3F;
  ack[6] = 7;
  EXPECT_EQ(posted_record(5233, SMS_SEND_ACK_SIZE), ack);
  // The error record has no reference in it: 43 appears nowhere.
  EXPECT_EQ(posted_record(5234, SMS_SEND_ERROR_SIZE), (Bytes{1, 127, 0, 0, 0}));
  EXPECT_EQ(sms_send_successes(), 1);
  EXPECT_EQ(sms_send_failures(), 1);
}

TEST_F(SmsSendSimTest, TheDrawFollowsTheRatioAndTheShare) {
  struct Case {
    int ratio, r;
    double successes, failures;
    bool want;
  };
  // The draw is scaled as v = r x 100 / 32767 in whole numbers: 328 gives 1, 16383 gives 49 and
  // 17000 gives 51.
  const Case cases[] = {
      {100, 32767, 0, 0, true}, {100, 32767, 50, 0, true},
      {0, 0, 0, 0, true},       // v = 0 is at most 0
      {0, 328, 0, 0, false},    // v = 1 and no failure yet
      {0, 328, 0, 1, true},     // 0 / 1 x 100 = 0
      {0, 328, 1, 1, false},
      {50, 16383, 0, 0, true},  // v = 49
      {50, 17000, 0, 0, false}, // v = 51, no failure
      {50, 17000, 1, 2, true},  // 50 % of the failures
      {50, 17000, 2, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sms_send_draw_succeeds(c.ratio, c.r, c.successes, c.failures), c.want)
        << c.ratio << " " << c.r << " " << c.successes << "/" << c.failures;
}

TEST_F(SmsSendSimTest, SeededAnswersFollowTheSettings) {
  // Ratio 100: every answer succeeds.
  sms_send_seed(7);
  for (std::uint8_t ref = 0; ref < 20; ++ref) sms_send_answer(ref);
  EXPECT_EQ(posted_count(5233), 20u);
  EXPECT_EQ(posted_count(5234), 0u);
  // Ratio 0 with draws above 0: a failure while none is counted, one success while failures
  // exist and no success (0 / 1 x 100 is at most 0), and failures after that.
  clear_posted();
  // Clears the twenty successes counted above, which would spoil the share; it also drops the
  // hooks, so they are set again.
  sms_send_sim_reset();
  settings_.ratio = 0;
  hooks(nullptr);
  sms_send_seed(2026);
  // A draw of 0 would succeed even at ratio 0 and break the expected pattern, so the seed is
  // checked first and then set again to replay the same draws.
  for (int i = 0; i < 8; ++i) ASSERT_GT(sms_send_rand() * 100 / SMS_SEND_RAND_MAX, 0) << "the seed's draw " << i;
  sms_send_seed(2026);
  std::string got;
  for (std::uint8_t ref = 0; ref < 8; ++ref) {
    const double before = sms_send_successes();
    sms_send_answer(ref);
    got += sms_send_successes() > before ? 'S' : 'F';
  }
  EXPECT_EQ(got, "FSFFFFFF");
  EXPECT_EQ(posted_count(5233), 1u);
  EXPECT_EQ(posted_count(5234), 7u);
  // A seed gives the same draws again; the draws stay in rand()'s range.
  sms_send_seed(99);
  const int a = sms_send_rand(), b = sms_send_rand();
  sms_send_seed(99);
  EXPECT_EQ(sms_send_rand(), a);
  EXPECT_EQ(sms_send_rand(), b);
  for (int i = 0; i < 1000; ++i) {
    const int r = sms_send_rand();
    EXPECT_TRUE(r >= 0 && r <= SMS_SEND_RAND_MAX) << r;
  }
}

TEST_F(SmsSendSimTest, AskingTheUserDecides) {
  settings_.ask = true;
  std::vector<std::function<void(bool)>> questions;
  std::mutex m;
  hooks([&](std::function<void(bool)> answer) {
    std::lock_guard<std::mutex> lock(m);
    questions.push_back(std::move(answer));
  });
  sms_send_answer(1);
  sms_send_answer(2);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(posted_count(5233) + posted_count(5234), 0u);  // nothing before the user answers
  questions[0](true);   // Yes: simulate an error
  questions[1](false);  // No: success
  EXPECT_EQ(posted_record(5234, SMS_SEND_ERROR_SIZE), (Bytes{1, 127, 0, 0, 0}));
  // The acknowledgement starts with reference 2, so it belongs to the second question.
  EXPECT_EQ(posted_record(5233, 1), (Bytes{2}));
}

TEST_F(SmsSendSimTest, ShutdownEndsThePendingAnswers) {
  const Bytes s = submit(0x00, {0x41}, 1);
  ShellSmsSend(s.data());
  ShellSmsSend(s.data());
  // Comes right after the sends, well within the half second, so both answers are still waiting.
  sms_send_sim_shutdown();
  EXPECT_EQ(sms_send_pending(), 0u);
  sms_send_answer_post(5, true);  // an answer that comes late (the user's box) is dropped
  EXPECT_EQ(posted_count(5233) + posted_count(5234), 0u);
  EXPECT_EQ(sms_send_file_counter(), 2);  // the files were written all the same
}

}  // namespace
