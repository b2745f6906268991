// The main window: a fixed-size frame around the handset view, with the emulator's menu.
// UI thread.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>

class CUIView;
class EmulatorSettings;
class QAction;

// Menu command ids.
enum MenuCommand {
  ID_OPEN_JAVA = 32783,
  ID_OPEN_SMS = 159,
  ID_DELETE_PERSISTENT = 32775,
  ID_DELETE_SETTINGS = 32789,
  ID_LANGUAGE = 32773,
  ID_SPEED = 32776,
  ID_VIBRA = 32785,
  ID_SOUND = 32786,
  ID_SMS_SETTINGS = 32801,
  ID_CLOSE_ON_DEBUG = 32788,
  ID_HTTP_CONNECTION = 32798,
  ID_TRACES = 32797,
  ID_TCK_INFO_TOGGLE = 32799,
  ID_EXIT = 57665,
  ID_TRACE = 32777,
  ID_TCK_INFO_WINDOW = 32800,
  ID_SHOW_STATUS = 32784,
  ID_SMS_TOOL = 32782,
  ID_CALL_WINDOW = 32787,
  ID_RESIZE = 32772,
  ID_ABOUT = 57664,
};

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kInitialWidth = 520;
  static constexpr int kInitialHeight = 800;

  CMainFrame(EmulatorSettings* settings, bool console_mode, bool tck_mode, QWidget* parent = nullptr);

  CUIView* view() const { return view_; }
  QAction* action(MenuCommand id) const;
  // The start position: the stored one when it lies inside the desktop, else centred.
  static QPoint initial_position(QPoint stored, const QRect& desktop);
  void set_phone_up(bool up);
  void set_java_running(bool running);

  // What the shell's start plugs in for commands whose dialogs live elsewhere.
  std::map<int, std::function<void()>> handlers;
  // The language chosen in the dialog: set the phone's language word and tell the MMI.
  std::function<void(int code)> language_changed;
  // Ends the program with the stop code once the shutdown sequence ran.
  std::function<void(int stop_code)> quit;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QAction* add(QMenu* menu, MenuCommand id, const QString& text, const QKeySequence& keys = {});
  void fit_to_view();
  void run_shutdown();
  void language();

  EmulatorSettings* settings_;
  CUIView* view_;
  std::map<int, QAction*> actions_;
  bool phone_up_ = false;
  bool java_running_ = false;
  bool shutting_down_ = false;
  bool console_mode_;
};
