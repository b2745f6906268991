// A MIDlet's HTTP connections in the whole emulator, through the Direct HTTP relay to a local
// Python server; curl fetches the same pages as the reference for the bodies. The suite's
// network permission: asked (the question's softkeys as tools/images/java_menu_frames.py composes them),
// refused for the run, accepted, and refused by the setting.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "host/services/python_child_testutil.h"
#include "platform/fs/fs_fixture.h"
#include "tests/emulator/emulator_process.h"
#include "tests/emulator/remote_screen.h"
#include "tools/remote_ui/remote_ui_client.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Binds port 0, prints the port it was given as its first output line and then blocks on stdin, so
// it lives until its input closes. A request is noted as method, path and user agent and flushed
// at once, so the log can be read while the server runs. The bodies are computed patterns, so a
// lost or shifted byte shows: /file.bin starts 11, 48, 85. /chunked sends 2500 bytes as chunks of
// 700, 700, 700 and 400 (2bc and 190 in hex); /slow needs about 2.6 seconds, one before the head
// and four pauses of 0.4.
constexpr const char* kServer = R"PY(
import http.server, socketserver, sys, threading, os, time
log = open(sys.argv[1], "a")

class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def note(self):
        log.write("%s %s %s\n" % (self.command, self.path, self.headers.get("User-Agent", "")))
        log.flush()
    def reply(self, code, body, ctype):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        # Through the emulator's proxy setting the target is the whole URL.
        if self.path.startswith("http://"):
            self.path = "/" + self.path.split("/", 3)[3]
        self.note()
        if self.path == "/file.bin":
            self.reply(200, bytes((i * 37 + 11) & 255 for i in range(3000)), "application/octet-stream")
        elif self.path == "/chunked":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            body = bytes(65 + i % 26 for i in range(2500))
            for at in range(0, len(body), 700):
                piece = body[at:at + 700]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif self.path == "/slow":
            # The head after a pause, then the body in pieces with pauses between.
            time.sleep(1.0)
            body = bytes(48 + i % 10 for i in range(1200))
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            for at in range(0, len(body), 300):
                time.sleep(0.4)
                self.wfile.write(body[at:at + 300])
                self.wfile.flush()
        else:
            self.reply(404, b"no such page", "text/plain")
    def do_POST(self):
        self.note()
        n = int(self.headers.get("Content-Length", "0"))
        self.reply(200, b"got:" + self.rfile.read(n), "text/plain")

class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

s = S(("127.0.0.1", 0), H)
threading.Thread(target=s.serve_forever, daemon=True).start()
print(s.server_address[1], flush=True)
sys.stdin.read()
os._exit(0)
)PY";

class Server {
 public:
  explicit Server(const fs::path& dir) : log_(dir / "server.log"), child_(dir / "server.py", kServer, {log_.string()}) {
    // The script's first line is its port. If no number can be read the port stays 0, which the
    // tests check before they build a URL from it.
    std::istringstream(child_.first_line()) >> port_;
  }
  int port() const { return port_; }
  // Reads the file afresh on each call. The script opens the log before it prints its port, so
  // once the port is known an empty string means no request was noted.
  std::string log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // Declared before child_ because members are built in this order and child_ takes the log's path
  // as the script's argument.
  fs::path log_;
  PythonChild child_;
  int port_ = 0;
};

// Gives a port that refuses connections as long as nothing else takes it: the zero port in the
// cleared address lets the system choose, getsockname reads the choice back, and the socket is
// closed without ever listening. On failure the test is marked failed but goes on with port 0.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    ADD_FAILURE() << "no free port";
  ::close(fd);
  return ntohs(a.sin_port);
}

