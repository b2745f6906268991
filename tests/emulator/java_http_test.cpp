// A MIDlet's HTTP connections in the whole emulator, through the Direct HTTP relay to a local
// Python server; curl fetches the same pages as the reference for the bodies.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/services/python_child_testutil.h"
#include "tests/emulator/emulator_process.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kServer = R"PY(
import http.server, socketserver, sys, threading, os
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
    std::istringstream(child_.first_line()) >> port_;
  }
  int port() const { return port_; }
  std::string log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path log_;
  PythonChild child_;
  int port_ = 0;
};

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
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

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
    std::ifstream in(fs::path(Z7K4_MIDLETS_DIR) / "http" / "Http.jad");
    std::ofstream out(suite / "Http.jad");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Http-Base:")) line = "Http-Base: " + base;
      if (line.starts_with("Http-Closed:")) line = "Http-Closed: http://127.0.0.1:" + std::to_string(closed_port());
      out << line << "\n";
    }
  }
  // The machine's own proxy stays out of it.
  emu.set_env("no_proxy", "127.0.0.1");
  emu.set_env("NO_PROXY", "127.0.0.1");
  ASSERT_TRUE(emu.start({"-Xdescriptor", (suite / "Http.jad").string()}));
  const int rc = emu.wait_exit(150s);
  const std::string out = emu.output();
  EXPECT_EQ(rc, 0) << out;
  ASSERT_TRUE(has(out, "done\n")) << out;

  const std::string file = curl(base + "/file.bin");
  ASSERT_EQ(file.size(), 3000u);
  EXPECT_TRUE(has(out, "get status 200 OK\n")) << out;
  EXPECT_TRUE(has(out, "get type application/octet-stream\n")) << out;
  EXPECT_TRUE(has(out, "get length 3000\n")) << out;
  EXPECT_TRUE(has(out, "get body " + hex(file) + "\n")) << out;

  EXPECT_TRUE(has(out, "post status 200 OK\n")) << out;
  EXPECT_TRUE(has(out, "post body " + hex("got:ping from the phone") + "\n")) << out;

  EXPECT_TRUE(has(out, "missing status 404 Not Found\n")) << out;
  EXPECT_TRUE(has(out, "missing body " + hex(curl(base + "/missing")) + "\n")) << out;

  const std::string chunked = curl(base + "/chunked");
  EXPECT_TRUE(has(out, "chunked status 200 OK\n")) << out;
  EXPECT_TRUE(has(out, "chunked length " + std::to_string(chunked.size()) + "\n")) << out;
  EXPECT_TRUE(has(out, "chunked body " + hex(chunked) + "\n")) << out;

  EXPECT_TRUE(has(out, "closed status 503 ")) << out;
  EXPECT_TRUE(has(out, "injection refused\n")) << out;

  // Every request of the MIDlet carried the phone's user agent.
  const std::size_t at = out.find("agent ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string agent = out.substr(at + 6, out.find('\n', at) - at - 6);
  EXPECT_FALSE(agent.empty());
  EXPECT_TRUE(has(server.log(), "GET /file.bin " + agent + "\n")) << server.log();
  EXPECT_TRUE(has(server.log(), "POST /echo " + agent + "\n")) << server.log();
}

}  // namespace
