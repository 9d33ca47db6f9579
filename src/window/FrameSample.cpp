/*
 * Plans three made-up pictures with the given choices and renders the plan's first canvas into an
 * image in memory. Show does this work: it copies the choices it can show, holds sizes to small
 * limits, plans, fills a band of pixels and lets the frame and caption painters draw over it. It
 * leaves the results in plan_ and image_, and painting then just places the image. A plan without
 * canvases leaves the image null, and the widget shows its plain base colour.
 */
#include "window/FrameSample.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <string>

#include "join/drawing/Band.h"
#include "join/drawing/CaptionPainter.h"
#include "join/drawing/FramePainter.h"

namespace jx::window {

namespace {

struct MadeUp {
  const char* name;
  std::int32_t width, height;
  QColor top, bottom;  // a sky over a field, so corners and borders show against both
};
// Show finds a picture's colours here by the index of its planned item, so the probes have to be
// made from this table in its order.
const MadeUp kPictures[] = {
    {"Beach.jpg", 76, 52, QColor(120, 180, 230), QColor(225, 200, 140)},
    {"Harbour at dusk.png", 52, 64, QColor(240, 150, 90), QColor(40, 70, 120)},
    {"Meadow.jpg", 68, 48, QColor(150, 200, 240), QColor(80, 150, 60)},
};

// Past these the sample would grow beyond its place and take long to draw; it shows them at
// these sizes instead.
constexpr std::int32_t kMostFrame = 40;
constexpr std::int32_t kMostText = 48;
constexpr std::int32_t kMostSpace = 24;
const char* const kMadeUpDate = "2026-05-17 14:30";

// The made-up pictures have no file, so {date} gets a date of its own.
std::string WithDate(std::string text) {
  const std::string field = "{date}";
  // The date put in holds no brace, so the search can go on from just inside it without matching
  // it again.
  for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
    text.replace(at, field.size(), kMadeUpDate);
  }
  return text;
}

// The colour of row `at` of `of`, going evenly from a in the first row to b in the last. From 120
// to 225 over 52 rows, row 25 gives 120 + 105 * 25 / 51 = 171. A single row divides by 1 instead
// of 0 and gives a.
std::uint8_t Mix(int a, int b, std::int32_t at, std::int32_t of) {
  return static_cast<std::uint8_t>(a + (b - a) * at / std::max(of - 1, 1));
}

}  // namespace

FrameSample::FrameSample(QWidget* parent) : QWidget(parent) {
  setObjectName("LayoutSample");
  setMinimumSize(220, 140);
  setToolTip("Made-up pictures with these borders, corners, shadows and words");
}

