// Debian's kannel (bearerbox and wapbox) on loopback in front of a small HTTP server, for
// the tests and the benchmark that fetch decks through a real WAP gateway. The handset talks to
// the fixed WAP ports (9200-9201 datagrams): its users hold one CTest resource lock, and a lock
// file keeps gateways of other builds on this machine from answering in between. The admin and
// box ports are picked free. Every wait is bounded; the programs are stopped by their process ids.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "port/socket.h"

namespace kannel_test {

inline constexpr std::uint32_t kKannelAddress = 0x7F000001;  // 127.0.0.1
inline constexpr std::uint16_t kKannelPort = 9200;

inline bool program_exists(const char* path) { return access(path, X_OK) == 0; }

// Empty when everything the gateway tests need is installed, else what is missing.
inline std::string missing_packages() {
  std::string missing;
  if (!program_exists("/usr/sbin/bearerbox") || !program_exists("/usr/sbin/wapbox")) missing += " kannel";
  if (!program_exists("/usr/bin/wbxml2xml")) missing += " libwbxml2-utils";
  if (!program_exists("/usr/bin/python3")) missing += " python3";
  return missing;
}

// The child dies with the test (even when the test crashes), so no gateway is left behind
// holding the fixed ports.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// True when nothing holds UDP port 9200 on 127.0.0.1 (another gateway would answer for ours).
inline bool gateway_port_free() {
  port::UdpSocket s;
  std::string e;
  return s.open("127.0.0.1", kKannelPort, &e);
}

// SIGTERM, up to five seconds for the exit, then SIGKILL.
inline void stop_pid(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
      *pid = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(*pid, SIGKILL);
  waitpid(*pid, nullptr, 0);
  *pid = 0;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The HTTP server: decks from a folder (.wml and .wmls with their WAP types, .ott ringing
// tones with the handset's, MIDlet suites' .jad and .jar with theirs, .wbmp pictures), and every
// request written to its log as one line "METHOD path content-length=N body-length=M body=HEX".
inline constexpr const char* kHttpServer = R"PY(
import http.server, sys
root, port_file, log_file = sys.argv[1], sys.argv[2], sys.argv[3]
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
    extensions_map.update({'.wml': 'text/vnd.wap.wml; charset=utf-8', '.wmls': 'text/vnd.wap.wmlscript; charset=utf-8',
                           '.ott': 'audio/vnd.orv-ringingtone', '.jad': 'text/vnd.sun.j2me.app-descriptor',
                           '.jar': 'application/java-archive', '.wbmp': 'image/vnd.wap.wbmp'})
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def note(self, body):
        with open(log_file, 'a') as f:
            f.write('%s %s content-length=%s body-length=%d body=%s\n' % (
                self.command, self.path, self.headers.get('Content-Length', '-'), len(body), body.hex()))
    def do_GET(self):
        self.note(b'')
        super().do_GET()
    def do_POST(self):
        n = int(self.headers.get('Content-Length', '0') or 0)
        body = self.rfile.read(n) if n > 0 else b''
        self.note(body)
        deck = b'<?xml version="1.0"?>\n<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">\n<wml><card id="posted"><p>Got %d bytes</p></card></wml>\n' % len(body)
        self.send_response(200)
        self.send_header('Content-Type', 'text/vnd.wap.wml; charset=utf-8')
        self.send_header('Content-Length', str(len(deck)))
        self.end_headers()
        self.wfile.write(deck)
    def log_message(self, *a):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
with open(port_file + '.tmp', 'w') as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + '.tmp', port_file)
server.serve_forever()
)PY";

class KannelGateway {
 public:
  // dir: the test's scratch folder; decks: the folder the HTTP server serves.
  KannelGateway(std::string dir, std::string decks) : dir_(std::move(dir)), decks_(std::move(decks)) {}
  ~KannelGateway() { stop(); }
  KannelGateway(const KannelGateway&) = delete;
  KannelGateway& operator=(const KannelGateway&) = delete;

