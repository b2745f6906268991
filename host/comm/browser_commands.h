// What the browser manager offers the comm manager's phone messages; the packet thread calls it.
#pragma once

#include <memory>
#include <string>

#include "host/comm/packets.h"
#include "host/comm/ui_manager.h"

class BrowserCommands {
 public:
  virtual ~BrowserCommands() = default;
  virtual std::unique_ptr<UiResult> settings_request(const Packet& packet) = 0;
  virtual void settings_set(const Packet& packet) = 0;
  virtual void navigate_home() = 0;
  virtual void navigate_to(const std::string& url) = 0;
};
