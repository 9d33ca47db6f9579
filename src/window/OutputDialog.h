#pragma once
#include <QDialog>

#include "window/OutputSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace jx::window {

// "Output": the format, the quality of a JPEG or WebP, lossless WebP, the file's name and what
// to do when that file exists, with "Reset to defaults", OK and Cancel.
class OutputDialog : public QDialog {
 public:
  explicit OutputDialog(const OutputChoices& choices, QWidget* parent = nullptr);

  // What the controls hold; valid only when Acceptable().
  OutputChoices Choices() const;
  void SetChoices(const OutputChoices& choices);
  // False while the name field holds no usable file name.
  bool Acceptable() const;

 private:
  void Changed();

  bool setting_ = false;
  QComboBox* format_ = nullptr;
  QSpinBox* quality_ = nullptr;
  QCheckBox* lossless_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* exists_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace jx::window
