#include "shell/window/ui_view.h"

#include "host/services/emulator_report.h"
#include "platform/kernel/os_mem.h"
#include "shell/sms/sms_file.h"
#include "shell/window/sms_tool.h"

#include <QDateTime>

#include <cstring>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <utility>

#include "host/comm/comm_manager.h"
#include "shell/window/emulator_settings.h"
#include "shell/window/skin_layout.h"
#include "shell/window/virtual_keys.h"

// The skin lives in this library's resources, which a static library must register itself.
static void init_window_resources() { Q_INIT_RESOURCE(window); }

namespace {
constexpr int kMultiPressGapMs = 25;
constexpr int kWheelStep = 120;
constexpr int kVibraTickMs = 10;

QColor brightened(const QColor& c, float light) {
  return QColor(lcd_brighten(c.red(), light), lcd_brighten(c.green(), light), lcd_brighten(c.blue(), light));
}
}  // namespace

CUIView::CUIView(EmulatorSettings* settings, QWidget* parent)
    : QWidget(parent), settings_(settings), sms_tool_(new SmsToolSheet(settings, this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  scale_x_ = settings_->scale_x();
  scale_y_ = settings_->scale_y();
  init_window_resources();
  QSvgRenderer svg(QStringLiteral(":/skin/z7k4_skin.svg"));
  if (svg.isValid()) {
    skin_ = QImage(kSkinWidth, kSkinHeight, QImage::Format_RGB32);
    skin_.fill(Qt::white);
    QPainter p(&skin_);
    svg.render(&p, QRectF(0, 0, kSkinWidth, kSkinHeight));
  } else {
    skin_ = QImage(kSkinWidth, kSkinHeight, QImage::Format_RGB32);
    skin_.fill(Qt::darkGray);
  }
  compute_view_size();
  vibra_timer_.setSingleShot(true);
  connect(&vibra_timer_, &QTimer::timeout, this, &CUIView::vibra_tick);
  view_build_regions();
  shell_view_register(this);
}

CUIView::~CUIView() { shell_view_register(nullptr); }

void CUIView::compute_view_size() {
  view_rect_ = QRect(0, 0, static_cast<int>(kSkinWidth / scale_x_), static_cast<int>(kSkinHeight / scale_y_));
  settings_->write_scale(scale_x_, scale_y_);
  setFixedSize(view_rect_.size());
  scaled_skin_ = QPixmap::fromImage(skin_.scaled(view_rect_.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void CUIView::view_build_regions() {
  const int w2 = lcd_.width() ? 2 * lcd_.width() : kLcdSkinRight - kLcdSkinLeft;
  const int h2 = lcd_.height() ? 2 * lcd_.height() : kLcdSkinBottom - kLcdSkinTop;
  const int left = static_cast<int>(kLcdSkinLeft / scale_x_);
  const int top = static_cast<int>(kLcdSkinTop / scale_y_);
  const int right = std::min(left + static_cast<int>(w2 / scale_x_), static_cast<int>(kLcdSkinRight / scale_x_));
  const int bottom = std::min(top + static_cast<int>(h2 / scale_y_), static_cast<int>(kLcdSkinBottom / scale_y_));
  lcd_rect_ = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));

  glass_.clear();
  for (const SkinPoint& pt : lcd_glass_outline())
    glass_ << QPoint(static_cast<int>(pt.x / scale_x_), static_cast<int>((kSkinHeight - pt.y) / scale_y_));

  regions_.clear();
  for (const SkinKeyOutline& k : skin_key_table()) {
    SkinKeyRegion r;
    r.key = k.key;
    for (const SkinPoint& pt : k.points)
      r.polygon << QPoint(static_cast<int>(pt.x / scale_x_), static_cast<int>(pt.y / scale_y_));
    r.box = r.polygon.boundingRect();
    regions_.push_back(r);
  }
  emit frame_size_changed();
  update();
}

void CUIView::view_resize() {
  // Only the two sizes toggle; any other factor stays, though the regions are rebuilt.
  if (scale_x_ == 1.0f) {
    scale_x_ = scale_y_ = 2.0f;
  } else if (scale_x_ == 2.0f) {
    scale_x_ = scale_y_ = 1.0f;
  }
  compute_view_size();
  view_build_regions();
}

// LCD refresh path: the bitmap converts under its own lock; painting happens on the UI thread.
void CUIView::lcd_set_size(std::uint16_t width, std::uint16_t height) {
  const bool first = lcd_.width() == 0;
  lcd_.set_size(width, height);
  if (first) QMetaObject::invokeMethod(this, [this] { view_build_regions(); }, Qt::QueuedConnection);
}

void CUIView::lcd_update(const std::uint8_t* frame, float light) {
  if (lcd_.update(frame, light)) QMetaObject::invokeMethod(this, [this] { update(glass_.boundingRect()); }, Qt::QueuedConnection);
}

void CUIView::paint_lcd(QPainter& p) {
  std::lock_guard<std::mutex> lock(lcd_bitmap_lock());
  if (lcd_.width() == 0) return;
  const float light = lcd_.light();
  const QColor bg = brightened(lcd_background_, light);
  const QColor fg = brightened(QColor(0, 0, 0), light);
  QImage img(lcd_.width(), lcd_.height(), QImage::Format_Mono);
  img.setColorTable({fg.rgb(), bg.rgb()});
  for (int y = 0; y < lcd_.height(); ++y)
    std::memcpy(img.scanLine(y), lcd_.bits().data() + std::size_t{lcd_.stride()} * y, (lcd_.width() + 7) / 8);
  if (light > 1.0001f) {
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawPolygon(glass_);
  }
  p.drawImage(lcd_rect_, img);
}

void CUIView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, scaled_skin_);
  if (!skin_drawn_) {
    skin_drawn_ = true;
    lcd_background_ = skin_.pixelColor(static_cast<int>((lcd_rect_.left() - 1) * scale_x_),
                                       static_cast<int>(lcd_rect_.top() * scale_y_));
  }
  // Pressed keys are the skin darkened to 80% inside their outline.
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(204, 204, 204));
  for (const auto& r : regions_)
    if (r.pressed) p.drawPolygon(r.polygon);
  p.restore();
  paint_lcd(p);
  bool has_frame;
  {
    std::lock_guard<std::mutex> lock(lcd_bitmap_lock());
    has_frame = lcd_.width() != 0;
  }
  if (!has_frame && !loading_shown_) {
    QFont font("Arial");
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(20 / scale_y_)));
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(lcd_rect_, Qt::AlignCenter, QStringLiteral("Loading Orvel Z7K4..."));
  }
  if (has_frame) loading_shown_ = true;
}