// The command goes through a shell, hence the quotes that keep '*' from expanding. It bypasses any
// configured proxy, and without -f the body of a 404 is returned like any other, which the missing
// page's check needs. The 20 second limit leaves room for /slow. A failed fetch gives whatever
// arrived, possibly nothing.
std::string curl(const std::string& args) {
  FILE* f = ::popen(("curl -s --noproxy '*' --max-time 20 " + args).c_str(), "r");
  if (!f) return {};
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 128 up don't become negative indexes. The start of /file.bin, 11
  // 48 85, becomes "0b3055".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A plain substring search. Callers that end the text with "\n" pin the end of the line, so
// "length 3000\n" can't match a longer number.
bool has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

TEST(JavaHttp, AMidletFetchesPagesFromALocalServer) {
  EmulatorProcess emu;
  const fs::path suite = emu.dir() / "suite";
  fs::create_directories(suite);
  Server server(emu.dir());
  ASSERT_NE(server.port(), 0) << "the Python server did not start";
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  fs::copy_file(fs::path(Z7K4_MIDLETS_DIR) / "http" / "Http.jar", suite / "Http.jar");
  {
    // Both streams close with this block, so the rewritten descriptor is flushed to disk before
    // the emulator is started on it.
    std::ifstream in(fs::path(Z7K4_MIDLETS_DIR) / "http" / "Http.jad");
    std::ofstream out(suite / "Http.jad");
    for (std::string line; std::getline(in, line);) {
      // The server's port differs from run to run, so the base address is put in here; lines other
      // than the two replaced ones are copied as they are.
      if (line.starts_with("Http-Base:")) line = "Http-Base: " + base;
      if (line.starts_with("Http-Closed:")) line = "Http-Closed: http://127.0.0.1:" + std::to_string(closed_port());
      out << line << "\n";
    }
  }
  // The machine's own proxy stays out of it.
  emu.set_env("no_proxy", "127.0.0.1");
  // Programs differ in which spelling they read, so both are set.
  emu.set_env("NO_PROXY", "127.0.0.1");
  ASSERT_TRUE(emu.start({"-Xdescriptor", (suite / "Http.jad").string()}));
  // The MIDlet needs no keys, so the run is simply awaited. The output is checked only afterwards,
  // while the server is still up to give curl the same pages.
  const int rc = emu.wait_exit(150s);
  const std::string out = emu.output();
  EXPECT_EQ(rc, 0) << out;
  ASSERT_TRUE(has(out, "done\n")) << out;

  const std::string file = curl(base + "/file.bin");
  // Fixes the reference's size first: with an empty reference the body comparison below would
  // prove nothing.
  ASSERT_EQ(file.size(), 3000u);
  EXPECT_TRUE(has(out, "get status 200 OK\n")) << out;
  EXPECT_TRUE(has(out, "get type application/octet-stream\n")) << out;
  EXPECT_TRUE(has(out, "get length 3000\n")) << out;
  EXPECT_TRUE(has(out, "get body " + hex(file) + "\n")) << out;

  EXPECT_TRUE(has(out, "post status 200 OK\n")) << out;
  // The server puts "got:" before the bytes it read, so this line shows that the request's body
  // and its Content-Length arrived there.
  EXPECT_TRUE(has(out, "post body " + hex("got:ping from the phone") + "\n")) << out;

  EXPECT_TRUE(has(out, "missing status 404 Not Found\n")) << out;
  EXPECT_TRUE(has(out, "missing body " + hex(curl(base + "/missing")) + "\n")) << out;

  const std::string chunked = curl(base + "/chunked");
  EXPECT_TRUE(has(out, "chunked status 200 OK\n")) << out;
  // The reply has no Content-Length, yet the MIDlet must see the decoded size, 2500, and a body
  // without the chunk sizes.
  EXPECT_TRUE(has(out, "chunked length " + std::to_string(chunked.size()) + "\n")) << out;
  EXPECT_TRUE(has(out, "chunked body " + hex(chunked) + "\n")) << out;

  // A reply that comes slowly, head and body, arrives whole.
  const std::string slow = curl(base + "/slow");
  ASSERT_EQ(slow.size(), 1200u);
  EXPECT_TRUE(has(out, "slow status 200 OK\n")) << out;
  EXPECT_TRUE(has(out, "slow length 1200\n")) << out;
  EXPECT_TRUE(has(out, "slow body " + hex(slow) + "\n")) << out;

  // Nobody listens on that port, and the MIDlet must see this as a 503 response. The text ends
  // before the reason phrase, which is left open.
  EXPECT_TRUE(has(out, "closed status 503 ")) << out;
  EXPECT_TRUE(has(out, "injection refused\n")) << out;

  // Every request of the MIDlet carried the phone's user agent.
  const std::size_t at = out.find("agent ");
  ASSERT_NE(at, std::string::npos) << out;
  // The 6 is the length of "agent ". With "agent X/1" at offset 10 the newline is at 19, so 19 -
  // 10 - 6 = 3 characters are taken from offset 16.
  const std::string agent = out.substr(at + 6, out.find('\n', at) - at - 6);
  // The server logs an empty string when the header is missing, so an empty agent here would let a
  // request without one pass the next two checks.
  EXPECT_FALSE(agent.empty());
  // curl has fetched the same page by now and is in the log too; the agent at the end of the line
  // tells the MIDlet's request from curl's.
  EXPECT_TRUE(has(server.log(), "GET /file.bin " + agent + "\n")) << server.log();
  EXPECT_TRUE(has(server.log(), "POST /echo " + agent + "\n")) << server.log();
}

// The network permission over whole runs. The suite's setting goes into the emulator's page files
// before its start, written by the file store's own code on a test kernel; the MIDlet opens
// "http://www.z7k4.test" twice, and the emulator's proxy option sends that to the local server,
// so the question's host is fixed.
constexpr std::uint8_t KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26;
// The .test domain is reserved and has no public addresses, so a page can come only by way of the
// proxy.
constexpr const char* kAskedHost = "http://www.z7k4.test";

// A test builds its Server, then calls store_netaccess, start, question_shown and answer where a
// question is expected, and finished. The setting has to be stored before start because the
// emulator works on the same folder. peer_ takes the screen's frames and sends the keys, while
// emu_ gives the console output and the exit code.
class JavaHttpAccess : public fs_test::FsTest {
 protected:
  using Record = RemoteUiClient::Record;

  void SetUp() override {
    FsTest::SetUp();
    port_ = free_udp_port("127.0.0.2");
    std::string err;
    ASSERT_TRUE(peer_.open("127.0.0.2", port_, &err)) << err;
    peer_.set_emulator(port::Endpoint{0x7F000001, port_});
  }
  void TearDown() override {
    std::string err;
    // The same message with which JavaMenusRun ends a run. It matters when an assertion left the
    // test early with the emulator still running; after finished() the process is already gone, so
    // the results are ignored here.
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    emu_.wait_exit(60s);
    FsTest::TearDown();
  }
  // The stored "netaccess" of the suite "Http" (1 ask, 2 allowed, 3 refused).
  void store_netaccess(std::uint8_t value) {
    // The test kernel keeps its pages in the working directory, so it is restarted inside the
    // emulator's folder to write there.
    ShellSetWorkingDirectory(emu_.dir().string());
    restart();
    phone([&] {
      pmm_mkdir(fs_test::P(u"/PMM/Java/MyApps/Http"));
      ASSERT_TRUE(fs_test::write_file(u"/PMM/Java/MyApps/Http/netaccess", {value, 0, 0, 0}));
    });
    restart();  // saved into the emulator's folder
    // Moves the test kernel back to its own folder, so that nothing it saves later touches the
    // files the emulator is about to use.
    ShellSetWorkingDirectory(dir_.path());
    restart();
  }
  // Starts the suite with the server as the proxy.
  ::testing::AssertionResult start(const Server& server) {
    const fs::path pc = emu_.dir() / "pc";
    fs::create_directories(pc);
    fs::copy_file(fs::path(Z7K4_MIDLETS_DIR) / "http" / "Http.jar", pc / "Http.jar");
    // The name has to stay "Http", the folder in which store_netaccess puts the setting. The
    // temporary stream is closed at the end of the statement, before the emulator starts.
    std::ofstream(pc / "Http.jad") << "MIDlet-Name: Http\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                      "MIDlet-Jar-URL: Http.jar\nHttp-Case: twice\nHttp-Base: "
                                   << kAskedHost << "\n";
    if (!emu_.start({"-uiport", std::to_string(port_), "-pswsimport", std::to_string(free_udp_port("127.0.0.1")),
                     "-remoteaddress", "127.0.0.2", "-http_proxy", "127.0.0.1:" + std::to_string(server.port()),
                     "-Xdescriptor", (pc / "Http.jad").string()}))
      return ::testing::AssertionFailure() << "the emulator did not start";
    return ::testing::AssertionSuccess();
  }
  // The question on the screen once the phone is up (keys before that never reach the UI).
  ::testing::AssertionResult question_shown() {
    const std::string golden = remote_screen::golden_pixels("java_net_question");
    if (golden.empty()) return ::testing::AssertionFailure() << "no golden frame java_net_question";
    bool up = false, shown = false;
    std::optional<Record> last;
    // The two conditions may come true in either order. "up" stays set once seen, while "shown"
    // follows the newest frame and falls back to false if another picture replaces the question.
    for (auto until = std::chrono::steady_clock::now() + 90s; !(up && shown) && std::chrono::steady_clock::now() < until;) {
      auto r = peer_.receive(500ms);
      if (!r) continue;
      if (r->kind == Record::kPhoneMessage && r->message == 91) up = true;
      if (r->kind != Record::kFrame) continue;
      last = r;
      shown = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) == golden;
    }
    if (up && shown) return ::testing::AssertionSuccess();
    if (last) std::ofstream(fs::current_path() / "java_net_question.actual.pbm") << RemoteUiClient::frame_to_pbm(last->frame);
    return ::testing::AssertionFailure() << (up ? "" : "the phone never came up; ")
                                         << (shown ? "" : "the question never showed (last frame in java_net_question.actual.pbm); ")
                                         << emu_.output();
  }
  ::testing::AssertionResult answer(std::uint8_t key) {
    std::string err;
    if (!peer_.press(key, &err)) return ::testing::AssertionFailure() << err;
    // Holds the key for a moment between press and release. No frame is awaited; the MIDlet's
    // output shows whether the answer took effect.
    std::this_thread::sleep_for(300ms);
    if (!peer_.release(key, &err)) return ::testing::AssertionFailure() << err;
    return ::testing::AssertionSuccess();
  }
  // The MIDlet's end (a second question would hold it, no key answering).
  std::string finished() {
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // The output is returned even after a failure.
    EXPECT_TRUE(emu_.wait_output("done\n", 90s)) << emu_.output();
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    return emu_.output();
  }

  std::uint16_t port_ = 0;
  RemoteUiClient peer_;
  EmulatorProcess emu_;
};

