// Runs the desk's SMS side on commands read from standard input, one per line, and writes one
// line per command, for the python3-gammu cross-check.
//
//   send DIR RECORD     a submit record (hex) through ShellSmsSend into DIR: the file's name
//   deliver PATH        an SMS file delivered: the record the phone receives (hex), or "-"
//   import HEX          the SMS tool's import of a SUBMIT PDU: its record (hex), or "-"
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "shell/sms/sms_file.h"
#include "shell/sms/sms_message_model.h"
#include "shell/sms/sms_send_sim.h"

namespace {

std::mutex g_mutex;
std::vector<std::uint8_t> g_delivered;
std::string g_dir;

std::vector<std::uint8_t> unhex(const std::string& h) {
  std::vector<std::uint8_t> b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return b;
}
std::string tohex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

}  // namespace

int main() {
  if (PhoneHeapCreate() != 1) return 1;
  DdiHooks ddi;
  ddi.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (code == 5219) {
      const auto* r = reinterpret_cast<const std::uint8_t*>(a);
      g_delivered.assign(r, r + SMS_RECORD_SIZE);
    }
    os_mem_free(reinterpret_cast<void*>(a));
  };
  ddi_hooks_set(ddi);
  SmsSendSimHooks hooks;
  hooks.settings = [] { return SmsSendSettings{false, 100, g_dir}; };
  sms_send_sim_hooks_set(hooks);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, a, b;
    in >> command >> a >> b;
    if (command == "send") {
      g_dir = a;
      std::vector<std::uint8_t> record = unhex(b);
      record.resize(SMS_SUBMIT_RECORD_SIZE, 0);
      const int before = sms_send_file_counter();
      ShellSmsSend(record.data());
      std::cout << (sms_send_file_counter() > before ? a + "/sms" + std::to_string(before) + ".sms" : "-") << "\n";
    } else if (command == "deliver") {
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_delivered.clear();
      }
      sms_file_read(a.c_str(), nullptr);
      std::lock_guard<std::mutex> lock(g_mutex);
      std::cout << (g_delivered.empty() ? "-" : tohex(g_delivered.data(), g_delivered.size())) << "\n";
    } else if (command == "import") {
      SmsMessageModel m;
      std::cout << (m.import_pdu(a) ? tohex(m.working().data(), SMS_RECORD_SIZE) : "-") << "\n";
    } else {
      std::cout << "?\n";
    }
  }
  sms_send_sim_shutdown();
  return 0;
}
