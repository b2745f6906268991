#include "host/services/tck_loop.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "host/services/midlet_launch.h"
#include "port/http_client.h"

namespace {

constexpr std::size_t kLineChars = 2048;
constexpr auto kStep = std::chrono::milliseconds(10);
constexpr auto kBusyPause = std::chrono::milliseconds(500);  // after a 503
constexpr auto kHttpTimeout = std::chrono::milliseconds(30000);
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

std::thread g_thread;
std::atomic<bool> g_stop{false};
MidletLaunchPorts g_ports;

struct Server {
  std::string host;  // lower case
  std::string port;  // "80" when none is given
  std::string object;
};

// "http://host[:port][/object]", nothing for anything else.
std::optional<Server> split_http_url(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() <= kScheme.size()) return std::nullopt;
  std::string scheme = url.substr(0, kScheme.size());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != kScheme) return std::nullopt;
  const std::size_t slash = url.find('/', kScheme.size());
  std::string authority = url.substr(kScheme.size(), slash == std::string::npos ? std::string::npos : slash - kScheme.size());
  Server s;
  s.object = slash == std::string::npos ? "/" : url.substr(slash);
  if (authority.find('@') != std::string::npos) return std::nullopt;
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    s.port = authority.substr(colon + 1);
    authority.resize(colon);
    if (s.port.empty() || s.port.size() > 5 ||
        !std::all_of(s.port.begin(), s.port.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    const long n = std::stol(s.port);
    if (n < 1 || n > 65535) return std::nullopt;
    s.port = std::to_string(n);
  } else {
    s.port = "80";
  }
  if (authority.empty()) return std::nullopt;
  std::transform(authority.begin(), authority.end(), authority.begin(), [](unsigned char c) { return std::tolower(c); });
  s.host = authority;
  return s;
}

bool stopping() { return g_stop || (g_ports.shutting_down != nullptr && g_ports.shutting_down()); }

// Sleeps in small steps; false when the emulator stops meanwhile.
bool pause_for(std::chrono::milliseconds total) {
  const auto end = std::chrono::steady_clock::now() + total;
  while (!stopping()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kStep, end - now));
  }
  return false;
}

std::string raw_head(const port::HttpResponse& r) {
  std::string head = r.status_line + "\r\n";
  for (const auto& h : r.headers) head += h.name + ": " + h.value + "\r\n";
  return head;
}

void tck_thread(TckLoopConfig config) {
  EsimTraceSetThreadName("TckThread");
  const std::optional<Server> server = split_http_url(config.url);
  if (!server) {
    EmulatorError("TCK url not correct!\n\nURL: %s", config.url.c_str());
    return;
  }
  const std::string key = config.midp ? "MIDlet-Jar-URL: " : "JAR-File-URL: ";
  const char* agent = config.midp ? kMidpAgentClass : kCldcAgentClass;
  while (!stopping()) {
    if (!JavaRunning()) {
      while (!stopping() && ((g_ports.phone_up != nullptr && !g_ports.phone_up()) ||
                             (g_ports.pmm_busy != nullptr && g_ports.pmm_busy())))
        std::this_thread::sleep_for(kStep);
      if (stopping()) break;
      EmulatorInfo("Getting next test from %s", server->object.c_str());
      port::HttpRequest request;
      request.url = config.url;
      request.timeout = kHttpTimeout;
      request.max_body_bytes = kMaxAnswerBytes;
      request.abort = &g_stop;
      port::HttpResponse response;
      std::string err;
      if (!port::http_request(request, &response, &err)) {
        if (stopping()) break;
        EmulatorError("Error in TCK\n\nUrl: %s\n\nError Message:\n%s", config.url.c_str(), err.c_str());
        return;
      }
      if (response.status == 503) {
        pause_for(kBusyPause);
        continue;
      }
      if (response.status != 200) {
        EmulatorError("Conneciton to server failed!\n\nHeader:\n%s", raw_head(response).c_str());
      } else {
        const std::string jar = tck_jar_url(std::string(response.body.begin(), response.body.end()), key);
        // The server is a peer: only a JAR on its own host and port is fetched.
        if (!jar.empty() && !tck_url_same_server(jar, config.url))
          EsimTrace("TckThread: JAR URL %s is not on the test server; not started", jar.c_str());
        else if (!jar.empty())
          tck_agent_start(jar, agent);
      }
    }
    // A zero delay still gives the MIDlet's end a moment.
    if (!pause_for(std::chrono::milliseconds(std::max<std::int32_t>(config.delay_ms, 10)))) break;
  }
}

}  // namespace

std::string tck_jar_url(const std::string& body, const std::string& key) {
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t end = body.find('\n', at);
    end = end == std::string::npos ? body.size() : end + 1;
    for (std::size_t piece = at; piece < end; piece += kLineChars - 1) {
      std::string line = body.substr(piece, std::min(end - piece, kLineChars - 1));
      const std::size_t k = line.find(key);
      if (k == std::string::npos) continue;
      line.erase(0, k + key.size());
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      return line;
    }
    at = end;
  }
  return {};
}

bool tck_url_same_server(const std::string& url, const std::string& server_url) {
  const std::optional<Server> a = split_http_url(url);
  const std::optional<Server> b = split_http_url(server_url);
  return a && b && a->host == b->host && a->port == b->port;
}

void TckLoopStart(const TckLoopConfig& config) {
  TckLoopStop();
  g_stop = false;
  g_ports = MidletLaunchGetPorts();
  g_thread = std::thread(tck_thread, config);
}

void TckLoopStop() {
  g_stop = true;
  if (g_thread.joinable()) g_thread.join();
}
