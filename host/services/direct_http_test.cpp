#include "host/services/direct_http.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/services/emulator_report.h"
#include "host/services/phone_heap.h"
#include "host/services/python_child_testutil.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The origin server and a proxy in one Python process. The origin's answers do not depend
// on the request's own headers, so curl's answer is the reference for the relay's; Date and
// Server are fixed for the same reason. The proxy answers itself and keeps every request
// line, which the origin hands out at /proxylog.
constexpr const char* kServerScript = R"PY(
import http.server, socketserver, sys, threading, time, os

proxy_log = []

class Origin(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def date_time_string(self, timestamp=None): return "Sun, 27 Dec 2026 00:00:00 GMT"
    def version_string(self): return "Z7K4Test/1.0"
    def log_message(self, *args): pass
    def reply(self, code, body, extra=(), length=True):
        self.send_response(code)
        for k, v in extra: self.send_header(k, v)
        if length: self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and code not in (204, 304): self.wfile.write(body)
    def do_HEAD(self): self.do_GET()
    def do_GET(self):
        p = self.path
        if p == "/plain":
            self.reply(200, b"hello, world\n", [("Content-Type", "text/plain")])
        elif p.startswith("/size/"):
            n = int(p[6:])
            self.reply(200, bytes((i * 7 + 3) & 255 for i in range(n)), [("Content-Type", "application/octet-stream")])
        elif p.startswith("/chunked/"):
            n = int(p[9:])
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if self.command == "HEAD": return
            body = bytes(48 + i % 43 for i in range(n))
            for at in range(0, n, 1000):
                piece = body[at:at + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif p.startswith("/nolength/"):
            n = int(p[10:])
            self.close_connection = True
            self.reply(200, bytes((i * 5) & 255 for i in range(n)), [("Connection", "close")], length=False)
        elif p == "/missing":
            self.reply(404, b"<html><body>No such page</body></html>", [("Content-Type", "text/html")])
        elif p == "/empty":
            self.reply(204, b"", length=False)
        elif p == "/notmod":
            self.reply(304, b"", [("ETag", '"z7k4"')], length=False)
        elif p == "/busy":
            self.reply(503, b"try later", [("Retry-After", "5")])
        elif p == "/untrue":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", "2000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
        elif p == "/overlong":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"0123456789abcdefghij")
        elif p == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "100000000")
            self.end_headers()
            try:
                for _ in range(6000):
                    self.wfile.write(b"0123456789")
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
        elif p == "/proxylog":
            self.reply(200, "\n".join(proxy_log).encode())
        else:
            self.reply(404, b"unknown")
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        self.reply(200, b"got:" + body, [("Content-Type", "text/plain")])

class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_GET(self):
        proxy_log.append(self.requestline)
        body = b"proxied"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

origin = Server(("127.0.0.1", 0), Origin)
proxy = Server(("127.0.0.1", 0), Proxy)
for s in (origin, proxy): threading.Thread(target=s.serve_forever, daemon=True).start()
print(origin.server_address[1], proxy.server_address[1], flush=True)
sys.stdin.read()   # ends with the test
os._exit(0)
)PY";

