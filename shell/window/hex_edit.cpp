#include "shell/window/hex_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kBinaryFormat = "BinaryData";
bool printable(std::uint8_t b) { return b >= 0x20 && b < 0x7F; }
}  // namespace

HexEdit::HexEdit(QWidget* parent) : QAbstractScrollArea(parent) {
  font_ = QFont("Courier New");
  font_.setStyleHint(QFont::Monospace);
  font_.setFixedPitch(true);
  font_.setPixelSize(12);
  setFont(font_);
  viewport()->setFont(font_);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  const QFontMetrics m(font_);
  char_width_ = std::max(1, m.horizontalAdvance('0'));
  char_height_ = std::max(1, m.height());
}

void HexEdit::set_data(std::uint8_t* buffer, std::size_t length, bool copy) {
  own_.clear();
  if (copy) {
    own_.assign(buffer, buffer + (buffer != nullptr ? length : 0));
    data_ = own_.data();
    length_ = own_.size();
    owned_ = true;
  } else {
    data_ = buffer;
    length_ = buffer != nullptr ? length : 0;
    owned_ = false;
  }
  clear_selection();
  caret_ = 0;
  pane_ = PANE_HIGH;
  top_ = 0;
  changed();
}

void HexEdit::set_wide_addresses(bool wide) {
  wide_addresses_ = wide;
  changed();
}

int HexEdit::visible_rows() {
  layout();
  return rows_;
}

bool HexEdit::partial_row() {
  layout();
  return partial_row_;
}

void HexEdit::layout() {
  if (!layout_dirty_) return;
  rows_ = std::max(0, viewport()->height() / char_height_);
  partial_row_ = false;
  const std::size_t data_rows = length_ / kBytesPerRow + (length_ % kBytesPerRow != 0 ? 1 : 0);
  if (length_ < static_cast<std::size_t>(rows_) * kBytesPerRow) {
    rows_ = static_cast<int>(data_rows);
    partial_row_ = length_ % kBytesPerRow != 0;
  }
  QScrollBar* v = verticalScrollBar();
  const int range = std::max(0, static_cast<int>(length_ / kBytesPerRow) - 1);
  v->blockSignals(true);
  v->setRange(0, std::max(0, range - rows_ + 1));
  v->setPageStep(std::max(1, rows_));
  v->setValue(static_cast<int>(top_ / kBytesPerRow));
  v->blockSignals(false);
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, (address_digits() + 4 * kBytesPerRow) * char_width_ - viewport()->width()));
  layout_dirty_ = false;
}

void HexEdit::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  layout_dirty_ = true;
}

QString HexEdit::chars_text(const std::uint8_t* bytes, std::size_t n) {
  QString s;
  for (std::size_t i = 0; i < n; ++i) s += printable(bytes[i]) ? QChar(bytes[i]) : QChar('.');
  return s;
}

QString HexEdit::hex_text(const std::uint8_t* bytes, std::size_t n) {
  QString s;
  for (std::size_t i = 0; i < n; ++i) s += QString::asprintf("%02X ", bytes[i]);
  return s;
}

