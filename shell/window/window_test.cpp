#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QTemporaryDir>

#include <algorithm>
#include <array>

#include "host/comm/comm_manager.h"
#include "shell/window/emulator_settings.h"
#include "shell/window/main_frame.h"
#include "shell/window/shell_dialogs.h"
#include "shell/window/skin_layout.h"
#include "shell/window/ui_view.h"
#include "shell/window/virtual_keys.h"

namespace {

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static QTemporaryDir config;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    static int argc = 1;
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    EmulatorSettings().raw().clear();
    while (CCommManager::instance().queue().pop()) {
    }
  }
  std::vector<Packet> queued() {
    std::vector<Packet> out;
    while (auto n = CCommManager::instance().queue().pop()) out.push_back(n->packet);
    return out;
  }
};

TEST_F(WindowTest, PcKeysFollowTheKeypadLayoutAndLettersPressRepeatedly) {
  EXPECT_EQ(pc_key_table().size(), 59u);
  struct {
    int vk, key, presses;
  } cases[] = {{'1', 7, 1}, {103, 1, 1}, {'7', 1, 1}, {'0', 10, 1}, {'S', 7, 4}, {'C', 2, 3},
               {'Z', 9, 4}, {27, 13, 1}, {32, 33, 1}, {13, 14, 1}, {8, 15, 1}, {106, 12, 1}};
  for (auto c : cases) {
    const PcKeyRow* row = pc_key_find(c.vk);
    ASSERT_NE(row, nullptr) << c.vk;
    EXPECT_EQ(row->key, c.key) << c.vk;
    EXPECT_EQ(row->presses, c.presses) << c.vk;
  }
  EXPECT_EQ(pc_key_find(112), nullptr);
  for (const auto& k : skin_key_table())
    for (const auto& p : k.points) {
      ASSERT_GE(p.x, k.left);
      ASSERT_LE(p.x, k.right);
      ASSERT_GE(p.y, k.top);
      ASSERT_LE(p.y, k.bottom);
    }
}

TEST_F(WindowTest, SettingsDefaultsAndBadScales) {
  EmulatorSettings s;
  EXPECT_EQ(s.scale_sim(), 24);
  EXPECT_EQ(s.current_package(), "A_package.ppm");
  s.write_string("ScaleX", "0.000000");
  s.write_string("ScaleY", "abc");
  EXPECT_FLOAT_EQ(s.scale_x(), 1.0f);
  EXPECT_FLOAT_EQ(s.scale_y(), 1.0f);
  s.write_defaults(900, 10);
  for (const char* name : {"ScaleSim", "CurrentPackage", "VibraActive", "SoundActive", "Close_On_Debug", "TraceON",
                           "TckTrace", "DirectHttp", "HttpAccess", "ProxyServer", "ProxyBypass", "SMS_Ask", "SMS_Ratio",
                           "Status_on", "Status_x", "Status_y", "WindowLeft", "WindowTop", "ScaleX", "ScaleY", "DirSMS",
                           "DirMidlet", "SimPin", "SimPin2", "SimPuk", "SimPuk2", "PcTestLink"})
    EXPECT_TRUE(s.raw().contains(name)) << name;
  EXPECT_EQ(s.read_int("PcTestLink", 7), 0) << "other devices may not call the phone by default";
  EXPECT_EQ(QFile::permissions(s.raw().fileName()) & 0x0077, 0) << "the settings hold the SIM's codes";
  EXPECT_EQ(s.read_string("ScaleY", ""), "abc") << "present values are kept";
}

TEST_F(WindowTest, FramePositionIsKeptOnlyInsideTheDesktop) {
  const QRect desktop(0, 0, 1920, 1080);
  const QPoint centre((1920 - 520) / 2, (1080 - 800) / 2);
  EXPECT_EQ(CMainFrame::initial_position({0, 0}, desktop), centre);
  EXPECT_EQ(CMainFrame::initial_position({100, 300}, desktop), centre) << "within 800 of the bottom";
  EXPECT_EQ(CMainFrame::initial_position({100, 200}, desktop), QPoint(100, 200));
  EXPECT_EQ(CMainFrame::initial_position({1920, 100}, desktop), centre);
}

