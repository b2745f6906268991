/*
 * Turns an accepted SET UP CALL into a dial request on the phone heap, and the call's end back
 * into the toolkit's answer. One release function serves both a half-built request and a whole
 * one.
 */
#include "mmi/apps/simtk/simtk_call.h"

#include <cstring>
#include <new>

#include "mmi/apps/simtk/simtk.h"
#include "platform/kernel/os_mem.h"

CallToolkitDial* simtk_call_dial_new(const char* number, const Ucs2Char* alpha) {
  if (number == nullptr || number[0] == '\0') return nullptr;
  auto* dial = static_cast<CallToolkitDial*>(os_mem_alloc(sizeof(CallToolkitDial)));
  if (dial == nullptr) return nullptr;
  // The heap block is raw memory; initialising it first lets the release below read its pointers
  // even when an allocation fails.
  new (dial) CallToolkitDial{};
  const std::size_t digits = std::strlen(number);
  dial->number = static_cast<char*>(os_mem_alloc(digits + 1));
  dial->name = static_cast<char16_t*>(os_mem_alloc((SIMTK_CALL_NAME_CHARS + 1) * sizeof(char16_t)));
  if (dial->number == nullptr || dial->name == nullptr) {
    simtk_call_dial_free(dial);
    return nullptr;
  }
  std::memcpy(dial->number, number, digits + 1);
  std::size_t n = 0;
  for (; alpha != nullptr && n < SIMTK_CALL_NAME_CHARS && alpha[n] != 0; ++n) dial->name[n] = static_cast<char16_t>(alpha[n]);
  dial->name[n] = 0;
  dial->name_valid = n > 0;
  return dial;
}

void simtk_call_dial_free(CallToolkitDial* dial) {
  if (dial == nullptr) return;
  os_mem_free(dial->number);
  os_mem_free(dial->name);
  os_mem_free(dial->subaddress);
  os_mem_free(dial);
}

void simtk_call_result(std::uint8_t result, std::uint8_t cause) {
  const bool bare = result == SIMTK_OK || result == SIMTK_CALL_CLEARED;
  simtk_setup_call_answer(result, bare ? 0xFF : cause);
}
