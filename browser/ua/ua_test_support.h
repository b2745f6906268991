// Doubles for the user agent's tests: an owner that records the requests and reports it gets,
// a renderer that records element records and keeps the selected flags of options, a stepped
// clock for the card timer, and decks compiled from WML by xml2wbxml.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "browser/app/browser_messages.h"
#include "browser/deck/string_pool.h"
#include "browser/loader/http_request.h"
#include "browser/loader/timer_if.h"
#include "browser/ua/user_agent.h"
#include "platform/kernel/os_mem.h"

namespace ua_test {

using Bytes = std::vector<std::uint8_t>;

// A null pointer gives an empty string and a unit of 128 or more becomes '?', so a test can
// compare the result with plain literals.
inline std::string narrow(const Ucs2Char* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
  return out;
}
// Widens byte by byte onto the phone heap. The step through unsigned char keeps a byte such as
// 0xE9 at 0x00E9 instead of sign-extending it. Whoever receives the string frees it.
inline Ucs2Char* wide(const std::string& s) {
  auto* w = static_cast<Ucs2Char*>(os_mem_alloc((s.size() + 1) * sizeof(Ucs2Char)));
  for (std::size_t i = 0; i < s.size(); ++i) w[i] = static_cast<unsigned char>(s[i]);
  w[s.size()] = 0;
  return w;
}

// One request as the owner saw it, copied so that it stays readable after the message's memory is
// freed. reload is filled for BROWSER_GET; method, headers and body for BROWSER_POST.
struct Request {
  std::uint32_t id;  // BROWSER_GET or BROWSER_POST
  std::string url;
  ObjWord reload = 0;
  std::uint8_t method = 0;
  Bytes headers, body;
};

// clear() empties the records but lets next_timer run on, so a timer id (5, 6, 7 and so on) is not
// handed out again after it.
struct Owner {
  Object head;
  std::vector<Request> requests;
  std::vector<int> errors;
  std::uint16_t next_timer = 5;
  void clear() {
    requests.clear();
    errors.clear();
  }
};

inline ObjWord owner_handler(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  auto* o = obj_cast<Owner>(self);
  switch (id) {
    case BROWSER_GET:
      o->requests.push_back(Request{id, narrow(word_ptr<Ucs2Char>(a)), c, 0, {}, {}});
      // The URL comes with the message and is the receiver's to free, so its text is copied first.
      os_mem_free(word_ptr<void>(a));
      return 0;
    case BROWSER_POST: {
      // The request record is only read here: the sender frees it after the send, so the headers
      // and body have to be copied before returning.
      auto* r = word_ptr<HttpRequest>(b);
      Request q{id, narrow(word_ptr<Ucs2Char>(a)), 0, r->method, {}, {}};
      if (r->headers) q.headers.assign(r->headers, r->headers + r->header_length);
      if (r->body) q.body.assign(r->body, r->body + r->body_length);
      o->requests.push_back(q);
      os_mem_free(word_ptr<void>(a));
      return 0;
    }
    case BROWSER_WAE_ERROR:
      o->errors.push_back(static_cast<int>(a));
      return 0;
    case BROWSER_TIMER_CREATE:
      return o->next_timer++;
    default:
      return 0;
  }
}
// The catch-all entry brings the messages to one handler; the {0, nullptr} entry ends the map and
// is not part of the count of 1 in the class descriptor.
inline constexpr MessageMapEntry kOwnerMap[] = {{OBJ_CATCH_ALL, owner_handler}, {0, nullptr}};
inline const ClassDescriptor Owner_Class = {&Owner_Class, &Object_Class, kOwnerMap, 1, sizeof(Owner), "UaOwner"};

// codes and selected run in parallel, indexed by the number PANELENC_ADD_ELEMENT returned for the
// record. shown outlives the next PANELENC_BEGIN_CARD, so a finished card can still be examined
// while another is being built.
struct Renderer {
  Object head;
  std::vector<int> codes;       // element records of the card being built, in order
  std::vector<int> selected;    // flag per record
  std::vector<int> shown;       // records of the last finished card
  int cards = 0;                // PANELENC_END_CARD count
  int redraws = 0;
  int stops = 0;
  std::vector<std::string> images;  // URLs of PANELENC_IMAGE_ARRIVED
};

inline ObjWord renderer_handler(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  auto* r = obj_cast<Renderer>(self);
  switch (id) {
    case PANELENC_BEGIN_CARD:
      r->codes.clear();
      r->selected.clear();
      return 0;
    case PANELENC_ADD_ELEMENT:
      r->codes.push_back(static_cast<int>(a));
      r->selected.push_back(0);
      return r->codes.size() - 1;
    case PANELENC_END_CARD:
      r->shown = r->codes;
      ++r->cards;
      return 0;
    case PANELENC_SELECT_OPTION:
      // A record takes the flag just when its code is 16; for another code or an index past the
      // end the answer is 0 and nothing changes.
      if (a < r->codes.size() && r->codes[a] == 16) {
        r->selected[a] = static_cast<int>(b);
        return 1;
      }
      return 0;
    case PANELENC_IS_SELECTED:
      return a < r->selected.size() ? static_cast<ObjWord>(r->selected[a]) : 0;
    case PANELENC_REDRAW:
      ++r->redraws;
      return 0;
    case PANELENC_STOP_IMAGE:
      ++r->stops;
      return 0;
    case PANELENC_IMAGE_ARRIVED: {
      auto* url = word_ptr<Ucs2Char>(a);
      auto* result = word_ptr<LoadResult>(b);
      r->images.push_back(narrow(url));
      // The result's URL may be the same pointer as the message's, and freeing both would then
      // free it twice.
      if (result->url != url) os_mem_free(result->url);
      os_mem_free(result->body);
      os_mem_free(result);
      os_mem_free(url);
      return 0;
    }
    default:
      return 0;
  }
}
inline constexpr MessageMapEntry kRendererMap[] = {{OBJ_CATCH_ALL, renderer_handler}, {0, nullptr}};
inline const ClassDescriptor Renderer_Class = {&Renderer_Class, &Object_Class, kRendererMap, 1, sizeof(Renderer),
                                               "RendererDouble"};

// The card timer's ticks, stepped by hand.
struct SteppedClock {
  struct Slot {
    std::uint16_t ticks = 0;
    bool running = false;
  };
  static std::map<std::uint16_t, Slot>& slots() {
    // One static table serves the whole test program, so a slot left by one test is still there
    // for the next unless remove() takes it out.
    static std::map<std::uint16_t, Slot> s;
    return s;
  }
  static std::uint8_t start(std::uint16_t id, std::uint16_t ticks) {
    // Starting with 0 ticks leaves the slot stopped, so step() does not report it as expired.
    slots()[id] = {ticks, ticks != 0};
    return 1;
  }
  // The ticks stay in the slot, so remaining() still answers what was left at the pause.
  static void stop(std::uint16_t id) { slots()[id].running = false; }
  static std::uint16_t remaining(std::uint16_t id) { return slots()[id].ticks; }
  static std::uint8_t remove(std::uint16_t id) {
    slots().erase(id);
    return 1;
  }
  static const TimerIfClock* clock() {
    static const TimerIfClock c = {start, stop, remaining, remove};
    return &c;
  }
  // Steps every running timer; answers the ids that ran out.
  static std::vector<std::uint16_t> step(std::uint16_t ticks) {
    // The ids are gathered in ascending order for the caller to act on after the loop; removing a
    // slot while the loop stands on it would break the iteration.
    std::vector<std::uint16_t> expired;
    for (auto& [id, s] : slots()) {
      if (!s.running) continue;
      // Clamped at 0 because the ticks are unsigned: 30 left and a step of 50 gives 0, not a large
      // wrapped number.
      s.ticks = s.ticks > ticks ? static_cast<std::uint16_t>(s.ticks - ticks) : 0;
      if (s.ticks == 0) {
        s.running = false;
        expired.push_back(id);
      }
    }
    return expired;
  }
};

inline std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "<popen failed>";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  // The "<exit" mark in front of the output is what compile_wml looks for to tell a failed
  // command.
  return rc == 0 ? out : "<exit " + std::to_string(rc) + ">" + out;
}

