#include "tests/emulator/emulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "port/socket.h"

extern char** environ;

#ifndef Z7K4_EMULATOR_BINARY
#error "Z7K4_EMULATOR_BINARY must name the emulator under test"
#endif

EmulatorProcess::EmulatorProcess() {
  char tmpl[] = "/tmp/z7k4_e2e_XXXXXX";
  dir_ = mkdtemp(tmpl);
  // With the package in its current folder, that folder is the emulator's working one.
  std::error_code ec;
  std::filesystem::copy_file(Z7K4_LANGUAGE_PACKAGE, dir_ / "A_package.ppm", ec);
}

namespace {
// The children of a process (a prefix program's emulator).
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child; in >> child;) out.push_back(child);
  return out;
}
}  // namespace

void EmulatorProcess::kill_hard() {
  for (pid_t child : children_of(pid_)) kill(child, SIGKILL);
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  exited_ = true;
}

EmulatorProcess::~EmulatorProcess() {
  if (pid_ > 0 && !exited_) kill_hard();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void EmulatorProcess::write_settings(const std::string& lines) {
  std::filesystem::create_directories(dir_ / ".config" / "Orvel");
  std::ofstream(dir_ / ".config" / "Orvel" / "Z7K4 SDK.ini") << "[General]\n" << lines;
}

void EmulatorProcess::set_env(const std::string& name, const std::string& value) {
  for (auto& e : env_)
    if (e.first == name) {
      e.second = value;
      return;
    }
  env_.emplace_back(name, value);
}

bool EmulatorProcess::start(const std::vector<std::string>& args) {
  // A second start runs in the same folder, on what the first run left behind.
  if (running()) return false;
  exited_ = false;
  status_ = 0;
  std::vector<std::string> argv_s = prefix_;
  argv_s.push_back(Z7K4_EMULATOR_BINARY);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("HOME=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("Z7K4_AUDIO=", 0) == 0 ||
        v.rfind("XDG_CONFIG_HOME=", 0) == 0)
      continue;
    bool overridden = false;
    for (const auto& e : env_) overridden |= v.rfind(e.first + "=", 0) == 0;
    if (overridden) continue;
    env_s.push_back(v);
  }
  env_s.push_back("HOME=" + dir_.string());
  env_s.push_back("XDG_CONFIG_HOME=" + (dir_ / ".config").string());
  env_s.push_back("QT_QPA_PLATFORM=offscreen");
  bool audio_set = false;
  for (const auto& e : env_) {
    env_s.push_back(e.first + "=" + e.second);
    audio_set |= e.first == "Z7K4_AUDIO";
  }
  if (!audio_set) env_s.push_back("Z7K4_AUDIO=null");
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string log = (dir_ / "output.log").string();
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
  int rc = posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0;
}

bool EmulatorProcess::terminate() {
  if (pid_ <= 0 || !running()) return false;
  pid_t target = pid_;
  if (!prefix_.empty()) {
    // The prefix program's child is the emulator; it may take a moment to appear.
    target = -1;
    for (int i = 0; i < 200 && target < 0; ++i) {
      const auto children = children_of(pid_);
      if (!children.empty())
        target = children.front();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (target < 0) return false;
  }
  return kill(target, SIGTERM) == 0;
}

bool EmulatorProcess::running() {
  if (pid_ <= 0 || exited_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  return !exited_;
}

void EmulatorProcess::signal(int number) {
  if (running()) kill(pid_, number);
}

bool EmulatorProcess::wait_output(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output().find(text) == std::string::npos) {
    if (!running() || std::chrono::steady_clock::now() > deadline) return output().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int EmulatorProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill_hard();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

std::string EmulatorProcess::output() const {
  std::ifstream in(dir_ / "output.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
bool udp_free_on(const char* address, std::uint16_t p) {
  port::UdpSocket s;
  std::string err;
  return s.open(address, p, &err);
}
}  // namespace

// A port handed to a child is closed here before the child binds it, so the kernel's
// ephemeral pick could give it to another test meanwhile. The ports come instead from
// below the ephemeral range, each claimed by a lock file that this process holds until
// it exits.
std::uint16_t free_udp_port(const char* address) {
  static std::mutex mutex;
  static std::uint32_t next = static_cast<std::uint32_t>(getpid()) * 7919u;
  std::lock_guard<std::mutex> lock(mutex);
  constexpr std::uint32_t kFirst = 14000, kCount = 18000;  // 14000-31999; kannel's fixed ports lie below
  for (std::uint32_t tries = 0; tries < kCount; ++tries) {
    const auto p = static_cast<std::uint16_t>(kFirst + next++ % kCount);
    const std::string name = "/tmp/z7k4_test_port_" + std::to_string(p) + ".lock";
    const int fd = ::open(name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    if (udp_free_on(address, p) && udp_free_on("127.0.0.1", p) && udp_free_on("127.0.0.2", p)) return p;  // fd stays open
    ::close(fd);
  }
  port::UdpSocket s;
  std::string err;
  s.open(address, 0, &err);
  return s.local_port();
}
