/*
 * Builds the dialog of layout choices and keeps its fields, its note and its two previews in step.
 * The constructor makes the fields and connects them to Changed. SetChoices writes a set of
 * choices into them, with setting_ holding Changed back until all are in; Choices reads them out
 * again. Changed greys the fields that have nothing to act on, then asks Problem and Choices,
 * which both look at that greying, and hands the result to the previews. The sketch stores what it
 * is given and plans it when it paints.
 */
#include "window/LayoutDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "join/options/OptionTable.h"
#include "join/plan/JoinPlan.h"
#include "window/FrameSample.h"

namespace jx::window {

namespace {

// A child widget or layout: its parent owns it and deletes it with itself.
template <typename T, typename... Args>
T* Child(Args&&... args) {
  // release gives up ownership, so an object made without a parent has to be put into a widget or
  // layout that adopts it, as the rows and forms below are.
  return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// The sketch's pictures: sizes that differ both ways, so alignment and common size show.
constexpr std::int32_t kSketchSizes[][2] = {{60, 40}, {30, 55}, {45, 45}, {70, 25},
                                            {35, 50}, {50, 35}, {40, 60}};
// A picture takes its colour by index, wrapped round at the end, so a longer list of sizes would
// repeat colours rather than read past this one.
const QColor kSketchColours[] = {QColor(70, 110, 180), QColor(200, 110, 60), QColor(90, 160, 90),
                                 QColor(170, 80, 150), QColor(60, 150, 170), QColor(190, 170, 60),
                                 QColor(120, 100, 200)};

// A spin box named after the setting it edits, over its option's range and its default (0 for
// the longest file: the format's own limit).
QSpinBox* Spin(QWidget* parent, const char* key, const char* lowText = "") {
  const options::Option& option = options::OptionWithKey(key);
  // The default is found by letting the option write an untouched RunOptions as text and parsing
  // that. stoi throws on text that does not start with a number, so Spin suits just the options
  // whose default is written as one.
  const int unset = std::stoi(option.write(options::RunOptions{}));
  auto* spin = Child<QSpinBox>(parent);
  spin->setObjectName(key);
  // The default can lie below the option's lowest value. With a low of 10 and a default of 0 the
  // range starts at 0; without the min, the field could not show its own default.
  spin->setRange(std::min(option.low, unset), option.high);
  // Qt shows this text instead of the number at the bottom of the range, so it has to name what
  // that lowest value means.
  spin->setSpecialValueText(lowText);
  return spin;
}

// Two spin boxes for a width and a height, "W x H", over `low` to `high`.
QHBoxLayout* SizeRow(QWidget* parent, const char* name, QSpinBox*& width, QSpinBox*& height,
                     int low, int high, const char* lowText = "") {
  // The row has no parent until the caller adds it to a form or another row. The two fields go
  // back through the references, which the constructor binds to its members.
  auto* row = Child<QHBoxLayout>();
  width = Child<QSpinBox>(parent);
  height = Child<QSpinBox>(parent);
  // The names are built from the prefix: "LayoutCell" gives "LayoutCellWidth" and
  // "LayoutCellHeight".
  width->setObjectName(QString(name) + "Width");
  height->setObjectName(QString(name) + "Height");
  for (QSpinBox* spin : {width, height}) {
    spin->setRange(low, high);
    spin->setSpecialValueText(lowText);
    spin->setSuffix(" px");
  }
  row->addWidget(width);
  row->addWidget(Child<QLabel>("\u00d7", parent));
  row->addWidget(height);
  return row;
}

// A label with a mnemonic that moves the focus to `buddy`, for a row whose field is a layout.
QLabel* BuddyLabel(QWidget* parent, const char* text, QWidget* buddy) {
  auto* label = Child<QLabel>(text, parent);
  label->setBuddy(buddy);
  return label;
}

// A colour field named after its setting, as the background's.
QLineEdit* ColourField(QWidget* parent, const char* name) {
  auto* field = Child<QLineEdit>(parent);
  field->setObjectName(name);
  field->setToolTip("#RRGGBB, #RRGGBBAA, R,G,B or a colour name");
  return field;
}

// A line of help under a field, in the smaller print of notes.
QLabel* Hint(QWidget* parent, const QString& text) {
  auto* hint = Child<QLabel>(text, parent);
  hint->setWordWrap(true);
  hint->setTextFormat(Qt::PlainText);
  QFont font = hint->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  hint->setFont(font);
  hint->setForegroundRole(QPalette::PlaceholderText);
  return hint;
}

// A page that can scroll, for a screen too short for the tallest page; as tall as its page
// until then.
QScrollArea* Scrolled(QWidget* page, QWidget* parent) {
  // The page has to be complete, with its layout set, before it comes here, since its size hint is
  // taken once below.
  auto* scroll = Child<QScrollArea>(parent);
  scroll->setWidget(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // the page's fields take the focus, not the area
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // setWidget turns this on for the page, so it has to be turned off after that call, or the page
  // would paint its own background over the tab's.
  page->setAutoFillBackground(false);
  // A scroll area would otherwise accept a much smaller size and start to scroll early. The
  // constructor lowers this minimum again when the screen is too short.
  scroll->setMinimumSize(page->sizeHint());
  return scroll;
}

QString ColourText(Rgba colour) {
  return QString::fromStdString(ColourName(colour));
}

// Trims before parsing just as Choices does. If the two differed, a colour could pass here and
// still be replaced by the default there.
bool IsColour(const QLineEdit* field) {
  return ParseColour(field->text().trimmed().toStdString()).has_value();
}

// Choices casts the index straight back to Align, so the words have to be three, from start to
// end.
QComboBox* AlignBox(QWidget* parent, const char* key, const QStringList& words) {
  auto* box = Child<QComboBox>(parent);
  box->setObjectName(key);
  box->addItems(words);  // in the order of Align
  return box;
}

}  // namespace

LayoutSketch::LayoutSketch(QWidget* parent) : QWidget(parent) {
  setObjectName("LayoutSketch");
  setMinimumSize(220, 150);
}

// Several calls before the next paint cost one plan, since update merely asks for a repaint.
void LayoutSketch::Show(const LayoutChoices& choices, bool vertical) {
  choices_ = choices;
  vertical_ = vertical;
  update();
}

// Works on a copy of the choices, because it holds some sizes to the scale of the sketch's
// pictures, and choices_ has to stay as given for the next paint.
void LayoutSketch::paintEvent(QPaintEvent*) {
  std::vector<ProbedItem> probes;
  for (const auto& size : kSketchSizes) {
    ProbedItem& probe = probes.emplace_back();
    probe.info = platform::PictureInfo{size[0], size[1], 24};
  }
  LayoutOptions options;
  options.vertical = vertical_;
  options.limitCanvasBytes = false;
  // Sizes are the sketch's own, so a common size in pixels is shown against its pictures.
  // Frames and words would crowd its small pictures: the sample beside it shows those.
  LayoutChoices shown = choices_;
  shown.decorations = {};
  shown.captions = {};
  // The pictures measure 25 to 70 pixels a side, so a common size of 1000 is shown as 70 and one
  // of 5 as 20.
  if (shown.fit == FitMode::kPixels) shown.fitPixels = std::clamp(shown.fitPixels, 20, 70);
  for (PixelSize* size : {&shown.fitBox, &shown.cell}) {
    // A size that is not set stays so; clamping it would turn it into a box of 20 x 20. One of 200
    // x 10 becomes 80 x 20.
    if (size->Set()) *size = {std::clamp(size->width, 20, 80), std::clamp(size->height, 20, 80)};
  }
  const JoinPlan plan = PlanJoin(probes, options, shown);
  // Counted while painting, so after Show the number is the old one until the sketch has painted
  // again. An empty plan gives 0, as this comes before the return below.
  parts_ = static_cast<int>(plan.canvases.size());

  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  if (plan.canvases.empty()) return;
  // Parts side by side across the layout's growth, a few pixels apart, scaled to fit.
  const int space = 6;
  double total = 0, tallest = 0;
  for (const auto& canvas : plan.canvases) {
    // The space goes before each part but the first: parts 100 and 50 wide add up to 156.
    total += canvas.width + (total > 0 ? space : 0);
    tallest = std::max<double>(tallest, canvas.height);
  }
  // The smaller ratio wins, so both directions fit, with 4 pixels left free at each edge. In a
  // sketch of 220 x 150, a layout 424 wide and 71 tall gets min(212 / 424, 142 / 71) = 0.5. The
  // ratio can pass 1, so a small layout is enlarged. The return above keeps both divisors from
  // being 0 for want of a canvas.
  const double scale = std::min((width() - 8) / total, (height() - 8) / tallest);
  double left = 4;
  const Rgba bg = choices_.background;
  for (std::size_t p = 0; p < plan.canvases.size(); ++p) {
    const auto& canvas = plan.canvases[p];
    const QRectF area(left, 4, canvas.width * scale, canvas.height * scale);
    if (bg.alpha < 255) {
      // Transparency as the usual grey checks.
      const int cell = 5;
      for (int y = 0; y * cell < area.height(); ++y) {
        for (int x = 0; x * cell < area.width(); ++x) {
          const QRectF c(area.left() + x * cell, area.top() + y * cell, cell, cell);
          // Checks at the right and bottom edges are cut to the part, so they do not run into the
          // space beside it.
          painter.fillRect(c.intersected(area), (x + y) % 2 ? QColor(204, 204, 204) : Qt::white);
        }
      }
    }
    // Drawn over the checks with its own alpha, so they show through as far as the colour is
    // transparent.
    painter.fillRect(area, QColor(bg.red, bg.green, bg.blue, bg.alpha));
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      const auto& item = plan.items[i];
      // An item's position counts from the corner of its own canvas, so items of other parts have
      // to be passed over here, or they would be drawn into this one too.
      if (!item.placed || item.canvas != static_cast<std::int32_t>(p)) continue;
      painter.fillRect(QRectF(area.left() + item.x * scale, area.top() + item.y * scale,
                              item.width * scale, item.height * scale),
                       kSketchColours[i % std::size(kSketchColours)]);
    }
    painter.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
    painter.drawRect(area);
    left += area.width() + space;
  }
}

// Makes the fields for captions, titles, footers and numbers as it builds their page. The
// constructor has to call it before it connects those members or calls SetChoices, which use them.
QWidget* LayoutDialog::WordsPage() {
  auto* page = Child<QWidget>(this);
  auto* form = Child<QFormLayout>(page);
  caption_ = Child<QLineEdit>(page);
  caption_->setObjectName("LayoutCaption");
  caption_->setPlaceholderText("None; or a template such as {name}");
  caption_->setToolTip("A caption under (or over) each picture, its fields filled in");
  form->addRow("Ca&ption:", caption_);
  form->addRow(Hint(page, QString::fromStdString(
                              "Fields: " + TemplateFields() +
                              ": the file's name, its name without the extension, its place in "
                              "the list, its width and height, the date it was taken; \\n "
                              "starts a new line")));
  captionPlace_ = Child<QComboBox>(page);
  captionPlace_->setObjectName("LayoutCaptionPlace");
  captionPlace_->addItems({"Below each picture", "Above each picture"});  // as CaptionPlace
  form->addRow("Caption p&lace:", captionPlace_);
  title_ = Child<QLineEdit>(page);
  title_->setObjectName("LayoutTitle");
  title_->setPlaceholderText("None");
  form->addRow("&Title over each file:", title_);
  footer_ = Child<QLineEdit>(page);
  footer_->setObjectName("LayoutFooter");
  footer_->setPlaceholderText("None");
  form->addRow("Foote&r under each file:", footer_);
  form->addRow(Hint(page,
                    "Titles and footers take the same fields, of the file's first picture, "
                    "and {part} {parts}: the file's number and how many there are"));
  number_ = Child<QCheckBox>("&Number the pictures (in their top left corners)", page);
  number_->setObjectName("LayoutNumber");
  form->addRow(number_);
  captionFont_ = Child<QLineEdit>(page);
  captionFont_->setObjectName("LayoutCaptionFont");
  captionFont_->setPlaceholderText("The desktop's sans-serif");
  captionFont_->setToolTip("A font family; characters it lacks come from another font");
  // The completer just suggests installed families, in any case of letters; another name can still
  // be typed, and Changed then shows what CaptionFontNote says of it.
  auto* families = Child<QCompleter>(QFontDatabase::families(), captionFont_);
  families->setCaseSensitivity(Qt::CaseInsensitive);
  captionFont_->setCompleter(families);
  form->addRow("F&ont:", captionFont_);
  captionSize_ = Spin(page, "LayoutCaptionSize");
  captionSize_->setSuffix(" px");
  captionSize_->setToolTip("Pixels an em, in the joined picture");
  form->addRow("Si&ze:", captionSize_);
  captionColour_ = ColourField(page, "LayoutCaptionColour");
  form->addRow("Colo&ur:", captionColour_);
  return page;
}

// Like WordsPage, this sets members that the connections and SetChoices rely on, so it has to run
// before both.
QWidget* LayoutDialog::FramesPage() {
  auto* page = Child<QWidget>(this);
  auto* form = Child<QFormLayout>(page);
  auto* borderRow = Child<QHBoxLayout>();
  border_ = Spin(page, "LayoutBorder", "None");
  border_->setSuffix(" px");
  borderColour_ = ColourField(page, "LayoutBorderColour");
  borderRow->addWidget(border_);
  borderRow->addWidget(BuddyLabel(page, "co&lour:", borderColour_));
  borderRow->addWidget(borderColour_);
  form->addRow(BuddyLabel(page, "&Border:", border_), borderRow);
  radius_ = Spin(page, "LayoutRadius", "Square");
  radius_->setSuffix(" px");
  radius_->setToolTip("Round each picture's corners, with its border");
  form->addRow("Corner &radius:", radius_);
  shadow_ = Child<QCheckBox>("&Shadow under each picture", page);
  shadow_->setObjectName("LayoutShadow");
  form->addRow(shadow_);
  // One option's range serves three fields: the two offsets take all of it, with negative values
  // for left and up, and the blur takes it from 0, where it reads "Sharp".
  const options::Option& shadow = options::OptionWithKey("LayoutShadow");
  auto* offsetRow = Child<QHBoxLayout>();
  shadowX_ = Child<QSpinBox>(page);
  shadowY_ = Child<QSpinBox>(page);
  shadowX_->setObjectName("LayoutShadowX");
  shadowY_->setObjectName("LayoutShadowY");
  for (QSpinBox* spin : {shadowX_, shadowY_}) {
    spin->setRange(shadow.low, shadow.high);
    spin->setSuffix(" px");
  }
  shadowX_->setToolTip("Right; less than 0: left");
  shadowY_->setToolTip("Down; less than 0: up");
  offsetRow->addWidget(shadowX_);
  offsetRow->addWidget(Child<QLabel>("down:", page));
  offsetRow->addWidget(shadowY_);
  form->addRow(BuddyLabel(page, "Shadow &offset across:", shadowX_), offsetRow);
  shadowBlur_ = Child<QSpinBox>(page);
  shadowBlur_->setObjectName("LayoutShadowBlur");
  shadowBlur_->setRange(0, shadow.high);
  shadowBlur_->setSuffix(" px");
  shadowBlur_->setSpecialValueText("Sharp");
  form->addRow("Shadow bl&ur:", shadowBlur_);
  shadowColour_ = ColourField(page, "LayoutShadowColour");
  form->addRow("S&hadow colour:", shadowColour_);
  form->addRow(Hint(page,
                    "The layout makes room for the border and the shadow around each "
                    "picture."));
  return page;
}

// The order matters: fields, previews and buttons are made first, then connected, then filled by
// SetChoices, whose closing call of Changed touches all of them. The size is settled last, when
// the contents are known. The direction chooses the words here and later goes to the sketch and to
// the check for refusals.
LayoutDialog::LayoutDialog(const LayoutChoices& choices, bool vertical, QWidget* parent)
    : QDialog(parent), vertical_(vertical) {
  setObjectName("LayoutDialog");
  setWindowTitle("Layout");
  // Both forms start without a parent. setLayout gives them to their pages further down, and the
  // fields made here with the dialog as their parent move to those pages with them.
  auto* form = Child<QFormLayout>();
  auto* shapes = Child<QFormLayout>();
  align_ = Child<QComboBox>(this);
  align_->setObjectName("LayoutAlign");
  // The words run across the strip, so they change with its direction. The index is cast to Align
  // in both directions.
  align_->addItems(vertical ? QStringList{"Left", "Centre", "Right"}
                            : QStringList{"Top", "Middle", "Bottom"});
  form->addRow("Align pictures:", align_);
  auto* gapRow = Child<QHBoxLayout>();
  gap_ = Spin(this, "LayoutGap");
  gap_->setSuffix(" px");
  gap_->setToolTip("Between pictures side by side, and between columns");
  // Borrows the range of the gap across, then takes a name and a minimum of its own. At -1 it
  // reads "same", because the special text follows the minimum when that is lowered.
  gapY_ = Spin(this, "LayoutGap", "same");
  gapY_->setObjectName("LayoutGapY");
  gapY_->setMinimum(-1);
  gapY_->setSuffix(" px");
  gapY_->setToolTip("Between pictures one above the other, and between rows");
  gapRow->addWidget(gap_);
  gapRow->addWidget(Child<QLabel>("down:", this));
  gapRow->addWidget(gapY_);
  form->addRow("Gap across:", gapRow);
  margin_ = Spin(this, "LayoutMargin");
  margin_->setSuffix(" px");
  form->addRow("Margin around each file:", margin_);
  background_ = Child<QLineEdit>(this);
  background_->setObjectName("LayoutBackground");
  background_->setToolTip("#RRGGBB, #RRGGBBAA, R,G,B, a colour name, or transparent");
  form->addRow("Background colour:", background_);
  auto* fitRow = Child<QHBoxLayout>();
  fit_ = Child<QComboBox>(this);
  fit_->setObjectName("LayoutFit");
  // In the order of FitMode, as SetChoices and Choices cast between the index and the enum, and
  // Changed compares it with kPixels and kBox.
  fit_->addItems({"Keep sizes", "Largest", "Smallest", "Pixels:", "Box:"});
  fitPixels_ = Child<QSpinBox>(this);
  fitPixels_->setObjectName("LayoutFitPixels");
  fitPixels_->setRange(options::OptionWithKey("LayoutFit").low,
                       options::OptionWithKey("LayoutFit").high);
  fitRow->addWidget(fit_);
  fitRow->addWidget(fitPixels_);
  form->addRow(vertical ? "Common width:" : "Common height:", fitRow);
  // This option's range serves both the box here and the cell size on the second page.
  const options::Option& box = options::OptionWithKey("LayoutCell");
  form->addRow("Fit inside box:",
               SizeRow(this, "LayoutFitBox", fitWidth_, fitHeight_, box.low, box.high));
  wrap_ = Spin(this, "LayoutWrap", vertical ? "One column" : "One row");
  form->addRow(vertical ? "Pictures a column:" : "Pictures a row:", wrap_);
  maxSize_ = Spin(this, "LayoutMaxSize", "Default");
  maxSize_->setSuffix(" px");
  form->addRow("Longest file:", maxSize_);
  perFile_ = Spin(this, "LayoutPerFile", "No limit");
  form->addRow(vertical ? "Pictures (columns) a file:" : "Pictures (rows) a file:", perFile_);
  // A vertical strip is cut at blank rows, a horizontal one at blank columns.
  slice_ = Spin(this, "LayoutSlice", "Off");
  slice_->setSuffix(" px");
  slice_->setToolTip(
      vertical ? "Cut the joined strip again into files of about this height, each cut in a "
                 "blank band at least 24 rows tall, so no balloon or drawing is cut through"
               : "Cut the joined strip again into files of about this width, each cut in a "
                 "blank band at least 24 columns wide, so no balloon or drawing is cut through");
  sliceTolerance_ = Spin(this, "LayoutSliceTolerance");
  sliceTolerance_->setToolTip(
      vertical ? "How far a pixel of a blank row may differ from the row's colour, in each channel"
               : "How far a pixel of a blank column may differ from the column's colour, in each "
                 "channel");
  form->addRow("Slice into files of about:", slice_);
  form->addRow(vertical ? "Blank row tolerance:" : "Blank column tolerance:", sliceTolerance_);
  stitch_ = Child<QCheckBox>("Remove overlaps (scrolling screenshots)", this);
  stitch_->setObjectName("LayoutStitch");
  stitch_->setToolTip(
      "Captures of one page taken while it scrolled lose the rows they repeat and their fixed "
      "header and footer, except once at the top and once at the bottom");
  form->addRow(stitch_);
  colours_ = Child<QComboBox>(this);
  colours_->setObjectName("LayoutColourSpace");
  // In the order of ColourSpaceChoice.
  colours_->addItems({"as the pictures mean them", "sRGB", "numbers as stored"});
  colours_->setToolTip(
      "As the pictures mean them: pictures that share a colour profile keep it, and the file "
      "embeds it; otherwise every picture is converted into sRGB.\nsRGB: every picture is "
      "converted into sRGB, for the web.\nNumbers as stored: colour profiles are ignored.");
  form->addRow("Colours:", colours_);

  // Cells, exact sizes and justified rows: the shapes people ask for.
  auto* cellRow = Child<QHBoxLayout>();
  cell_ = Child<QComboBox>(this);
  cell_->setObjectName("LayoutCell");
  // No enum stands behind these three: SetChoices, Choices and Changed use the bare indexes 0, 1
  // and 2, so a new or moved entry has to be followed up in all of them.
  cell_->addItems({"No cells", "Largest picture", "Size:"});
  cellRow->addWidget(cell_);
  cellRow->addLayout(SizeRow(this, "LayoutCell", cellWidth_, cellHeight_, box.low, box.high));
  shapes->addRow("Equal cells:", cellRow);
  // Runs along the strip while align_ runs across it, so the two lists of words are swapped: a
  // vertical strip has Top to Bottom here and Left to Right there.
  alongAlign_ = AlignBox(
      this, "LayoutValign",
      vertical ? QStringList{"Top", "Middle", "Bottom"} : QStringList{"Left", "Centre", "Right"});
  shapes->addRow("Along cells:", alongAlign_);
  cellFill_ = Child<QCheckBox>("Crop pictures to fill their cells (or the size)", this);
  cellFill_->setObjectName("LayoutCellFill");
  shapes->addRow(cellFill_);
  const options::Option& size = options::OptionWithKey("LayoutSize");
  // The range starts one below the option's lowest size, and that extra step reads "Any". Choices
  // takes a size just when both fields are above 0.
  shapes->addRow("Exact size of each file:", SizeRow(this, "LayoutSize", sizeWidth_, sizeHeight_,
                                                     size.low - 1, size.high, "Any"));
  justify_ = Spin(this, "LayoutJustify", "No");
  justify_->setSuffix(" px");
  shapes->addRow(vertical ? "Every column exactly:" : "Every row exactly:", justify_);
  alignRows_ = AlignBox(
      this, "LayoutAlignRows",
      vertical ? QStringList{"Top", "Middle", "Bottom"} : QStringList{"Left", "Centre", "Right"});
  shapes->addRow(vertical ? "Short columns:" : "Short rows:", alignRows_);
  map_ = Child<QComboBox>(this);
  map_->setObjectName("LayoutMap");
  // None, then in the order of MapFormat.
  map_->addItems({"None", "The plan (.json)", "CSS classes (.css)", "Texture atlas (.json)"});
  map_->setToolTip(
      "A file beside the joined picture, named after it, that says where each picture sits: "
      "the plan as JSON, a CSS class a picture for web sprites, or the JSON hash of frames that "
      "game engines load");
  shapes->addRow("Map of the pictures:", map_);

  sketch_ = Child<LayoutSketch>(this);
  sample_ = Child<FrameSample>(this);
  note_ = Child<QLabel>(this);
  note_->setObjectName("LayoutNote");
  note_->setWordWrap(true);

  auto* buttons = Child<QDialogButtonBox>(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* reset = buttons->addButton("Reset to defaults", QDialogButtonBox::ResetRole);
  reset->setObjectName("LayoutReset");
  // Kept so that Changed can grey it while a field cannot be read.
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Goes through SetChoices, so what has no field, the captions by path and sliceIgnore_, returns
  // to its default as well.
  connect(reset, &QPushButton::clicked, this, [this] { SetChoices({}); });

  tabs_ = Child<QTabWidget>(this);
  tabs_->setObjectName("LayoutPages");
  auto* arrangement = Child<QWidget>(tabs_);
  // Has to come before Scrolled, which measures the page: without its layout the page would have
  // no useful size hint.
  arrangement->setLayout(form);
  auto* cells = Child<QWidget>(tabs_);
  cells->setLayout(shapes);
  // WordsPage and FramesPage set their member fields during these calls, so nothing above may use
  // those fields. The list is kept because the step for small screens goes through the pages
  // again.
  std::vector<QScrollArea*> pages = {Scrolled(arrangement, tabs_), Scrolled(cells, tabs_),
                                     Scrolled(WordsPage(), tabs_), Scrolled(FramesPage(), tabs_)};
  tabs_->addTab(pages[0], "&Arrangement");
  tabs_->addTab(pages[1], "&Cells and sizes");
  tabs_->addTab(pages[2], "&Words");
  tabs_->addTab(pages[3], "&Frames");
  auto* shown = Child<QVBoxLayout>();
  // The equal stretch shares the height between the previews. In the row below, the previews alone
  // have a stretch, so extra width goes to them and not to the tabs.
  shown->addWidget(sketch_, 1);
  shown->addWidget(sample_, 1);
  auto* top = Child<QHBoxLayout>();
  top->addWidget(tabs_);
  top->addLayout(shown, 1);
  auto* all = Child<QVBoxLayout>(this);
  all->addLayout(top);
  all->addWidget(note_);
  all->addWidget(buttons);

  // A field that Choices reads has to be in one of these lists. Left out, it would still change
  // the result, but the note, the greying and the previews would not follow it.
  for (QComboBox* combo : {align_, fit_, colours_, cell_, alongAlign_, alignRows_, map_}) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  }
  for (QSpinBox* spin : {gap_,        gapY_,    margin_,  fitPixels_,      fitWidth_,    fitHeight_,
                         wrap_,       maxSize_, perFile_, cellWidth_,      cellHeight_,  sizeWidth_,
                         sizeHeight_, justify_, slice_,   sliceTolerance_, captionSize_, border_,
                         radius_,     shadowX_, shadowY_, shadowBlur_}) {
    connect(spin, &QSpinBox::valueChanged, this, [this] { Changed(); });
  }
  for (QLineEdit* field : {background_, caption_, title_, footer_, captionFont_, captionColour_,
                           borderColour_, shadowColour_}) {
    connect(field, &QLineEdit::textChanged, this, [this] { Changed(); });
  }
  connect(captionPlace_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  for (QCheckBox* check : {stitch_, cellFill_, number_, shadow_}) {
    connect(check, &QCheckBox::toggled, this, [this] { Changed(); });
  }
  // The connections already stand, so the fields send their signals while they are filled;
  // setting_ keeps those quiet, and the single call of Changed at the end sets up the dialog for
  // the first time.
  SetChoices(choices);
  // On a small screen, or at a large scale, the dialog keeps inside it: the sketch gives way,
  // and the pages scroll.
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    QRect room = screen->availableGeometry();
    // The window manager's title bar, not known before the dialog shows.
    room.setHeight(room.height() - 2 * style()->pixelMetric(QStyle::PM_TitleBarHeight));
    if (sizeHint().width() > room.width()) sketch_->setMinimumWidth(100);
    if (sizeHint().height() > room.height()) {
      for (QScrollArea* page : pages) {
        // Once a page scrolls, its bar takes width from it, and the horizontal bar is switched
        // off, so the bar's width is added: a page 400 wide with a bar of 15 asks for 415.
        // Otherwise the right edge of the fields would be cut off.
        const int bar = page->verticalScrollBar()->sizeHint().width();
        page->setMinimumSize(page->widget()->sizeHint().width() + bar, 80);
      }
      sketch_->setMinimumHeight(60);
      sample_->setMinimumHeight(60);
      // The tabs' size as measured above is kept until they are told it changed.
      tabs_->updateGeometry();
    }
    // The hints are asked for again here, since the smaller minimums above may have changed them.
    resize(std::min(sizeHint().width(), room.width()),
           std::min(sizeHint().height(), room.height()));
  }
}

// Replaces the whole state of the dialog. A spin box holds a value to its range, so a number
// outside it comes back from Choices as the nearest end.
void LayoutDialog::SetChoices(const LayoutChoices& c) {
  // Without this, each field set below would run Changed on a mixture of old and new values and
  // plan the sample again each time.
  setting_ = true;
  align_->setCurrentIndex(static_cast<int>(c.align));
  gap_->setValue(c.gap);
  gapY_->setValue(c.gapY);
  margin_->setValue(c.margin);
  background_->setText(QString::fromStdString(
      c.background == kDefaultBackground ? "240,240,240" : ColourName(c.background)));
  fit_->setCurrentIndex(static_cast<int>(c.fit));
  // Choices gives 0 pixels for the other fits, so the greyed field gets 100 and whoever picks
  // "Pixels:" starts from a usable number. The fields for the box and the cell start from 200 in
  // the same way.
  fitPixels_->setValue(c.fit == FitMode::kPixels ? c.fitPixels : 100);
  fitWidth_->setValue(c.fit == FitMode::kBox ? c.fitBox.width : 200);
  fitHeight_->setValue(c.fit == FitMode::kBox ? c.fitBox.height : 200);
  // The largest picture goes before a size: with cellAuto set the index is 1, even if c.cell is
  // set too.
  cell_->setCurrentIndex(c.cellAuto ? 1 : c.cell.Set() ? 2 : 0);
  cellWidth_->setValue(c.cell.Set() ? c.cell.width : 200);
  cellHeight_->setValue(c.cell.Set() ? c.cell.height : 200);
  alongAlign_->setCurrentIndex(static_cast<int>(c.alongAlign));
  cellFill_->setChecked(c.cellFill);
  sizeWidth_->setValue(c.size.width);
  sizeHeight_->setValue(c.size.height);
  justify_->setValue(c.justify);
  alignRows_->setCurrentIndex(static_cast<int>(c.alignRows));
  // Shifted by one to leave index 0 for "None": a format with the value 1 is entry 2. Choices
  // takes the one off again.
  map_->setCurrentIndex(c.mapFormat ? static_cast<int>(*c.mapFormat) + 1 : 0);
  wrap_->setValue(c.wrap);
  maxSize_->setValue(c.maxSize);
  perFile_->setValue(c.perFile);
  stitch_->setChecked(c.stitch);
  slice_->setValue(c.slice);
  sliceTolerance_->setValue(c.sliceTolerance);
  // Has no field of its own, so it is kept aside for Choices to hand back; otherwise opening the
  // dialog and pressing OK would lose it. The captions by path are kept for the same reason.
  sliceIgnore_ = c.sliceIgnore;
  colours_->setCurrentIndex(static_cast<int>(c.colourSpace));
  const CaptionChoices& words = c.captions;
  caption_->setText(QString::fromStdString(words.text));
  captionPlace_->setCurrentIndex(static_cast<int>(words.place));
  title_->setText(QString::fromStdString(words.title));
  footer_->setText(QString::fromStdString(words.footer));
  number_->setChecked(words.number);
  captionFont_->setText(QString::fromStdString(words.font));
  captionSize_->setValue(words.size);
  captionColour_->setText(ColourText(words.colour));
  captionsByPath_ = words.byPath;
  const Decorations& frames = c.decorations;
  border_->setValue(frames.border);
  borderColour_->setText(ColourText(frames.borderColour));
  radius_->setValue(frames.radius);
  shadow_->setChecked(frames.shadow);
  shadowX_->setValue(frames.shadowX);
  shadowY_->setValue(frames.shadowY);
  shadowBlur_->setValue(frames.shadowBlur);
  shadowColour_->setText(ColourText(frames.shadowColour));
  // Has to be cleared before Changed, which returns at once while it is set.
  setting_ = false;
  Changed();
}

// Starts from default choices and overwrites what the fields decide, so whatever is skipped below
// keeps its default. The caption fields are skipped by their greying, so the answer is right once
// Changed has run on the latest edit.
LayoutChoices LayoutDialog::Choices() const {
  LayoutChoices c;
  c.align = static_cast<Align>(align_->currentIndex());
  c.gap = gap_->value();
  c.gapY = gapY_->value();
  c.margin = margin_->value();
  // Text that is no colour gives the default, so the previews can go on drawing while a colour is
  // half typed. Problem reports it meanwhile, and OK is greyed.
  c.background = ParseColour(background_->text().trimmed().toStdString()).value_or(c.background);
  c.fit = static_cast<FitMode>(fit_->currentIndex());
  c.fitPixels = c.fit == FitMode::kPixels ? fitPixels_->value() : 0;
  if (c.fit == FitMode::kBox) c.fitBox = {fitWidth_->value(), fitHeight_->value()};
  // The cells have to be read before the justified length further down, which is taken or left by
  // what c.Cells() answers.
  c.cellAuto = cell_->currentIndex() == 1;
  if (cell_->currentIndex() == 2) c.cell = {cellWidth_->value(), cellHeight_->value()};
  c.alongAlign = static_cast<Align>(alongAlign_->currentIndex());
  c.cellFill = cellFill_->isChecked();
  // A size needs both sides; either left at "Any" is none.
  if (sizeWidth_->value() > 0 && sizeHeight_->value() > 0) {
    c.size = {sizeWidth_->value(), sizeHeight_->value()};
  }
  // Cells keep one size, so a justified length waits until there are none.
  if (!c.Cells()) c.justify = justify_->value();
  c.alignRows = static_cast<Align>(alignRows_->currentIndex());
  // Entry 0 leaves mapFormat empty; entry 2 gives the format with the value 1.
  if (map_->currentIndex() > 0) c.mapFormat = static_cast<MapFormat>(map_->currentIndex() - 1);
  c.wrap = wrap_->value();
  c.maxSize = maxSize_->value();
  c.perFile = perFile_->value();
  c.stitch = stitch_->isChecked();
  c.slice = slice_->value();
  c.sliceTolerance = sliceTolerance_->value();
  c.sliceIgnore = sliceIgnore_;
  c.colourSpace = static_cast<ColourSpaceChoice>(colours_->currentIndex());
  // A field that is greyed out, having nothing to act on, gives its default: so the choices
  // are the plain ones again once nothing is drawn.
  CaptionChoices& words = c.captions;
  words.text = caption_->text().toStdString();
  words.title = title_->text().toStdString();
  words.footer = footer_->text().toStdString();
  words.number = number_->isChecked();
  words.byPath = captionsByPath_;
  // With the caption empty, "Above each picture" may still stand in the greyed box, but the
  // default place is given.
  if (captionPlace_->isEnabled())
    words.place = static_cast<CaptionPlace>(captionPlace_->currentIndex());
  // One test covers font, size and colour, as Changed greys the three together.
  if (captionFont_->isEnabled()) {
    words.font = captionFont_->text().trimmed().toStdString();
    words.size = captionSize_->value();
    words.colour =
        ParseColour(captionColour_->text().trimmed().toStdString()).value_or(words.colour);
  }
  Decorations& frames = c.decorations;
  frames.border = border_->value();
  // Without a border, a colour typed earlier stays in its field but is not given out.
  if (frames.border > 0) {
    frames.borderColour =
        ParseColour(borderColour_->text().trimmed().toStdString()).value_or(frames.borderColour);
  }
  frames.radius = radius_->value();
  frames.shadow = shadow_->isChecked();
  // With the shadow off, an offset of 12 stays in its field for the next time the box is ticked,
  // while the result carries the default offset.
  if (frames.shadow) {
    frames.shadowX = shadowX_->value();
    frames.shadowY = shadowY_->value();
    frames.shadowBlur = shadowBlur_->value();
    frames.shadowColour =
        ParseColour(shadowColour_->text().trimmed().toStdString()).value_or(frames.shadowColour);
  }
  return c;
}

// Gives the first problem found, or an empty string: the background, then the other colours, then
// the templates. It looks at which fields are greyed, so it has to run after Changed has settled
// that.
QString LayoutDialog::Problem() const {
  if (!IsColour(background_)) return "The background colour is not one this program knows.";
  for (const auto& [field, what] :
       {std::pair{captionColour_, "caption colour"}, std::pair{borderColour_, "border colour"},
        std::pair{shadowColour_, "shadow colour"}}) {
    // A greyed colour is passed over, because Choices does not read it; unreadable text in it must
    // not keep OK greyed.
    if (field->isEnabled() && !IsColour(field)) {
      return QString("The %1 is not one this program knows.").arg(what);
    }
  }
  for (const auto& [field, what] :
       {std::pair{caption_, "caption"}, std::pair{title_, "title"}, std::pair{footer_, "footer"}}) {
    // The second argument is true for the title and the footer, which also take {part} and
    // {parts}. Changed asks with the same argument, so that the red text and the note agree.
    const std::string why = TemplateRefusal(field->text().toStdString(), field != caption_);
    if (!why.empty()) return QString("The %1 has %2.").arg(what, QString::fromStdString(why));
  }
  return {};
}

bool LayoutDialog::Acceptable() const {
  return Problem().isEmpty();
}

// Runs after each edit and at the end of SetChoices. It changes how the fields look and whether
// they can be used, but not their values, so it does not set itself off again.
void LayoutDialog::Changed() {
  if (setting_) return;
  // The greying comes before anything else, because IsColour's use below, Problem and Choices all
  // depend on it.
  fitPixels_->setEnabled(fit_->currentIndex() == static_cast<int>(FitMode::kPixels));
  fitWidth_->setEnabled(fit_->currentIndex() == static_cast<int>(FitMode::kBox));
  fitHeight_->setEnabled(fitWidth_->isEnabled());
  cellWidth_->setEnabled(cell_->currentIndex() == 2);
  cellHeight_->setEnabled(cellWidth_->isEnabled());
  // Open just at "No cells", in line with Choices, which leaves the justified length out when
  // there are cells.
  justify_->setEnabled(cell_->currentIndex() == 0);
  sliceTolerance_->setEnabled(slice_->value() > 0);
  // Font, size and colour serve all the words, so any one of caption, title, footer or numbers
  // opens them; the place concerns the caption alone.
  const bool words = !caption_->text().isEmpty() || !title_->text().isEmpty() ||
                     !footer_->text().isEmpty() || number_->isChecked();
  captionPlace_->setEnabled(!caption_->text().isEmpty());
  for (QWidget* field :
       std::initializer_list<QWidget*>{captionFont_, captionSize_, captionColour_}) {
    field->setEnabled(words);
  }
  borderColour_->setEnabled(border_->value() > 0);
  for (QWidget* field :
       std::initializer_list<QWidget*>{shadowX_, shadowY_, shadowBlur_, shadowColour_}) {
    field->setEnabled(shadow_->isChecked());
  }
  for (QLineEdit* field : {background_, captionColour_, borderColour_, shadowColour_}) {
    // Red marks text that cannot be read. A greyed field gets its plain look back, as its text has
    // no effect.
    field->setStyleSheet(!field->isEnabled() || IsColour(field) ? QString() : "color: #b00000;");
  }
  for (QLineEdit* field : {caption_, title_, footer_}) {
    const bool fits = TemplateRefusal(field->text().toStdString(), field != caption_).empty();
    field->setStyleSheet(fits ? QString() : "color: #b00000;");
  }
  const QString problem = Problem();
  const bool good = problem.isEmpty();
  // OK depends on the fields being readable and on nothing else: a refusal, a font note or the
  // note on transparency is shown below but leaves the button as it is.
  ok_->setEnabled(good);
  const LayoutChoices c = Choices();
  const std::string refusal = LayoutRefusal(c, vertical_, 0, true);
  // There is room for one note, so the first that applies is shown: an unreadable field, then a
  // refusal, then the font, then transparency. With none of them the text stays empty and clears
  // the last one.
  QString note;
  if (!good) {
    note = problem;
  } else if (!refusal.empty()) {
    note = "A join refuses these choices: " + QString::fromStdString(refusal) + ".";
  } else if (const std::string font = CaptionFontNote(c.captions); !font.empty()) {
    note = QString::fromStdString(font) + ".";
    // The font's note is not empty in this branch, so there is a first letter to raise.
    note[0] = note[0].toUpper();
  } else if (c.Transparent()) {
    note =
        "A transparent background needs a PNG, GIF, WebP, TIFF, JPEG XL, AVIF or HEIC output: "
        "choose one with "
        "\"Output...\".";
  }
  note_->setText(note);
  // Both previews get the choices even while a field is unreadable; a colour that cannot be read
  // is then shown as its default.
  sketch_->Show(c, vertical_);
  sample_->Show(c);
}

}  // namespace jx::window