void HexEdit::paintEvent(QPaintEvent*) {
  layout();
  QPixmap buffer(viewport()->size());
  buffer.fill(Qt::white);
  QPainter p(&buffer);
  p.setFont(font_);
  const QPalette pal = palette();
  const int x0 = -horizontalScrollBar()->value();
  const int ascent = QFontMetrics(font_).ascent();
  const bool hex_selection = pane_ == PANE_HIGH || pane_ == PANE_LOW;
  for (int row = 0; row < rows_; ++row) {
    const std::size_t offset = top_ + static_cast<std::size_t>(row) * kBytesPerRow;
    if (offset >= length_) break;
    const int y = row * char_height_;
    p.setPen(Qt::black);
    if (show_address_)
      p.drawText(x0, y + ascent, wide_addresses_ ? QString::asprintf("%08lX", static_cast<unsigned long>(offset))
                                                 : QString::asprintf("%04lX", static_cast<unsigned long>(offset)));
    for (int i = 0; i < kBytesPerRow; ++i) {
      const std::size_t at = offset + static_cast<std::size_t>(i);
      const bool in_data = at < length_;
      const bool selected = in_data && has_selection() && static_cast<long>(at) >= sel_start_ &&
                            static_cast<long>(at) < sel_end_;
      auto cell = [&](int x_chars, int width_chars, const QString& text, bool highlight) {
        const QRect r(x0 + x_chars * char_width_, y, width_chars * char_width_, char_height_);
        p.fillRect(r, highlight ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        p.setPen(highlight ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        p.drawText(r.x(), y + ascent, text);
      };
      if (show_hex_)
        cell(hex_x() + 3 * i, 3, in_data ? QString::asprintf("%02X ", data_[at]) : QString("   "),
             selected && hex_selection);
      if (show_chars_ && in_data)
        cell(chars_x() + i, 1, printable(data_[at]) ? QString(QChar(data_[at])) : QString("."),
             selected && pane_ == PANE_CHARS);
    }
  }
  if (caret_shown_ && caret_ >= 0 && static_cast<std::size_t>(caret_) >= top_ &&
      static_cast<std::size_t>(caret_) < top_ + static_cast<std::size_t>(rows_) * kBytesPerRow) {
    const int row = static_cast<int>((static_cast<std::size_t>(caret_) - top_) / kBytesPerRow);
    const int col = static_cast<int>(caret_ % kBytesPerRow);
    int x = 0, w = 2;
    switch (pane_) {
      case PANE_ADDRESS: x = 0; w = address_digits() * char_width_; break;
      case PANE_CHARS: x = (chars_x() + col) * char_width_; break;
      case PANE_HIGH: x = (hex_x() + 3 * col) * char_width_; break;
      default: x = (hex_x() + 3 * col + 1) * char_width_; break;
    }
    p.fillRect(QRect(x0 + x, row * char_height_, w, char_height_), Qt::black);
  }
  p.end();
  QPainter(viewport()).drawPixmap(0, 0, buffer);
}

bool HexEdit::hit(QPoint pt, long* offset, int* pane) const {
  if (char_height_ <= 0 || pt.y() < 0) return false;
  const int row = pt.y() / char_height_;
  if (row >= rows_) return false;
  const std::size_t row_start = top_ + static_cast<std::size_t>(row) * kBytesPerRow;
  if (row_start >= length_) return false;
  const int column = (pt.x() + horizontalScrollBar()->value() + char_width_) / char_width_ - 1;
  auto byte = [&](int index) {
    return static_cast<long>(std::min(row_start + static_cast<std::size_t>(std::clamp(index, 0, kBytesPerRow - 1)),
                                      length_ - 1));
  };
  if (show_address_ && column < hex_x()) {
    *offset = static_cast<long>(row_start);
    *pane = PANE_ADDRESS;
    return true;
  }
  if (show_hex_ && column < chars_x()) {
    const int in = column - hex_x();
    *offset = byte(in / 3);
    *pane = in % 3 == 0 ? PANE_HIGH : PANE_LOW;
    return true;
  }
  if (!show_chars_) return false;
  *offset = byte(column - chars_x());
  *pane = PANE_CHARS;
  return true;
}

void HexEdit::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  layout();
  long offset = 0;
  int pane = 0;
  if (!hit(e->position().toPoint(), &offset, &pane)) return;
  const long old = caret_;
  caret_ = offset;
  pane_ = pane;
  if (e->modifiers() & Qt::ShiftModifier) {
    if (!has_selection()) sel_start_ = old;
    sel_end_ = offset + (pane == PANE_HIGH || pane == PANE_LOW ? 1 : 0);
    if (sel_end_ < sel_start_) std::swap(sel_start_, sel_end_);
  } else {
    clear_selection();
    anchor_ = offset;
    press_ = e->position().toPoint();
    dragging_ = true;
    selecting_ = false;
  }
  viewport()->update();
}

void HexEdit::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
  const QPoint pt = e->position().toPoint();
  if (!selecting_ && (pt - press_).manhattanLength() < QApplication::startDragDistance()) return;
  selecting_ = true;
  if (pt.y() < 0 && top_ > 0) set_top(top_ - kBytesPerRow);
  if (pt.y() >= viewport()->height()) set_top(top_ + kBytesPerRow);
  long offset = 0;
  int pane = 0;
  const QPoint inside(pt.x(), std::clamp(pt.y(), 0, std::max(0, rows_ * char_height_ - 1)));
  if (!hit(inside, &offset, &pane)) return;
  const long start = std::min(anchor_, offset), end = std::max(anchor_, offset) + 1;
  if (start != sel_start_ || end != sel_end_) {
    sel_start_ = start;
    sel_end_ = end;
    caret_ = offset;
    viewport()->update();
  }
}

void HexEdit::mouseReleaseEvent(QMouseEvent*) { dragging_ = selecting_ = false; }

void HexEdit::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  if (length_ != 0 && !has_selection()) caret_shown_ = true;
  viewport()->update();
}

void HexEdit::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  caret_shown_ = false;
  viewport()->update();
}

void HexEdit::set_top(std::size_t top) {
  const std::size_t rows_bytes = static_cast<std::size_t>(rows_) * kBytesPerRow;
  const std::size_t last = length_ > rows_bytes ? (length_ - rows_bytes + kBytesPerRow - 1) / kBytesPerRow * kBytesPerRow : 0;
  top_ = std::min(top / kBytesPerRow * kBytesPerRow, last);
  layout_dirty_ = true;
  viewport()->update();
}

