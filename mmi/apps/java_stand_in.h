// The Java application (150) until the Java task runs MIDlets: it takes the shell's start,
// traces what it was asked to run and keeps that "MIDlet" running until END is pressed or
// the phone powers down, then ends it as a MIDlet's end would. UI task only, but for the
// flag, which any thread reads.
#pragma once

#include <cstdint>

void java_stand_in_install();
std::uint16_t java_stand_in_handler(std::uint16_t code);

// The Java-started flag: set when a start reached the application, cleared at its end.
bool java_started_flag();
// The end of a MIDlet: clears the flag and tells the shell (ShellJavaExitClose).
void java_end_notify();