bool CUIView::view_hit_test(QPoint pt, bool send, bool pressed) {
  bool hit = false;
  for (auto& r : regions_) {
    bool takes;
    bool state;
    if (r.polygon.containsPoint(pt, Qt::OddEvenFill)) {
      takes = true;
      state = pressed;
      hit = true;
    } else if (r.pressed) {
      takes = true;
      state = false;
    } else {
      takes = false;
      state = false;
    }
    if (takes && send)
      if (const PcKeyRow* row = pc_key_find_handset(r.key)) view_key_event(row->vk, state, true);
  }
  return hit;
}

void CUIView::view_key_event(int vk, bool pressed, bool draw) {
  const PcKeyRow* row = pc_key_find(vk);
  if (!row) return;
  if (draw && pressed) {
    for (auto& r : regions_)
      if (r.key == row->key) {
        r.pressed = true;
        r.highlight = !r.highlight;
      }
    repaint();
  } else if (draw) {
    for (auto& r : regions_)
      if (r.key == row->key) {
        r.pressed = false;
        break;
      }
    update();
  }
  for (int i = 1; i <= row->presses; ++i) {
    ShellKeyEvent(static_cast<std::uint8_t>(row->key), pressed, false);
    if (row->presses > 1) {
      QThread::msleep(kMultiPressGapMs);
      ShellKeyEvent(static_cast<std::uint8_t>(row->key), false, false);
      QThread::msleep(kMultiPressGapMs);
    }
  }
}

void CUIView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (!view_hit_test(e->position().toPoint(), true, true)) {
    // Off the keys the face is a handle: dragging it moves the window.
    if (QWindow* w = window()->windowHandle()) w->startSystemMove();
  }
}

void CUIView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) view_hit_test(e->position().toPoint(), true, false);
}

void CUIView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  view_hit_test(e->position().toPoint(), true, true);
  view_hit_test(e->position().toPoint(), true, true);
}

void CUIView::wheelEvent(QWheelEvent* e) {
  wheel_ += static_cast<std::int16_t>(e->angleDelta().y());
  int vk = wheel_ >= kWheelStep ? kVkUp : wheel_ <= -kWheelStep ? kVkDown : 0;
  if (!vk) return;
  view_key_event(vk, true, false);
  QThread::msleep(100);
  view_key_event(vk, false, false);
  wheel_ = 0;
}

