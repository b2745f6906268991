// The "SMS tool": a modal sheet of three pages that composes an SMS for the handset (sender,
// flags and time stamp; text or bytes and coding; user-data-header elements), with its own
// Load, Save, Import and Exit menu. It edits one SmsMessageModel, which lives as long as the
// sheet (a member of the view), so the message stays composed between openings. UI thread.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include <array>
#include <cstdint>

#include "shell/sms/sms_message_model.h"

class EmulatorSettings;
class HexEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;

// An edit box with an input mode: 1 decimal digits up to 3, 2 decimal digits up to 5, any
// other mode any text.
class DigitEdit : public QLineEdit {
 public:
  explicit DigitEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  void set_mode(int mode);
  int mode() const { return mode_; }

 private:
  int mode_ = 0;
};

// The element editor: the type list and one labelled DigitEdit per field.
class UdhElementEditor : public QDialog {
 public:
  UdhElementEditor(const UdhElement& element, QWidget* parent = nullptr);
  const UdhElement& element() const { return element_; }
  void accept() override;
  QComboBox* type_list() const { return types_; }
  DigitEdit* field(int n) const { return edits_[static_cast<std::size_t>(n)]; }

 private:
  void to_window();
  // False (with a message) when a decimal field holds more than its octets carry.
  bool from_window();
  UdhElement element_;
  QComboBox* types_;
  std::array<QLabel*, UDH_FIELDS_MAX> labels_{};
  std::array<DigitEdit*, UDH_FIELDS_MAX> edits_{};
};

class SmsToolSheet : public QDialog {
 public:
  static constexpr int kExitResult = 3;

  SmsToolSheet(EmulatorSettings* settings, QWidget* parent = nullptr);
  SmsMessageModel& model() { return model_; }
  // Every page from the model, or one page.
  void refresh();
  void refresh_properties();
  void refresh_data();
  void refresh_header();
  // OK and Apply: every page's values into the model.
  void apply();
  void accept() override;

  // The sheet's menu commands (also reached from its menu bar).
  void load();
  void save();
  void import_pdu();

  QLineEdit* service_centre() const { return service_centre_; }
  QLineEdit* address() const { return address_; }
  QPlainTextEdit* text_box() const { return text_; }
  HexEdit* hex() const { return hex_; }
  QComboBox* coding_list() const { return coding_; }
  QTreeWidget* tree() const { return tree_; }
  QTabWidget* pages() const { return tabs_; }
  // The element editor's run; tests replace it.
  std::function<bool(UdhElement* element)> run_editor;

 private:
  void address_edited(QLineEdit* box, bool service_centre);
  void text_changed();
  void lists_changed();
  void mode_changed(bool text_mode);
  void element_add();
  void element_remove();
  void element_edit();
  int selected_element() const;
  void mark_changed();

  EmulatorSettings* settings_;
  SmsMessageModel model_;
  std::array<std::uint8_t, SMS_RECORD_SIZE> record_buffer_{};
  bool text_mode_ = true;
  bool refreshing_ = false;
  QTabWidget* tabs_;
  QPushButton* apply_button_;
  // Page "SMS properties".
  QLineEdit* service_centre_;
  QDateEdit* date_;
  QTimeEdit* time_;
  QLineEdit* address_;
  QCheckBox* no_more_;
  QCheckBox* status_report_;
  QCheckBox* reply_path_;
  QCheckBox* header_;
  QComboBox* validity_;
  // Page "SMS User Data".
  QComboBox* coding_;
  QComboBox* class_;
  QLineEdit* data_size_;
  QRadioButton* text_radio_;
  QRadioButton* binary_radio_;
  QCheckBox* preserve_;
  QStackedWidget* data_stack_;
  QPlainTextEdit* text_;
  HexEdit* hex_;
  QString shown_text_;
  // Page "SMS User Data Header".
  QLabel* header_size_;
  QTreeWidget* tree_;
  QPushButton* remove_;
  QPushButton* edit_;
};
