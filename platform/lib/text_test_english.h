// Test helper: the English texts by id as data/texts/en.txt holds them, read apart from the
// language package the build makes, so that a test's expected words do not come through the
// code under test. For test targets that define Z7K4_TEXTS_EN (the file's path).
#pragma once

#include <fstream>
#include <map>
#include <string>

#ifndef Z7K4_TEXTS_EN
#error "text_test_english.h: give the test target Z7K4_TEXTS_EN=\"${PROJECT_SOURCE_DIR}/data/texts/en.txt\""
#endif

namespace text_test {

// Every "id text" line of the file; blank lines, comments ('#') and lines without a space
// are skipped. Read once.
inline const std::map<int, std::string>& english() {
  static const std::map<int, std::string> texts = [] {
    std::map<int, std::string> out;
    std::ifstream in(Z7K4_TEXTS_EN);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      out[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    }
    return out;
  }();
  return texts;
}

// The text of an id; empty when the file has none.
inline std::string english(int id) {
  const auto it = english().find(id);
  return it == english().end() ? std::string() : it->second;
}

}  // namespace text_test