void HexEdit::scrollContentsBy(int, int dy) {
  if (dy == 0) {
    viewport()->update();
    return;
  }
  // The scroll bar moved (not a key): the caret moves by as much as the view.
  const std::size_t before = top_;
  set_top(static_cast<std::size_t>(std::max(0, verticalScrollBar()->value())) * kBytesPerRow);
  if (!scrolling_from_key_ && length_ != 0) {
    const long moved = static_cast<long>(top_) - static_cast<long>(before);
    caret_ = std::clamp(caret_ + moved, 0L, static_cast<long>(length_) - 1);
  }
}

void HexEdit::ensure_visible() {
  layout();
  if (rows_ <= 0 || caret_ < 0) return;
  const std::size_t c = static_cast<std::size_t>(caret_);
  const std::size_t rows_bytes = static_cast<std::size_t>(rows_) * kBytesPerRow;
  if (c < top_)
    set_top(c);
  else if (c >= top_ + rows_bytes)
    set_top(c - rows_bytes + kBytesPerRow);
}

void HexEdit::move_caret(long offset, int pane, bool extend) {
  const long old = caret_;
  if (offset < 0) {
    offset = 0;
    if (pane == PANE_LOW) pane = PANE_HIGH;
  }
  if (length_ == 0 || offset >= static_cast<long>(length_)) return;  // past the end: undone
  caret_ = offset;
  pane_ = pane;
  if (extend) {
    if (!has_selection()) anchor_ = old;
    sel_start_ = std::min(anchor_, caret_);
    sel_end_ = std::max(anchor_, caret_);
    if (sel_end_ == sel_start_) clear_selection();
  } else {
    clear_selection();
  }
  ensure_visible();
  viewport()->update();
}

void HexEdit::keyPressEvent(QKeyEvent* e) {
  layout();
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool hex = pane_ == PANE_HIGH || pane_ == PANE_LOW;
  const long row_bytes = static_cast<long>(rows_) * kBytesPerRow;
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      pane_ = hex ? PANE_CHARS : PANE_HIGH;
      viewport()->update();
      return;
    case Qt::Key_Left:
      if (pane_ == PANE_LOW)
        move_caret(caret_, PANE_HIGH, shift);
      else
        move_caret(caret_ - 1, pane_ == PANE_HIGH ? PANE_LOW : pane_, shift);
      return;
    case Qt::Key_Right:
      if (pane_ == PANE_HIGH)
        move_caret(caret_, PANE_LOW, shift);
      else
        move_caret(caret_ + 1, pane_ == PANE_LOW ? PANE_HIGH : pane_, shift);
      return;
    case Qt::Key_Up: move_caret(caret_ - kBytesPerRow, pane_, shift); return;
    case Qt::Key_Down: move_caret(caret_ + kBytesPerRow, pane_, shift); return;
    case Qt::Key_Home:
      move_caret(ctrl ? 0 : caret_ / kBytesPerRow * kBytesPerRow, pane_ == PANE_LOW ? PANE_HIGH : pane_, shift);
      return;
    case Qt::Key_End:
      if (length_ != 0)
        move_caret(ctrl ? static_cast<long>(length_) - 1
                        : std::min(caret_ / kBytesPerRow * kBytesPerRow + kBytesPerRow - 1, static_cast<long>(length_) - 1),
                   pane_, shift);
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const long step = e->key() == Qt::Key_PageUp ? -row_bytes : row_bytes;
      scrolling_from_key_ = true;
      set_top(static_cast<std::size_t>(std::max(0L, static_cast<long>(top_) + step)));
      scrolling_from_key_ = false;
      const long target = std::clamp(caret_ + step, 0L, std::max(0L, static_cast<long>(length_) - 1));
      move_caret(target, pane_, shift);
      return;
    }
    case Qt::Key_Insert:
      if (owned_ && length_ != 0) {
        const std::size_t count = has_selection() ? static_cast<std::size_t>(sel_end_ - sel_start_) : 1;
        insert_zeros(static_cast<std::size_t>(caret_), count);
      }
      return;
    case Qt::Key_Delete:
      if (has_selection())
        delete_range(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_));
      else if (caret_ >= 0 && static_cast<std::size_t>(caret_) < length_)
        delete_range(static_cast<std::size_t>(caret_), static_cast<std::size_t>(caret_) + 1);
      return;
    case Qt::Key_Backspace:
      if (caret_ > 0) {
        delete_range(static_cast<std::size_t>(caret_) - 1, static_cast<std::size_t>(caret_));
        caret_ = std::max(0L, caret_ - 1);
      }
      return;
    default: break;
  }
  if (ctrl) {
    switch (e->key()) {
      case Qt::Key_C: if (has_selection()) copy(); return;
      case Qt::Key_V: paste(); return;
      case Qt::Key_X: if (has_selection()) command(CMD_CUT); return;
      default: return;  // Ctrl+Z and the rest: nothing
    }
  }
  const QString text = e->text();
  if (text.isEmpty() || length_ == 0 || text[0] == '\t' || !text[0].isPrint()) return;
  clear_selection();
  if (caret_ < 0 || static_cast<std::size_t>(caret_) >= length_) return;
  const char16_t c = text[0].unicode();
  if (pane_ == PANE_CHARS) {
    if (c > 0xFF) return;
    data_[caret_] = static_cast<std::uint8_t>(c);
    move_caret(caret_ + 1, PANE_CHARS, false);
    viewport()->update();
    return;
  }
  if (!hex) return;
  int digit = -1;
  if (c >= u'0' && c <= u'9') digit = c - u'0';
  if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
  if (digit < 0) return;
  std::uint8_t& b = data_[caret_];
  b = pane_ == PANE_HIGH ? static_cast<std::uint8_t>((b & 0x0F) | (digit << 4)) : static_cast<std::uint8_t>((b & 0xF0) | digit);
  if (pane_ == PANE_HIGH)
    pane_ = PANE_LOW;
  else
    move_caret(caret_ + 1, PANE_HIGH, false);
  viewport()->update();
}