  bool start(std::string* err) {
    if (!start_http(err)) return false;
    return start_kannel(err);
  }
  bool start_kannel(std::string* err) {
    if (!take_machine_lock(std::chrono::seconds(240)))
      return fail(err, "another build's gateway held " + std::string(kMachineLock) + " for 240 s");
    // A gateway of another program may still hold the fixed ports for a while.
    if (!wait_ports_free(std::chrono::seconds(60))) return fail(err, "UDP 127.0.0.1:9200 stayed held for 60 s");
    write_config();
    bearerbox_ = spawn({"/usr/sbin/bearerbox", dir_ + "/kannel.conf"}, dir_ + "/bearerbox.out");
    if (!bearerbox_) return fail(err, "bearerbox did not start");
    if (!wait_tcp(box_port_, std::chrono::seconds(10)))
      return fail(err, "bearerbox opened no box port " + std::to_string(box_port_) + " in 10 s");
    wapbox_ = spawn({"/usr/sbin/wapbox", dir_ + "/kannel.conf"}, dir_ + "/wapbox.out");
    if (!wapbox_) return fail(err, "wapbox did not start");
    if (!wait_answers(std::chrono::seconds(20))) return fail(err, "UDP 9200 did not answer in 20 s");
    return true;
  }
  void stop_kannel() {
    stop_pid(&wapbox_);
    stop_pid(&bearerbox_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
  }
  void kill_wapbox() {
    if (wapbox_ > 0) {
      kill(wapbox_, SIGKILL);
      waitpid(wapbox_, nullptr, 0);
      wapbox_ = 0;
    }
  }
  void stop() {
    stop_kannel();
    stop_http();
  }
  // The origin server alone: the gateway stays and answers for a server that is gone.
  void stop_http() { stop_pid(&http_); }
  bool start_http(std::string* err) {
    {
      std::ofstream(dir_ + "/http_server.py") << kHttpServer;
    }
    const std::string port_file = dir_ + "/http.port";
    std::remove(port_file.c_str());
    http_ = spawn({"/usr/bin/python3", dir_ + "/http_server.py", decks_, port_file, dir_ + "/http.log"},
                  dir_ + "/http.out");
    if (!http_) return fail(err, "python3 did not start");
    for (int i = 0; i < 200; ++i) {
      const std::string text = read_text(port_file);
      if (!text.empty()) {
        http_port_ = static_cast<std::uint16_t>(std::stoi(text));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fail(err, "the HTTP server gave no port in 10 s: " + read_text(dir_ + "/http.out"));
  }

  std::uint16_t http_port() const { return http_port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + "/" + path;
  }
  // What the HTTP server received, one line a request.
  std::vector<std::string> http_requests() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text(dir_ + "/http.log"));
    for (std::string l; std::getline(in, l);)
      if (!l.empty()) lines.push_back(l);
    return lines;
  }
  std::string logs() const {
    return "bearerbox:\n" + read_text(dir_ + "/bearerbox.log") + "\nwapbox:\n" + read_text(dir_ + "/wapbox.log");
  }

 private:
  static bool fail(std::string* err, const std::string& what) {
    if (err) *err = what;
    return false;
  }
  static constexpr const char* kMachineLock = "/tmp/z7k4_kannel_gateway.lock";
  bool take_machine_lock(std::chrono::milliseconds limit) {
    if (lock_fd_ >= 0) return true;
    const int fd = ::open(kMachineLock, O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return true;  // no lock to share: the ports' own checks remain
    const auto end = std::chrono::steady_clock::now() + limit;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() >= end) {
        ::close(fd);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    lock_fd_ = fd;
    return true;
  }
  // A TCP port nothing listens on now (bearerbox binds it a moment later).
  static std::uint16_t free_tcp_port() {
    port::TcpListener l;
    std::string e;
    return l.listen("127.0.0.1", 0, &e) ? l.local_port() : 0;
  }
  void write_config() {
    admin_port_ = free_tcp_port();
    box_port_ = free_tcp_port();
    std::random_device rd;
    char password[17];
    std::snprintf(password, sizeof password, "%08x%08x", rd(), rd());
    std::ofstream conf(dir_ + "/kannel.conf");
    conf << "group = core\n"
         << "admin-port = " << admin_port_ << "\n"
         << "admin-password = " << password << "\n"
         << "wapbox-port = " << box_port_ << "\n"
         << "wdp-interface-name = \"127.0.0.1\"\n"
         << "box-allow-ip = \"127.0.0.1\"\n"
         << "log-file = \"" << dir_ << "/bearerbox.log\"\n"
         << "log-level = 1\n\n"
         << "group = wapbox\n"
         << "bearerbox-host = \"127.0.0.1\"\n"
         << "log-file = \"" << dir_ << "/wapbox.log\"\n"
         << "log-level = 1\n";
  }
  static bool wait_ports_free(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (gateway_port_free()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
  static bool wait_tcp(std::uint16_t port, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      port::TcpSocket s;
      std::string e;
      if (s.connect(port::Endpoint{kKannelAddress, port}, std::chrono::milliseconds(200), &e)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // A connectionless Get of a small deck, sent again every half second until a Reply comes.
  bool wait_answers(std::chrono::milliseconds limit) {
    port::UdpSocket s;
    std::string e;
    if (!s.open("127.0.0.1", 0, &e)) return false;
    const std::string uri = url("ping.wml");
    std::vector<std::uint8_t> pdu = {0xFF, 0x40, static_cast<std::uint8_t>(uri.size())};
    pdu.insert(pdu.end(), uri.begin(), uri.end());
    const auto end = std::chrono::steady_clock::now() + limit;
    std::uint8_t buffer[65536];
    while (std::chrono::steady_clock::now() < end) {
      s.send_to(port::Endpoint{kKannelAddress, kKannelPort}, pdu, &e);
      std::size_t n = 0;
      if (s.receive_from(buffer, std::chrono::milliseconds(500), &n, nullptr, nullptr, &e) == port::IoStatus::kOk &&
          n >= 2 && buffer[1] == 0x04)
        return true;
    }
    return false;
  }

  std::string dir_, decks_;
  pid_t bearerbox_ = 0, wapbox_ = 0, http_ = 0;
  std::uint16_t http_port_ = 0;
  std::uint16_t admin_port_ = 0;
  std::uint16_t box_port_ = 0;
  int lock_fd_ = -1;
};

// The gateway of one test suite, shared by its tests: `open` in the suite's set-up leaves the
// reason to skip (a package missing) or, starting with "FAIL: ", to fail (a start that failed);
// `close` in its tear-down stops the gateway and removes its folder.
struct SuiteGateway {
  std::string dir;
  std::string skip;
  std::unique_ptr<KannelGateway> gateway;

  void open(const std::string& name, const char* decks) {
    const std::string missing = missing_packages();
    if (!missing.empty()) {
      skip = "the gateway tests need" + missing + " (scripts/install-deps.sh installs them)";
      return;
    }
    std::string tmpl = "/tmp/z7k4_" + name + "_XXXXXX";
    dir = mkdtemp(tmpl.data());
    gateway = std::make_unique<KannelGateway>(dir, decks);
    std::string err;
    if (!gateway->start(&err)) skip = "FAIL: " + err + "\n" + gateway->logs();
  }
  void close() {
    gateway.reset();
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  bool failed() const { return skip.rfind("FAIL: ", 0) == 0; }
};

}  // namespace kannel_test
