#include "window/PreviewCanvas.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "join/plan/PathNames.h"
#include "platform/picture/Thumbnail.h"
#include "preview/PreviewFrames.h"
#include "preview/PreviewLayout.h"

namespace jx::window {

namespace {

constexpr int kBorder = 10;   // pixels around the drawing
constexpr int kBetween = 14;  // pixels between parts
constexpr double kLargestFitScale = 4.0;
constexpr double kSmallestScale = 1e-5;
constexpr double kLargestScale = 16.0;
constexpr double kStep = 1.25;
constexpr double kLabelGap = 12;      // between the drawing and the labels beside it
constexpr double kWidestLabel = 360;  // longer labels are cut at their end
constexpr double kLargestSide = 4e6;  // the canvas never grows past this many pixels a side

QImage ToImage(const platform::Bitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    // Copied row by row because QImage pads its lines to four bytes: a width of 5 has 15 bytes of
    // pixels in a 16-byte line.
    std::memcpy(image.scanLine(y), bitmap.TopRow(y), 3 * static_cast<std::size_t>(bitmap.Width()));
  }
  return image;
}

// Only the part of `rect` being painted, so a zoomed canvas costs what shows.
void FillBackground(QPainter& painter, const QRectF& rect, const QRectF& exposed,
                    const Rgba& colour) {
  const QRectF area = rect.intersected(exposed);
  if (area.isEmpty()) return;
  if (colour.alpha == 255) {
    painter.fillRect(area, QColor(colour.red, colour.green, colour.blue));
    return;
  }
  // Transparency shown as a chequerboard under the colour.
  painter.save();
  painter.setClipRect(area);
  constexpr int kSquare = 8;
  const int x0 = static_cast<int>(std::floor(area.left() / kSquare));
  const int y0 = static_cast<int>(std::floor(area.top() / kSquare));
  for (int y = y0; y * kSquare < area.bottom(); ++y) {
    for (int x = x0; x * kSquare < area.right(); ++x) {
      const bool dark = ((x + y) % 2) != 0;
      painter.fillRect(QRectF(x * kSquare, y * kSquare, kSquare, kSquare),
                       dark ? QColor(200, 200, 200) : QColor(255, 255, 255));
    }
  }
  painter.fillRect(area, QColor(colour.red, colour.green, colour.blue, colour.alpha));
  painter.restore();
}

preview::Box ToBox(const QRectF& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

QRectF ToRect(const preview::Box& b) {
  return {b.x, b.y, b.width, b.height};
}

QColor ToColour(const Rgba& c) {
  return {c.red, c.green, c.blue, c.alpha};
}

// A box of a part's output pixels on the canvas.
QRectF OnCanvas(const QRectF& part, double scale, const preview::Box& b) {
  return {part.x() + b.x * scale, part.y() + b.y * scale, b.width * scale, b.height * scale};
}

// Past this many screen pixels a side a shadow is drawn from a coarser mask: it is a blur.
constexpr int kShadowCells = 256;
constexpr std::size_t kShadowBytes = 16 << 20;  // the shadow masks kept at most
// Below this many screen pixels an em, a caption is shown as a bar where its line is.
constexpr double kLegiblePixels = 4;

}  // namespace

PreviewCanvas::PreviewCanvas(const preview::ThumbnailLoader& thumbnails, QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails) {
  setObjectName("PreviewCanvas");
  setMinimumSize(120, 80);
  setCursor(Qt::OpenHandCursor);
}

void PreviewCanvas::SetScrollArea(QScrollArea* area) {
  area_ = area;
  area_->viewport()->installEventFilter(this);
  Relayout();
}

bool PreviewCanvas::eventFilter(QObject* watched, QEvent* event) {
  if (area_ != nullptr && watched == area_->viewport() && event->type() == QEvent::Resize &&
      fitted_) {
    Relayout();
    if (zoomChanged_) zoomChanged_();  // a fitted scale follows the area's size
  }
  return QWidget::eventFilter(watched, event);
}

void PreviewCanvas::SetSummary(std::shared_ptr<const preview::PreviewSummary> summary) {
  summary_ = std::move(summary);
  // Images of pictures no longer in the list go.
  QSet<QString> shown;
  if (summary_) {
    for (const PlannedItem& item : summary_->run.plan.items) {
      shown.insert(QString::fromStdString(item.path));
    }
  }
  for (auto it = images_.begin(); it != images_.end();) {
    it = shown.contains(it.key()) ? std::next(it) : images_.erase(it);
  }
  shadows_.clear();
  shadowBytes_ = 0;
  Relayout();
  update();
}

QSize PreviewCanvas::ViewportSize() const {
  return area_ != nullptr ? area_->viewport()->size() : size();
}

double PreviewCanvas::LabelColumnWidth() const {
  if (!summary_ || summary_->leftOut.empty()) return 0;
  const QFontMetricsF metrics(font());
  double widest = 0;
  for (const preview::LeftOut& mark : summary_->leftOut) {
    const QString text = QString::fromStdString(
        FileNameOf(summary_->run.plan.items[mark.index].path) + ": " + mark.reason);
    widest = std::max(widest, metrics.horizontalAdvance(text) + 8);
  }
  // The drawing keeps most of a narrow window; longer labels are shortened.
  const double room = std::max(80.0, 0.4 * ViewportSize().width());
  return std::min({widest, kWidestLabel, room}) + kLabelGap;
}

double PreviewCanvas::FitScale() const {
  if (!summary_ || summary_->run.files.empty()) return 1;
  const RunPlan& run = summary_->run;
  const bool vertical = run.options.vertical;
  // Parts of a horizontal join are stacked downwards, those of a vertical one side by side; one
  // scale for all, so their sizes compare.
  double along = 0, across = 0;  // along: the direction parts are laid out in
  for (const PlannedFile& f : run.files) {
    along += vertical ? f.width : f.height;
    across = std::max<double>(across, vertical ? f.height : f.width);
  }
  const QSize view = ViewportSize();
  const int n = static_cast<int>(run.files.size());
  const double width = view.width() - 2 * kBorder - LabelColumnWidth();
  const double height = view.height() - 2 * kBorder;
  const double roomAlong = (vertical ? width : height) - kBetween * (n - 1);
  const double roomAcross = vertical ? height : width;
  if (roomAlong <= 0 || roomAcross <= 0 || along <= 0 || across <= 0) return kSmallestScale;
  return std::max(kSmallestScale,
                  std::min({roomAlong / along, roomAcross / across, kLargestFitScale}));
}

PreviewCanvas::Geometry PreviewCanvas::Compute(double scale) const {
  Geometry g;
  if (!summary_ || summary_->run.files.empty()) return g;
  const RunPlan& run = summary_->run;
  const bool vertical = run.options.vertical;
  double at = kBorder;
  double right = kBorder, bottom = kBorder;
  for (const PlannedFile& f : run.files) {
    const QRectF r = vertical ? QRectF(at, kBorder, f.width * scale, f.height * scale)
                              : QRectF(kBorder, at, f.width * scale, f.height * scale);
    g.parts.push_back(r);
    at += (vertical ? r.width() : r.height()) + kBetween;
    right = std::max(right, r.right());
    bottom = std::max(bottom, r.bottom());
  }
  std::vector<preview::Box> pictures;
  g.targets.resize(run.plan.items.size());
  for (std::size_t i = 0; i < run.plan.items.size(); ++i) {
    const PlannedItem& item = run.plan.items[i];
    if (!item.placed) continue;
    const QRectF& part = g.parts[static_cast<std::size_t>(item.canvas)];
    g.targets[i] = QRectF(part.x() + item.x * scale, part.y() + item.y * scale, item.width * scale,
                          item.height * scale);
    pictures.push_back(ToBox(g.targets[i]));
  }

  // Labels of the pictures left out: beside their marks where they cover no picture, else in
  // a column beside the drawing, never over each other.
  const QFontMetricsF metrics(font());
  const double column = std::max(kLabelGap + 40, LabelColumnWidth());
  std::vector<preview::LabelWish> wishes;
  for (const preview::LeftOut& mark : summary_->leftOut) {
    if (mark.canvas < 0) continue;
    const QRectF& part = g.parts[static_cast<std::size_t>(mark.canvas)];
    const QPointF point(part.x() + mark.x * scale, part.y() + mark.y * scale);
    const QString text = metrics.elidedText(
        QString::fromStdString(FileNameOf(run.plan.items[mark.index].path) + ": " + mark.reason),
        Qt::ElideRight, column - kLabelGap - 8);
    g.marks.push_back(point);
    g.texts.push_back(text);
    wishes.push_back({point.x(), point.y(), metrics.horizontalAdvance(text) + 6, metrics.height()});
  }
  const double asideX = right + kLabelGap;
  const QSize view = ViewportSize();
  const preview::Box bounds{0, 0, std::max<double>(view.width(), right + kBorder),
                            std::max<double>(view.height(), bottom + kBorder)};
  for (const preview::Box& box : preview::PlaceLabels(wishes, pictures, bounds, asideX)) {
    g.labels.push_back(ToRect(box));
    g.aside.push_back(box.x >= asideX);
    right = std::max(right, box.Right() - kBorder);
    bottom = std::max(bottom, box.Bottom());
  }
  g.size = QSizeF(right + kBorder, bottom + kBorder);
  return g;
}

void PreviewCanvas::Relayout() {
  const Geometry g = Compute(Scale());
  QSize wanted(static_cast<int>(std::ceil(g.size.width())),
               static_cast<int>(std::ceil(g.size.height())));
  if (fitted_) wanted = wanted.expandedTo(ViewportSize());
  wanted = wanted.expandedTo(minimumSize());
  if (wanted != size()) resize(wanted);
  update();
}

double PreviewCanvas::Zoom() const {
  return Scale() * devicePixelRatioF();
}

void PreviewCanvas::ApplyScale(double scale, QPointF anchor) {
  const double old = Scale();
  scale = std::clamp(scale, kSmallestScale, kLargestScale);
  // Never a canvas too large for the screen's drawing.
  if (summary_) {
    double longest = 1;
    for (const PlannedFile& f : summary_->run.files) {
      longest = std::max<double>({longest, static_cast<double>(f.width), f.height * 1.0});
    }
    longest *= static_cast<double>(std::max<std::size_t>(1, summary_->run.files.size()));
    scale = std::min(scale, kLargestSide / longest);
  }
  // The output point under the anchor stays under it.
  QPoint scroll;
  if (area_ != nullptr) {
    scroll = QPoint(area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value());
  }
  const QPointF content = (anchor + scroll - QPointF(kBorder, kBorder)) / old;
  fitted_ = false;
  scale_ = scale;
  Relayout();
  if (area_ != nullptr) {
    const QPointF moved = content * scale + QPointF(kBorder, kBorder) - anchor;
    area_->horizontalScrollBar()->setValue(static_cast<int>(std::lround(moved.x())));
    area_->verticalScrollBar()->setValue(static_cast<int>(std::lround(moved.y())));
  }
  if (zoomChanged_) zoomChanged_();
}

void PreviewCanvas::ZoomBy(int steps, std::optional<QPoint> anchor) {
  const QSize view = ViewportSize();
  const QPointF at = anchor ? QPointF(*anchor) : QPointF(view.width() / 2.0, view.height() / 2.0);
  ApplyScale(Scale() * std::pow(kStep, steps), at);
}

void PreviewCanvas::Fit() {
  fitted_ = true;
  Relayout();
  if (zoomChanged_) zoomChanged_();
}

void PreviewCanvas::Actual() {
  ApplyScale(1.0 / devicePixelRatioF(), QPointF(0, 0));
}

void PreviewCanvas::wheelEvent(QWheelEvent* event) {
  // Shift with the wheel scrolls sideways as the scroll area does; the wheel alone, or with
  // Ctrl, zooms about the pointer.
  if (event->modifiers() & Qt::ShiftModifier) {
    event->ignore();
    return;
  }
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  const QPoint inView = area_ != nullptr
                            ? area_->viewport()->mapFromGlobal(event->globalPosition().toPoint())
                            : event->position().toPoint();
  ZoomBy(steps, inView);
  event->accept();
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || area_ == nullptr) return;
  dragFrom_ = event->globalPosition().toPoint();
  dragScroll_ = QPoint(area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value());
  setCursor(Qt::ClosedHandCursor);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_ || area_ == nullptr) return;
  const QPoint moved = event->globalPosition().toPoint() - *dragFrom_;
  area_->horizontalScrollBar()->setValue(dragScroll_.x() - moved.x());
  area_->verticalScrollBar()->setValue(dragScroll_.y() - moved.y());
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent*) {
  dragFrom_.reset();
  setCursor(Qt::OpenHandCursor);
}

