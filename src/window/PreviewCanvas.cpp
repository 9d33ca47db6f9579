#include "window/PreviewCanvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QSet>
#include <algorithm>
#include <cstring>

#include "join/plan/PathNames.h"

namespace jx::window {

namespace {

constexpr int kBorder = 10;   // pixels around the drawing
constexpr int kBetween = 14;  // pixels between parts
constexpr double kLargestScale = 4.0;

QImage ToImage(const platform::Bitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(image.scanLine(y), bitmap.TopRow(y), 3 * static_cast<std::size_t>(bitmap.Width()));
  }
  return image;
}

void FillBackground(QPainter& painter, const QRectF& rect, const Rgba& colour) {
  if (colour.alpha == 255) {
    painter.fillRect(rect, QColor(colour.red, colour.green, colour.blue));
    return;
  }
  // Transparency shown as a chequerboard under the colour.
  painter.save();
  painter.setClipRect(rect);
  constexpr int kSquare = 8;
  for (int y = 0; y < rect.height(); y += kSquare) {
    for (int x = 0; x < rect.width(); x += kSquare) {
      const bool dark = ((x + y) / kSquare) % 2 != 0;
      painter.fillRect(QRectF(rect.x() + x, rect.y() + y, kSquare, kSquare),
                       dark ? QColor(200, 200, 200) : QColor(255, 255, 255));
    }
  }
  painter.fillRect(rect, QColor(colour.red, colour.green, colour.blue, colour.alpha));
  painter.restore();
}

}  // namespace

PreviewCanvas::PreviewCanvas(const preview::ThumbnailLoader& thumbnails, QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails) {
  setObjectName("PreviewCanvas");
  setMinimumSize(200, 120);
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
  update();
}

const QImage* PreviewCanvas::ImageOf(const std::string& path) {
  auto picture = thumbnails_.Find(path);
  const QString key = QString::fromStdString(path);
  if (!picture) {
    images_.remove(key);
    return nullptr;
  }
  Cached& cached = images_[key];
  if (cached.source != picture) cached = Cached{picture, ToImage(*picture)};
  return &cached.image;
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  thumbnailsDrawn_ = 0;
  cutsDrawn_ = 0;
  if (!summary_ || summary_->run.files.empty()) return;
  const RunPlan& run = summary_->run;
  const bool vertical = run.options.vertical;

  // Parts of a horizontal join are stacked downwards, those of a vertical one side by side; one
  // scale for all, so their sizes compare.
  // A sliced strip shows whole, its cuts drawn across it.
  double along = 0, across = 0;  // along: the direction parts are laid out in
  for (const PlannedCanvas& f : run.plan.canvases) {
    along += vertical ? f.width : f.height;
    across = std::max<double>(across, vertical ? f.height : f.width);
  }
  const int n = static_cast<int>(run.plan.canvases.size());
  const double roomAlong = (vertical ? width() : height()) - 2 * kBorder - kBetween * (n - 1);
  const double roomAcross = (vertical ? height() : width()) - 2 * kBorder;
  if (roomAlong <= 0 || roomAcross <= 0) return;
  const double scale = std::min({roomAlong / along, roomAcross / across, kLargestScale});

  std::vector<QRectF> parts;
  double at = kBorder;
  for (const PlannedCanvas& f : run.plan.canvases) {
    const QRectF r = vertical ? QRectF(at, kBorder, f.width * scale, f.height * scale)
                              : QRectF(kBorder, at, f.width * scale, f.height * scale);
    parts.push_back(r);
    at += (vertical ? r.width() : r.height()) + kBetween;
  }

  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const Rgba background = summary_->background;
  for (std::size_t p = 0; p < parts.size(); ++p) FillBackground(painter, parts[p], background);

  for (std::size_t i = 0; i < run.plan.items.size(); ++i) {
    const PlannedItem& item = run.plan.items[i];
    if (!item.placed) continue;
    const QRectF& part = parts[static_cast<std::size_t>(item.canvas)];
    const QRectF target(part.x() + item.x * scale, part.y() + item.y * scale, item.width * scale,
                        item.height * scale);
    const QImage* image = ImageOf(item.path);
    const auto& info = run.probes[i].info;
    if (image && info && info->width > 0 && info->height > 0) {
      // The planned crop, in the thumbnail's pixels.
      const double sx = static_cast<double>(image->width()) / info->width;
      const double sy = static_cast<double>(image->height()) / info->height;
      const QRectF source(item.source.x * sx, item.source.y * sy, item.source.width * sx,
                          item.source.height * sy);
      painter.drawImage(target, *image, source);
      ++thumbnailsDrawn_;
    } else {
      painter.fillRect(target, QColor(205, 212, 222));
      painter.setPen(QColor(150, 160, 175));
      painter.drawRect(target.adjusted(0, 0, -1, -1));
    }
  }

  // The part boundaries, each with its number.
  QPen boundary(QColor(30, 90, 200), 1, Qt::DashLine);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    painter.setPen(boundary);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(parts[p].adjusted(-1, -1, 0, 0));
    if (parts.size() > 1 && run.cuts.empty()) {
      const QString label = QString::number(p + 1);
      const QRectF box(parts[p].x(), parts[p].y(), 16, 14);
      painter.fillRect(box, QColor(30, 90, 200));
      painter.setPen(Qt::white);
      painter.drawText(box, Qt::AlignCenter, label);
    }
  }

  // The cuts of a sliced strip, each piece with its number.
  if (!run.cuts.empty()) {
    for (std::size_t f = 0; f < run.files.size(); ++f) {
      const PlannedFile& file = run.files[f];
      const QRectF& part = parts[static_cast<std::size_t>(file.canvas)];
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

  // Pictures left out: a red mark where they would have gone, with the name and the reason.
  // Each label stays inside the canvas and clear of the labels before it.
  labels_.clear();
  const QFontMetricsF metrics(painter.font());
  const double widest = std::max(40.0, width() - 2.0 * kLabelInset);
  painter.setPen(QPen(QColor(200, 20, 20), 2));
  for (const preview::LeftOut& mark : summary_->leftOut) {
    if (mark.canvas < 0) continue;
    const QRectF& part = parts[static_cast<std::size_t>(mark.canvas)];
    const QPointF point(part.x() + mark.x * scale, part.y() + mark.y * scale);
    const QPointF end =
        vertical ? QPointF(part.right(), point.y()) : QPointF(point.x(), part.bottom());
    painter.drawLine(point, end);
    const QString text = metrics.elidedText(
        QString::fromStdString(FileNameOf(run.plan.items[mark.index].path) + ": " + mark.reason),
        Qt::ElideMiddle, widest - 4);
    QRectF label(point.x() + 3, point.y() + 2, metrics.horizontalAdvance(text) + 4,
                 metrics.height());
    if (label.right() > width() - kLabelInset) label.moveRight(width() - kLabelInset);
    if (label.left() < kLabelInset) label.moveLeft(kLabelInset);
    for (bool moved = true; moved;) {
      moved = false;
      for (const QRectF& other : labels_) {
        if (!other.intersects(label)) continue;
        label.moveTop(other.bottom() + 1);
        moved = true;
      }
    }
    labels_.push_back(label);
    painter.fillRect(label, QColor(255, 255, 255, 230));
    painter.drawText(label.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

}  // namespace jx::window
