#include "shell/window/sms_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>

#include <algorithm>
#include <cstdio>

#include "host/services/emulator_report.h"
#include "shell/sms/sms_file.h"
#include "shell/window/emulator_settings.h"

namespace {

bool yes_no(QWidget* parent, const QString& text) {
  if (QGuiApplication::platformName() == "offscreen") {
    std::fprintf(stderr, "Emulator info: %s\n", qPrintable(text));
    return true;
  }
  return QMessageBox::question(parent, "Orvel Phone software", text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace

QString sms_file_save_name(const QString& chosen) {
  const int dot = chosen.lastIndexOf('.');
  const int slash = chosen.lastIndexOf('/');
  if (dot > slash && chosen.mid(dot) == ".sms") return chosen;
  return chosen + ".sms";
}

int sms_file_dialog(QWidget* parent, EmulatorSettings* settings, std::uint8_t* record, bool save) {
  QFileDialog dialog(parent, "Select SMS file(s) to send to emulator", settings->dir_sms());
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setNameFilters({"All (*.*)", "SMS Files (*.sms)"});
  dialog.selectNameFilter("SMS Files (*.sms)");
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  QString path = dialog.selectedFiles().first();
  settings->write_string("DirSMS", QFileInfo(path).absolutePath());
  if (!save) {
    if (sms_file_read(path.toLocal8Bit().constData(), record) == 0)
      EmulatorInfo("%s is an illegal file", path.toLocal8Bit().constData());
    return 1;
  }
  path = sms_file_save_name(path);
  if (QFileInfo::exists(path) && !yes_no(parent, QString("%1 already exists overwrite?").arg(path))) return 0;
  if (sms_file_write(path.toLocal8Bit().constData(), record) == 0) {
    EmulatorInfo("%s is an illegal file", path.toLocal8Bit().constData());
    return 0;
  }
  return 1;
}

SmsSettingsDialog::SmsSettingsDialog(EmulatorSettings* settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle("SMS Settings");
  auto* grid = new QGridLayout(this);
  ask_ = new QCheckBox("Ask every time", this);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, 100);
  ratio_ = new QLineEdit(this);
  grid->addWidget(ask_, 0, 0, 1, 3);
  grid->addWidget(new QLabel("Fails", this), 1, 0);
  grid->addWidget(slider_, 1, 1);
  grid->addWidget(new QLabel("Success", this), 1, 2);
  grid->addWidget(new QLabel("Success ratio", this), 2, 0);
  grid->addWidget(ratio_, 2, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  grid->addWidget(buttons, 3, 0, 1, 3);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ask_->setChecked(settings_->sms_ask());
  value_ = std::clamp(settings_->sms_ratio(), 0, 100);
  slider_->setValue(value_);
  ratio_->setText(QString::number(value_));
  connect(slider_, &QSlider::sliderReleased, this, [this] { ratio_->setText(QString::number(slider_->value())); });
  connect(ratio_, &QLineEdit::textEdited, this, [this] { ratio_edited(); });
}

void SmsSettingsDialog::ratio_edited() {
  bool ok = false;
  const uint v = ratio_->text().toUInt(&ok);
  if (!ok || v > 100) {
    if (QGuiApplication::platformName() == "offscreen")
      std::fprintf(stderr, "Emulator info: Settings must between 0 and 100\n");
    else
      QMessageBox::warning(this, "SMS Settings", "Settings must between 0 and 100");
    return;  // the previous value stays the dialog's value
  }
  value_ = static_cast<int>(v);
  slider_->setValue(value_);
}

void SmsSettingsDialog::accept() {
  settings_->write_int("SMS_Ask", ask_->isChecked() ? 1 : 0);
  settings_->write_int("SMS_Ratio", value_);
  QDialog::accept();
}