// The pointer leads into images_, so it holds only until that table next changes; use it before
// asking for another picture.
const QImage* PreviewCanvas::ImageOf(const std::string& path) {
  auto picture = thumbnails_.Find(path);
  const QString key = QString::fromStdString(path);
  if (!picture) {
    images_.remove(key);
    return nullptr;
  }
  Cached& cached = images_[key];
  // Converts again only when the loader holds a different bitmap. The entry shares ownership of
  // its source, so an equal pointer really is the same bitmap and not a new one at a reused
  // address.
  if (cached.source != picture) cached = Cached{picture, ToImage(*picture)};
  return &cached.image;
}

void PreviewCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRectF exposed = event->rect();
  painter.fillRect(exposed, palette().window());
  thumbnailsDrawn_ = 0;
  cutsDrawn_ = 0;
  labels_.clear();
  texts_.clear();
  if (!summary_ || summary_->run.files.empty()) return;
  const RunPlan& run = summary_->run;
  const Geometry g = Compute(Scale());

  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const QRectF& part : g.parts) FillBackground(painter, part, exposed, summary_->background);

  const double scale = Scale();
  const Decorations& frames = run.plan.decorations;
  for (std::size_t i = 0; i < run.plan.items.size(); ++i) {
    const PlannedItem& item = run.plan.items[i];
    if (!item.placed) continue;
    const QRectF& target = g.targets[i];
    // The frame under the picture, as the join draws it: the shadow in the frame's room, the
    // border's rounded tile, and the picture's own corners rounded inside it.
    double corner = 0;
    if (frames.Any()) {
      const QRectF& part = g.parts[static_cast<std::size_t>(item.canvas)];
      const preview::FrameShapes shapes = preview::FrameShapesOf(frames, item);
      corner = shapes.pictureRadius * scale;
      const QRectF room = OnCanvas(part, scale, shapes.room);
      if (room.intersects(exposed)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(room);
        if (frames.shadow) {
          const QRectF shadow = OnCanvas(part, scale, shapes.shadow);
          const int columns =
              std::clamp(static_cast<int>(std::ceil(shadow.width())), 1, kShadowCells);
          const int rows =
              std::clamp(static_cast<int>(std::ceil(shadow.height())), 1, kShadowCells);
          painter.drawImage(shadow,
                            ShadowOf(static_cast<std::int32_t>(shapes.tile.width),
                                     static_cast<std::int32_t>(shapes.tile.height), columns, rows));
        }
        if (frames.border > 0) {
          painter.setPen(Qt::NoPen);
          painter.setBrush(ToColour(frames.borderColour));
          const double r = shapes.tileRadius * scale;
          painter.drawRoundedRect(OnCanvas(part, scale, shapes.tile), r, r);
        }
        painter.restore();
      }
    }
    const QImage* image = ImageOf(item.path);
    const auto& info = run.probes[i].info;
    if (image && info && info->width > 0 && info->height > 0) {
      ++thumbnailsDrawn_;
      if (!target.intersects(exposed)) continue;
      // The planned crop, in the thumbnail's pixels. A thumbnail shorter than its picture's
      // holds the rows read before damage: the run keeps those and fills the rest.
      const std::int32_t longer = std::max(info->width, info->height);
      const double fullHeight =
          platform::ThumbnailSide(info->height, longer, thumbnails_.MaxSide());
      const double sx = static_cast<double>(image->width()) / info->width;
      const double sy = fullHeight / info->height;
      QRectF source(item.source.x * sx, item.source.y * sy, item.source.width * sx,
                    item.source.height * sy);
      QRectF drawn = target;
      if (source.bottom() > image->height() && source.height() > 0) {
        const double kept = std::max(0.0, image->height() - source.top());
        drawn.setHeight(target.height() * kept / source.height());
        source.setHeight(kept);
      }
      if (source.height() <= 0) continue;
      if (corner <= 0) {
        painter.drawImage(drawn, *image, source);
        continue;
      }
      // Rounded: the thumbnail as the brush of its rounded shape, so the corners are smooth.
      QBrush brush(*image);
      QTransform place;
      place.translate(drawn.x(), drawn.y());
      place.scale(drawn.width() / source.width(), drawn.height() / source.height());
      place.translate(-source.x(), -source.y());
      brush.setTransform(place);
      QPainterPath shape, kept;
      shape.addRoundedRect(target, corner, corner);
      kept.addRect(drawn);
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(shape.intersected(kept), brush);
      painter.restore();
    } else if (target.intersects(exposed)) {
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing, corner > 0);
      painter.setBrush(QColor(205, 212, 222));
      painter.setPen(QColor(150, 160, 175));
      painter.drawRoundedRect(target.adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
      painter.restore();
    }
  }
  PaintTexts(painter, g.parts, exposed);

  // The part boundaries, each with its number.
  QPen boundary(QColor(30, 90, 200), 1, Qt::DashLine);
  for (std::size_t p = 0; p < g.parts.size(); ++p) {
    painter.setPen(boundary);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(g.parts[p].adjusted(-1, -1, 0, 0));
    // A sliced strip shows whole, its pieces numbered at their cuts instead.
    if (g.parts.size() > 1 && run.cuts.empty()) {
      const QRectF box(g.parts[p].x(), g.parts[p].y(), 16, 14);
      painter.fillRect(box, QColor(30, 90, 200));
      painter.setPen(Qt::white);
      painter.drawText(box, Qt::AlignCenter, QString::number(p + 1));
    }
  }

  // The cuts of a sliced strip, each piece with its number.
  if (!run.cuts.empty()) {
    const bool vertical = run.options.vertical;
    for (std::size_t f = 0; f < run.files.size(); ++f) {
      const PlannedFile& file = run.files[f];
      const QRectF& part = g.parts[static_cast<std::size_t>(file.canvas)];
      // Down a vertical strip a cut is a row; along a horizontal one, a column.
      const double x = vertical ? part.x() : part.x() + file.from * scale;
      const double y = vertical ? part.y() + file.from * scale : part.y();
      if (file.from > 0) {
        painter.setPen(QPen(QColor(220, 40, 140), 2, Qt::DashLine));
        if (vertical) {
          painter.drawLine(QPointF(part.left() - 4, y), QPointF(part.right() + 4, y));
        } else {
          painter.drawLine(QPointF(x, part.top() - 4), QPointF(x, part.bottom() + 4));
        }
      }
      const QRectF box(vertical ? x : x + 1, vertical ? y + 1 : y, 22, 14);
      painter.fillRect(box, QColor(220, 40, 140));
      painter.setPen(Qt::white);
      painter.drawText(box, Qt::AlignCenter, QString::number(f + 1));
    }
    cutsDrawn_ = static_cast<int>(run.cuts.size());
  }

  // Pictures left out: a red mark where they would have gone, and a label with the name and
  // the reason, joined to its mark by a thin line when it sits beside the drawing.
  const QColor red(200, 20, 20);
  std::size_t m = 0;
  for (const preview::LeftOut& mark : summary_->leftOut) {
    if (mark.canvas < 0) continue;
    const QRectF& part = g.parts[static_cast<std::size_t>(mark.canvas)];
    const QPointF point = g.marks[m];
    const QPointF end =
        run.options.vertical
            ? QPointF(std::min(part.right(), point.x() + mark.length * Scale()), point.y())
            : QPointF(point.x(), std::min(part.bottom(), point.y() + mark.length * Scale()));
    painter.setPen(QPen(red, 2));
    painter.drawLine(point, end);
    const QRectF& label = g.labels[m];
    if (g.aside[m]) {
      painter.setPen(QPen(QColor(200, 20, 20, 140), 1));
      painter.drawLine(point, QPointF(label.left(), label.center().y()));
    }
    painter.fillRect(label, QColor(255, 255, 255, 235));
    painter.setPen(QPen(red, 1));
    painter.drawText(label.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, g.texts[m]);
    labels_.push_back(label);
    ++m;
  }
}

}  // namespace jx::window