class PythonServers {
 public:
  PythonServers()
      : dir_(made(std::filesystem::temp_directory_path() / ("z7k4_direct_http_" + std::to_string(::getpid())))),
        child_(dir_ / "server.py", kServerScript) {
    std::istringstream(child_.first_line()) >> origin_ >> proxy_;
    if (origin_ == 0 || proxy_ == 0) ADD_FAILURE() << "the Python servers did not start: '" << child_.first_line() << "'";
  }
  ~PythonServers() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  int origin() const { return origin_; }
  int proxy() const { return proxy_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(origin_); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  static std::filesystem::path made(const std::filesystem::path& p) {
    std::filesystem::create_directories(p);
    return p;
  }
  std::filesystem::path dir_;
  PythonChild child_;
  int origin_ = 0;
  int proxy_ = 0;
};

std::string run_curl(const std::string& args) {
  const std::string command = "curl -s --noproxy '*' --max-time 20 -H 'Expect:' " + args;
  FILE* f = ::popen(command.c_str(), "r");
  if (!f) return {};
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

// What the Java side must read for curl's "-i" output: a counted body, never a chunked one.
std::string expected_from_curl(const std::string& curl_out, bool has_body) {
  const std::size_t head_end = curl_out.find("\r\n\r\n");
  if (head_end == std::string::npos) return curl_out;
  std::string head = curl_out.substr(0, head_end + 4);
  const std::string body = curl_out.substr(head_end + 4);
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  if (auto at = head.find(chunked); at != std::string::npos) head.erase(at, chunked.size());
  if (has_body && !body.empty() && head.find("\r\nContent-Length:") == std::string::npos)
    head.insert(head.find("\r\n") + 2, "Content-Length: " + std::to_string(body.size()) + "\r\n");
  return head + body;
}

int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ADD_FAILURE() << "no free port";
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

std::atomic<int> g_calls{0};
std::atomic<int> g_last_flag{-9};
std::atomic<int> g_level{0};
std::atomic<int> g_level_in_callback{-1};
void on_done(std::int32_t failed) {
  g_last_flag = failed;
  g_level_in_callback = g_level.load();
  ++g_calls;
}

class DirectHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    g_last_flag = -9;
    DirectHttpSettings s;
    s.access = kHttpAccessDirect;  // the machine's own proxy variables stay out of it
    DirectHttpConfigure(s);
  }
  void TearDown() override {
    DirectHttpClose();
    EmulatorReportReset();
  }

  // One exchange as the Java natives make it: the request's pieces, then reads of `size`
  // bytes until the end.
  std::string exchange(const std::string& url, const std::vector<std::string>& pieces, int size) {
    EXPECT_EQ(DirectHttpOpen(on_done), 1);
    DirectHttpConnect(url.c_str());
    for (const std::string& p : pieces)
      EXPECT_EQ(DirectHttpWrite(reinterpret_cast<const std::uint8_t*>(p.data()), static_cast<int>(p.size())),
                static_cast<int>(p.size()));
    std::string got;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(size));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      const int n = DirectHttpRead(buf.data(), size);
      if (n < 0) break;
      if (n == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ADD_FAILURE() << "no end of the answer within 30 s";
          break;
        }
        std::this_thread::sleep_for(1ms);
        continue;
      }
      EXPECT_LE(n, size);
      got.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
    }
    content_length_ = DirectHttpContentLength();
    DirectHttpClose();
    return got;
  }

  PythonServers servers_;
  int content_length_ = -1;
};

struct Case {
  const char* what;
  const char* request_line;  // the path goes after "GET " or the like
  const char* curl_args;     // curl's request for the same answer ("%s" the server)
  const char* body;          // sent by POST
  bool has_body;
};

TEST_F(DirectHttp, AnswersReadAsCurlSeesThemAtEveryReadSize) {
  const Case cases[] = {
      {"GET plain", "GET /plain HTTP/1.1", "-i http://%s/plain", "", true},
      {"GET chunked", "GET /chunked/2500 HTTP/1.1", "-i http://%s/chunked/2500", "", true},
      {"GET large chunked", "GET /chunked/150000 HTTP/1.1", "-i http://%s/chunked/150000", "", true},
      {"GET large", "GET /size/204800 HTTP/1.1", "-i http://%s/size/204800", "", true},
      {"GET without a length", "GET /nolength/3000 HTTP/1.1", "-i http://%s/nolength/3000", "", true},
      {"HEAD", "HEAD /size/5000 HTTP/1.1", "-I http://%s/size/5000", "", false},
      {"HEAD without a version", "HEAD /size/777", "-0 -I http://%s/size/777", "", false},
      {"POST", "POST /echo HTTP/1.1", "-i --data-binary 'name=z7k4&n=1' http://%s/echo", "name=z7k4&n=1", true},
      {"404 keeps its page", "GET /missing HTTP/1.1", "-i http://%s/missing", "", true},
      {"204", "GET /empty HTTP/1.1", "-i http://%s/empty", "", false},
      {"304", "GET /notmod HTTP/1.1", "-i http://%s/notmod", "", false},
      {"503", "GET /busy HTTP/1.1", "-i http://%s/busy", "", true},
  };
  for (const Case& c : cases) {
    char args[512];
    std::snprintf(args, sizeof args, c.curl_args, servers_.host().c_str());
    const std::string expected = expected_from_curl(run_curl(args), c.has_body);
    ASSERT_FALSE(expected.empty()) << c.what << ": curl gave nothing";
    for (int size : {1, 7, 1024, 65536}) {
      std::vector<std::string> pieces = {std::string(c.request_line) + "\r\n", "Host: " + servers_.host() + "\r\n",
                                         "Accept: */*\r\n", "\r\n", c.body};
      if (*c.body) pieces.insert(pieces.begin() + 3, "Content-Length: " + std::to_string(std::strlen(c.body)) + "\r\n");
      const std::string got = exchange("//" + servers_.host() + "/ignored", pieces, size);
      EXPECT_EQ(got, expected) << c.what << ", reads of " << size;
      EXPECT_EQ(g_last_flag.load(), 0) << c.what;
    }
  }
}