TEST_F(WindowTest, ResizeTogglesBetweenFullAndHalfSize) {
  EmulatorSettings s;
  CUIView view(&s);
  EXPECT_EQ(view.view_size(), QSize(330, 741));
  EXPECT_EQ(view.lcd_rect(), QRect(QPoint(72, 198), QPoint(263, 327)));
  view.view_resize();
  EXPECT_EQ(view.view_size(), QSize(165, 370));
  EXPECT_FLOAT_EQ(s.scale_x(), 2.0f);
  view.view_resize();
  EXPECT_EQ(view.view_size(), QSize(330, 741));
  s.write_scale(1.5f, 1.5f);
  CUIView odd(&s);
  odd.view_resize();
  EXPECT_FLOAT_EQ(odd.scale_x(), 1.5f);
  EXPECT_EQ(odd.regions().size(), 19u);
}

// Drops reach the launcher only once the phone is up, outside console mode and while no
// MIDlet runs; only the first file counts and a ".jar" is ignored.
TEST_F(WindowTest, DroppedDescriptorsStartOnlyWhenTheLauncherMayTakeThem) {
  EmulatorSettings s;
  CUIView view(&s);
  bool up = false, running = false;
  std::vector<QString> launched;
  view.phone_up = [&] { return up; };
  view.java_started = [&] { return running; };
  view.launch_jad = [&](const QString& path) {
    launched.push_back(path);
    running = true;  // the start sets the Java-started flag
    return true;
  };
  auto drop = [&](std::vector<QString> files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(f));
    mime.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the view, as the window system's drop on it would arrive.
    static_cast<QObject&>(view).event(&event);
  };
  drop({"/tmp/a.jad"});
  EXPECT_TRUE(launched.empty()) << "before the phone is up";
  up = true;
  drop({"/tmp/a.jar"});
  EXPECT_TRUE(launched.empty()) << "a JAR is not a descriptor";
  drop({"/tmp/a.JAD", "/tmp/b.jad"});
  EXPECT_EQ(launched, std::vector<QString>{"/tmp/a.JAD"});
  drop({"/tmp/b.jad"});
  EXPECT_EQ(launched.size(), 1u) << "a second drop while the MIDlet runs";
  running = false;
  view.console_mode = true;
  drop({"/tmp/c.jad"});
  EXPECT_EQ(launched.size(), 1u) << "console mode takes no descriptors";
  view.console_mode = false;
  drop({"/tmp/c.jad"});
  EXPECT_EQ(launched.size(), 2u);
}

TEST_F(WindowTest, ClickOnAKeyPressesItAndReleaseAnywhereReleasesIt) {
  EmulatorSettings s;
  CUIView view(&s);
  const auto& five = skin_key_table()[11];
  ASSERT_EQ(five.key, 5);
  const QPoint centre((five.left + five.right) / 2, (five.top + five.bottom) / 2);
  EXPECT_TRUE(view.view_hit_test(centre, true, true));
  EXPECT_TRUE(view.regions()[11].pressed);
  EXPECT_FALSE(view.view_hit_test(QPoint(5, 5), true, false)) << "released off the key";
  EXPECT_FALSE(view.regions()[11].pressed);
  EXPECT_EQ(queued(), (std::vector<Packet>{make_key_packet(5, true), make_key_packet(5, false)}));
  EXPECT_FALSE(view.view_hit_test(QPoint(5, 5), true, true));
  EXPECT_TRUE(queued().empty()) << "a click off the keys sends nothing";
}

TEST_F(WindowTest, LettersBecomePressReleasePairs) {
  EmulatorSettings s;
  CUIView view(&s);
  view.view_key_event('S', true, true);
  auto q = queued();
  ASSERT_EQ(q.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], make_key_packet(7, i % 2 == 0)) << i;
  view.view_key_event('S', false, true);
  q = queued();
  ASSERT_EQ(q.size(), 8u);
  for (const auto& p : q) EXPECT_EQ(p, make_key_packet(7, false)) << "the key up sends only releases";
}

// The PC keyboard's keys as the platform delivers them, with their time stamps; the X server
// repeats a held key as a release and a press of one time, not always marked as a repeat.
void key(CUIView& view, QEvent::Type type, int qt_key, quint64 time, bool repeat = false) {
  QKeyEvent e(type, qt_key, Qt::NoModifier, QString(), repeat);
  e.setTimestamp(time);
  QApplication::sendEvent(&view, &e);
}

