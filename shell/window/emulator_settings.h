// The shell's user settings, kept by QSettings in INI form under "Orvel" / "Z7K4 SDK".
// Every write goes to the file at once. UI thread, except where noted.
#pragma once

#include <QSettings>
#include <QString>

class EmulatorSettings {
 public:
  // home: the emulator's home folder (the default of DirSMS).
  explicit EmulatorSettings(const QString& home = QString());

  int read_int(const QString& name, int def) const;
  void write_int(const QString& name, int value);
  QString read_string(const QString& name, const QString& def) const;
  void write_string(const QString& name, const QString& value);
  // Floats are stored as "%f" text; text that does not convert reads as the default.
  float read_float(const QString& name, float def) const;
  void write_float(const QString& name, float value);

  // A stored 0 (or a value that is not a number) becomes 1.0.
  float scale_x() const;
  float scale_y() const;
  void write_scale(float x, float y);

  int scale_sim() const { return read_int("ScaleSim", 24); }
  bool pc_test_link() const { return read_int("PcTestLink", 0) == 1; }
  QString current_package() const { return read_string("CurrentPackage", "A_package.ppm"); }
  bool vibra_active() const { return read_int("VibraActive", 1) != 0; }
  int sound_active() const { return read_int("SoundActive", 2); }
  bool close_on_debug() const { return read_int("Close_On_Debug", 1) != 0; }
  bool direct_http() const { return read_int("DirectHttp", 1) != 0; }
  int http_access() const { return read_int("HttpAccess", 1); }
  // The numeric host of the browser's built-in start page.
  QString browser_start_host() const { return read_string("BrowserStartHost", "10.11.12.13"); }
  bool sms_ask() const { return read_int("SMS_Ask", 1) != 0; }
  int sms_ratio() const { return read_int("SMS_Ratio", 50); }
  QString dir_sms() const { return read_string("DirSMS", home_); }
  QString dir_midlet() const;

  // Writes every value that is not there yet with its default, so the file lists them all.
  void write_defaults(int window_right, int window_top);
  QSettings& raw() { return settings_; }

 private:
  mutable QSettings settings_;
  QString home_;
};
