// The "Select language" dialog and the note shown while the emulator shuts down.
#pragma once

#include <QDialog>
#include <QString>

#include <array>

struct LanguageRow {
  const char* name;
  char prefix;
  int code;
};
constexpr int kLanguageRows = 16;
const std::array<LanguageRow, kLanguageRows>& language_table();
// The package file of a row: its prefix and "_package.ppm".
QString language_package(const LanguageRow& row);

class QListWidget;

class LanguageDialog : public QDialog {
 public:
  explicit LanguageDialog(QWidget* parent = nullptr);
  // After exec(): the chosen package (empty for none) and language code; false when OK came
  // without a selection or the dialog was cancelled.
  bool chosen(QString* package, int* code) const;
  void choose(int row);  // as a double click on that row
  QListWidget* list() const { return list_; }

 private:
  QListWidget* list_;
  QString package_;
  int code_ = 0;
  bool has_result_ = false;
};

class ShutdownNoteDialog : public QDialog {
 public:
  explicit ShutdownNoteDialog(QWidget* parent);
};
