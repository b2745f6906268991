// The socket natives' core over the real relay and a local Python server; curl is the
// reference for what a MIDlet must read.
#include "java/net/java_net.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/services/direct_http.h"
#include "host/services/python_child_testutil.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Binds to port 0, prints the port it was given as its first line and exits once its standard
// input closes. The fixed date and server name make two replies to the same request identical byte
// for byte, which the comparisons with curl depend on.
constexpr const char* kServerScript = R"PY(
import http.server, socketserver, sys, threading, os, time

class Origin(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def date_time_string(self, timestamp=None): return "Sun, 27 Dec 2026 00:00:00 GMT"
    def version_string(self): return "Z7K4Test/1.0"
    def log_message(self, *args): pass
    def reply(self, code, body, ctype="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path == "/plain": self.reply(200, b"hello, world\n")
        elif self.path == "/agent": self.reply(200, self.headers.get("User-Agent", "").encode())
        elif self.path == "/slow":
            time.sleep(2)
            self.reply(200, b"after a while\n")
        else: self.reply(404, b"<html>No such page</html>", "text/html")
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        self.reply(200, b"got:" + self.rfile.read(n))

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

s = Server(("127.0.0.1", 0), Origin)
threading.Thread(target=s.serve_forever, daemon=True).start()
print(s.server_address[1], flush=True)
sys.stdin.read()
os._exit(0)
)PY";

// Runs the script in a directory of its own. dir_ must stay declared before child_, because
// members are built in that order and the child's script path is made from it.
class PythonServer {
 public:
  PythonServer()
      : dir_(made(std::filesystem::temp_directory_path() / ("z7k4_java_net_" + std::to_string(::getpid())))),
        child_(dir_ / "server.py", kServerScript) {
    // Output that is not a number leaves the port at 0, which is reported as a failed start.
    std::istringstream(child_.first_line()) >> port_;
    if (port_ == 0) ADD_FAILURE() << "the Python server did not start: '" << child_.first_line() << "'";
  }
  ~PythonServer() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static std::filesystem::path made(const std::filesystem::path& p) {
    std::filesystem::create_directories(p);
    return p;
  }
  std::filesystem::path dir_;
  PythonChild child_;
  int port_ = 0;
};

// Returns head and body together, as -i prints both, so the text can be compared directly with the
// bytes read from the pipe. The blank "Expect:" stops curl from adding that header to a POST.
// Empty when curl cannot be started.
std::string run_curl(const std::string& args) {
  FILE* f = ::popen(("curl -s -i --noproxy '*' --max-time 20 -H 'Expect:' " + args).c_str(), "r");
  if (!f) return {};
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

// Lets the system pick a free loopback port by binding to port 0, reads the number back and closes
// the socket. It never listens, so a connection to that port is refused.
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

// Atomic because the completion hook may run on the relay's worker thread while the test reads the
// values.
std::atomic<int> g_completions{0};
// -1 means that no completion has come since SetUp; the hook stores what the relay reports.
std::atomic<int> g_last_failed{-1};

// Gives each test a server, the direct relay setting and an access cell of its own. No Java
// machine runs here, so the tests call the core functions and poll where a Java thread would be
// parked.
class JavaNet : public ::testing::Test {
 protected:
  void SetUp() override {
    DirectHttpSettings s;
    s.access = kHttpAccessDirect;
    DirectHttpConfigure(s);
    java_net_access_cell_set(&access_);
    g_completions = 0;
    g_last_failed = -1;
    // With a hook set, completion() posts no resume record. The result is stored before the count
    // goes up, so a test that sees the count also sees its result.
    java_net_completion_hook_set([](std::int32_t failed) {
      g_last_failed = failed;
      ++g_completions;
    });
  }
  void TearDown() override {
    // Closed while the hook is still set, so a late completion does not post to a read cell with
    // no machine behind it.
    java_net_close_all();
    java_net_completion_hook_set(nullptr);
    // access_ dies with the fixture, so the core must stop pointing at it.
    java_net_access_cell_set(nullptr);
  }
  // Writes the request (none: it went already) and reads until the end as the Java stream
  // does; false on a failure.
  bool exchange(const std::string& request, std::string* got, int piece = 100) {
    if (!request.empty() && java_net_write(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()) != JavaNetStatus::Ok)
      return false;
    // The piece size sets how the answer is cut up; a small one makes the head's end fall across
    // reads.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(piece));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      JavaNetStatus st;
      const int n = java_net_read(buf.data(), piece, &st);
      if (st != JavaNetStatus::Ok) return false;
      if (n < 0) return true;
      if (n == 0) {
        // The time limit is checked only when nothing is ready, so a steady flow of bytes is not
        // cut off.
        if (std::chrono::steady_clock::now() > deadline) {
          ADD_FAILURE() << "no end of the answer within 30 s";
          return false;
        }
        // Stands in for the parked thread: instead of being resumed by the completion, the loop
        // tries again.
        std::this_thread::sleep_for(1ms);
        continue;
      }
      got->append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
    }
  }
  PythonServer server_;
  // Starts at 0, allowed, so only tests that change it meet the question or a refusal.
  int access_ = 0;
};

TEST(JavaNetBuffer, GrowsInStepsUpToTheLimit) {
  java_net::ByteBuffer b;
  std::vector<std::uint8_t> bytes(JAVA_NET_BUFFER_MAX + 1, 'x');
  EXPECT_TRUE(b.append(bytes.data(), 1));
  EXPECT_EQ(b.capacity(), 512u);
  EXPECT_TRUE(b.append(bytes.data(), 511));
  EXPECT_EQ(b.capacity(), 512u);
  // The 513th byte is the first that does not fit 512, so exactly one step is added.
  EXPECT_TRUE(b.append(bytes.data(), 1));
  EXPECT_EQ(b.capacity(), 1024u);
  // 513 + 1500 = 2013 bytes, which takes two more steps to 2048.
  EXPECT_TRUE(b.append(bytes.data(), 1500));
  EXPECT_EQ(b.capacity(), 2048u);
  EXPECT_EQ(b.length(), 2013u);
  // One byte too many: 2013 + 2084 = 4097. The append of 2083 further down lands exactly on 4096.
  EXPECT_FALSE(b.append(bytes.data(), JAVA_NET_BUFFER_MAX - 2013 + 1));
  EXPECT_EQ(b.length(), 2013u) << "a refused append leaves the buffer as it was";
  EXPECT_TRUE(b.append(bytes.data(), JAVA_NET_BUFFER_MAX - 2013));
  EXPECT_EQ(b.capacity(), JAVA_NET_BUFFER_MAX);
  std::uint8_t out[3000];
  EXPECT_EQ(b.read(out, 3000), 3000u);
  // The second read gets the remaining 4096 - 3000 = 1096 bytes, and the third finds nothing.
  EXPECT_EQ(b.read(out, 3000), JAVA_NET_BUFFER_MAX - 3000);
  EXPECT_EQ(b.read(out, 3000), 0u);
}

TEST(JavaNetHost, OnlyAHostWithAnOptionalPort) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {
      {"example.com", true},       {"//example.com:8080", true}, {"127.0.0.1:1", true},
      {"a-b.c:65535", true},       {"", false},                  {"//", false},
      {"host:", false},            {"host:0", false},            {"host:65536", false},
      {"host:80x", false},         {"host/path", false},         {"host\r\nX-A: b", false},
      {"user@host", false},        {"host:80:81", false},        {"ho st", false},
      {"file:///etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(java_net_host_valid(c.name), c.ok) << c.name;
}

TEST_F(JavaNet, GetReadsWhatCurlSees) {
  ASSERT_EQ(java_net_open("//" + server_.host()), JavaNetStatus::Ok);
  std::string got;
  // Seven-byte reads split the head and body at odd places, yet the joined result must equal
  // curl's output.
  ASSERT_TRUE(exchange("GET /plain HTTP/1.1\r\nHost: " + server_.host() + "\r\n\r\n", &got, 7));
  EXPECT_EQ(got, run_curl("http://" + server_.host() + "/plain"));
  // One completion belongs to the whole exchange, however many reads it takes.
  EXPECT_EQ(g_completions.load(), 1);
  EXPECT_EQ(g_last_failed.load(), 0);
  java_net_close();
}

TEST_F(JavaNet, PostBodyAnd404ComeBack) {
  ASSERT_EQ(java_net_open(server_.host()), JavaNetStatus::Ok);
  std::string got;
  ASSERT_TRUE(exchange("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde", &got));
  EXPECT_EQ(got, run_curl("--data-binary abcde http://" + server_.host() + "/echo"));
  java_net_close();
  // A second open in the same test shows that sent, the request and the head match start afresh.
  ASSERT_EQ(java_net_open(server_.host()), JavaNetStatus::Ok);
  got.clear();
  ASSERT_TRUE(exchange("GET /missing HTTP/1.1\r\nHost: x\r\n\r\n", &got));
  EXPECT_EQ(got, run_curl("http://" + server_.host() + "/missing"));
}

TEST_F(JavaNet, ASlowReplyIsWaitedForAndArrivesWhole) {
  ASSERT_EQ(java_net_open(server_.host()), JavaNetStatus::Ok);
  const std::string req = "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(java_net_write(reinterpret_cast<const std::uint8_t*>(req.data()), req.size()), JavaNetStatus::Ok);
  std::uint8_t b[16];
  JavaNetStatus st;
  // The server sleeps before it answers: the first read has nothing and the completion follows.
  EXPECT_EQ(java_net_read(b, sizeof b, &st), 0);
  EXPECT_EQ(st, JavaNetStatus::Ok);
  EXPECT_EQ(g_completions.load(), 0);
  std::string got;
  // The request is empty because it has already gone; a write after the first read would fail.
  ASSERT_TRUE(exchange("", &got));
  EXPECT_EQ(got, run_curl("http://" + server_.host() + "/slow"));
  EXPECT_EQ(g_completions.load(), 1);
  java_net_close();
}

TEST_F(JavaNet, AvailableCountsTheBodyLeft) {
  ASSERT_EQ(java_net_open(server_.host()), JavaNetStatus::Ok);
  // Before the request is sent there is no response length, so nothing is available.
  EXPECT_EQ(java_net_available(), 0);
  const std::string req = "GET /plain HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(java_net_write(reinterpret_cast<const std::uint8_t*>(req.data()), req.size()), JavaNetStatus::Ok);
  std::uint8_t buf[4];
  JavaNetStatus st;
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Stays at -1 if the awaited moment never comes, so the final check cannot pass by accident.
  int seen_available = -1;
  for (int n; (n = java_net_read(buf, 4, &st)) >= 0 && st == JavaNetStatus::Ok;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    if (n == 0) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    // The head is 124 bytes, a multiple of 4, so full 4-byte reads end exactly after "hell". A
    // header of another length in the server script would shift the reads and this condition might
    // never hold.
    if (got.ends_with("\r\n\r\nhell")) seen_available = java_net_available();
  }
  EXPECT_EQ(seen_available, 9) << "13 body bytes, 4 read";
}

// Open succeeds although nothing listens, and the failed connect reaches the MIDlet as an HTTP
// answer rather than as a Failed status.
TEST_F(JavaNet, ClosedPortGivesA503Head) {
  ASSERT_EQ(java_net_open("127.0.0.1:" + std::to_string(closed_port())), JavaNetStatus::Ok);
  std::string got;
  ASSERT_TRUE(exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n", &got));
  EXPECT_TRUE(got.starts_with("HTTP/1.1 503 ")) << got;
}

TEST_F(JavaNet, ARequestThatDoesNotParseFailsTheRead) {
  // In turn: no target, no blank at all, no CR LF, a lower-case method, a target not starting with
  // "/", an extra word, and nothing written. Writing accepts them all; the first read refuses
  // them.
  for (const char* request : {"NONSENSE\r\n\r\n", "GET\r\n\r\n", "GET /a HTTP/1.1", "get /a HTTP/1.1\r\n\r\n",
                              "GET http://other/ HTTP/1.1\r\n\r\n", "GET /a b HTTP/1.1\r\n\r\n", ""}) {
    ASSERT_EQ(java_net_open(server_.host()), JavaNetStatus::Ok);
    std::string got;
    EXPECT_FALSE(exchange(request, &got)) << request;
    java_net_close();
  }
}

TEST_F(JavaNet, ARequestPastTheBufferIsRefusedWhole) {
  ASSERT_EQ(java_net_open(server_.host()), JavaNetStatus::Ok);
  std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd";
  ASSERT_EQ(java_net_write(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), JavaNetStatus::Ok);
  const std::string more(JAVA_NET_BUFFER_MAX, 'z');
  // The head is already buffered, so 4096 more bytes pass the limit. None of them is kept and the
  // earlier bytes stay ready to send.
  EXPECT_EQ(java_net_write(reinterpret_cast<const std::uint8_t*>(more.data()), more.size()), JavaNetStatus::TooLong);
  std::string got;
  ASSERT_TRUE(exchange("", &got));
  EXPECT_TRUE(got.ends_with("got:abcd")) << "the refused bytes never reached the server: " << got;
}

TEST_F(JavaNet, AccessStatesAndTheAnswer) {
  access_ = 2;
  EXPECT_EQ(java_net_open(server_.host()), JavaNetStatus::Refused);
  // Only 0 and 1 let an open go on, so an unknown value is treated as a refusal.
  access_ = 7;
  EXPECT_EQ(java_net_open(server_.host()), JavaNetStatus::Refused);
  access_ = 1;
  // The host is checked before the access, so the user is not asked about a name that cannot be
  // used.
  EXPECT_EQ(java_net_open("bad host"), JavaNetStatus::BadHost);
  ASSERT_EQ(java_net_open(server_.host()), JavaNetStatus::Ask);
  java_net_answer(0);
  EXPECT_EQ(access_, 2);
  EXPECT_EQ(java_net_open(server_.host()), JavaNetStatus::Refused) << "a no holds for the rest of the run";
  access_ = 1;
  // The connection left open by the refused question is closed by this open.
  ASSERT_EQ(java_net_open(server_.host()), JavaNetStatus::Ask);
  java_net_answer(1);
  EXPECT_EQ(access_, 0);
  std::string got;
  // Uses the connection made by the open that returned Ask; after a yes no second open is needed.
  ASSERT_TRUE(exchange("GET /plain HTTP/1.1\r\nHost: x\r\n\r\n", &got));
  EXPECT_TRUE(got.ends_with("hello, world\n"));
  java_net_close();
  EXPECT_EQ(java_net_open(server_.host()), JavaNetStatus::Ok) << "a yes holds for the rest of the run";
}

}  // namespace
