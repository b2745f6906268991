/*
 * Checks where a bitmap widget puts its picture: it paints into a 96 by 40 rectangle and compares
 * the screen, pixel by pixel, with the same icon read from its data file. Each case clears the
 * screen, sets the UI language word, builds a widget from a fresh property list, paints it and
 * checks both the returned corner and the drawn pixels.
 */
#include "objui/widgets/bitmap_widget.h"

#include <gtest/gtest.h>

#include "objui/panels/objui_test_support.h"

namespace {

// The icon drawn from its PBM in data/images: the oracle for where the widget put it.
gfx_test::Image icon(const char* name, int* w, int* h) {
  // Text from '#' to the end of a line is cut, then the rest is read as magic, width, height and
  // one digit a pixel. If the file can't be opened, the reads fail and leave w and h at the
  // caller's 0.
  std::ifstream in(std::filesystem::path(Z7K4_SOURCE_DIR) / "data/images" / name);
  std::string text, line;
  while (std::getline(in, line)) text += line.substr(0, line.find('#')) + "\n";
  std::istringstream s(text);
  std::string magic;
  s >> magic >> *w >> *h;
  gfx_test::Image img(*w, *h);
  for (int i = 0; i < *w * *h; ++i) {
    char c = 0;
    s >> c;
    img.set(i % *w, i / *w, c == '1');
  }
  return img;
}

class BitmapTest : public objui_test::ObjUiTest {};

TEST_F(BitmapTest, PlacementFollowsItsPropertiesWithTheSidesSwappedRightToLeft) {
  int w = 0, h = 0;
  const gfx_test::Image want = icon("0600.pbm", &w, &h);
  ASSERT_GT(w, 0);
  struct Case {
    const char* what;
    std::uint16_t language, place_x, place_y;
    int x, y;
  } cases[] = {
      {"left", 1, 1, 1, 0, 2},
      {"left in language 25 is the right edge", 25, 1, 1, 96 - w, 2},
      {"right in language 16 is the left edge", 16, 2, 2, 0, 2 + 40 - h},
      {"centred", 1, 3, 3, 48 - w / 2, 2 + 20 - h / 2},
      {"offsets", 1, 0, 0, 5, 2 + 3},
  };
  for (const Case& c : cases) {
    scr_clear();
    ui_word(UI_WORD_LANGUAGE) = c.language;
    // Both offsets are in every list, yet the left case expects x 0 and not 5: the cases let them
    // count only where the place is 0.
    const PropWord props[] = {6, prop_packed(PROP_PICTURE, 600), prop_packed(PROP_PLACE_X, c.place_x),
                              prop_packed(PROP_PLACE_Y, c.place_y), prop_packed(PROP_OFFSET_X, 5),
                              prop_packed(PROP_OFFSET_Y, 3)};
    const ScreenRecord r{1, &BitmapWidget_Class.base, 0, props, nullptr, 0};
    Object* b = Object_New(&BitmapWidget_Class.base, nullptr, obj_word(&r), 0);
    ByteRect rect{0, 2, 96, 40};
    const auto* d = word_ptr<const ByteRect>(Object_Send(b, WIDGET_PAINT_MSG, obj_word(&rect), 0, 0));
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->x, c.x) << c.what;
    EXPECT_EQ(d->y, c.y) << c.what;
    const gfx_test::Image got = objui_test::screen();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += got.get(c.x + x, c.y + y) != want.get(x, y);
    EXPECT_EQ(wrong, 0) << c.what;
    Object_Delete(b);
  }
}

}  // namespace
