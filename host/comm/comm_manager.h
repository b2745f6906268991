// The shell's switchboard between the user interfaces and the simulation: every key press
// and every received packet becomes a packet in one queue that the packet thread works off
// in order; LCD frames and the size go out through the UI manager, to the remote user
// interface over UDP when remote mode is on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/comm/browser_commands.h"
#include "host/comm/inet_socket.h"
#include "host/comm/packet_queue.h"
#include "host/comm/ui_manager.h"

struct CommConfig {
  bool remote = false;
  std::uint16_t ui_port = 4444;
  std::uint16_t second_port = 4445;
  std::uint16_t wsp_port = 49998;
  std::uint16_t ota_port = 49999;
  std::uint16_t parent_port = 0;
  std::string remote_address = "127.0.0.1";
  std::string url;
};

class CCommManager {
 public:
  static constexpr std::size_t kMaxDatagram = 20000;
  static constexpr std::size_t kMaxRemoteAddress = 15;

  static CCommManager& instance();

  // Start-up wiring, before Start.
  void set_key_port_writer(void (*writer)(std::uint8_t key, bool pressed)) { key_writer_ = writer; }
  void set_trace(void (*trace)(const char* text)) { trace_ = trace; }
  void set_error(void (*error)(const char* text)) { error_ = error; }
  // A note for what the emulator runs on without (a second port that cannot be bound).
  void set_note(void (*note)(const char* text)) { note_ = note; }
  void set_browser(BrowserCommands* browser) { browser_ = browser; }
  // Runs the orderly shutdown and exits with code 0 (PHMSG_SHUT_DOWN).
  void set_shutdown(std::function<void()> shutdown) { shutdown_ = std::move(shutdown); }
  // Where the process then ends: the window's thread, so that no window is painted while
  // the program's statics are destroyed; unset, the packet thread ends it itself.
  void set_process_exit(void (*process_exit)(int code)) { process_exit_ = process_exit; }

  // Simulation main thread. In remote mode binds the UI port and the second port; false,
  // with the reason naming the port and its address, when the UI port cannot be bound or the
  // remote address is unknown. A second port that cannot be bound is noted and left out.
  bool Start(const CommConfig& config, std::string* err);
  void StartThreads();
  void Stop();
  // Simulation main thread, once the phone is up: phone message 91, then the "-url" page
  // (remote mode).
  void PhoneUp();
  // Ends the packet and receive threads (program end).
  void Close();

  // Any thread.
  void QueueKeyEvent(std::uint8_t key, bool pressed, bool also_release);
  void QueuePacket(Packet packet);
  void SendPhoneMsg(std::uint16_t type, const std::string& t1 = "", const std::string& t2 = "",
                    const std::string& t3 = "");
  void SendNodes(std::unique_ptr<UiResult> records);
  void SendLocal(std::uint16_t port);
  // The parent-port connection: 100 zero bytes, once or every second.
  void JBSocket(bool repeat);
  // The LCD frame and size from the display port (LCD refresh thread).
  void LcdFrame(const std::uint8_t* frame, float light);
  void LcdSize(std::uint16_t width, std::uint16_t height);
  void Vibra(int milliseconds);

  // Packet thread.
  void ProcessMessage(const Packet& packet);

  bool remote() const { return config_.remote; }
  const CommConfig& config() const { return config_; }
  std::size_t dropped_foreign() const { return dropped_foreign_; }
  PacketQueue& queue() { return queue_; }
  // Tests: back to a fresh, stopped manager.
  void reset();

 private:
  void trace(const char* format, ...);
  void process_loop();
  void receive_loop(DatagramSocket* socket);
  bool accepted_sender(const port::Endpoint& from) const;

  CommConfig config_;
  void (*key_writer_)(std::uint8_t, bool) = nullptr;
  void (*trace_)(const char*) = nullptr;
  void (*error_)(const char*) = nullptr;
  void (*note_)(const char*) = nullptr;
  BrowserCommands* browser_ = nullptr;
  std::function<void()> shutdown_;
  void (*process_exit_)(int) = nullptr;

  PacketQueue queue_;
  mutable std::mutex send_mutex_;  // guards remote_ and the sends
  std::unique_ptr<DatagramSocket> ui_socket_;     // the UI port: sends and receives
  std::unique_ptr<DatagramSocket> second_socket_;
  port::Endpoint remote_;                         // where records go
  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> exit_{false};
  std::thread packet_thread_;
  std::vector<std::thread> receive_threads_;
  std::atomic<std::size_t> dropped_foreign_{0};
};

// The view's, EsimMain's and the browser manager's key entry.
void ShellKeyEvent(std::uint8_t key, bool pressed, bool also_release);
