/*
 * Tests the audio sinks and the factory that picks one from the environment. Samples go into a
 * sink, and the tests check its counters or, for WAV output, the bytes of the finished file. The
 * fixture gives each test its own temporary directory; paths come from file(), which records them
 * for removal. A sink writing a file has to be destroyed before the file is read back, so the
 * sinks live in inner scopes or loop bodies.
 */
#include "port/wave_out.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace port {
namespace {

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied at once, because setenv may invalidate the pointer getenv returned.
    // If the variable was unset, old_ stays empty and the destructor unsets it again.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Held as a bare pointer, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Little-endian: 22 56 00 00 (hex) gives 0x5622 = 22050. The top byte is widened first, since 0x80
// << 24 does not fit an int. The caller must ensure that at + 3 is inside b.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

// A file that cannot be opened gives an empty vector, so the callers' size checks catch it.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so dir_ is taken from the buffer after the call.
    std::string templ = ::testing::TempDir() + "wave_out_test_XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the files go first. Unlinking a path that was
    // never created fails harmlessly.
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string file(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }

  std::string dir_;
  std::vector<std::string> files_;
};

// Extremes and byte patterns that show a wrong byte order or sign, then a 1000 Hz tone.
std::vector<std::int16_t> test_samples() {
  // With its bytes swapped, 0x00FF would read as 0xFF00, which is -256, and -0x0100 would read as
  // 255.
  std::vector<std::int16_t> s = {0, 1, -1, 32767, -32768, 0x1234, -0x1234, 0x00FF, -0x0100};
  for (int i = 0; i < 2000; ++i) {
    s.push_back(static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 1000 * i / 22050.0)));
  }
  return s;
}

TEST_F(WaveOutTest, WavFileHasARightHeaderAndTheSamples) {
  struct Case {
    int rate;
    std::vector<std::int16_t> samples;
  };
  // The second case has no samples: both writes have length 0 and the file is the 44-byte header
  // alone.
  const Case cases[] = {{22050, test_samples()}, {22050, {}}, {8000, {-2, 2}}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = file("case" + std::to_string(n++) + ".wav");
    {
      WavFileWaveOut wav(path);
      std::string err;
      ASSERT_TRUE(wav.open(c.rate, &err)) << err;
      // In two writes, so that the second lands behind the first.
      const std::size_t half = c.samples.size() / 2;
      EXPECT_TRUE(wav.write(c.samples.data(), half));
      EXPECT_TRUE(wav.write(c.samples.data() + half, c.samples.size() - half));
      EXPECT_EQ(wav.written_samples(), c.samples.size());
      // Only an upper bound, as the test leaves open how much still counts as queued.
      EXPECT_LE(wav.queued_samples(), c.samples.size());
    }  // closed by the destructor

    const std::vector<std::uint8_t> b = read_file(path);
    // Two bytes a sample: the 2009 test samples make 4018 data bytes and a file of 4062.
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(2 * c.samples.size());
    // Stops here on a wrong size, since the fixed offsets below are read without bounds checks.
    ASSERT_EQ(b.size(), 44 + data_bytes) << path;
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size leaves out its own field and the tag before it: 4062 - 8 = 4054.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1) << "PCM";
    EXPECT_EQ(le16(b, 22), 1) << "channels";
    EXPECT_EQ(le32(b, 24), static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(le32(b, 28), static_cast<std::uint32_t>(c.rate) * 2) << "bytes per second";
    EXPECT_EQ(le16(b, 32), 2) << "block alignment";
    EXPECT_EQ(le16(b, 34), 16) << "bits per sample";
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le32(b, 40), data_bytes);
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      // le16 is unsigned; the cast brings the sign back, so 0x8000 compares as -32768.
      ASSERT_EQ(static_cast<std::int16_t>(le16(b, 44 + 2 * i)), c.samples[i]) << "sample " << i;
    }
  }
}

TEST_F(WaveOutTest, WavFileReadsBackWithSox) {
  if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  const std::string path = file("sox.wav");
  const std::vector<std::int16_t> samples = test_samples();
  {
    WavFileWaveOut wav(path);
    ASSERT_TRUE(wav.open(WaveOut::kSampleRate, nullptr));
    ASSERT_TRUE(wav.write(samples.data(), samples.size()));
  }
  // Returns soxi's answer without its line end. Standard error is merged in, so a failed
  // comparison shows the tool's own message.
  auto soxi = [&path](const char* flag) {
    std::string out;
    std::string cmd = std::string("soxi ") + flag + " '" + path + "' 2>&1";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  };
  EXPECT_EQ(soxi("-t"), "wav");
  EXPECT_EQ(soxi("-r"), "22050");
  EXPECT_EQ(soxi("-c"), "1");
  EXPECT_EQ(soxi("-b"), "16");
  EXPECT_EQ(soxi("-e"), "Signed Integer PCM");
  EXPECT_EQ(soxi("-s"), std::to_string(samples.size()));
}