void HexEdit::delete_range(std::size_t start, std::size_t end) {
  end = std::min(end, length_);
  if (start >= end) return;
  if (owned_) {
    own_.erase(own_.begin() + static_cast<std::ptrdiff_t>(start), own_.begin() + static_cast<std::ptrdiff_t>(end));
    data_ = own_.data();
    length_ = own_.size();
  } else {
    std::memmove(data_ + start, data_ + end, length_ - end);
    std::memset(data_ + length_ - (end - start), 0, end - start);
  }
  clear_selection();
  if (caret_ > static_cast<long>(length_)) caret_ = static_cast<long>(length_);
  changed();
}

void HexEdit::insert_zeros(std::size_t at, std::size_t count) {
  if (!owned_ || count == 0) return;
  at = std::min(at, length_);
  own_.insert(own_.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
  data_ = own_.data();
  length_ = own_.size();
  clear_selection();
  changed();
}

void HexEdit::copy() {
  if (!has_selection()) return;
  const std::uint8_t* from = data_ + sel_start_;
  const std::size_t n = static_cast<std::size_t>(sel_end_ - sel_start_);
  auto* mime = new QMimeData;
  mime->setData(kBinaryFormat, QByteArray(reinterpret_cast<const char*>(from), static_cast<qsizetype>(n)));
  mime->setText(pane_ == PANE_CHARS ? chars_text(from, n) : hex_text(from, n));
  QApplication::clipboard()->setMimeData(mime);  // the clipboard owns it now
}

void HexEdit::paste() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (mime == nullptr) return;
  QByteArray bytes;
  if (mime->hasFormat(kBinaryFormat))
    bytes = mime->data(kBinaryFormat);
  else if (mime->hasText())
    bytes = mime->text().toLatin1();
  else
    return;
  if (bytes.isEmpty() || length_ == 0) return;
  const long keep = caret_;
  std::size_t at;
  if (has_selection()) {
    at = static_cast<std::size_t>(sel_start_);
    delete_range(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_));
  } else {
    at = static_cast<std::size_t>(caret_) + (pane_ == PANE_LOW ? 1 : 0);
  }
  const auto n = static_cast<std::size_t>(bytes.size());
  insert_zeros(at, n);
  if (at < length_) std::memcpy(data_ + at, bytes.constData(), std::min(n, length_ - at));
  caret_ = std::min(keep, static_cast<long>(length_));
  changed();
}

void HexEdit::command(int id) {
  switch (id) {
    case CMD_CLEAR:
      if (has_selection()) delete_range(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_));
      break;
    case CMD_COPY: copy(); break;
    case CMD_CUT:
      if (has_selection()) {
        copy();
        delete_range(static_cast<std::size_t>(sel_start_), static_cast<std::size_t>(sel_end_));
      }
      break;
    case CMD_PASTE: paste(); break;
    case CMD_SELECT_ALL:
      if (length_ != 0) {
        sel_start_ = 0;
        sel_end_ = static_cast<long>(length_);
        caret_shown_ = false;
        viewport()->update();
      }
      break;
    default: break;  // undo: nothing
  }
}