// WML compiled by xml2wbxml; the body goes inside <wml>.
inline Bytes compile_wml(const std::string& body) {
  std::string tmpl = ::testing::TempDir() + "/z7k4_uaXXXXXX";
  // mkdtemp writes the unique name over the X's in place, so it needs a writable string of its
  // own.
  if (!mkdtemp(tmpl.data())) return {};
  const std::string dir = tmpl;
  {
    std::ofstream f(dir + "/d.wml", std::ios::binary);
    f << "<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.3//EN\" "
         "\"http://www.wapforum.org/DTD/wml13.dtd\">\n<wml>"
      << body << "</wml>\n";
  }
  const std::string out = run(std::string(Z7K4_XML2WBXML) + " -o " + dir + "/d.wmlc " + dir + "/d.wml 2>&1");
  Bytes bytes;
  if (out.find("<exit") == std::string::npos) {
    std::ifstream f(dir + "/d.wmlc", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), {});
  } else {
    // The command line joins stderr to stdout, so the compiler's messages appear in the test
    // failure; the bytes stay empty.
    ADD_FAILURE() << out;
  }
  std::filesystem::remove_all(dir);
  return bytes;
}

// A load result on the phone heap, as a loader hands it over.
inline LoadResult* load_result(const Bytes& bytes, std::uint8_t status = 0x20, std::uint16_t type = 20) {
  auto* r = static_cast<LoadResult*>(os_mem_alloc(sizeof(LoadResult)));
  // An empty body still gets one byte, so that body points to a real block.
  auto* body = static_cast<std::uint8_t*>(os_mem_alloc(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(body, bytes.data(), bytes.size());
  *r = LoadResult{static_cast<std::uint16_t>(bytes.size()), body, nullptr, LOAD_CHARSET_ABSENT, type, status};
  return r;
}

}  // namespace ua_test
