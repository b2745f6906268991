#include "shell/window/emulator_settings.h"

#include <QDir>
#include <QFile>

EmulatorSettings::EmulatorSettings(const QString& home)
    : settings_(QSettings::IniFormat, QSettings::UserScope, "Orvel", "Z7K4 SDK"), home_(home) {
  if (home_.isEmpty()) home_ = QDir::currentPath();
}

int EmulatorSettings::read_int(const QString& name, int def) const {
  bool ok = false;
  int v = settings_.value(name, def).toInt(&ok);
  return ok ? v : def;
}

void EmulatorSettings::write_int(const QString& name, int value) {
  settings_.setValue(name, value);
  settings_.sync();
}

QString EmulatorSettings::read_string(const QString& name, const QString& def) const {
  const QVariant v = settings_.value(name, def);
  // INI text with commas reads back as a list; the value is the text as written.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(",");
  return v.toString();
}

void EmulatorSettings::write_string(const QString& name, const QString& value) {
  settings_.setValue(name, value);
  settings_.sync();
}

float EmulatorSettings::read_float(const QString& name, float def) const {
  QString text = read_string(name, QString::asprintf("%f", def));
  bool ok = false;
  float v = text.toFloat(&ok);
  return ok ? v : def;
}

void EmulatorSettings::write_float(const QString& name, float value) {
  write_string(name, QString::asprintf("%f", value));
}

float EmulatorSettings::scale_x() const {
  float v = read_float("ScaleX", 1.0f);
  return v == 0.0f ? 1.0f : v;
}

float EmulatorSettings::scale_y() const {
  float v = read_float("ScaleY", 1.0f);
  return v == 0.0f ? 1.0f : v;
}

void EmulatorSettings::write_scale(float x, float y) {
  write_float("ScaleX", x);
  write_float("ScaleY", y);
}

QString EmulatorSettings::dir_midlet() const { return read_string("DirMidlet", QDir::currentPath()); }

void EmulatorSettings::write_defaults(int window_right, int window_top) {
  auto put = [this](const char* name, const QVariant& value) {
    if (!settings_.contains(name)) settings_.setValue(name, value);
  };
  put("ScaleSim", 24);
  put("PcTestLink", 0);
  put("CurrentPackage", "A_package.ppm");
  put("VibraActive", 1);
  put("SoundActive", 2);
  put("Close_On_Debug", 1);
  put("TraceON", 1);
  put("TckTrace", 1);
  put("DirectHttp", 1);
  put("HttpAccess", 1);
  put("ProxyServer", "");
  put("ProxyBypass", "");
  put("SMS_Ask", 1);
  put("SMS_Ratio", 50);
  put("Status_on", 0);
  put("Status_x", window_right);
  put("Status_y", window_top);
  put("WindowLeft", 0);
  put("WindowTop", 0);
  put("ScaleX", QString::asprintf("%f", 1.0f));
  put("ScaleY", QString::asprintf("%f", 1.0f));
  put("DirSMS", home_);
  put("DirMidlet", QDir::currentPath());
  // The codes a new SIM image is made with.
  put("SimPin", "0958");
  put("SimPin2", "0958");
  put("SimPuk", "90817263");
  put("SimPuk2", "90817263");
  settings_.sync();
  // It holds the SIM's codes: the owner's alone.
  QFile::setPermissions(settings_.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
