#include "shell/window/hex_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class HexEditTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "hex_edit_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  // A control whose viewport holds exactly rows rows.
  void show(HexEdit& h, int rows) {
    h.resize(400, 100);
    h.show();
    const int chrome = h.height() - h.viewport()->height();
    h.resize(400, rows * h.char_height() + chrome);
    QApplication::processEvents();
    h.setFocus();
    QApplication::processEvents();
  }
  static Bytes bytes(const HexEdit& h) { return Bytes(h.data(), h.data() + h.length()); }
  // The viewport point of a byte in a pane (0 address, 1 characters, 2 high, 3 low nibble).
  static QPoint at(const HexEdit& h, long offset, int pane) {
    const int row = static_cast<int>(offset / 8), col = static_cast<int>(offset % 8);
    int x = 0;
    switch (pane) {
      case 0: x = 1; break;
      case 1: x = 5 + 24 + col; break;
      case 2: x = 5 + 3 * col; break;
      default: x = 5 + 3 * col + 1; break;
    }
    return QPoint(x * h.char_width() + h.char_width() / 2, row * h.char_height() + h.char_height() / 2);
  }
  static void keys(HexEdit& h, const std::vector<std::pair<int, Qt::KeyboardModifiers>>& seq) {
    for (const auto& [key, mods] : seq) QTest::keyClick(&h, static_cast<Qt::Key>(key), mods);
  }
};

TEST_F(HexEditTest, TwentyBytesShowThreeRowsTheLastPartial) {
  Bytes buffer(20);
  HexEdit h;
  h.set_data(buffer.data(), buffer.size(), true);
  show(h, 4);
  EXPECT_EQ(h.visible_rows(), 3);
  EXPECT_TRUE(h.partial_row());
  Bytes more(40);
  h.set_data(more.data(), more.size(), true);
  EXPECT_EQ(h.visible_rows(), 4);
  EXPECT_FALSE(h.partial_row());
}

// Key sequences from a fresh 16-byte buffer (own copy) of 00..0F: bytes, caret and pane after.
TEST_F(HexEditTest, KeySequences) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> seq;
    QString typed;
    Bytes want;
    long caret;
    int pane;
    long sel_start = -1, sel_end = -1;
  };
  Bytes start(16);
  for (int i = 0; i < 16; ++i) start[i] = static_cast<std::uint8_t>(i);
  auto with = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    Bytes b = start;
    for (auto [i, v] : changes) b[i] = v;
    return b;
  };
  Bytes deleted = start;
  deleted.erase(deleted.begin());
  Bytes inserted = start;
  inserted.insert(inserted.begin() + 2, 0);
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  const std::vector<Case> cases = {
      {"f sets the high nibble", {}, "f", with({{0, 0xF0}}), 0, 3},
      {"two digits fill a byte and move on", {}, "ab", with({{0, 0xAB}}), 1, 2},
      {"F changes nothing", {}, "F", start, 0, 2},
      {"g changes nothing", {}, "g", start, 0, 2},
      {"right then left walk the nibbles", {{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Left, none}}, "", start, 1, 2},
      {"left at the start stays", {{Qt::Key_Left, none}}, "", start, 0, 2},
      {"down moves a row", {{Qt::Key_Down, none}}, "7", with({{8, 0x78}}), 8, 3},
      {"down past the end is undone", {{Qt::Key_Down, none}, {Qt::Key_Down, none}}, "", start, 8, 2},
      {"end of the row", {{Qt::Key_End, none}}, "", start, 7, 2},
      {"ctrl end: the last byte", {{Qt::Key_End, ctrl}}, "", start, 15, 2},
      {"tab to the characters", {{Qt::Key_Tab, none}}, "Az", with({{0, 'A'}, {1, 'z'}}), 2, 1},
      {"delete the caret byte", {{Qt::Key_Delete, none}}, "", deleted, 0, 2},
      {"backspace deletes the byte before", {{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Backspace, none}}, "", deleted, 0, 2},
      {"insert one zero", {{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Insert, none}}, "", inserted, 2, 2},
      {"shift right selects", {{Qt::Key_Tab, none}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, "", start, 2, 1, 0, 2},
      {"a move without shift clears", {{Qt::Key_Tab, none}, {Qt::Key_Right, shift}, {Qt::Key_Right, none}}, "", start, 2, 1},
  };
  for (const Case& c : cases) {
    Bytes buffer = start;
    HexEdit h;
    h.set_data(buffer.data(), buffer.size(), true);
    show(h, 4);
    keys(h, c.seq);
    if (!c.typed.isEmpty()) QTest::keyClicks(&h, c.typed);
    EXPECT_EQ(bytes(h), c.want) << c.what;
    EXPECT_EQ(h.caret(), c.caret) << c.what;
    EXPECT_EQ(h.pane(), c.pane) << c.what;
    EXPECT_EQ(h.selection_start(), c.sel_start) << c.what;
    EXPECT_EQ(h.selection_end(), c.sel_end) << c.what;
    EXPECT_EQ(buffer, start) << c.what << ": the owned copy must not touch the caller's bytes";
  }
}