namespace jx::window {

const QImage& PreviewCanvas::ShadowOf(std::int32_t width, std::int32_t height, int columns,
                                      int rows) {
  const std::tuple<std::int32_t, std::int32_t, int, int> key{width, height, columns, rows};
  if (const auto known = shadows_.find(key); known != shadows_.end()) return known->second;
  // Each zoom makes masks of its own: the old ones go before they add up.
  const std::size_t bytes = 4 * static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  if (shadowBytes_ + bytes > kShadowBytes) {
    shadows_.clear();
    shadowBytes_ = 0;
  }
  shadowBytes_ += bytes;
  QImage& image = shadows_[key];
  const Decorations& d = summary_->run.plan.decorations;
  const std::vector<std::uint8_t> mask = preview::ShadowMask(d, width, height, columns, rows);
  image = QImage(columns, rows, QImage::Format_ARGB32_Premultiplied);
  const Rgba c = d.shadowColour;
  for (int y = 0; y < rows; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < columns; ++x) {
      const int alpha = mask[static_cast<std::size_t>(y * columns + x)] * c.alpha / 255;
      line[x] = qPremultiply(qRgba(c.red, c.green, c.blue, alpha));
    }
  }
  return image;
}

void PreviewCanvas::PaintTexts(QPainter& painter, const std::vector<QRectF>& parts,
                               const QRectF& exposed) {
  const CaptionDrawing& words = summary_->run.plan.captions;
  if (words.boxes.empty()) return;
  const double scale = Scale();
  // The text in the part's own pixels, at the size the join draws it, scaled with the part.
  QFont font;
  font.setFamilies(
      {QString::fromStdString(words.style.font.empty() ? "sans-serif" : words.style.font)});
  font.setPixelSize(std::max(1, words.style.size));
  font.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF metrics(font);
  const bool legible = words.style.size * scale * devicePixelRatioF() >= kLegiblePixels;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    for (const preview::PlacedText& text : preview::TextsOn(words, static_cast<std::int32_t>(p))) {
      const QRectF box = OnCanvas(parts[p], scale, text.box);
      if (!box.intersects(exposed)) continue;
      texts_.push_back(box);
      painter.save();
      painter.translate(parts[p].topLeft());
      painter.scale(scale, scale);
      painter.setClipRect(ToRect(text.box));
      painter.setRenderHint(QPainter::TextAntialiasing);
      // A number's plate darkens the picture under it, as the join's does.
      if (text.plate) painter.fillRect(ToRect(text.box), QColor(0, 0, 0, 160));
      const QColor ink = text.plate ? QColor(Qt::white) : ToColour(words.style.colour);
      painter.setFont(font);
      painter.setPen(ink);
      for (const preview::TextLine& line : text.lines) {
        QString shown = QString::fromStdString(line.text);
        double width = metrics.horizontalAdvance(shown);
        if (width > line.box.width) {
          // Another font's measure: shortened again, so it stays in its box.
          shown = metrics.elidedText(shown, Qt::ElideMiddle, line.box.width);
          width = metrics.horizontalAdvance(shown);
        }
        const double left = line.box.x + std::max(0.0, std::floor((line.box.width - width) / 2));
        if (legible) {
          painter.drawText(QPointF(left, line.baseline), shown);
        } else {
          QColor bar = ink;
          bar.setAlpha(bar.alpha() / 2);
          painter.fillRect(
              QRectF(left, line.box.y + line.box.height * 0.3, width, line.box.height * 0.4), bar);
        }
      }
      painter.restore();
    }
  }
}

}  // namespace jx::window