TEST_F(DirectHttp, TheWorkersCallbackRunsAtARaisedInterruptLevel) {
  DirectHttpSetInterruptHooks([] { ++g_level; }, [] { --g_level; });
  exchange("//" + servers_.host() + "/", {"GET /plain HTTP/1.1\r\n", "\r\n"}, 512);
  DirectHttpSetInterruptHooks(nullptr, nullptr);
  EXPECT_EQ(g_calls.load(), 1);
  EXPECT_EQ(g_level_in_callback.load(), 1);
  EXPECT_EQ(g_level.load(), 0);
  EXPECT_EQ(DirectHttpStatusText(), "Idle") << "the session's end";
}

TEST_F(DirectHttp, CountedLengthIsTheBodysOrTheHeadsForHead) {
  exchange("//" + servers_.host() + "/", {"GET /chunked/4321 HTTP/1.1\r\n", "\r\n", ""}, 512);
  EXPECT_EQ(content_length_, 4321);
  exchange("//" + servers_.host() + "/", {"HEAD /size/999\r\n", "\r\n", ""}, 512);
  EXPECT_EQ(content_length_, 999);
}

TEST_F(DirectHttp, RequestsReachTheServerWithTheirPathVersionAndBody) {
  // The path of the request line wins over the URL's; the URL's stands when the line has none.
  const std::string got = exchange("//" + servers_.host() + "/plain", {"GET  HTTP/1.1\r\n", "\r\n"}, 4096);
  EXPECT_NE(got.find("hello, world\n"), std::string::npos) << got;
  // A whole request in one write, its body bigger than one read.
  std::string body(70000, 'b');
  const std::string request = "POST /echo HTTP/1.1\r\nContent-Length: 70000\r\nX-Test: 1\r\n\r\n" + body;
  const std::string echoed = exchange("//" + servers_.host(), {request}, 65536);
  EXPECT_TRUE(echoed.ends_with("\r\n\r\ngot:" + body)) << echoed.substr(0, 200);
}

TEST_F(DirectHttp, FailuresReadAsA503Head) {
  // A port nobody listens on: a free one, taken and let go again.
  std::string got = exchange("//127.0.0.1:" + std::to_string(closed_port()) + "/plain", {"GET /plain HTTP/1.1\r\n", "\r\n"}, 100);
  EXPECT_EQ(got.rfind("HTTP/1.1 503 ", 0), 0u) << got;
  EXPECT_TRUE(got.ends_with("\r\n\r\n")) << got;
  EXPECT_EQ(got.find('\n'), got.size() - 3) << "one status line, then the empty line";
  EXPECT_EQ(g_last_flag.load(), 0) << "the answer is ready, if an error";

  // A body beyond the relay's limit fails the same way instead of arriving cut.
  got = exchange("//" + servers_.host(), {"GET /size/" + std::to_string(kDirectHttpBodyMax + 1) + " HTTP/1.1\r\n", "\r\n"}, 65536);
  EXPECT_EQ(got.rfind("HTTP/1.1 503 ", 0), 0u) << got.substr(0, 100);

  // A URL that is not one: the callback hears of the failure at once, Java reads the head.
  g_last_flag = -9;
  got = exchange("//:99999/x", {"GET /x HTTP/1.1\r\n", "\r\n"}, 100);
  EXPECT_EQ(got.rfind("HTTP/1.1 503 ", 0), 0u) << got;
  EXPECT_EQ(g_last_flag.load(), 1);
}

