#include "shell/window/sms_tool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "host/services/emulator_report.h"
#include "host/services/phone_heap.h"
#include "shell/sms/sms_file.h"
#include "shell/window/hex_edit.h"
#include "shell/window/sms_dialogs.h"
#include "shell/window/emulator_settings.h"

namespace {

std::vector<std::string> g_infos;

class SmsToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static QTemporaryDir config;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    static int argc = 1;
    static char name[] = "sms_tool_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    ASSERT_EQ(PhoneHeapCreate(), 1);
  }
  void SetUp() override {
    g_infos.clear();
    EmulatorReportHooks hooks;
    hooks.info_box = [](const char* text) { g_infos.emplace_back(text); };
    EmulatorReportSetHooks(hooks);
  }
  void TearDown() override { EmulatorReportSetHooks({}); }
  static bool reported(const std::string& text) {
    for (const std::string& s : g_infos)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  EmulatorSettings settings_;
};

TEST_F(SmsToolTest, TheSheetComposesTheSavedRecord) {
  SmsToolSheet sheet(&settings_);
  sheet.show();
  QTest::keyClicks(sheet.address(), "4930123");
  EXPECT_TRUE(g_infos.empty());
  sheet.service_centre()->setText("+4917000000");
  sheet.pages()->setCurrentIndex(1);
  sheet.text_box()->setFocus();
  QTest::keyClicks(sheet.text_box(), "hello");
  sheet.accept();
  const auto& r = sheet.model().saved();
  EXPECT_EQ(r[sms_mt::UDL], 5);
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 38, r.begin() + 43), (std::vector<std::uint8_t>{0xE8, 0x32, 0x9B, 0xFD, 0x06}));
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 19, r.begin() + 23), (std::vector<std::uint8_t>{7, 0x81, 0x94, 0x03}));
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 3, r.begin() + 5), (std::vector<std::uint8_t>{6, 0x91}));
  EXPECT_EQ(r[sms_mt::DCS], 0x12);  // class 2, 7-bit
  // The message stays composed for the next opening.
  EXPECT_EQ(sheet.text_box()->toPlainText(), "hello");
  // Clearing the address is reported.
  sheet.address()->selectAll();
  QTest::keyClick(sheet.address(), Qt::Key_Delete);
  EXPECT_TRUE(reported("Invalid number entered"));
  g_infos.clear();
  QTest::keyClicks(sheet.address(), "12-");
  EXPECT_TRUE(reported("Invalid number entered"));
}

TEST_F(SmsToolTest, TextsThatDoNotFitAreRefusedAndElementsToo) {
  SmsToolSheet sheet(&settings_);
  sheet.show();
  sheet.text_box()->setPlainText(QString(160, 'a'));
  EXPECT_EQ(sheet.model().text.size(), 160u);
  sheet.text_box()->setPlainText(QString(161, 'a'));
  EXPECT_EQ(sheet.text_box()->toPlainText().size(), 160);
  EXPECT_EQ(sheet.model().text.size(), 160u);
  sheet.run_editor = [](UdhElement* e) {
    *e = UdhElement::of_type(0x05);
    return true;
  };
  sheet.pages()->setCurrentIndex(2);
  for (QPushButton* b : sheet.findChildren<QPushButton*>())
    if (b->text() == "&Add") b->click();
  EXPECT_TRUE(reported("New userdata element can not be fitted into PDU"));
  // With a short text it goes in, and the tree shows it with its fields.
  sheet.text_box()->setPlainText("short");
  for (QPushButton* b : sheet.findChildren<QPushButton*>())
    if (b->text() == "&Add") b->click();
  ASSERT_EQ(sheet.tree()->topLevelItemCount(), 1);
  EXPECT_EQ(sheet.tree()->topLevelItem(0)->text(0), "Application port 16 bit");
  EXPECT_EQ(sheet.tree()->topLevelItem(0)->child(0)->text(0), "Destination port: 0");
  for (QPushButton* b : sheet.findChildren<QPushButton*>())
    if (b->text() == "&Add") b->click();
  EXPECT_TRUE(reported("New userdata element already exists"));
}

