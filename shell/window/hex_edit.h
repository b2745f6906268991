// HexEdit: a byte buffer shown and edited as an address column, a hexadecimal pane and a
// character pane, with a caret, mouse and Shift selection, insertion, deletion and the
// clipboard (the raw bytes under "BinaryData" beside a text form). It edits either its own
// copy, which may grow and shrink, or the caller's buffer in place at a fixed length.
// UI thread.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>

#include <cstddef>
#include <cstdint>
#include <vector>

class HexEdit : public QAbstractScrollArea {
 public:
  static constexpr int kBytesPerRow = 8;
  // Where the caret is.
  enum Pane { PANE_ADDRESS = 0, PANE_CHARS = 1, PANE_HIGH = 2, PANE_LOW = 3 };
  // The edit commands, by the ids the shell's menus use.
  enum Command { CMD_CLEAR = 57632, CMD_COPY = 57634, CMD_CUT = 57635, CMD_PASTE = 57637, CMD_SELECT_ALL = 57642,
                 CMD_UNDO = 57643 };

  explicit HexEdit(QWidget* parent = nullptr);

  // copy: edit an own copy (owned); otherwise edit buffer in place. Clears the selection and
  // puts the caret on the first byte's high nibble.
  void set_data(std::uint8_t* buffer, std::size_t length, bool copy);
  void command(int id);

  const std::uint8_t* data() const { return data_; }
  std::size_t length() const { return length_; }
  bool owned() const { return owned_; }
  long caret() const { return caret_; }
  int pane() const { return pane_; }
  long selection_start() const { return sel_start_; }
  long selection_end() const { return sel_end_; }
  std::size_t top() const { return top_; }
  int visible_rows();
  bool partial_row();
  int char_width() const { return char_width_; }
  int char_height() const { return char_height_; }
  bool caret_shown() const { return caret_shown_; }
  void set_wide_addresses(bool wide);
  // Text forms of bytes as copy writes them: characters (non-printables as ".") or "XX ".
  static QString chars_text(const std::uint8_t* bytes, std::size_t n);
  static QString hex_text(const std::uint8_t* bytes, std::size_t n);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab moves between the panes
  void scrollContentsBy(int, int) override;

 private:
  void layout();
  int address_digits() const { return show_address_ ? (wide_addresses_ ? 8 : 4) : 0; }
  int hex_x() const { return show_address_ ? address_digits() + 1 : 0; }  // in characters
  int chars_x() const { return hex_x() + (show_hex_ ? 3 * kBytesPerRow : 0); }
  // The byte and pane at a viewport point; false outside the data.
  bool hit(QPoint p, long* offset, int* pane) const;
  void move_caret(long offset, int pane, bool extend);
  void ensure_visible();
  void set_top(std::size_t top);
  void delete_range(std::size_t start, std::size_t end);
  void insert_zeros(std::size_t at, std::size_t count);
  void copy();
  void paste();
  void clear_selection() { sel_start_ = sel_end_ = -1; }
  bool has_selection() const { return sel_start_ >= 0 && sel_end_ > sel_start_; }
  void changed() { layout_dirty_ = true; viewport()->update(); }

  std::vector<std::uint8_t> own_;
  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
  bool owned_ = false;
  std::size_t top_ = 0;
  long caret_ = 0;
  int pane_ = PANE_HIGH;
  long sel_start_ = -1, sel_end_ = -1;
  long anchor_ = -1;  // where a Shift or drag selection started
  bool dragging_ = false, selecting_ = false;
  QPoint press_;
  int rows_ = 0;
  bool show_address_ = true, show_hex_ = true, show_chars_ = true;
  bool wide_addresses_ = false;
  int char_width_ = 0, char_height_ = 0;
  bool layout_dirty_ = true;
  bool partial_row_ = false;
  bool caret_shown_ = false;
  bool scrolling_from_key_ = false;
  QFont font_;
};