TEST_F(HexEditTest, ACallersBufferKeepsItsSize) {
  Bytes buffer(140);
  for (int i = 0; i < 140; ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
  HexEdit h;
  h.set_data(buffer.data(), buffer.size(), false);
  show(h, 4);
  QTest::mouseClick(h.viewport(), Qt::LeftButton, Qt::NoModifier, at(h, 0, 2));
  QTest::mouseClick(h.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(h, 2, 2));
  EXPECT_EQ(h.selection_start(), 0);
  EXPECT_EQ(h.selection_end(), 3);
  QTest::keyClick(&h, Qt::Key_Delete);
  ASSERT_EQ(h.length(), 140u);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[136], 140);
  EXPECT_EQ(Bytes(buffer.end() - 3, buffer.end()), Bytes(3, 0));
  const Bytes before = buffer;
  QTest::keyClick(&h, Qt::Key_Insert);
  EXPECT_EQ(buffer, before);
  // Typing writes through to the caller's bytes; paging moves the view and the caret.
  // The caret kept its offset (2) through the delete.
  QTest::keyClicks(&h, "9");
  EXPECT_EQ(buffer[2], 0x96);
  QTest::keyClick(&h, Qt::Key_PageDown);
  EXPECT_EQ(h.top(), 32u);
  EXPECT_EQ(h.caret(), 34);
}

TEST_F(HexEditTest, MouseSelectsInThePanes) {
  Bytes buffer(24);
  HexEdit h;
  h.set_data(buffer.data(), buffer.size(), true);
  show(h, 4);
  struct Case {
    long offset;
    int pane;
    long caret;
    int want_pane;
  };
  const Case cases[] = {{9, 2, 9, 2}, {9, 3, 9, 3}, {13, 1, 13, 1}, {17, 0, 16, 0}};
  for (const Case& c : cases) {
    QTest::mouseClick(h.viewport(), Qt::LeftButton, Qt::NoModifier, at(h, c.offset, c.pane));
    EXPECT_EQ(h.caret(), c.caret) << c.offset << " " << c.pane;
    EXPECT_EQ(h.pane(), c.want_pane) << c.offset << " " << c.pane;
    EXPECT_EQ(h.selection_start(), -1);
  }
  // A drag in the characters selects from the press to the pointer.
  QTest::mousePress(h.viewport(), Qt::LeftButton, Qt::NoModifier, at(h, 2, 1));
  QMouseEvent move(QEvent::MouseMove, at(h, 12, 1), h.viewport()->mapToGlobal(at(h, 12, 1)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h.viewport(), &move);
  QTest::mouseRelease(h.viewport(), Qt::LeftButton, Qt::NoModifier, at(h, 12, 1));
  EXPECT_EQ(h.selection_start(), 2);
  EXPECT_EQ(h.selection_end(), 13);
}

TEST_F(HexEditTest, CopyGivesBothFormsAndPasteTakesTheBytes) {
  Bytes buffer = {0x41, 0x00, 0x42, 0x10, 0x20};
  HexEdit h;
  h.set_data(buffer.data(), buffer.size(), true);
  show(h, 4);
  QTest::keyClick(&h, Qt::Key_Tab);  // the character pane
  QTest::keyClick(&h, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&h, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&h, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&h, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), "A.B");
  EXPECT_EQ(mime->data("BinaryData"), QByteArray("\x41\x00\x42", 3));
  // In the hexadecimal pane the text is two digits and a space per byte.
  h.command(HexEdit::CMD_SELECT_ALL);
  QTest::keyClick(&h, Qt::Key_Tab);
  h.command(HexEdit::CMD_SELECT_ALL);
  h.command(HexEdit::CMD_COPY);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), "41 00 42 10 20 ");
  EXPECT_FALSE(h.caret_shown());
  // Paste without a selection inserts at the caret (the next byte from a low nibble).
  auto* raw = new QMimeData;
  raw->setData("BinaryData", QByteArray("\xAA\xBB", 2));
  QApplication::clipboard()->setMimeData(raw);
  h.set_data(buffer.data(), buffer.size(), true);
  QTest::keyClick(&h, Qt::Key_Right);  // byte 0, low nibble
  QTest::keyClick(&h, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(bytes(h), (Bytes{0x41, 0xAA, 0xBB, 0x00, 0x42, 0x10, 0x20}));
  // Cut takes the selection away and leaves it on the clipboard; a caller's buffer keeps size.
  Bytes fixed = {1, 2, 3, 4};
  h.set_data(fixed.data(), fixed.size(), false);
  QTest::keyClick(&h, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&h, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&h, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&h, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(fixed, (Bytes{2, 3, 4, 0}));
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("BinaryData"), QByteArray("\x01", 1));
  // The caret is on byte 1's low nibble: the byte goes to offset 2, over what stood there.
  QTest::keyClick(&h, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(fixed, (Bytes{2, 3, 1, 0}));
  QTest::keyClick(&h, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(&h, Qt::Key_Left);  // the last byte's high nibble
  raw = new QMimeData;
  raw->setData("BinaryData", QByteArray("\x55\x66\x77", 3));
  QApplication::clipboard()->setMimeData(raw);
  QTest::keyClick(&h, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(fixed, (Bytes{2, 3, 1, 0x55}));  // never past the buffer's end
}

}  // namespace
