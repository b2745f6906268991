#include "shell/window/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

#include "shell/window/emulator_settings.h"
#include "shell/window/shell_dialogs.h"
#include "shell/window/ui_view.h"

CMainFrame::CMainFrame(EmulatorSettings* settings, bool console_mode, bool tck_mode, QWidget* parent)
    : QMainWindow(parent), settings_(settings), console_mode_(console_mode) {
  setWindowTitle("Z7K4 SDK for Orvel Z7K4");
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::WindowTitleHint);

  QMenu* file = menuBar()->addMenu("&File");
  add(file, ID_OPEN_JAVA, "Open &java file...", QKeySequence("Ctrl+J"));
  add(file, ID_OPEN_SMS, "Open &SMS file... ", QKeySequence("Ctrl+O"));
  file->addSeparator();
  QMenu* del = file->addMenu("Delete");
  add(del, ID_DELETE_PERSISTENT, "&Persistent storage");
  add(del, ID_DELETE_SETTINGS, "Phone &settings");
  file->addSeparator();
  QMenu* set = file->addMenu("&Settings");
  add(set, ID_LANGUAGE, "&Language", QKeySequence("Ctrl+L"));
  add(set, ID_SPEED, "S&peed", QKeySequence("Ctrl+R"));
  add(set, ID_VIBRA, "&Vibra", QKeySequence("Ctrl+V"))->setCheckable(true);
  add(set, ID_SOUND, "&Sound", QKeySequence("Ctrl+S"))->setCheckable(true);
  add(set, ID_SMS_SETTINGS, "SMS Settings");
  add(set, ID_CLOSE_ON_DEBUG, "Close Automatic when &debugging")->setCheckable(true);
  add(set, ID_HTTP_CONNECTION, "&HTTP-Connection");
  add(set, ID_TRACES, "Traces");
  add(set, ID_TCK_INFO_TOGGLE, "TCK info")->setCheckable(true);
  file->addSeparator();
  add(file, ID_EXIT, "E&xit");
  QMenu* tools = menuBar()->addMenu("&Tools");
  add(tools, ID_TRACE, "Trace");
  add(tools, ID_TCK_INFO_WINDOW, "TCK Info")->setCheckable(true);
  add(tools, ID_SHOW_STATUS, "&Show status", QKeySequence("Ctrl+I"))->setCheckable(true);
  add(tools, ID_SMS_TOOL, "SMS Tool");
  add(tools, ID_CALL_WINDOW, "Call window");
  QMenu* windows = menuBar()->addMenu("&Windows");
  add(windows, ID_RESIZE, "&Resize");
  QMenu* help = menuBar()->addMenu("&Help");
  add(help, ID_ABOUT, "&About...");

  // Items that have no use in this emulator never show.
  for (MenuCommand id : {ID_TRACES, ID_TRACE, ID_CALL_WINDOW}) action(id)->setVisible(false);
  if (console_mode) action(ID_OPEN_JAVA)->setVisible(false);
  if (!tck_mode) {
    action(ID_TCK_INFO_TOGGLE)->setVisible(false);
    action(ID_TCK_INFO_WINDOW)->setVisible(false);
  }
  action(ID_VIBRA)->setChecked(settings_->vibra_active());
  action(ID_SOUND)->setChecked(settings_->sound_active() != 0);
  action(ID_CLOSE_ON_DEBUG)->setChecked(settings_->close_on_debug());
  action(ID_TCK_INFO_TOGGLE)->setChecked(settings_->read_int("TckTrace", 1) != 0);
  set_phone_up(false);

  connect(action(ID_VIBRA), &QAction::triggered, this, [this] {
    settings_->write_int("VibraActive", settings_->vibra_active() ? 0 : 1);
    action(ID_VIBRA)->setChecked(settings_->vibra_active());
  });
  connect(action(ID_CLOSE_ON_DEBUG), &QAction::triggered, this, [this] {
    settings_->write_int("Close_On_Debug", settings_->close_on_debug() ? 0 : 1);
    action(ID_CLOSE_ON_DEBUG)->setChecked(settings_->close_on_debug());
  });
  connect(action(ID_TCK_INFO_TOGGLE), &QAction::triggered, this, [this] {
    settings_->write_int("TckTrace", settings_->read_int("TckTrace", 1) ? 0 : 1);
    action(ID_TCK_INFO_TOGGLE)->setChecked(settings_->read_int("TckTrace", 1) != 0);
  });
  connect(action(ID_SOUND), &QAction::triggered, this, [this] {
    const int was = settings_->sound_active();
    if (was == 2 && handlers.count(-ID_SOUND)) handlers[-ID_SOUND]();  // stop the sound output
    const int now = was == 0 ? 2 : 0;
    settings_->write_int("SoundActive", now);
    if (now == 2 && handlers.count(ID_SOUND)) handlers[ID_SOUND]();     // start it again
    action(ID_SOUND)->setChecked(now != 0);
  });
  connect(action(ID_LANGUAGE), &QAction::triggered, this, &CMainFrame::language);
  connect(action(ID_EXIT), &QAction::triggered, this, &CMainFrame::close);

  view_ = new CUIView(settings_, this);
  setCentralWidget(view_);
  connect(action(ID_RESIZE), &QAction::triggered, view_, &CUIView::view_resize);
  connect(view_, &CUIView::frame_size_changed, this, &CMainFrame::fit_to_view);
  fit_to_view();

  const QRect desktop = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
  move(initial_position(QPoint(settings_->read_int("WindowLeft", 0), settings_->read_int("WindowTop", 0)), desktop));
}

