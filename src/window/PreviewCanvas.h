#pragma once
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "preview/PreviewModel.h"
#include "preview/ThumbnailLoader.h"

class QScrollArea;

namespace jx::window {

// Draws every output part: the background, the thumbnails at their planned places (cropped as
// planned) in their frames (borders, rounded corners, shadows), the captions, titles, footers
// and numbers in their planned boxes, the part boundaries, and the pictures left out marked where
// they would have gone, their labels kept off the pictures and apart. Scaled to fit its scroll
// area, or zoomed, when it grows past the area and is panned by dragging or by the scroll bars.
class PreviewCanvas : public QWidget {
 public:
  PreviewCanvas(const preview::ThumbnailLoader& thumbnails, QWidget* parent);

  // The scroll area the canvas sits in; it follows the area's size while fitted.
  void SetScrollArea(QScrollArea* area);
  void SetSummary(std::shared_ptr<const preview::PreviewSummary> summary);
  int ThumbnailsDrawn() const { return thumbnailsDrawn_; }
  // The cut lines of a sliced strip drawn at the last paint (for tests).
  int CutsDrawn() const { return cutsDrawn_; }
  // Where the labels of the pictures left out were drawn in the last paint.
  const std::vector<QRectF>& LeftOutLabels() const { return labels_; }
  // Where the captions, titles, footers and numbers that showed were drawn in the last paint,
  // a box each.
  const std::vector<QRectF>& TextBoxes() const { return texts_; }

  // Zoom: by steps (each 25 %) about a point of the scroll area's viewport (its centre when
  // none), to fit the area, or to one output pixel a screen pixel.
  void ZoomBy(int steps, std::optional<QPoint> anchor = std::nullopt);
  void Fit();
  void Actual();
  bool Fitted() const { return fitted_; }
  // Screen pixels for each output pixel.
  double Zoom() const;
  // Told each time the zoom changes.
  void OnZoom(std::function<void()> changed) { zoomChanged_ = std::move(changed); }
  // The area's size changed: a fitted canvas follows it.
  void Relayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Where everything goes at one scale (canvas pixels for each output pixel).
  struct Geometry {
    std::vector<QRectF> parts;
    std::vector<QRectF> targets;  // one per plan item, empty for those not placed
    std::vector<QPointF> marks;   // one per left-out picture on a part
    std::vector<QString> texts;
    std::vector<QRectF> labels;
    std::vector<bool> aside;  // the label sits in the column beside the drawing
    QSizeF size;              // what the canvas needs
  };
  Geometry Compute(double scale) const;
  double FitScale() const;
  double Scale() const { return fitted_ ? FitScale() : scale_; }
  QSize ViewportSize() const;
  double LabelColumnWidth() const;
  void ApplyScale(double scale, QPointF anchor);
  const QImage* ImageOf(const std::string& path);
  // The shadow of a tile `width` × `height` on `columns` × `rows` screen pixels.
  const QImage& ShadowOf(std::int32_t width, std::int32_t height, int columns, int rows);
  void PaintTexts(QPainter& painter, const std::vector<QRectF>& parts, const QRectF& exposed);

  const preview::ThumbnailLoader& thumbnails_;
  QScrollArea* area_ = nullptr;
  std::shared_ptr<const preview::PreviewSummary> summary_;
  bool fitted_ = true;
  double scale_ = 1;
  std::function<void()> zoomChanged_;
  std::optional<QPoint> dragFrom_;
  QPoint dragScroll_;
  // Thumbnails as images, kept while the loader holds the same picture.
  struct Cached {
    std::shared_ptr<const platform::Bitmap> source;
    QImage image;
  };
  QHash<QString, Cached> images_;
  int thumbnailsDrawn_ = 0;
  int cutsDrawn_ = 0;
  std::vector<QRectF> labels_;
  std::vector<QRectF> texts_;
  // The shadows' masks of this plan by tile and screen size, and their bytes.
  std::map<std::tuple<std::int32_t, std::int32_t, int, int>, QImage> shadows_;
  std::size_t shadowBytes_ = 0;
};

}  // namespace jx::window
