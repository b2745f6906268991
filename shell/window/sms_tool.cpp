#include "shell/window/sms_tool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "host/services/emulator_report.h"
#include "shell/window/emulator_settings.h"
#include "shell/window/hex_edit.h"
#include "shell/window/sms_dialogs.h"

namespace {

constexpr int kAddressChars = 60;
constexpr int kElementRole = Qt::UserRole + 1;

bool ask_yes_no(QWidget* parent, const QString& caption, const QString& text) {
  if (QGuiApplication::platformName() == "offscreen") {
    std::fprintf(stderr, "Emulator info: %s\n", qPrintable(text));
    return true;
  }
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString field_text(const UdhElement& e, int f) {
  const std::uint8_t kind = e.type.field[static_cast<std::size_t>(f)].kind;
  return kind == UDH_FIELD_HEX ? QString::asprintf("%02x", e.value[static_cast<std::size_t>(f)] & 0xFF)
                               : QString::number(e.value[static_cast<std::size_t>(f)]);
}

std::u16string to_u16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }
QString from_u16(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// ---- DigitEdit ----

void DigitEdit::set_mode(int mode) {
  mode_ = mode;
  if (mode == UDH_FIELD_OCTET || mode == UDH_FIELD_WORD) {
    const int digits = mode == UDH_FIELD_OCTET ? 3 : 5;
    setValidator(new QRegularExpressionValidator(QRegularExpression(QString("[0-9]{0,%1}").arg(digits)), this));
    setMaxLength(digits);
  } else {
    setValidator(nullptr);
    setMaxLength(32767);
  }
}

// ---- the element editor ----

UdhElementEditor::UdhElementEditor(const UdhElement& element, QWidget* parent) : QDialog(parent), element_(element) {
  setWindowTitle("User data element editor");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("User data element type", this), 0, 0);
  types_ = new QComboBox(this);
  for (const UdhElementType& t : udh_element_types()) types_->addItem(t.name, t.iei);
  grid->addWidget(types_, 0, 1);
  for (std::size_t f = 0; f < UDH_FIELDS_MAX; ++f) {
    labels_[f] = new QLabel("Data 1", this);
    edits_[f] = new DigitEdit(this);
    grid->addWidget(labels_[f], static_cast<int>(f) + 1, 0);
    grid->addWidget(edits_[f], static_cast<int>(f) + 1, 1);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  grid->addWidget(buttons, static_cast<int>(UDH_FIELDS_MAX) + 1, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  const int index = types_->findData(element_.id);
  types_->setCurrentIndex(index >= 0 ? index : 0);
  if (index < 0) element_.set_type(static_cast<std::uint8_t>(types_->currentData().toInt()));
  connect(types_, &QComboBox::currentIndexChanged, this, [this](int) {
    from_window();
    const auto values = element_.value;
    element_.set_type(static_cast<std::uint8_t>(types_->currentData().toInt()));
    element_.value = values;  // what was entered stays
    to_window();
  });
  to_window();
}

void UdhElementEditor::to_window() {
  for (std::size_t f = 0; f < UDH_FIELDS_MAX; ++f) {
    const bool shown = f < element_.type.fields;
    labels_[f]->setVisible(shown);
    edits_[f]->setVisible(shown);
    if (!shown) continue;
    labels_[f]->setText(element_.type.field[f].label);
    edits_[f]->set_mode(element_.type.field[f].kind);
    edits_[f]->setText(field_text(element_, static_cast<int>(f)));
  }
}

bool UdhElementEditor::from_window() {
  for (std::size_t f = 0; f < element_.type.fields; ++f) {
    const std::uint8_t kind = element_.type.field[f].kind;
    const QString text = edits_[f]->text();
    if (kind == UDH_FIELD_HEX) {
      // At most the first two characters, as far as they are hexadecimal digits.
      int value = 0, digits = 0;
      for (; digits < 2 && digits < text.size(); ++digits) {
        const int d = QString(text[digits]).toInt(nullptr, 16);
        if (!text[digits].isLetterOrNumber() || (d == 0 && text[digits] != '0')) break;
        value = value * 16 + d;
      }
      if (digits > 0) element_.value[f] = static_cast<std::uint16_t>(value);
      continue;
    }
    bool ok = false;
    const long value = text.toLong(&ok, 10);
    const long limit = kind == UDH_FIELD_OCTET ? 255 : 65535;
    if (ok && value > limit) {
      EmulatorInfo("%s must be at most %ld", element_.type.field[f].label, limit);
      return false;
    }
    element_.value[f] = static_cast<std::uint16_t>(ok ? value : 0);
  }
  return true;
}

void UdhElementEditor::accept() {
  if (from_window()) QDialog::accept();
}

// ---- the sheet ----

SmsToolSheet::SmsToolSheet(EmulatorSettings* settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setWindowTitle("SMS tool");
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  QMenu* menu = bar->addMenu("&File");
  connect(menu->addAction("&Load"), &QAction::triggered, this, &SmsToolSheet::load);
  connect(menu->addAction("&Save"), &QAction::triggered, this, &SmsToolSheet::save);
  connect(menu->addAction("&Import"), &QAction::triggered, this, &SmsToolSheet::import_pdu);
  connect(menu->addAction("&Exit"), &QAction::triggered, this, [this] { done(kExitResult); });
  outer->setMenuBar(bar);
  tabs_ = new QTabWidget(this);
  outer->addWidget(tabs_);

  // Page "SMS properties".
  auto* p1 = new QWidget;
  auto* l1 = new QVBoxLayout(p1);
  auto* sender = new QGroupBox("Sender information", p1);
  auto* f1 = new QFormLayout(sender);
  service_centre_ = new QLineEdit(sender);
  service_centre_->setMaxLength(kAddressChars);
  date_ = new QDateEdit(sender);
  date_->setDisplayFormat("yyyy-MM-dd");
  time_ = new QTimeEdit(sender);
  time_->setDisplayFormat("HH:mm:ss");
  address_ = new QLineEdit(sender);
  address_->setMaxLength(kAddressChars);
  auto* stamp = new QHBoxLayout;
  stamp->addWidget(date_);
  stamp->addWidget(time_);
  f1->addRow("Service Centre", service_centre_);
  f1->addRow("Service Centre time stamp", stamp);
  f1->addRow("Address", address_);
  l1->addWidget(sender);
  auto* params = new QGroupBox("Message parameters", p1);
  auto* f2 = new QVBoxLayout(params);
  no_more_ = new QCheckBox("No more messages to send", params);
  status_report_ = new QCheckBox("Status report request", params);
  reply_path_ = new QCheckBox("Reply path", params);
  header_ = new QCheckBox("User data header", params);
  validity_ = new QComboBox(params);
  validity_->addItems({"Not present", "Integer", "Undefined", "Semi octet"});
  for (QWidget* w : std::initializer_list<QWidget*>{no_more_, status_report_, reply_path_, header_}) f2->addWidget(w);
  f2->addWidget(new QLabel("Validity period format", params));
  f2->addWidget(validity_);
  l1->addWidget(params);
  tabs_->addTab(p1, "SMS properties");
  connect(address_, &QLineEdit::textEdited, this, [this] { address_edited(address_, false); });
  connect(service_centre_, &QLineEdit::textEdited, this, [this] { address_edited(service_centre_, true); });
  for (QCheckBox* c : {no_more_, status_report_, reply_path_, header_})
    connect(c, &QCheckBox::toggled, this, [this] { mark_changed(); });
  connect(date_, &QDateEdit::dateChanged, this, [this] { mark_changed(); });
  connect(time_, &QTimeEdit::timeChanged, this, [this] { mark_changed(); });
  connect(validity_, &QComboBox::currentIndexChanged, this, [this] { mark_changed(); });

  // Page "SMS User Data".
  auto* p2 = new QWidget;
  auto* l2 = new QVBoxLayout(p2);
  auto* info = new QGroupBox("Data information", p2);
  auto* f3 = new QFormLayout(info);
  coding_ = new QComboBox(info);
  coding_->addItems({"7 Bit", "8 Bit", "UCS2"});
  class_ = new QComboBox(info);
  class_->addItems({"Class 0", "Class 1", "Class 2", "Class 3"});
  data_size_ = new QLineEdit(info);
  data_size_->setReadOnly(true);
  f3->addRow("Data coding scheme", coding_);
  f3->addRow("Class information", class_);
  f3->addRow("Data size", data_size_);
  l2->addWidget(info);
  auto* data = new QGroupBox("Data", p2);
  auto* f4 = new QGridLayout(data);
  text_radio_ = new QRadioButton("Text", data);
  binary_radio_ = new QRadioButton("Binary", data);
  preserve_ = new QCheckBox("Preserve binary", data);
  data_stack_ = new QStackedWidget(data);
  text_ = new QPlainTextEdit(data_stack_);
  hex_ = new HexEdit(data_stack_);
  data_stack_->addWidget(text_);
  data_stack_->addWidget(hex_);
  f4->addWidget(text_radio_, 0, 0);
  f4->addWidget(binary_radio_, 0, 1);
  f4->addWidget(preserve_, 0, 2);
  f4->addWidget(data_stack_, 1, 0, 1, 3);
  l2->addWidget(data);
  tabs_->addTab(p2, "SMS User Data");
  text_radio_->setChecked(true);
  connect(text_, &QPlainTextEdit::textChanged, this, &SmsToolSheet::text_changed);
  connect(coding_, &QComboBox::currentIndexChanged, this, &SmsToolSheet::lists_changed);
  connect(class_, &QComboBox::currentIndexChanged, this, &SmsToolSheet::lists_changed);
  connect(preserve_, &QCheckBox::toggled, this, [this](bool on) { model_.preserve_binary = on; });
  connect(text_radio_, &QRadioButton::clicked, this, [this] { mode_changed(true); });
  connect(binary_radio_, &QRadioButton::clicked, this, [this] { mode_changed(false); });

  // Page "SMS User Data Header".
  auto* p3 = new QWidget;
  auto* l3 = new QGridLayout(p3);
  header_size_ = new QLabel(p3);
  tree_ = new QTreeWidget(p3);
  tree_->setHeaderHidden(true);
  auto* add = new QPushButton("&Add", p3);
  remove_ = new QPushButton("&Remove", p3);
  edit_ = new QPushButton("&Edit", p3);
  l3->addWidget(new QLabel("User data header size", p3), 0, 0);
  l3->addWidget(header_size_, 0, 1);
  l3->addWidget(tree_, 1, 0, 1, 3);
  l3->addWidget(add, 2, 0);
  l3->addWidget(remove_, 2, 1);
  l3->addWidget(edit_, 2, 2);
  tabs_->addTab(p3, "SMS User Data Header");
  connect(add, &QPushButton::clicked, this, &SmsToolSheet::element_add);
  connect(remove_, &QPushButton::clicked, this, &SmsToolSheet::element_remove);
  connect(edit_, &QPushButton::clicked, this, &SmsToolSheet::element_edit);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { edit_->setEnabled(selected_element() >= 0); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  apply_button_ = buttons->button(QDialogButtonBox::Apply);
  apply_button_->setEnabled(false);  // until a page changes
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &SmsToolSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(apply_button_, &QPushButton::clicked, this, [this] {
    apply();
    apply_button_->setEnabled(false);
  });
  run_editor = [this](UdhElement* element) {
    UdhElementEditor editor(*element, this);
    if (editor.exec() != QDialog::Accepted) return false;
    *element = editor.element();
    return true;
  };
  refresh();
}

void SmsToolSheet::mark_changed() {
  if (!refreshing_) apply_button_->setEnabled(true);
}

void SmsToolSheet::refresh() {
  refresh_properties();
  refresh_data();
  refresh_header();
}

void SmsToolSheet::refresh_properties() {
  refreshing_ = true;
  service_centre_->setText(QString::fromStdString(model_.service_centre));
  address_->setText(QString::fromStdString(model_.originator));
  date_->setDate(QDate(model_.date.year, model_.date.month, model_.date.day));
  time_->setTime(QTime(model_.time.hour, model_.time.minute, model_.time.second));
  no_more_->setChecked(model_.no_more_messages);
  status_report_->setChecked(model_.status_report_request);
  reply_path_->setChecked(model_.reply_path);
  header_->setChecked(model_.user_data_header);
  validity_->setCurrentIndex(model_.validity_format);
  refreshing_ = false;
}

void SmsToolSheet::refresh_data() {
  refreshing_ = true;
  coding_->setCurrentIndex(model_.coding);
  class_->setCurrentIndex(model_.message_class);
  preserve_->setChecked(model_.preserve_binary);
  shown_text_ = from_u16(model_.text);
  if (text_->toPlainText() != shown_text_) text_->setPlainText(shown_text_);
  data_size_->setText(QString::asprintf("%i", static_cast<int>(model_.text.size())));
  const std::size_t header = std::min<std::size_t>(model_.header_size, SMS_MAX_OCTETS);
  hex_->set_data(model_.user_data.data() + header, SMS_MAX_OCTETS - header, false);
  data_stack_->setCurrentWidget(text_mode_ ? static_cast<QWidget*>(text_) : hex_);
  (text_mode_ ? text_radio_ : binary_radio_)->setChecked(true);
  refreshing_ = false;
}

void SmsToolSheet::refresh_header() {
  refreshing_ = true;
  header_size_->setText(QString::number(model_.header_size));
  tree_->clear();
  int index = 0;
  for (const UdhElement& e : model_.elements) {
    auto* item = new QTreeWidgetItem(tree_, {QString(e.type.name)});
    item->setData(0, kElementRole, index);
    for (int f = 0; f < e.type.fields; ++f) {
      auto* sub = new QTreeWidgetItem(item, {QString::asprintf("%s: ", e.type.field[static_cast<std::size_t>(f)].label) +
                                             field_text(e, f)});
      sub->setData(0, kElementRole, index);
    }
    item->setExpanded(true);
    ++index;
  }
  remove_->setEnabled(model_.header_size != 0);
  edit_->setEnabled(selected_element() >= 0);
  model_.user_data_header = model_.header_size != 0;
  header_->setChecked(model_.user_data_header);
  refreshing_ = false;
}

void SmsToolSheet::address_edited(QLineEdit* box, bool service_centre) {
  const std::string text = box->text().left(kAddressChars).toStdString();
  std::array<std::uint8_t, SMS_ADDRESS_FIELD> field{};
  const std::size_t n =
      service_centre ? sms_text_to_sc_address(text.c_str(), field.data()) : gsm_address_encode(text.c_str(), field.data());
  // An empty number: the service-centre form's two octets {1, 0x81}, the address form's {0, 0x81}.
  const bool empty = n <= 2 && field[1] == SMS_TYPE_UNKNOWN;
  if (!SmsMessageModel::address_check(text) || empty) {
    EmulatorInfo("Invalid number entered");
    return;
  }
  mark_changed();
}

void SmsToolSheet::text_changed() {
  if (refreshing_) return;
  const QString now = text_->toPlainText();
  if (now == shown_text_) return;
  if (model_.text_fits(to_u16(now))) {
    shown_text_ = now;
    model_.text = to_u16(now);
    model_.rebuild(false);
    data_size_->setText(QString::asprintf("%i", static_cast<int>(model_.text.size())));
    mark_changed();
    return;
  }
  // Too long: the old text stands, the caret where it was.
  QTextCursor cursor = text_->textCursor();
  const int position = std::min(static_cast<int>(shown_text_.size()), std::max(0, cursor.position() - 1));
  refreshing_ = true;
  text_->setPlainText(shown_text_);
  cursor = text_->textCursor();
  cursor.setPosition(position);
  text_->setTextCursor(cursor);
  refreshing_ = false;
}

void SmsToolSheet::lists_changed() {
  if (refreshing_) return;
  model_.coding = static_cast<std::uint8_t>(coding_->currentIndex());
  model_.message_class = static_cast<std::uint8_t>(class_->currentIndex());
  model_.text = to_u16(text_->toPlainText());
  model_.rebuild(!text_mode_);
  mark_changed();
  refresh_data();
}

void SmsToolSheet::mode_changed(bool text_mode) {
  if (text_mode_ == text_mode) return;
  if (text_mode_) {
    model_.text = to_u16(text_->toPlainText());
    model_.rebuild(false);  // leaving the text box
  } else {
    model_.rebuild(true);
  }
  text_mode_ = text_mode;
  refresh_data();
}

int SmsToolSheet::selected_element() const {
  const auto items = tree_->selectedItems();
  if (items.isEmpty()) return -1;
  return items.first()->data(0, kElementRole).toInt();
}

void SmsToolSheet::element_add() {
  UdhElement element = UdhElement::of_type(udh_element_types()[0].iei);
  if (!run_editor(&element)) return;
  switch (model_.element_add(&element)) {
    case SmsMessageModel::ELEMENT_ADDED:
      refresh_header();
      refresh_data();
      mark_changed();
      break;
    case SmsMessageModel::ELEMENT_NO_ROOM:
      EmulatorInfo("New userdata element can not be fitted into PDU\n\nPlease remove some text to make room for element");
      break;
    default: EmulatorInfo("New userdata element already exists"); break;
  }
}

void SmsToolSheet::element_remove() {
  const int index = selected_element();
  if (index < 0) return;
  if (!ask_yes_no(this, "Element", "Remove element?")) return;
  model_.element_remove(static_cast<std::size_t>(index));
  refresh_header();
  refresh_data();
  mark_changed();
}

void SmsToolSheet::element_edit() {
  const int index = selected_element();
  if (index < 0) return;
  UdhElement element = *std::next(model_.elements.begin(), index);
  if (!run_editor(&element)) return;
  if (model_.element_replace(static_cast<std::size_t>(index), element) == SmsMessageModel::ELEMENT_ADDED) {
    refresh_header();
    refresh_data();
    mark_changed();
  }
}

void SmsToolSheet::apply() {
  // Page "SMS properties".
  model_.service_centre = service_centre_->text().toStdString();
  model_.originator = address_->text().toStdString();
  const QDate d = date_->date();
  const QTime t = time_->time();
  model_.date = {d.year(), d.month(), d.day(), 0, 0, 0};
  model_.time = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
  model_.no_more_messages = no_more_->isChecked();
  model_.status_report_request = status_report_->isChecked();
  model_.reply_path = reply_path_->isChecked();
  model_.user_data_header = header_->isChecked();
  model_.validity_format = static_cast<std::uint8_t>(validity_->currentIndex());
  // Page "SMS User Data".
  model_.coding = static_cast<std::uint8_t>(coding_->currentIndex());
  model_.message_class = static_cast<std::uint8_t>(class_->currentIndex());
  if (text_mode_) model_.text = to_u16(text_->toPlainText());
  model_.rebuild(!text_mode_);
  // The header flag follows the elements the record holds.
  model_.user_data_header = model_.header_size != 0;
  model_.apply_flags();
  model_.apply_time_stamp();
  model_.apply_addresses();
  model_.save_copy();
}

void SmsToolSheet::accept() {
  apply();
  QDialog::accept();
}

void SmsToolSheet::load() {
  if (sms_file_dialog(this, settings_, record_buffer_.data(), false) != 1) return;
  model_.load(record_buffer_.data());
  refresh();
}

void SmsToolSheet::save() {
  apply();
  apply_button_->setEnabled(false);
  std::array<std::uint8_t, SMS_RECORD_SIZE> record = model_.working();
  if (sms_file_dialog(this, settings_, record.data(), true) != 1) EmulatorInfo("Unable to save message");
}

void SmsToolSheet::import_pdu() {
  QDialog dialog(this);
  dialog.setWindowTitle("SMS Import");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("Hexdecimal to import", &dialog));
  auto* box = new QPlainTextEdit(&dialog);
  layout->addWidget(box);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return;
  model_.import_pdu(box->toPlainText().toStdString());
  refresh();
}
