// The emulator's entry point: the command line, the window, and the simulation behind it.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "browser/app/download_page.h"
#include "browser/ua/user_agent.h"
#include "host/comm/comm_manager.h"
#include "host/esim/esim_config.h"
#include "host/esim/esim_startup.h"
#include "host/services/command_line.h"
#include "host/services/direct_http.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "host/services/java_runtime_port.h"
#include "host/services/midlet_launch.h"
#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "host/services/shell_profile.h"
#include "host/services/shell_services.h"
#include "host/services/tck_loop.h"
#include "platform/kernel/os_tick.h"
#include "mmi/apps/download/service_urls.h"
#include "mmi/apps/security/security_code.h"
#include "platform/servers/sim/sim_image.h"
#include "host/services/testsound.h"
#include "shell/handset_wiring.h"
#include "shell/sms/sms_file.h"
#include "shell/sms/sms_send_sim.h"
#include "shell/window/sms_dialogs.h"
#include "shell/window/emulator_settings.h"
#include "shell/window/http_settings_dialog.h"
#include "shell/window/main_frame.h"
#include "shell/window/speed_status.h"
#include "shell/window/tck_about.h"
#include "shell/window/ui_view.h"
#include "wap/servers/session_server.h"

namespace {

// The folder the settings' language package is found in: the current one, else the program's.
std::string working_directory(const std::string& package) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec && std::filesystem::exists(cwd / package, ec)) return cwd.string();
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) return exe.parent_path().string();
  return cwd.string();
}

// The product name of the version block, the window's title once it shows.
constexpr const char* kProductName = "Orvel Z7K4 SDK 1.0";

CMainFrame* g_frame = nullptr;
std::atomic<bool> g_terminate{false};

// A request to end (SIGTERM, SIGINT) closes the window like its close box, so the handset's
// state is saved.
void on_terminate(int) { g_terminate = true; }

bool close_main_window() {
  if (!g_frame) return false;
  QMetaObject::invokeMethod(g_frame, [] { g_frame->close(); }, Qt::QueuedConnection);
  return true;
}

// A phone-side request to end with an exit code of its own (the local content server's
// "exit"): the window closes as by its close box, so the state is saved, and the process then
// ends with that code. Any thread.
std::atomic<int> g_exit_code{-1};
void exit_emulator(int code) {
  g_exit_code = code;
  close_main_window();
}

// Boxes run on the UI thread; a report from another thread waits for the answer there.
void show_box(const char* text, bool error) {
  const QString t = QString::fromLocal8Bit(text);
  auto box = [t, error] {
    if (error)
      QMessageBox::critical(g_frame, "Orvel Phone software", t);
    else
      QMessageBox::information(g_frame, "Orvel Phone software", t);
  };
  if (QThread::currentThread() == qApp->thread()) {
    box();
  } else if (ShuttingDown()) {
    // The UI thread is waiting for the simulation to stop: a box there would never show.
    std::fprintf(stderr, "Emulator %s: %s\n", error ? "error" : "info", text);
  } else {
    QMetaObject::invokeMethod(qApp, box, Qt::BlockingQueuedConnection);
  }
}
void error_box(const char* text) { show_box(text, true); }
void info_box(const char* text) { show_box(text, false); }

// The relay reads a copy of the settings: the phone thread never reads the settings file.
void direct_http_configure(const EmulatorSettings& settings) {
  DirectHttpSettings s;
  s.enabled = settings.direct_http();
  s.access = settings.http_access();
  s.proxy_server = settings.read_string("ProxyServer", "").toStdString();
  s.proxy_bypass = settings.read_string("ProxyBypass", "").toStdString();
  s.command_line_proxy = command_line().http_proxy;
  DirectHttpConfigure(s);
}

// The notes of a test-kit run; any thread adds to it.
TckText g_tck_text;

bool offscreen() { return QGuiApplication::platformName() == "offscreen"; }

// Without a screen nobody can press OK: the notice goes to standard error instead.
void about_box(QWidget* parent) {
  if (offscreen()) {
    std::fprintf(stderr, "Emulator info: %s\n", qPrintable(about_text()));
    return;
  }
  AboutBox box(parent);
  box.exec();
}

