// The text box's editor descriptor and soft-key sets by constraints and commands, against
// tables written from the handset's rules.
#include "java/editors/java_editors.h"

#include <gtest/gtest.h>

namespace {

TEST(JavaTextBoxInput, EachConstraintWithAndWithoutPasswordAndPredictiveText) {
  struct Case {
    std::int32_t constraints;
    bool predictive;
    std::uint8_t mode, option;
    std::uint16_t flags, extra;
  };
  const std::int32_t P = JAVA_TC_PASSWORD;
  const Case cases[] = {
      {JAVA_TC_ANY, false, 66, 2, 0x400A, 0},          {JAVA_TC_ANY, true, 66, 2, 0x600A, 0},
      {JAVA_TC_ANY | P, true, 66, 10, 0x600A, 0},      {JAVA_TC_ANY | P, false, 66, 10, 0x400A, 0},
      {JAVA_TC_EMAILADDR, true, 66, 2, 0x400A, 0},     {JAVA_TC_EMAILADDR | P, false, 66, 10, 0x400A, 0},
      {JAVA_TC_NUMERIC, true, 64, 2, 0x800A, 0},       {JAVA_TC_NUMERIC | P, false, 64, 10, 0x800A, 0},
      {JAVA_TC_PHONENUMBER, true, 64, 2, 10, 1},       {JAVA_TC_PHONENUMBER | P, false, 64, 10, 10, 1},
      {JAVA_TC_URL, true, 66, 2, 0x400A, 0x1000},      {JAVA_TC_URL | P, false, 66, 10, 0x400A, 0x1000},
      {9, true, 66, 2, 0x400A, 0},                     {9 | P, false, 66, 10, 0x400A, 0},
  };
  for (const Case& c : cases) {
    const TextBoxInput in = java_textbox_input(c.constraints, c.predictive);
    SCOPED_TRACE(testing::Message() << "constraints " << std::hex << c.constraints << " predictive " << c.predictive);
    EXPECT_EQ(in.mode, c.mode);
    EXPECT_EQ(in.option, c.option);
    EXPECT_EQ(in.flags, c.flags);
    EXPECT_EQ(in.extra, c.extra);
  }
}

TEST(JavaTextBoxSoftkeys, SetsByCommandsAndConstraintsWithTheirRunTimeLabels) {
  struct Case {
    const char* what;
    std::int32_t constraints;
    TextBoxCommandView view;
    std::uint8_t empty, filled;
    std::size_t label_sets;
    std::array<std::int32_t, 3> first, second;
  };
  constexpr std::int32_t N = -3, M = -1;  // no command, the menu
  const Case cases[] = {
      {"none, ANY", JAVA_TC_ANY, {0, N, N, false}, 179, 179, 0, {}, {}},
      {"none, NUMERIC", JAVA_TC_NUMERIC, {0, N, N, false}, 1, 104, 0, {}, {}},
      {"none, PHONENUMBER", JAVA_TC_PHONENUMBER, {0, N, N, false}, 206, 104, 0, {}, {}},
      {"none, URL | PASSWORD", JAVA_TC_URL | JAVA_TC_PASSWORD, {0, N, N, false}, 1, 104, 0, {}, {}},
      {"one OK, ANY", JAVA_TC_ANY, {1, 5, N, false}, 179, 179, 0, {}, {}},
      {"one BACK, ANY", JAVA_TC_ANY, {1, N, 5, true}, 205, 179, 1, {205, -1, 5}, {}},
      {"one OK, NUMERIC", JAVA_TC_NUMERIC, {1, 5, N, false}, 203, 203, 1, {203, 5, -1}, {}},
      {"one BACK, NUMERIC: its label on the left", JAVA_TC_NUMERIC, {1, N, 6, true}, 203, 203, 1, {203, 6, -1}, {}},
      {"one, PHONENUMBER", JAVA_TC_PHONENUMBER, {1, 5, N, false}, 179, 179, 0, {}, {}},
      {"two, right negative, EMAILADDR", JAVA_TC_EMAILADDR, {2, 1, 2, true}, 204, 203, 2, {204, 1, 2}, {203, 1, -1}},
      {"two, right positive, URL", JAVA_TC_URL, {2, 1, 2, false}, 179, 179, 0, {}, {}},
      {"two, right negative, ANY", JAVA_TC_ANY, {2, 1, 2, true}, 205, 179, 1, {205, -1, 2}, {}},
      {"three, right negative, NUMERIC", JAVA_TC_NUMERIC, {3, M, 4, true}, 205, 179, 1, {205, -1, 4}, {}},
      {"three, right positive, NUMERIC", JAVA_TC_NUMERIC, {3, M, 4, false}, 179, 179, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextBoxSoftkeys s = java_textbox_softkeys(c.constraints, c.view);
    EXPECT_EQ(s.empty, c.empty);
    EXPECT_EQ(s.filled, c.filled);
    ASSERT_EQ(s.label_sets, c.label_sets);
    if (c.label_sets > 0) {
      EXPECT_EQ(s.labels[0], c.first);
    }
    if (c.label_sets > 1) {
      EXPECT_EQ(s.labels[1], c.second);
    }
  }
}

}  // namespace