// Return pressed in the file dialog closes it: its release and repeats come to the view, and the
// handset's Send (Return) must not go down from them; the view's own presses still do.
TEST_F(WindowTest, AKeyPressedInAnotherWindowNeverReachesTheHandset) {
  EmulatorSettings s;
  CUIView view(&s);
  const int send = pc_key_find(13)->key;
  const auto down = [&](bool pressed) { return make_key_packet(static_cast<std::uint8_t>(send), pressed); };
  struct Step {
    QEvent::Type type;
    quint64 time;
    bool repeat;
    std::vector<Packet> sent;
  };
  const Step steps[] = {
      // The dialog's key: its repeats (marked, then not) and its release.
      {QEvent::KeyRelease, 100, true, {}},
      {QEvent::KeyPress, 100, true, {}},
      {QEvent::KeyRelease, 140, false, {}},
      {QEvent::KeyPress, 140, false, {}},
      {QEvent::KeyRelease, 180, false, {}},
      // A press of the view's own, repeated by pairs the platform did not mark: the handset
      // sees the key as it did before (released and pressed again), and then released.
      {QEvent::KeyPress, 500, false, {down(true)}},
      {QEvent::KeyPress, 540, false, {}},
      {QEvent::KeyRelease, 580, false, {down(false)}},
      {QEvent::KeyPress, 580, false, {down(true)}},
      {QEvent::KeyRelease, 700, false, {down(false)}},
      {QEvent::KeyRelease, 800, false, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time);
    key(view, step.type, Qt::Key_Return, step.time, step.repeat);
    EXPECT_EQ(queued(), step.sent) << (step.type == QEvent::KeyPress ? "press" : "release");
  }
}

// A key held when a dialog takes the keyboard (its release then goes to the dialog) is released
// as the view loses the keyboard; the late release that finds its way back sends nothing.
TEST_F(WindowTest, KeysHeldWhenTheViewLosesTheKeyboardAreReleased) {
  EmulatorSettings s;
  CUIView view(&s);
  const auto packet = [](int vk, bool pressed) { return make_key_packet(static_cast<std::uint8_t>(pc_key_find(vk)->key), pressed); };
  key(view, QEvent::KeyPress, Qt::Key_Return, 10);
  key(view, QEvent::KeyPress, Qt::Key_Down, 20);
  EXPECT_EQ(queued(), (std::vector<Packet>{packet(13, true), packet(40, true)}));
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(&view, &out);
  auto released = queued();
  std::sort(released.begin(), released.end());
  std::vector<Packet> want{packet(13, false), packet(40, false)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(released, want);
  key(view, QEvent::KeyRelease, Qt::Key_Return, 30);
  EXPECT_TRUE(queued().empty());
  key(view, QEvent::KeyPress, Qt::Key_Return, 40);
  EXPECT_EQ(queued(), std::vector<Packet>{packet(13, true)}) << "a new press goes down again";
}

TEST_F(WindowTest, LcdIsPaintedFromFramesWithTheLight) {
  EmulatorSettings s;
  CUIView view(&s);
  view.lcd_set_size(96, 65);
  std::array<std::uint8_t, 864> frame{};
  frame[0] = 0x01;  // pixel (0, 0) dark
  view.lcd_update(frame.data(), 1.0f);
  QImage shot = view.grab().toImage();
  const QRect r = view.lcd_rect();
  const QColor dark = shot.pixelColor(r.left(), r.top());
  const QColor lit = shot.pixelColor(r.left() + 4, r.top() + 4);
  EXPECT_EQ(dark, QColor(0, 0, 0));
  EXPECT_NE(lit, dark);
  view.lcd_update(frame.data(), 2.0f);
  QColor bright = view.grab().toImage().pixelColor(r.left() + 4, r.top() + 4);
  EXPECT_EQ(bright.red(), std::min(255, lit.red() * 307 / 256));
  EXPECT_EQ(bright.green(), std::min(255, lit.green() * 307 / 256));
}

TEST_F(WindowTest, LanguageRowsGiveTheirPackages) {
  LanguageDialog d;
  EXPECT_EQ(d.list()->count(), 16);
  d.choose(1);
  QString package;
  int code = 0;
  ASSERT_TRUE(d.chosen(&package, &code));
  EXPECT_EQ(package, "M_package.ppm");
  EXPECT_EQ(code, 21);
  LanguageDialog none;
  EXPECT_FALSE(none.chosen(&package, &code));
}

}  // namespace