// Qt's own chatter would mix with the emulator's reports on the standard streams.
void quiet_qt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
  // From the first moment: a request to end that comes while the start still waits (for a
  // debugger, say) ends that wait and the run, instead of killing the process half-started.
  std::signal(SIGTERM, on_terminate);
  std::signal(SIGINT, on_terminate);
  command_line_init(argc, argv);
  if (EmulatorFatalPending()) return StopCode();
  const CommandLine& c = command_line();
  EsimConfig& config = esim_handset_config();
  if (c.version) {
    std::printf("Z7K4 SDK %s\n", config.version);
    std::fflush(stdout);
    // The box needs a screen; on the offscreen platform the line above is all.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
      int qt_argc = 1;
      QApplication app(qt_argc, argv);
      about_box(nullptr);
    }
    return StopCode();
  }

  qInstallMessageHandler(quiet_qt);
  int qt_argc = 1;  // the emulator's options are its own: Qt sees none of them
  QApplication app(qt_argc, argv);
  QApplication::setApplicationName("Z7K4 SDK");
  QApplication::setOrganizationName("Orvel");

  const std::string package = EmulatorSettings().current_package().toStdString();
  SimulationSettings sim;
  sim.working_directory = working_directory(package);
  EmulatorSettings settings(QString::fromStdString(sim.working_directory));
  sim.trace_filter = trace_filter_split(settings.read_string(kProfileTraceFilter, "").toStdString());
  sim.trace_log = settings.read_int(kProfileTraceLog, 0) != 0;
  ShellSetWorkingDirectory(sim.working_directory);
  ShellSetPackageName(package);

  testsound_active_set(settings.sound_active());
  ua_set_start_host(settings.browser_start_host().toStdString().c_str());
  handset_games_score_key(settings.read_string("GamesScoreKey", "").toStdString());
  handset_service_codes(settings.read_string("ServiceCodeWarranty", "*#31847150").toStdString(),
                        settings.read_string("ServiceCodeOperator", "*#24183095").toStdString(),
                        settings.read_string("ServiceCodeClockStop", "*#381904173").toStdString());
  // The seven content service addresses: the operator's endpoints, settings of their own.
  for (std::size_t n = 0; n < MCD_SERVICE_COUNT; ++n) {
    const QString name = QString("ContentService%1").arg(n);
    const std::u16string& fallback = mcd_service_default(n);
    const QString value = settings.read_string(name, QString::fromUtf16(fallback.data(), static_cast<qsizetype>(fallback.size())));
    mcd_service_default_set(n, value.toStdU16String());
  }
  // The browser settings' download page (none unless the user gives one).
  browser_download_page_set(settings.read_string("DownloadPage", "").toStdU16String());
  handset_wire(config, settings.scale_sim(), settings.pc_test_link());
  // "-help" shows its text here and skips the rest of the start; the emulator runs on.
  SimulationInit(sim);

  // Without a screen for boxes (the offscreen platform) reports keep their console form.
  EmulatorReportHooks hooks;
  if (QGuiApplication::platformName() != "offscreen" && !EmulatorReportConsoleMode()) {
    hooks.error_box = error_box;
    hooks.info_box = info_box;
  }
  hooks.close_main_window = close_main_window;
  hooks.tck_add_text = [](const char* text) { g_tck_text.add(text); };
  g_tck_text.set_trace(settings.read_int("TckTrace", 1) != 0);
  direct_http_configure(settings);
  hooks.silence_tone = [] { testsound_tone(0, 0); };
  EmulatorReportSetHooks(hooks);

  CMainFrame frame(&settings, c.debugger, c.tck_cldc || c.tck_midp);
  g_frame = &frame;
  // The Sound menu: the output closes before the setting goes to 0 and opens after it is 2.
  frame.handlers[-ID_SOUND] = [] {
    testsound_off();
    testsound_active_set(0);
  };
  frame.handlers[ID_SOUND] = [] {
    testsound_active_set(kTestsoundActiveOn);
    testsound_on();
  };
  frame.handlers[ID_SPEED] = [&frame, &settings] {
    SpeedDialog dialog(settings.scale_sim(), &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    settings.write_int("ScaleSim", dialog.scale_sim());
    os_speed_set(dialog.scale_sim());
  };
  frame.handlers[ID_HTTP_CONNECTION] = [&frame, &settings] {
    HttpSettingsDialog dialog(&settings, &frame);
    if (dialog.exec() == QDialog::Accepted) direct_http_configure(settings);
  };
  frame.handlers[ID_ABOUT] = [&frame] { about_box(&frame); };
  // The switch is read on any thread: it follows the setting once the menu has flipped it.
  frame.handlers[ID_TCK_INFO_TOGGLE] = [&frame, &settings] {
    QMetaObject::invokeMethod(&frame, [&settings] { g_tck_text.set_trace(settings.read_int("TckTrace", 1) != 0); },
                              Qt::QueuedConnection);
  };
  std::unique_ptr<TckWindow> tck_window;
  if (c.tck_cldc || c.tck_midp) {
    tck_window = std::make_unique<TckWindow>(&g_tck_text, &frame);
    TckWindow* w = tck_window.get();
    w->winId();  // the window exists from the start, hidden
    frame.handlers[ID_TCK_INFO_WINDOW] = [&frame, w] {
      w->setVisible(!w->isVisible());
      frame.action(ID_TCK_INFO_WINDOW)->setChecked(w->isVisible());
    };
    QObject::connect(w->close_button(), &QPushButton::clicked, &frame,
                     [&frame] { frame.action(ID_TCK_INFO_WINDOW)->setChecked(false); });
  }
  CUIView* view = frame.view();
  view->stop_simulation = [] {
    sms_send_sim_shutdown();  // no answer may reach a phone that is going down
    EsimShutdown();
  };
  view->stop_code = [] { return static_cast<int>(StopCode()); };
  view->phone_up = [] { return PhoneUp(); };
  view->java_started = [] { return JavaStarted(); };
  view->console_mode = c.debugger;
  view->launch_jad = [](const QString& path) { return jad_launch(path.toStdString(), 0) != -1; };
  frame.handlers[ID_OPEN_JAVA] = [view] { view->open_java_file(); };

  // The send simulation reads a copy of its settings, made on the UI thread at start and
  // whenever a dialog changed them: the phone thread never waits for this thread.
  static std::mutex sms_settings_mutex;
  static SmsSendSettings sms_settings;
  static EmulatorSettings* sms_settings_source = &settings;
  static auto sms_settings_refresh = [] {
    EmulatorSettings& settings = *sms_settings_source;
    std::lock_guard<std::mutex> lock(sms_settings_mutex);
    sms_settings = {settings.sms_ask(), settings.sms_ratio(), settings.dir_sms().toStdString()};
  };
  sms_settings_refresh();
  // SMS files: opened from the menu or dropped on the view, each delivers its record.
  view->deliver_sms_file = [](const QString& path) { return sms_file_read(path.toLocal8Bit().constData(), nullptr) == 1; };
  frame.handlers[ID_OPEN_SMS] = [&frame, &settings] {
    if (PhoneUp()) sms_file_dialog(&frame, &settings, nullptr, false);
    sms_settings_refresh();
  };
  frame.handlers[ID_SMS_SETTINGS] = [&frame, &settings] {
    SmsSettingsDialog dialog(&settings, &frame);
    dialog.exec();
    sms_settings_refresh();
  };
  frame.handlers[ID_SMS_TOOL] = [view] {
    view->open_sms_tool();
    sms_settings_refresh();  // its Load and Save may have moved the SMS folder
  };
  SmsSendSimHooks sms_send;
  sms_send.settings = [] {
    std::lock_guard<std::mutex> lock(sms_settings_mutex);
    return sms_settings;
  };
  // The question runs on the UI thread; the timer thread never waits for the user.
  sms_send.ask = [](std::function<void(bool)> answer) {
    QMetaObject::invokeMethod(qApp, [answer] {
      const char* question = "Do you wish to simulate an SMS sending error?";
      if (QGuiApplication::platformName() == "offscreen") {
        std::fprintf(stderr, "Emulator info: %s\n", question);
        answer(false);
        return;
      }
      answer(QMessageBox::question(g_frame, "Orvel Phone software", question, QMessageBox::Yes | QMessageBox::No) ==
             QMessageBox::Yes);
    }, Qt::QueuedConnection);
  };
  sms_send_sim_hooks_set(sms_send);
  ShellJavaExitState java_exit;
  java_exit.close_on_debug = settings.read_int("Close_On_Debug", 1) != 0;
  java_exit.console_mode = c.debugger;
  java_exit.descriptor_given = !c.descriptor.empty();
  java_exit.close_main_window = [] { close_main_window(); };
  java_exit.clear_midlet_launched = [] {
    MidletLaunchedClear();
    JavaRunningClear();
  };
  ShellSetJavaExitState(java_exit);
  frame.quit = [](int code) {
    const int asked = g_exit_code.load();
    QCoreApplication::exit(asked >= 0 ? asked : code);
  };
  session_server_hooks().exit_emulator = exit_emulator;
  // The peer's shutdown request ends the process from the window's thread.
  CCommManager::instance().set_process_exit([](int code) {
    QMetaObject::invokeMethod(qApp, [code] {
      TckLoopStop();  // a thread still running would end the process abnormally
      std::exit(code);
    }, Qt::QueuedConnection);
  });
  settings.write_defaults(frame.x() + frame.width(), frame.y());
  SimCodes sim_codes;
  sim_codes.pin = settings.read_string("SimPin", "0958").toStdString();
  sim_codes.pin2 = settings.read_string("SimPin2", "0958").toStdString();
  sim_codes.puk = settings.read_string("SimPuk", "90817263").toStdString();
  sim_codes.puk2 = settings.read_string("SimPuk2", "90817263").toStdString();
  sim_default_codes_set(sim_codes);
  // The security code used when the EEPROM's factory code holds no five digits.
  const std::string default_code = settings.read_string("SecurityDefaultCode", SECURITY_DEFAULT_CODE).toStdString();
  if (!security_default_code_set(default_code.c_str()))
    std::fprintf(stderr, "SecurityDefaultCode: not 5 digits, %s is used\n", SECURITY_DEFAULT_CODE);
  if (c.on_top) frame.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  frame.show();
  frame.setWindowTitle(kProductName);

  // The status window is made hidden and shown only when the setting says 1.
  StatusSources status;
  status.java_heap = [](std::size_t* size, std::size_t* free) {
    // No machine, or one without its heap yet, cannot tell.
    JavaRuntimePort* java = JavaRuntime();
    if (!java) return false;
    *size = java->heap_size();
    *free = java->heap_free();
    return *size != 0;
  };
  status.phone_heap_size = [] { return PhoneHeapInitialSize(command_line().heap_size); };
  status.phone_heap_free = [] { return PhoneHeapBytesFree(); };
  status.http_status = [] { return DirectHttpStatusText(); };
  status.sound_command = [&frame] { frame.action(ID_SOUND)->trigger(); };
  status.vibra_command = [&frame] { frame.action(ID_VIBRA)->trigger(); };
  status.direct_http_changed = [&settings] { direct_http_configure(settings); };
  StatusWindow status_window(&settings, status, QPoint(frame.x() + frame.width(), frame.y()), &frame);
  status_window.setWindowFlag(Qt::Tool, true);
  QObject::connect(&status_window, &StatusWindow::visibility_changed, &frame,
                   [&frame](bool visible) { frame.action(ID_SHOW_STATUS)->setChecked(visible); });
  frame.handlers[ID_SHOW_STATUS] = [&settings, &status_window] {
    const bool show = !status_window.isVisible();
    settings.write_int("Status_on", show ? 1 : 0);
    status_window.setVisible(show);
  };
  frame.action(ID_SHOW_STATUS)->setChecked(false);
  if (settings.read_int("Status_on", 0) == 1) status_window.show();

  SimulationMainThreadStart(&config);
  std::printf("Emulator start: %s\n", command_line_text().c_str());
  std::fflush(stdout);

  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // A fatal report made before the window could act, or a request to end.
    if (g_terminate.exchange(false) || EmulatorFatalPending()) frame.close();
    frame.set_phone_up(PhoneUp());
    frame.set_java_running(JavaStarted());
  });
  watch.start(100);

  const int code = app.exec();
  DirectHttpShutdown();  // a worker still running is cancelled and joined
  g_frame = nullptr;
  EmulatorReportSetHooks({});
  return code;
}