TEST_F(JavaHttpAccess, ARefusedQuestionRefusesEveryOpenOfTheRun) {
  Server server(emu_.dir());
  ASSERT_NE(server.port(), 0);
  store_netaccess(1);
  ASSERT_TRUE(start(server));
  ASSERT_TRUE(question_shown());
  ASSERT_TRUE(answer(KEY_SOFT_RIGHT));
  const std::string out = finished();
  EXPECT_TRUE(has(out, "first exception network access refused\n")) << out;
  EXPECT_TRUE(has(out, "second exception network access refused\n")) << out;
  // Requests are logged as they arrive, before the reply, so an empty log means neither open got
  // as far as the server.
  EXPECT_EQ(server.log(), "") << "nothing reached the server";
}

TEST_F(JavaHttpAccess, AnAcceptedQuestionLetsTheRunsRequestsThrough) {
  Server server(emu_.dir());
  ASSERT_NE(server.port(), 0);
  store_netaccess(1);
  ASSERT_TRUE(start(server));
  ASSERT_TRUE(question_shown());
  ASSERT_TRUE(answer(KEY_SOFT_LEFT));
  const std::string out = finished();
  EXPECT_TRUE(has(out, "first status 200 length 3000\n")) << out;
  EXPECT_TRUE(has(out, "second status 200 length 3000\n")) << out;
  const std::string log = server.log();
  // One line per request, and curl isn't used in this test: exactly two lines mean that both opens
  // arrived and nothing was sent twice.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_TRUE(log.starts_with("GET /file.bin ")) << log;
}