TEST_F(WaveOutTest, SilentSinkAcceptsAndCountsAndClosedSinksRefuse) {
  SilentWaveOut silent;
  const std::int16_t buf[1024] = {};
  EXPECT_FALSE(silent.write(buf, 1024)) << "not open";
  ASSERT_TRUE(silent.open(WaveOut::kSampleRate, nullptr));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(silent.write(buf, 1024));
  // 3 * 1024: the write refused before open is not counted.
  EXPECT_EQ(silent.written_samples(), 3072u);
  EXPECT_LE(silent.queued_samples(), 3072u);
  silent.close();
  EXPECT_FALSE(silent.is_open());
  EXPECT_FALSE(silent.write(buf, 1));
  EXPECT_EQ(silent.queued_samples(), 0u);
  EXPECT_FALSE(silent.open(0, nullptr)) << "no rate, no sink";
}

TEST_F(WaveOutTest, FactoryFollowsZ7k4AudioAndFallsBackToSilence) {
  const std::string wav = file("factory.wav");
  struct Case {
    std::optional<std::string> audio;   // Z7K4_AUDIO
    std::optional<std::string> driver;  // SDL_AUDIODRIVER
    WaveOut::Kind kind;
    bool noted;  // a reason for the fallback is given
  };
  const Case cases[] = {
      {"null", std::nullopt, WaveOut::Kind::kSilent, false},
      {"wav:" + wav, std::nullopt, WaveOut::Kind::kWavFile, false},
      {"wav:" + dir_ + "/no/such/dir.wav", std::nullopt, WaveOut::Kind::kSilent, true},
      {"speakers", std::nullopt, WaveOut::Kind::kSilent, true},
      {std::nullopt, "z7k4-no-such-driver", WaveOut::Kind::kSilent, true},
      {"", "z7k4-no-such-driver", WaveOut::Kind::kSilent, true},
  };
  for (const Case& c : cases) {
    const std::string label = c.audio.value_or("(unset)") + " / " + c.driver.value_or("(unset)");
    // Both variables are set before the factory reads them. The sink is declared later, so it is
    // destroyed before they are restored.
    ScopedEnv audio("Z7K4_AUDIO", c.audio);
    ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
    std::string note;
    std::unique_ptr<WaveOut> out = make_wave_out(WaveOut::kSampleRate, &note);
    ASSERT_NE(out, nullptr) << label;
    EXPECT_EQ(out->kind(), c.kind) << label;
    EXPECT_TRUE(out->is_open()) << label;
    EXPECT_EQ(out->sample_rate(), WaveOut::kSampleRate) << label;
    EXPECT_EQ(note.empty(), !c.noted) << label << ": " << note;
    const std::int16_t tone[4] = {100, -100, 100, -100};
    EXPECT_TRUE(out->write(tone, 4)) << label;
  }
  // Just one case writes this file: 4 samples of 2 bytes behind the 44-byte header.
  EXPECT_EQ(read_file(wav).size(), 44u + 8u);
}

TEST_F(WaveOutTest, DeviceSinkQueuesOnSdlsDummyDriver) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  DeviceWaveOut device;
  std::string err;
  if (!device.open(WaveOut::kSampleRate, &err)) GTEST_SKIP() << "SDL has no dummy driver: " << err;
  std::vector<std::int16_t> tone(2048, 1000);
  EXPECT_TRUE(device.write(tone.data(), tone.size()));
  // The driver may already have taken samples by now, so the exact count depends on timing.
  EXPECT_LE(device.queued_samples(), tone.size());
  EXPECT_EQ(device.written_samples(), tone.size());
  device.close();
  EXPECT_EQ(device.queued_samples(), 0u);
  // A closed device must be usable again through the same object.
  ASSERT_TRUE(device.open(WaveOut::kSampleRate, &err)) << "reopens: " << err;
  EXPECT_TRUE(device.write(tone.data(), tone.size()));
}

}  // namespace
}  // namespace port
