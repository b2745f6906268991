#include "shell/window/shell_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

const std::array<LanguageRow, kLanguageRows>& language_table() {
  static const std::array<LanguageRow, kLanguageRows> table = {{
      {"Arabic", 'I', 16},   {"Czech", 'M', 21},      {"Danish", 'A', 8},   {"English", 'A', 1},
      {"Farsi", 'S', 48},    {"Finnish", 'A', 10},    {"German", 'M', 2},   {"Greek", 'C', 11},
      {"Hebrew", 'I', 25},   {"Italian", 'C', 4},     {"Norwegian", 'A', 14}, {"Portuguese", 'C', 6},
      {"Russia", 'I', 15},   {"slovakia", 'M', 31},   {"Spanish", 'C', 5},  {"Swedish", 'A', 9},
  }};
  return table;
}

QString language_package(const LanguageRow& row) { return QString(QChar(row.prefix)) + "_package.ppm"; }

LanguageDialog::LanguageDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Select language");
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  for (const auto& row : language_table()) list_->addItem(row.name);
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  list_->setFocus();
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { choose(list_->currentRow()); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (list_->currentRow() >= 0) {
      choose(list_->currentRow());
    } else {
      accept();
    }
  });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    package_.clear();
    has_result_ = false;
    reject();
  });
}

void LanguageDialog::choose(int row) {
  if (row < 0 || row >= kLanguageRows) return;
  package_ = language_package(language_table()[row]);
  code_ = language_table()[row].code;
  has_result_ = true;
  accept();
}

bool LanguageDialog::chosen(QString* package, int* code) const {
  if (!has_result_) return false;
  *package = package_;
  *code = code_;
  return true;
}

ShutdownNoteDialog::ShutdownNoteDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Z7K4 SDK");
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel("Shutting down please wait .....", this);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  setModal(false);
}
