// The compatibility test kit's loop: asks the test server for the next test JAR and starts
// it with the kit's agent class, one test after another, until the emulator stops.
#pragma once

#include <cstdint>
#include <string>

struct TckLoopConfig {
  std::string url;      // the server's "next test" address, "http://host:port/object"
  bool midp = false;    // MIDP kit (else CLDC)
  std::int32_t delay_ms = 500;
};

// Simulation main thread: starts the loop's thread (TckThread). The launcher's ports give
// the start and stop flags.
void TckLoopStart(const TckLoopConfig& config);
// Ends a wait or an exchange in progress and joins the thread; safe when none runs.
void TckLoopStop();

// The JAR URL of a "next test" answer: the rest of the first line holding key, its line end
// removed; empty when no line holds it. Lines are read in pieces of 2048 characters.
std::string tck_jar_url(const std::string& body, const std::string& key);
// True for an "http" URL naming the same host and port as the test server's URL.
bool tck_url_same_server(const std::string& url, const std::string& server_url);