TEST_F(DirectHttp, CloseDuringASlowBodyCancelsTheWorker) {
  ASSERT_EQ(DirectHttpOpen(on_done), 1);
  EXPECT_EQ(DirectHttpOpen(on_done), 0) << "one exchange at a time";
  DirectHttpConnect(("//" + servers_.host() + "/slow").c_str());
  const std::string line = "GET /slow HTTP/1.1\r\n\r\n";
  DirectHttpWrite(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<int>(line.size()));
  std::uint8_t buf[16];
  EXPECT_EQ(DirectHttpRead(buf, sizeof buf), 0);
  EXPECT_EQ(DirectHttpRead(buf, sizeof buf), 0) << "nothing is ready while the body comes";
  // The head came, the body trickles on.
  for (int i = 0; i < 10000 && DirectHttpStatusText() != "Receiving response"; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(DirectHttpStatusText(), "Receiving response");
  EXPECT_EQ(g_calls.load(), 0);
  EXPECT_EQ(DirectHttpClose(), 1);
  EXPECT_EQ(g_calls.load(), 1);
  EXPECT_EQ(g_last_flag.load(), 1);
  EXPECT_EQ(DirectHttpState(), kDirectHttpIdle);
  EXPECT_EQ(DirectHttpStatusText(), "Idle");
  EXPECT_EQ(DirectHttpOpen(on_done), 1) << "a new exchange after the close";
}

std::string proxy_log(const PythonServers& s) {
  const std::string out = run_curl("http://" + s.host() + "/proxylog");
  return out;
}

TEST_F(DirectHttp, AccessTypesChooseTheProxy) {
  const std::string proxy = "127.0.0.1:" + std::to_string(servers_.proxy());
  const std::string target = "GET http://" + servers_.host() + "/plain HTTP/1.1";
  const std::vector<std::string> request = {"GET /plain HTTP/1.1\r\n", "\r\n"};
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  ::setenv("http_proxy", ("http://" + proxy).c_str(), 1);

  std::string got = exchange("//" + servers_.host(), request, 1024);  // type 0
  EXPECT_TRUE(got.ends_with("hello, world\n")) << got;
  EXPECT_EQ(proxy_log(servers_), "");

  DirectHttpSettings s;
  s.access = kHttpAccessSystem;
  DirectHttpConfigure(s);
  got = exchange("//" + servers_.host(), request, 1024);
  EXPECT_TRUE(got.ends_with("proxied")) << got;
  EXPECT_EQ(proxy_log(servers_), target);

  ::unsetenv("http_proxy");
  s.access = kHttpAccessProxy;
  s.proxy_server = "http://" + proxy;
  DirectHttpConfigure(s);
  got = exchange("//" + servers_.host(), request, 1024);
  EXPECT_TRUE(got.ends_with("proxied")) << got;
  EXPECT_EQ(proxy_log(servers_), target + "\n" + target);

  // The bypass list sends the origin's requests past the proxy.
  s.proxy_bypass = "<local>; example.invalid;127.0.0.1";
  DirectHttpConfigure(s);
  got = exchange("//" + servers_.host(), request, 1024);
  EXPECT_TRUE(got.ends_with("hello, world\n")) << got;
  EXPECT_EQ(proxy_log(servers_), target + "\n" + target);
}

TEST(HttpProxyChoice, CommandLineThenAccessType) {
  struct Row {
    int access;
    const char* server;
    const char* bypass;
    const char* command_line;
    const char* env_proxy;
    const char* env_no_proxy;
    const char* proxy;
    const char* no_proxy;
  };
  const Row rows[] = {
      {0, "http://p:1", "a", "", "http://e:2", "b", "", ""},
      {1, "http://p:1", "a", "", "http://e:2", "b;c", "http://e:2", "b,c"},
      {1, "http://p:1", "a", "", nullptr, "b", "", ""},
      {2, "http://p:1", "a;b c,,d", "", "http://e:2", "x", "http://p:1", "a,b,c,d"},
      {2, "", "a", "", "http://e:2", "x", "", ""},
      {7, "http://p:1", "a", "", "http://e:2", "x", "", ""},
      {0, "http://p:1", "a", "cmd:3", "http://e:2", "x", "cmd:3", ""},
      {2, "http://p:1", "a", "cmd:3", "http://e:2", "x", "cmd:3", ""},
  };
  for (const Row& r : rows) {
    DirectHttpSettings s;
    s.access = r.access;
    s.proxy_server = r.server;
    s.proxy_bypass = r.bypass;
    s.command_line_proxy = r.command_line;
    const HttpProxyChoice c = http_proxy_choice(s, r.env_proxy, r.env_no_proxy);
    EXPECT_EQ(c.proxy, r.proxy) << r.access << " " << r.command_line;
    EXPECT_EQ(c.no_proxy, r.no_proxy) << r.access << " " << r.command_line;
  }
}

class HttpDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    DirectHttpSettings s;
    s.access = kHttpAccessDirect;
    DirectHttpConfigure(s);
    ASSERT_EQ(PhoneHeapCreate(), 1);
  }
  void TearDown() override {
    PhoneHeapDestroy();
    EmulatorReportReset();
  }
  std::string url(const std::string& path) const { return "http://" + servers_.host() + path; }
  PythonServers servers_;
};

