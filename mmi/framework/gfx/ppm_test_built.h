// Test helper: the language package the build makes, found, loaded and wired for texts by id
// as the shell does at start-up. For test targets that define Z7K4_LANGUAGE_PACKAGE (its
// path); the test's own thread, or the UI task when the test runs one.
#pragma once

#include <cstdint>
#include <filesystem>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"

#ifndef Z7K4_LANGUAGE_PACKAGE
#error "ppm_test_built.h: give the test target Z7K4_LANGUAGE_PACKAGE=\"${CMAKE_BINARY_DIR}/A_package.ppm\""
#endif

namespace ppm_test {

// Points the shell at the built package: its folder as the working directory, its file name
// as the package's; the next ppm_load reads it.
inline void built_package_use() {
  const std::filesystem::path built(Z7K4_LANGUAGE_PACKAGE);
  ShellSetWorkingDirectory(built.parent_path().string());
  ShellSetPackageName(built.filename().string());
}

// The built package loaded; null when it did not load (the caller asserts, so that its own
// set-up stops there).
inline const std::uint8_t* built_package_load() {
  built_package_use();
  return ppm_load(nullptr);
}

// Drops the loaded package, for a tear-down: the shell is pointed at a package file that
// does not exist, and the load's report of the missing file is kept quiet.
inline void package_unload() {
  ShellSetPackageName("no_package.ppm");
  ShellFileSetReporters([](const char*) {}, [](const char*) {});
  ppm_load(nullptr);
  ShellFileSetReporters(nullptr, nullptr);
}

// Texts by id and the code page from the loaded package. With ui_words, the language words
// are the MMI's state words, as in the running handset; without, the text library keeps them.
inline void package_texts_use(bool ui_words = false) {
  TextHooks text;
  text.text_record = ppm_text_record;
  text.text_record_next = ppm_text_record_next;
  text.codepage_record = ppm_codepage_record;
  if (ui_words) {
    text.ui_word_get = [](int n) { return ui_word(n); };
    text.ui_word_set = [](int n, std::uint16_t v) { ui_word(n) = v; };
  }
  text_hooks_set(text);  // drops the cached record of the previous hooks
  codepage_load();
}

}  // namespace ppm_test