TEST_F(SmsToolTest, SwitchingToBinaryKeepsTheOtherPagesEdits) {
  SmsToolSheet sheet(&settings_);
  sheet.show();
  QTest::keyClicks(sheet.address(), "4930123");
  sheet.text_box()->setPlainText("hello");
  for (QRadioButton* r : sheet.findChildren<QRadioButton*>())
    if (r->text() == "Binary") r->click();
  EXPECT_EQ(sheet.address()->text(), "4930123");
  ASSERT_GE(sheet.hex()->length(), 5u);
  EXPECT_EQ(sheet.hex()->data()[0], 0xE8);  // the editor shows the model's bytes
  sheet.accept();
  EXPECT_EQ(sheet.model().originator, "4930123");
}

TEST_F(SmsToolTest, SaveNamesEndInTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/message", "/tmp/message.sms"},
      {"/tmp/message.sms", "/tmp/message.sms"},
      {"/tmp/message.SMS", "/tmp/message.SMS.sms"},
      {"/tmp/dir.x/message", "/tmp/dir.x/message.sms"},
      {"/tmp/message.txt", "/tmp/message.txt.sms"},
  };
  for (const auto& [chosen, want] : cases) EXPECT_EQ(sms_file_save_name(chosen), want) << chosen;
}

TEST_F(SmsToolTest, TheSettingsDialogKeepsTheRatioInRange) {
  settings_.write_int("SMS_Ask", 1);
  settings_.write_int("SMS_Ratio", 40);
  SmsSettingsDialog dialog(&settings_);
  dialog.show();
  EXPECT_TRUE(dialog.ask()->isChecked());
  EXPECT_EQ(dialog.ratio()->text(), "40");
  dialog.ratio()->clear();
  QTest::keyClicks(dialog.ratio(), "75");
  dialog.ask()->setChecked(false);
  dialog.ratio()->clear();
  QTest::keyClicks(dialog.ratio(), "75");
  QTest::keyClicks(dialog.ratio(), "0");  // 750: refused, 75 stays the dialog's value
  dialog.accept();
  EXPECT_FALSE(settings_.sms_ask());
  EXPECT_EQ(settings_.sms_ratio(), 75);
}

TEST_F(SmsToolTest, ExitEndsWithoutOk) {
  SmsToolSheet sheet(&settings_);
  QTimer::singleShot(0, &sheet, [&sheet] {
    for (QAction* a : sheet.findChildren<QAction*>())
      if (a->text() == "&Exit") a->trigger();
  });
  EXPECT_EQ(sheet.exec(), SmsToolSheet::kExitResult);
}

TEST_F(SmsToolTest, TheElementEditorsFields) {
  UdhElement e = UdhElement::of_type(0x0A);  // octets and hexadecimal fields
  UdhElementEditor editor(e);
  editor.show();
  editor.field(0)->clear();
  QTest::keyClicks(editor.field(0), "1234");
  EXPECT_EQ(editor.field(0)->text(), "123");  // a fourth digit is refused
  editor.field(1)->setText("");               // no number: 0
  editor.field(2)->setText("7g");             // as far as the hexadecimal digits go
  editor.field(3)->setText("zz");             // no digit: the field stays
  editor.accept();
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  EXPECT_EQ(editor.element().value[0], 123);
  EXPECT_EQ(editor.element().value[1], 0);
  EXPECT_EQ(editor.element().value[2], 7);
  EXPECT_EQ(editor.element().value[3], 0);
  // Above what one octet carries: refused at OK with a message.
  UdhElementEditor again(e);
  again.show();
  again.field(0)->setText("300");
  again.accept();
  EXPECT_NE(again.result(), QDialog::Accepted);
  EXPECT_TRUE(reported("must be at most 255"));
  // A new type keeps the values entered.
  again.field(0)->setText("9");
  again.type_list()->setCurrentIndex(again.type_list()->findData(0x05));
  EXPECT_EQ(again.field(0)->text(), "9");
  EXPECT_EQ(again.element().length, 4);
}

}  // namespace
