// Test set-up: the language package the build makes, for the texts, the code page and the
// GSM character pair; the phone heap.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"

namespace msg_test {

inline const std::uint8_t* chunk_of(std::uint32_t tag, const std::uint8_t* current, std::uint32_t kind, int flags) {
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = nullptr;
  return ppm_chunk_find(&package, &chunk, tag, current, kind, flags);
}

inline void package_load() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  PhoneHeapCreate();
  ASSERT_NE(ppm_test::built_package_load(), nullptr);
  ppm_test::package_texts_use();
  text_language_set(LANG_FALLBACK);
  sms_charset_source_set([] { return chunk_of(PPM_TAG_GSMC, nullptr, PPM_TAG_NEXT, 0); });
  sms_charset_init();
  ASSERT_TRUE(sms_charset_ready());
}

inline std::u16string u16(const Ucs2Char* s) {
  std::u16string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}
inline std::u16string u16(const char* s) {
  std::u16string out;
  for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return out;
}
// The English text of an id, resolved.
inline std::u16string text(std::uint16_t id) {
  return u16(static_cast<const Ucs2Char*>(text_resolve(text_ref(id), LANG_FALLBACK, true)));
}

}  // namespace msg_test