TEST_F(JavaHttpAccess, ARefusedSettingFailsTheOpenWithoutAQuestion) {
  Server server(emu_.dir());
  ASSERT_NE(server.port(), 0);
  store_netaccess(3);
  ASSERT_TRUE(start(server));
  // No key is sent, so a question would hold the MIDlet and the wait for "done" would run out.
  const std::string out = finished();
  EXPECT_TRUE(has(out, "first exception network access refused\n")) << out;
  EXPECT_TRUE(has(out, "second exception network access refused\n")) << out;
  EXPECT_EQ(server.log(), "");
}

// With Direct HTTP off the connections go through the handset's own browser stack: with no
// gateway to reach, the browser's loader fails them, and the MIDlet sees a server-error
// response for each, never an exception.
TEST(JavaHttpBrowserStack, WithoutDirectHttpTheLoadersFailureIsAResponse) {
  EmulatorProcess emu;
  // Written before the start, so the run begins with the relay off.
  emu.write_settings("DirectHttp=0\n");
  const fs::path pc = emu.dir() / "pc";
  fs::create_directories(pc);
  fs::copy_file(fs::path(Z7K4_MIDLETS_DIR) / "http" / "Http.jar", pc / "Http.jar");
  std::ofstream(pc / "Http.jad") << "MIDlet-Name: Http\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                    "MIDlet-Jar-URL: Http.jar\nHttp-Case: twice\nHttp-Base: http://127.0.0.1:"
                                 << closed_port() << "\n";
  ASSERT_TRUE(emu.start({"-Xdescriptor", (pc / "Http.jad").string()}));
  EXPECT_EQ(emu.wait_exit(150s), 0) << emu.output();
  const std::string out = emu.output();
  EXPECT_TRUE(has(out, "done\n")) << out;
  for (const char* what : {"first", "second"}) {
    // Accepts any status that starts with 5, as the exact code is not what this test is about.
    const std::size_t at = out.find(std::string(what) + " status 5");
    EXPECT_NE(at, std::string::npos) << what << ": " << out;
    // In MIDP a length of -1 means that the size isn't known.
    if (at != std::string::npos) { EXPECT_TRUE(out.substr(at).find(" length -1\n") != std::string::npos) << out; }
  }
  // Matches the form of the refusal lines, such as "first exception network access refused",
  // whatever the message.
  EXPECT_FALSE(has(out, " exception ")) << out;
}

}  // namespace