// What is not copied here, such as wrapping, cells or slicing, stays at its default and so does
// not change the sample.
void FrameSample::Show(const LayoutChoices& choices) {
  LayoutChoices shown;
  shown.align = choices.align;
  shown.background = choices.background;
  shown.gap = std::clamp(choices.GapX(), 0, kMostSpace);
  shown.margin = std::clamp(choices.margin, 0, kMostSpace);
  Decorations& d = shown.decorations;
  d = choices.decorations;
  d.border = std::min(d.border, kMostFrame);
  // Offsets go both ways, so both ends are held: -100 becomes -40. Border and blur are just capped
  // from above.
  d.shadowX = std::clamp(d.shadowX, -kMostFrame, kMostFrame);
  d.shadowY = std::clamp(d.shadowY, -kMostFrame, kMostFrame);
  d.shadowBlur = std::min(d.shadowBlur, kMostFrame);
  CaptionChoices& c = shown.captions;
  c = choices.captions;
  c.byPath.clear();
  c.size = std::min(c.size, kMostText);
  for (std::string* text : {&c.text, &c.title, &c.footer}) *text = WithDate(*text);

  std::vector<ProbedItem> probes;
  for (const MadeUp& picture : kPictures) {
    ProbedItem& probe = probes.emplace_back();
    probe.path = picture.name;
    probe.info = platform::PictureInfo{picture.width, picture.height, 24};
  }
  LayoutOptions options;
  options.limitCanvasBytes = false;
  plan_ = PlanJoin(probes, options, shown);
  // Cleared before the check below, so that an empty plan does not leave the previous picture on
  // show.
  image_ = QImage();
  if (plan_.canvases.empty()) {
    update();
    return;
  }
  const PlannedCanvas& canvas = plan_.canvases.front();

  // The whole part as one band: the background, the pictures, then the frames and the words
  // over them as a join draws them.
  const bool alpha = shown.Transparent();
  const int n = alpha ? 4 : 3;
  Band band(canvas.width, canvas.height, n);
  band.Reset(0, canvas.height);
  const Rgba bg = shown.background;
  for (std::int32_t y = 0; y < canvas.height; ++y) {
    std::uint8_t* row = band.Row(y);
    for (std::int32_t x = 0; x < canvas.width; ++x, row += n) {
      row[0] = bg.blue, row[1] = bg.green, row[2] = bg.red;
      if (alpha) row[3] = bg.alpha;
    }
  }
  for (std::size_t i = 0; i < plan_.items.size(); ++i) {
    const PlannedItem& item = plan_.items[i];
    // Skipping with continue keeps i in step with kPictures.
    if (!item.placed || item.canvas != 0) continue;
    const MadeUp& picture = kPictures[i];
    for (std::int32_t y = 0; y < item.height; ++y) {
      std::uint8_t* p = band.Row(item.y + y) + static_cast<std::size_t>(n) * item.x;
      const QColor& a = picture.top;
      const QColor& b = picture.bottom;
      for (std::int32_t x = 0; x < item.width; ++x, p += n) {
        p[0] = Mix(a.blue(), b.blue(), y, item.height);
        p[1] = Mix(a.green(), b.green(), y, item.height);
        p[2] = Mix(a.red(), b.red(), y, item.height);
        // The pictures stay opaque when the background is transparent.
        if (alpha) p[3] = 255;
      }
    }
  }
  PaintFrames(plan_, 0, band, platform::RgbQuad{bg.blue, bg.green, bg.red, bg.alpha}, alpha);
  CaptionPainter(plan_, 0).Paint(band, alpha);

  // Blue, green, red (and alpha) in memory, as these formats hold them.
  image_ =
      QImage(canvas.width, canvas.height, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
  // Copied row by row because QImage pads its rows to multiples of 4 bytes: 77 pixels of 3 bytes
  // take 231 bytes in the band's row but 232 in the image's.
  for (std::int32_t y = 0; y < canvas.height; ++y) {
    std::memcpy(image_.scanLine(y), band.Row(y), static_cast<std::size_t>(n) * canvas.width);
  }
  update();
}

void FrameSample::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  if (image_.isNull()) return;
  const QSizeF room(width() - 8.0, height() - 8.0);
  QSizeF size = image_.size();
  // Shrinks but does not enlarge: with room for 212 x 132, a picture of 424 x 100 is drawn at 212
  // x 50.
  if (size.width() > room.width() || size.height() > room.height()) {
    size.scale(room, Qt::KeepAspectRatio);
  }
  const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                      size.height());
  if (image_.hasAlphaChannel()) {
    // Transparency as the usual grey checks.
    const int cell = 5;
    painter.save();
    // The last checks in a row or column can reach past the picture; the clip cuts them off, and
    // restore lifts it again.
    painter.setClipRect(target);
    for (int y = 0; y * cell < target.height(); ++y) {
      for (int x = 0; x * cell < target.width(); ++x) {
        painter.fillRect(QRectF(target.left() + x * cell, target.top() + y * cell, cell, cell),
                         (x + y) % 2 ? QColor(204, 204, 204) : QColor(Qt::white));
      }
    }
    painter.restore();
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image_);
}

}  // namespace jx::window
