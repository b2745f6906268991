// The handset view: the skin, the LCD, the keys under the mouse and the PC keyboard, the
// vibra shake, dropped files and the view's commands. UI thread, except lcd_set_size,
// lcd_update and vibra_start, which come from the LCD refresh path and the phone thread and
// hand their work to the UI thread.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPolygon>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "host/comm/lcd_bitmap.h"
#include "host/comm/view_bridge.h"

class EmulatorSettings;
class SmsToolSheet;

class CUIView : public QWidget, public SkinView {
  Q_OBJECT

 public:
  struct SkinKeyRegion {
    QRect box;
    bool pressed = false;
    bool highlight = false;
    int key = 0;
    QPolygon polygon;
  };

  CUIView(EmulatorSettings* settings, QWidget* parent = nullptr);
  ~CUIView() override;

  // SkinView, from other threads.
  bool has_window() const override { return true; }
  void lcd_set_size(std::uint16_t width, std::uint16_t height) override;
  void lcd_update(const std::uint8_t* frame, float light) override;
  int vibra_start(int milliseconds) override;

  // Virtual-key code, pressed or released, with the pressed key drawn on the skin.
  void view_key_event(int vk, bool pressed, bool draw);
  // Returns true when a key region holds the point.
  bool view_hit_test(QPoint p, bool send, bool pressed);
  void view_build_regions();
  void view_resize();
  // The shutdown sequence; returns the stop code.
  int view_shutdown();

  float scale_x() const { return scale_x_; }
  float scale_y() const { return scale_y_; }
  QSize view_size() const { return view_rect_.size(); }
  QRect lcd_rect() const { return lcd_rect_; }
  const std::vector<SkinKeyRegion>& regions() const { return regions_; }
  const LcdBitmap& lcd() const { return lcd_; }

  // What the shell's start and stop plug in.
  std::function<void()> stop_simulation;
  std::function<int()> stop_code;
  std::function<bool()> phone_up;
  std::function<bool(const QString&)> deliver_sms_file;
  std::function<bool(const QString&)> launch_jad;
  // The Java-started flag: descriptors are not taken while a MIDlet runs.
  std::function<bool()> java_started;
  bool console_mode = false;  // "-debugger": no descriptors from the window

  // "Open java file...": a descriptor chosen in a file dialog goes to the launcher.
  void open_java_file();
  // "SMS Tool": the sheet's run; OK delivers a copy of the composed message.
  void open_sms_tool();
  SmsToolSheet* sms_tool() const { return sms_tool_; }

 signals:
  void frame_size_changed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  void compute_view_size();
  void vibra_tick();
  void paint_lcd(QPainter& p);

  EmulatorSettings* settings_;
  SmsToolSheet* sms_tool_;  // a child: the message stays composed while the view lives
  float scale_x_ = 1.0f, scale_y_ = 1.0f;
  QImage skin_;
  QPixmap scaled_skin_;
  QRect view_rect_;
  QRect lcd_rect_;
  QPolygon glass_;
  std::vector<SkinKeyRegion> regions_;
  LcdBitmap lcd_;
  QColor lcd_background_{0, 0, 0};
  bool skin_drawn_ = false;
  bool loading_shown_ = false;
  int wheel_ = 0;
  // The PC keys whose press the view took (virtual-key codes), and for each PC key the time
  // of its last release and whether the view held it then: a key pressed in another window
  // (the file dialog it closed) is never half a key of the handset's.
  std::set<int> held_keys_;
  std::map<int, std::pair<quint64, bool>> last_release_;

  QTimer vibra_timer_;
  bool vibra_active_ = false;
  int vibra_duration_ = 0;
  qint64 vibra_start_ = 0;
  QPoint vibra_home_;
  bool vibra_moved_ = false;
};
