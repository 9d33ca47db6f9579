#pragma once
#include <QHash>
#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "preview/PreviewModel.h"
#include "preview/ThumbnailLoader.h"

namespace jx::window {

// Draws every output part scaled to fit: the background, the thumbnails at their planned places
// (cropped as planned), the part boundaries, and the pictures left out marked where they would
// have gone.
class PreviewCanvas : public QWidget {
 public:
  PreviewCanvas(const preview::ThumbnailLoader& thumbnails, QWidget* parent);

  void SetSummary(std::shared_ptr<const preview::PreviewSummary> summary);
  int ThumbnailsDrawn() const { return thumbnailsDrawn_; }
  // The cut lines of a sliced strip drawn at the last paint (for tests).
  int CutsDrawn() const { return cutsDrawn_; }
  // Where the labels of the pictures left out were drawn in the last paint.
  const std::vector<QRectF>& LeftOutLabels() const { return labels_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QImage* ImageOf(const std::string& path);

  const preview::ThumbnailLoader& thumbnails_;
  std::shared_ptr<const preview::PreviewSummary> summary_;
  // Thumbnails as images, kept while the loader holds the same picture.
  struct Cached {
    std::shared_ptr<const platform::Bitmap> source;
    QImage image;
  };
  QHash<QString, Cached> images_;
  int thumbnailsDrawn_ = 0;
  int cutsDrawn_ = 0;
  std::vector<QRectF> labels_;
  static constexpr double kLabelInset = 2;
};

}  // namespace jx::window
