/*
 * Shows the output choices as a form and reads them back. SetChoices fills the controls, an edit
 * runs Changed, which greys out what the format has no use for and disables OK while the file name
 * is bad, and Choices collects the result. Both lists work by position: a format's row is its
 * index in OutputFormatNames, and a row for existing files is a value of the Exists enum.
 */
#include "window/OutputDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <QVBoxLayout>
#include <iterator>
#include <memory>
#include "join/options/OptionTable.h"

namespace jx::window {

namespace {

// Gives up ownership at once and leaves deletion to the Qt parent, so the object must get one,
// either as an argument or, like the form layout, by being added to another layout.
template <typename T, typename... Args>
T* Child(Args&&... args) {
  return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// A name that is not in the list gives 0, the row of "first".
int FormatIndex(const std::string& format) {
  const auto& names = OutputFormatNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (format == names[i]) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

OutputDialog::OutputDialog(const OutputChoices& choices, QWidget* parent) : QDialog(parent) {
  setObjectName("OutputDialog");
  setWindowTitle("Output");
  auto* form = Child<QFormLayout>();
  format_ = Child<QComboBox>(this);
  format_->setObjectName("OutputFormat");
  for (const char* caption : OutputFormatCaptions()) format_->addItem(caption);
  form->addRow("Format:", format_);
  quality_ = Child<QSpinBox>(this);
  quality_->setObjectName("OutputQuality");
  const options::Option& quality = options::OptionWithKey("OutputQuality");
  quality_->setRange(quality.low, quality.high);
  quality_->setToolTip(
      "JPEG, WebP, JPEG XL, AVIF and HEIC: higher keeps more detail in a larger file");
  form->addRow("Quality:", quality_);
  lossless_ = Child<QCheckBox>("Lossless", this);
  lossless_->setObjectName("OutputLossless");
  form->addRow(lossless_);
  name_ = Child<QLineEdit>(this);
  name_->setObjectName("OutputName");
  name_->setToolTip("The extension follows from the format");
  form->addRow("File name:", name_);
  exists_ = Child<QComboBox>(this);
  exists_->setObjectName("OutputExists");
  // The rows must keep the order of OutputChoices::Exists, since the row number is cast to and
  // from it: row 1 is kNumber.
  exists_->addItems({"Replace it", "Add a number: joined (2)", "Ask"});
  form->addRow("When the file exists:", exists_);

  note_ = Child<QLabel>(this);
  note_->setObjectName("OutputNote");
  note_->setWordWrap(true);

  auto* buttons = Child<QDialogButtonBox>(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* reset = buttons->addButton("Reset to defaults", QDialogButtonBox::ResetRole);
  reset->setObjectName("OutputReset");
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(reset, &QPushButton::clicked, this, [this] { SetChoices({}); });

  auto* all = Child<QVBoxLayout>(this);
  all->addLayout(form);
  all->addWidget(note_);
  all->addWidget(buttons);

  // Connected only now: Changed needs the note and the OK button, and filling the format list
  // already changes its index.
  for (QComboBox* box : {format_, exists_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  }
  connect(quality_, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(lossless_, &QCheckBox::toggled, this, [this] { Changed(); });
  connect(name_, &QLineEdit::textChanged, this, [this] { Changed(); });
  SetChoices(choices);
}

void OutputDialog::SetChoices(const OutputChoices& c) {
  // The setters below can each signal a change; the flag holds Changed back until all the values
  // are in.
  setting_ = true;
  format_->setCurrentIndex(FormatIndex(c.format));
  quality_->setValue(c.quality);
  lossless_->setChecked(c.lossless);
  name_->setText(QString::fromStdString(c.name));
  exists_->setCurrentIndex(static_cast<int>(c.exists));
  setting_ = false;
  Changed();
}

OutputChoices OutputDialog::Choices() const {
  OutputChoices c;
  // A combo box without a selection has index -1, read here as row 0.
  c.format = OutputFormatNames()[format_->currentIndex() < 0 ? 0 : format_->currentIndex()];
  c.quality = quality_->value();
  c.lossless = lossless_->isChecked();
  // A bad name is left out, so the result keeps the default "joined".
  if (Acceptable()) c.name = name_->text().toStdString();
  c.exists = static_cast<OutputChoices::Exists>(exists_->currentIndex());
  return c;
}

bool OutputDialog::Acceptable() const {
  return IsPlainOutputName(name_->text().toStdString());
}

void OutputDialog::Changed() {
  if (setting_) return;
  const std::string format =
      OutputFormatNames()[format_->currentIndex() < 0 ? 0 : format_->currentIndex()];
  // WebP, JPEG XL, AVIF and HEIC are written lossy or lossless.
  const bool either = format == "webp" || format == "jxl" || format == "avif" || format == "heic";
  // The quality matters to JPEG and the lossy formats, and to the first picture's format when
  // that is one of them.
  lossless_->setEnabled(either || format == "first");
  // For example, jpg has only the quality, png neither control, and webp loses the quality once
  // lossless is ticked, while "first" keeps both. A disabled control holds its value, and Choices
  // still returns it.
  quality_->setEnabled(format == "jpg" || format == "first" || (either && !lossless_->isChecked()));
  const bool good = Acceptable();
  ok_->setEnabled(good);
  name_->setStyleSheet(good ? QString() : "color: #b00000;");
  note_->setText(good ? QString()
                      : "A file name cannot be empty, \".\" or \"..\", nor hold \"/\".");
}

}  // namespace jx::window
