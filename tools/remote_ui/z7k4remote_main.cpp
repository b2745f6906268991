// z7k4remote: drives a running emulator over its remote user interface.
//
//   z7k4remote LISTEN_ADDR:PORT EMULATOR_ADDR:PORT COMMAND...
//   commands: press K | release K | key K (press and release) | frame FILE.pbm (waits for
//   the next frame and writes it) | wait MS (collects records for that long) | last FILE.pbm
//   (writes the last frame that came during the previous wait, or the one before it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "tools/remote_ui/remote_ui_client.h"

namespace {
bool split(const std::string& s, std::string* host, std::uint16_t* port) {
  auto colon = s.rfind(':');
  if (colon == std::string::npos) return false;
  *host = s.substr(0, colon);
  // A port out of range would be cut to 16 bits and name another one.
  return port::port_number_parse(std::string_view(s).substr(colon + 1), port);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: z7k4remote LISTEN_ADDR:PORT EMULATOR_ADDR:PORT COMMAND...\n");
    return 2;
  }
  std::string host, err;
  std::uint16_t port = 0;
  RemoteUiClient client;
  if (!split(argv[1], &host, &port) || !client.open(host, port, &err)) {
    std::fprintf(stderr, "z7k4remote: cannot listen on %s %s\n", argv[1], err.c_str());
    return 1;
  }
  port::Endpoint emulator;
  if (!split(argv[2], &host, &port) || !port::resolve_endpoint(host, port, &emulator, &err)) {
    std::fprintf(stderr, "z7k4remote: bad emulator address %s\n", argv[2]);
    return 2;
  }
  client.set_emulator(emulator);
  std::optional<RemoteUiClient::Record> last;
  for (int i = 3; i + 1 < argc; i += 2) {
    std::string cmd = argv[i], arg = argv[i + 1];
    auto key = static_cast<std::uint8_t>(std::strtoul(arg.c_str(), nullptr, 10));
    bool ok = true;
    if (cmd == "press") {
      ok = client.press(key, &err);
    } else if (cmd == "release") {
      ok = client.release(key, &err);
    } else if (cmd == "key") {
      ok = client.press(key, &err) && client.release(key, &err);
    } else if (cmd == "frame") {
      auto r = client.wait_frame(std::chrono::seconds(30));
      if (!r) {
        std::fprintf(stderr, "z7k4remote: no frame\n");
        return 1;
      }
      std::ofstream(arg) << RemoteUiClient::frame_to_pbm(r->frame);
      last = r;
    } else if (cmd == "last") {
      if (!last) {
        std::fprintf(stderr, "z7k4remote: no frame yet\n");
        return 1;
      }
      std::ofstream(arg) << RemoteUiClient::frame_to_pbm(last->frame);
    } else if (cmd == "wait") {
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(arg.c_str()));
      while (std::chrono::steady_clock::now() < until) {
        auto r = client.receive(std::chrono::milliseconds(50));
        if (r && r->kind == RemoteUiClient::Record::kSize) std::printf("size %d %d\n", r->width, r->height);
        if (r && r->kind == RemoteUiClient::Record::kFrame) {
          std::printf("frame %zu\n", r->frame.size());
          last = r;
        }
        if (r && r->kind == RemoteUiClient::Record::kPhoneMessage) std::printf("message %u\n", r->message);
      }
    } else {
      std::fprintf(stderr, "z7k4remote: unknown command %s\n", cmd.c_str());
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "z7k4remote: %s\n", err.c_str());
      return 1;
    }
  }
  return 0;
}
