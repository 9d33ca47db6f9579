#pragma once
#include <QDialog>
#include <QWidget>

#include "join/plan/LayoutChoices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace jx::window {

// A small drawing of how a few pictures of different sizes would be placed with the choices,
// made by the same planner as a run.
class LayoutSketch : public QWidget {
 public:
  explicit LayoutSketch(QWidget* parent = nullptr);
  void Show(const LayoutChoices& choices, bool vertical);
  // The parts the sketch shows (for tests): their count and the pictures placed.
  int Parts() const { return parts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LayoutChoices choices_;
  bool vertical_ = false;
  int parts_ = 0;
};

// "Layout": alignment, gaps, margin, background, common size, grid, parts, the stitching of
// scrolled captures and (top to bottom) the slicing of the strip; on a second page cells, an
// exact size and justified rows; with a sketch of
// the arrangement, "Reset to defaults", OK and Cancel.
class LayoutDialog : public QDialog {
 public:
  LayoutDialog(const LayoutChoices& choices, bool vertical, QWidget* parent = nullptr);

  // What the controls hold; valid only when Acceptable().
  LayoutChoices Choices() const;
  void SetChoices(const LayoutChoices& choices);
  // False while a field holds text that is no value (an unknown colour name).
  bool Acceptable() const;

 private:
  void Changed();

  bool vertical_;
  bool setting_ = false;
  QComboBox* align_ = nullptr;
  QSpinBox* gap_ = nullptr;
  QSpinBox* gapY_ = nullptr;
  QSpinBox* margin_ = nullptr;
  QLineEdit* background_ = nullptr;
  QComboBox* fit_ = nullptr;
  QSpinBox* fitPixels_ = nullptr;
  QSpinBox* fitWidth_ = nullptr;
  QSpinBox* fitHeight_ = nullptr;
  QComboBox* cell_ = nullptr;
  QSpinBox* cellWidth_ = nullptr;
  QSpinBox* cellHeight_ = nullptr;
  QComboBox* alongAlign_ = nullptr;
  QCheckBox* cellFill_ = nullptr;
  QSpinBox* sizeWidth_ = nullptr;
  QSpinBox* sizeHeight_ = nullptr;
  QSpinBox* justify_ = nullptr;
  QComboBox* alignRows_ = nullptr;
  QComboBox* map_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QSpinBox* wrap_ = nullptr;
  QSpinBox* maxSize_ = nullptr;
  QSpinBox* perFile_ = nullptr;
  QCheckBox* stitch_ = nullptr;
  QSpinBox* slice_ = nullptr;
  QSpinBox* sliceTolerance_ = nullptr;
  std::int32_t sliceIgnore_ = 0;  // kept as stored; the command line sets it
  QComboBox* colours_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* ok_ = nullptr;
  LayoutSketch* sketch_ = nullptr;
};

}  // namespace jx::window
