// "-debugger" on the emulator's command line: the virtual machine's agent connects to the
// debugger listening on the debug port before the handset starts, and the run goes on.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <string>

#include "port/socket.h"
#include "tests/emulator/emulator_process.h"
#include "tools/remote_ui/remote_ui_client.h"

namespace {

using namespace std::chrono_literals;

TEST(DebuggerStart, TheAgentConnectsAndAnswersTheHandshake) {
  std::string err;
  port::TcpListener debugger;
  ASSERT_TRUE(debugger.listen("127.0.0.1", 0, &err)) << err;
  const std::uint16_t ui_port = free_udp_port("127.0.0.2");
  RemoteUiClient peer;
  ASSERT_TRUE(peer.open("127.0.0.2", ui_port, &err)) << err;
  peer.set_emulator(port::Endpoint{0x7F000001, ui_port});

  EmulatorProcess emu;
  ASSERT_TRUE(emu.start({"-debugger", "-port", std::to_string(debugger.local_port()), "-uiport",
                         std::to_string(ui_port), "-pswsimport", std::to_string(free_udp_port("127.0.0.1")),
                         "-remoteaddress", "127.0.0.2"}));
  port::TcpSocket agent;
  ASSERT_EQ(debugger.accept(30s, &agent, &err), port::IoStatus::kOk) << err << emu.output();
  const std::string hello = "JDWP-Handshake";
  ASSERT_TRUE(agent.send_all({reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()}, &err)) << err;
  std::string answer;
  for (auto until = std::chrono::steady_clock::now() + 30s; answer.size() < hello.size() && std::chrono::steady_clock::now() < until;) {
    std::array<std::uint8_t, 64> buf{};
    std::size_t n = 0;
    if (agent.receive(buf, 1s, &n, &err) == port::IoStatus::kOk) answer.append(buf.begin(), buf.begin() + n);
  }
  EXPECT_EQ(answer, hello);

  // The handset starts as usual and ends in order on the peer's request.
  bool up = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !up && std::chrono::steady_clock::now() < until;)
    if (auto r = peer.receive(1s); r && r->kind == RemoteUiClient::Record::kPhoneMessage && r->message == 91) up = true;
  EXPECT_TRUE(up) << emu.output();
  ASSERT_TRUE(peer.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) << err;
  EXPECT_EQ(emu.wait_exit(60s), 0) << emu.output();
}

// Nobody listens on the debug port: the agent would wait its 15 s. A request to end (SIGTERM,
// as from a tool or the desktop's log-out) must end that wait and the run in order, with no
// report of a debugger that did not answer.
TEST(DebuggerStart, ASignalEndsTheWaitForADebugger) {
  std::string err;
  port::TcpListener nobody;
  ASSERT_TRUE(nobody.listen("127.0.0.1", 0, &err)) << err;
  const std::string port = std::to_string(nobody.local_port());
  nobody.close();

  EmulatorProcess emu;
  ASSERT_TRUE(emu.start({"-debugger", "-port", port}));
  ASSERT_TRUE(emu.wait_output("Emulator start:", 60s)) << emu.output();
  const auto asked = std::chrono::steady_clock::now();
  emu.signal(SIGTERM);
  const int code = emu.wait_exit(60s);
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(code, 0) << emu.output();
  EXPECT_EQ(emu.output().find("Debugging not responding"), std::string::npos) << emu.output();
  EXPECT_LT(took, 12s) << "the wait for the debugger ran on after the request to end";
}

}  // namespace
