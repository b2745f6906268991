// The WMLScript machine: one resident compilation unit, an operand stack of 20 values and a
// call stack of 30 frames, run in slices of 400 instructions. It stops whenever it needs
// something from outside (the next slice, a unit, a browser variable, a dialog's answer, a
// loaded string) and asks its host; the host's answer resumes it. One machine, in the
// WMLScript task.
#pragma once

#include <cstdint>

#include "browser/deck/wbxml_reader.h"
#include "browser/script/script_value.h"

// Error codes (the first one recorded wins until the next reset).
inline constexpr std::uint8_t SCRIPT_ERR_VERIFY = 1, SCRIPT_ERR_LIBRARY = 2, SCRIPT_ERR_ARGUMENTS = 3,
                              SCRIPT_ERR_NO_FUNCTION = 4, SCRIPT_ERR_ACCESS = 6, SCRIPT_ERR_UNDERFLOW = 7,
                              SCRIPT_ERR_OVERFLOW = 8, SCRIPT_ERR_MEMORY = 9, SCRIPT_ERR_EXIT = 10,
                              SCRIPT_ERR_ABORT = 11;

// Run states.
inline constexpr std::uint8_t SCRIPT_RUNNING = 0, SCRIPT_IDLE = 1, SCRIPT_SLICE_ENDED = 2, SCRIPT_WAIT_UNIT = 3,
                              SCRIPT_WAIT_CALLER = 4, SCRIPT_WAIT_STRING = 5;

inline constexpr std::uint32_t SCRIPT_STACK_MAX = 20;
inline constexpr std::uint32_t SCRIPT_FRAMES_MAX = 30;
inline constexpr std::uint32_t SCRIPT_SLICE = 400;
// The content type of a URL.loadString that takes any text type.
inline constexpr std::uint32_t SCRIPT_ANY_TEXT = 254;

// What the machine asks of its owner. Texts are the machine's; copy what is kept. Every
// entry may be left empty (the request is then dropped).
struct ScriptHost {
  void (*continue_request)() = nullptr;                 // a slice ended
  void (*unit_request)(const Ucs2Char* url) = nullptr;   // a URL call, or a return into another unit
  // The run ended by itself (codes 0, 10 and 11), with Lang.abort's text or null.
  void (*finished)(std::uint8_t code, const Ucs2Char* abort_message) = nullptr;
  void (*error)(std::uint8_t code) = nullptr;  // the script error dialog
  // The asynchronous library functions.
  void (*var_get)(const Ucs2Char* name) = nullptr;
  void (*var_set)(const Ucs2Char* name, const Ucs2Char* value) = nullptr;
  void (*go)(const Ucs2Char* url) = nullptr;
  void (*prev)() = nullptr;
  void (*new_context)() = nullptr;
  void (*load_string)(const Ucs2Char* url, const char* content_type) = nullptr;
  void (*prompt)(const Ucs2Char* message, const Ucs2Char* default_input) = nullptr;
  // Empty ok or cancel texts stand for the handset's own texts (ids 1505 and 1479).
  void (*confirm)(const Ucs2Char* message, const Ucs2Char* ok, const Ucs2Char* cancel) = nullptr;
  void (*alert)(const Ucs2Char* message) = nullptr;
};
void ScriptMachine_SetHost(const ScriptHost& host);
const ScriptHost& ScriptMachine_Host();

void ScriptMachine_Reset();
// A script call from a WML task: loads the unit from the reader (its data is the caller's and
// is not kept), finds the function of the URL's fragment, parses its arguments and runs.
void ScriptMachine_Start(const Ucs2Char* unit_url, WbxmlReader* reader, const Ucs2Char* referer);
void ScriptMachine_Run();

// Answers from outside; each is ignored while the machine is idle.
void ScriptMachine_Continue();                   // the next slice
void ScriptMachine_UnitArrived(WbxmlReader* reader);  // the unit asked for (states 3 and 4)
void ScriptMachine_UnitFailed();                 // it could not be loaded: the run ends
void ScriptMachine_Reply(ScriptValue result);    // an asynchronous library function's result (taken over)
// A URL.loadString reply: the WSP status byte, the reply's content-type code and its text.
// False when the content is refused (the caller shows the load error; the run is over).
bool ScriptMachine_StringArrived(std::uint8_t status, std::uint32_t content_type, const Ucs2Char* text,
                                 std::uint32_t length);
// Dialogs.confirm's dialog result (1 and 2 accept).
void ScriptMachine_ConfirmAnswered(std::uint8_t dialog_result);
// The browser's stop: the machine is reset without a report.
void ScriptMachine_Stop();

void ScriptMachine_Push(ScriptValue v);  // copies
ScriptValue ScriptMachine_Pop();         // the caller owns the value
void ScriptMachine_PushOwned(ScriptValue v);
void ScriptMachine_SetError(std::uint8_t code);
std::uint8_t ScriptMachine_Error();
std::uint8_t ScriptMachine_State();
void ScriptMachine_SetState(std::uint8_t state);
void ScriptMachine_SetAbortMessage(const Ucs2Char* text, std::uint32_t length);
void ScriptMachine_SetExpectedType(std::uint32_t content_type);
// Ends the run: codes 0, 10 and 11 report completion, the others the error dialog.
void ScriptMachine_Finish(std::uint8_t code);
// Pops every frame (Lang.exit and Lang.abort).
void ScriptMachine_DropFrames();

// What the libraries read of the running call.
const Ucs2Char* ScriptMachine_UnitUrl();         // the top frame's unit URL
const Ucs2Char* ScriptMachine_Referer();         // the top frame's referring URL
const Ucs2Char* ScriptMachine_StartReferer();    // the bottom frame's (the card that started it)
std::uint32_t ScriptMachine_Depth();             // operand stack values (tests)
std::uint32_t ScriptMachine_Frames();            // call stack frames (tests)