QAction* CMainFrame::add(QMenu* menu, MenuCommand id, const QString& text, const QKeySequence& keys) {
  QAction* a = menu->addAction(text);
  a->setData(static_cast<int>(id));
  if (!keys.isEmpty()) a->setShortcut(keys);
  actions_[id] = a;
  // Commands whose work lives in other parts of the shell run what start-up plugged in.
  connect(a, &QAction::triggered, this, [this, id] {
    if (auto it = handlers.find(id); it != handlers.end() && it->second) it->second();
  });
  return a;
}

QAction* CMainFrame::action(MenuCommand id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QPoint CMainFrame::initial_position(QPoint stored, const QRect& desktop) {
  const int right = desktop.x() + desktop.width();
  const int bottom = desktop.y() + desktop.height();
  if (stored.x() > desktop.x() && stored.x() < right && stored.y() > desktop.y() && stored.y() < bottom - kInitialHeight)
    return stored;
  return QPoint((desktop.width() - kInitialWidth) / 2, (desktop.height() - kInitialHeight) / 2);
}

void CMainFrame::fit_to_view() {
  // The frame wraps the skin exactly; the user cannot resize it.
  const QSize inner = view_->view_size();
  const int menu = menuBar()->sizeHint().height();
  setFixedSize(inner.width(), inner.height() + menu);
}

void CMainFrame::set_phone_up(bool up) {
  phone_up_ = up;
  for (MenuCommand id : {ID_OPEN_SMS, ID_DELETE_PERSISTENT, ID_DELETE_SETTINGS, ID_LANGUAGE, ID_SMS_TOOL})
    action(id)->setEnabled(up);
  action(ID_OPEN_JAVA)->setEnabled(up && !java_running_);
}

void CMainFrame::set_java_running(bool running) {
  java_running_ = running;
  action(ID_OPEN_JAVA)->setEnabled(phone_up_ && !running);
}

void CMainFrame::language() {
  LanguageDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  QString package;
  int code = 0;
  if (!dialog.chosen(&package, &code)) return;
  if (!package.isEmpty() && package != settings_->current_package()) settings_->write_string("CurrentPackage", package);
  if (language_changed) language_changed(code);
}

void CMainFrame::run_shutdown() {
  ShutdownNoteDialog note(this);
  note.show();
  note.move(geometry().center() - note.rect().center());
  QApplication::processEvents();
  const int code = view_->view_shutdown();
  note.hide();
  if (quit) quit(code);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
  if (!shutting_down_) {
    shutting_down_ = true;
    run_shutdown();
  }
  e->accept();
}