TEST_F(HttpDownload, BodiesArriveWholeInAPhoneHeapBlock) {
  for (int n : {0, 1, 1023, 1024, 102400}) {
    void* block = reinterpret_cast<void*>(1);
    const int got = ShellHttpDownload(url("/size/" + std::to_string(n)).c_str(), &block);
    ASSERT_EQ(got, n);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(PhoneHeapValidate(block), 0);
    const auto* b = static_cast<const std::uint8_t*>(block);
    for (int i = 0; i < n; ++i) {
      if (b[i] != ((i * 7 + 3) & 255)) {
        ADD_FAILURE() << "byte " << i << " of " << n;
        break;
      }
    }
    EXPECT_NE(PhoneHeapFree(block), 0);
  }
  // No Content-Length: read to the end.
  void* block = nullptr;
  EXPECT_EQ(ShellHttpDownload(url("/nolength/5000").c_str(), &block), 5000);
  EXPECT_NE(PhoneHeapFree(block), 0);
  // More bytes than the head counts: the count holds.
  ASSERT_EQ(ShellHttpDownload(url("/overlong").c_str(), &block), 10);
  EXPECT_EQ(std::string(static_cast<const char*>(block), 10), "0123456789");
  EXPECT_NE(PhoneHeapFree(block), 0);
}

TEST_F(HttpDownload, FailuresAnswerMinusOneAndNoBlock) {
  const std::size_t free_before = PhoneHeapBytesFree();
  const std::string cases[] = {
      url("/untrue"),                                               // promised 2000, sent 1000
      url("/missing"),                                              // 404
      url("/size/" + std::to_string(kDirectHttpBodyMax + 1)),       // above the limit
      url("/size/" + std::to_string(free_before + 1)),              // beyond the phone heap
      "https://" + servers_.host() + "/size/10",                    // not http
      "http://127.0.0.1:1/size/10",                                 // nobody listens
  };
  for (const std::string& u : cases) {
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(ShellHttpDownload(u.c_str(), &block), -1) << u;
    EXPECT_EQ(block, nullptr) << u;
    EmulatorReportReset();
  }
  EXPECT_EQ(PhoneHeapBytesFree(), free_before) << "no block left behind";
}

}  // namespace
