// The SMS file dialogs (open and save) and the "SMS Settings" dialog. UI thread.
#pragma once

#include <QDialog>

#include <cstdint>

class EmulatorSettings;
class QCheckBox;
class QLineEdit;
class QSlider;

// Open: delivers the chosen SMS file (no target) or reads it into target; save: writes
// record (".sms" appended when missing, a Yes/No box before overwriting). Returns 1 on OK
// (also when the file turned out illegal, which is reported) and 0 otherwise.
int sms_file_dialog(QWidget* parent, EmulatorSettings* settings, std::uint8_t* record, bool save);
// The save dialog's name rule: ".sms" appended unless the name ends in it exactly.
QString sms_file_save_name(const QString& chosen);

class SmsSettingsDialog : public QDialog {
 public:
  SmsSettingsDialog(EmulatorSettings* settings, QWidget* parent = nullptr);
  void accept() override;
  QCheckBox* ask() const { return ask_; }
  QLineEdit* ratio() const { return ratio_; }

 private:
  void ratio_edited();
  EmulatorSettings* settings_;
  QCheckBox* ask_;
  QSlider* slider_;
  QLineEdit* ratio_;
  int value_ = 0;
};