void CUIView::keyPressEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return;  // the handset repeats held keys itself
  const int vk = qt_key_to_vk(e);
  if (pc_key_find(vk) == nullptr || held_keys_.count(vk) != 0) return;  // held: a repeat not marked
  // The X server repeats a held key as a release and a press of one time stamp, and the
  // platform does not always mark the pair: the press that follows a release the view did
  // not hold belongs to a key pressed in another window (Return that closed a file dialog,
  // which is the handset's Send). Only a press of its own makes the handset's key go down.
  const auto last = last_release_.find(vk);
  if (last != last_release_.end() && !last->second.second && e->timestamp() != 0 && last->second.first == e->timestamp())
    return;
  held_keys_.insert(vk);
  view_key_event(vk, true, true);
}

void CUIView::keyReleaseEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return;
  const int vk = qt_key_to_vk(e);
  // A release of a key pressed elsewhere has no press of the handset's to end.
  const bool held = held_keys_.erase(vk) != 0;
  last_release_[vk] = {e->timestamp(), held};
  if (held) view_key_event(vk, false, true);
}

// A dialog (or another window) that takes the keyboard takes the releases of the keys still
// down: the handset's keys are released now, or they would stay held for good.
void CUIView::focusOutEvent(QFocusEvent* e) {
  for (const int vk : std::exchange(held_keys_, {})) view_key_event(vk, false, true);
  QWidget::focusOutEvent(e);
}

void CUIView::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CUIView::dropEvent(QDropEvent* e) {
  const auto urls = e->mimeData()->urls();
  if (urls.isEmpty()) return;
  const QString path = urls.first().toLocalFile();
  const QString ext = path.contains('.') ? path.mid(path.lastIndexOf('.')).toLower() : QString();
  if (!phone_up || !phone_up()) return;
  if (ext == ".sms" && deliver_sms_file) {
    if (!deliver_sms_file(path)) EmulatorInfo("%s is an illegal file", path.toLocal8Bit().constData());
  } else if (ext == ".jad" && launch_jad && !console_mode && !(java_started && java_started())) {
    if (!launch_jad(path)) qWarning("Emulator info: %s is an illegal file", qPrintable(path));
  }
}

void CUIView::open_sms_tool() {
  if (!phone_up || !phone_up()) return;
  if (sms_tool_->exec() != QDialog::Accepted) return;
  // The phone frees what it is given: it gets a copy, the sheet keeps its message.
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(SMS_RECORD_SIZE));
  if (block == nullptr) return;
  std::memcpy(block, sms_tool_->model().saved().data(), SMS_RECORD_SIZE);
  sms_deliver(block);
}

void CUIView::open_java_file() {
  if (console_mode || !phone_up || !phone_up() || (java_started && java_started()) || !launch_jad) return;
  const QString path =
      QFileDialog::getOpenFileName(this, "Select a java MidP to run", settings_->dir_midlet(), "Jad Files (*.jad)");
  if (path.isEmpty()) return;
  settings_->write_string("DirMidlet", QFileInfo(path).absolutePath());
  launch_jad(path);
}

// Phone fiber thread: the shake itself runs on the UI thread.
int CUIView::vibra_start(int milliseconds) {
  QMetaObject::invokeMethod(
      this,
      [this, milliseconds] {
        vibra_duration_ = milliseconds;
        if (vibra_active_ || milliseconds == 0) return;
        vibra_start_ = QDateTime::currentMSecsSinceEpoch();
        vibra_active_ = true;
        vibra_moved_ = false;
        vibra_timer_.start(kVibraTickMs);
      },
      Qt::QueuedConnection);
  return 1;
}

void CUIView::vibra_tick() {
  QWidget* frame = window();
  const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - vibra_start_;
  if (elapsed > vibra_duration_) {
    vibra_active_ = false;
    return;
  }
  if (!vibra_moved_) {
    vibra_home_ = frame->pos();
    vibra_moved_ = true;
  }
  frame->move(vibra_home_ + QPoint(1, 1));
  QThread::msleep(kVibraTickMs);
  frame->move(vibra_home_);
  if (elapsed < vibra_duration_) vibra_timer_.start(kVibraTickMs);
}

int CUIView::view_shutdown() {
  if (stop_simulation) stop_simulation();
  regions_.clear();
  QWidget* frame = window();
  settings_->write_int("WindowLeft", frame->x());
  settings_->write_int("WindowTop", frame->y());
  return stop_code ? stop_code() : 0;
}
