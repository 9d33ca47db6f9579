#pragma once
#include <QDialog>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "join/plan/LayoutChoices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace jx::window {

class FrameSample;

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
// exact size and justified rows; on a third captions, titles, footers and numbers, and on a
// fourth borders, corners and shadows; with a sketch of the arrangement, a sample of the
// frames and words, "Reset to defaults", OK and Cancel.
class LayoutDialog : public QDialog {
 public:
  LayoutDialog(const LayoutChoices& choices, bool vertical, QWidget* parent = nullptr);

  // What the controls hold; valid only when Acceptable().
  LayoutChoices Choices() const;
  void SetChoices(const LayoutChoices& choices);
  // False while a field holds text that is no value (an unknown colour name, a template
  // field that does not exist).
  bool Acceptable() const;

 private:
  void Changed();
  // Why the fields cannot be taken, for the note; "" when they can.
  QString Problem() const;
  QWidget* WordsPage();
  QWidget* FramesPage();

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
  QLineEdit* caption_ = nullptr;
  QComboBox* captionPlace_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* footer_ = nullptr;
  QCheckBox* number_ = nullptr;
  QLineEdit* captionFont_ = nullptr;
  QSpinBox* captionSize_ = nullptr;
  QLineEdit* captionColour_ = nullptr;
  // Captions of their own for some pictures, kept as given; the command line sets them.
  std::vector<std::pair<std::string, std::string>> captionsByPath_;
  QSpinBox* border_ = nullptr;
  QLineEdit* borderColour_ = nullptr;
  QSpinBox* radius_ = nullptr;
  QCheckBox* shadow_ = nullptr;
  QSpinBox* shadowX_ = nullptr;
  QSpinBox* shadowY_ = nullptr;
  QSpinBox* shadowBlur_ = nullptr;
  QLineEdit* shadowColour_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* ok_ = nullptr;
  LayoutSketch* sketch_ = nullptr;
  FrameSample* sample_ = nullptr;
};

}  // namespace jx::window
