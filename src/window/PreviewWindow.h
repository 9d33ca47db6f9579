#pragma once
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "join/host/JoinHost.h"
#include "preview/PreviewModel.h"
#include "preview/ProbeCache.h"
#include "preview/ThumbnailLoader.h"
#include "preview/Worker.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;

namespace jx::window {

class PreviewCanvas;

// The preview window: the output of the run the main window would start, drawn from thumbnails
// at their planned places, with each file's size, depth and format, the totals and the
// warnings. Plans are made on one worker thread and thumbnails on another, so the main window
// never waits; the window never writes a file.
class PreviewWindow : public QWidget {
 public:
  // Reads the list and options from `host` (the main window), and the thumbnails from `source`;
  // both outlive the preview.
  PreviewWindow(const JoinRequestHost& host, preview::ThumbnailSource& source, QWidget* parent);
  ~PreviewWindow() override;

  // How the run turns the name it forms into the file it writes ("Add a number" picks a free
  // one); by default the formed name is written.
  void SetNaming(std::function<std::string(const std::string&)> naming);

  // Something in the main window changed: the preview follows after a short pause, so a burst of
  // changes (a folder added, the slider dragged) is planned once.
  void Refresh();

  // The summary shown, null until the first plan arrives.
  std::shared_ptr<const preview::PreviewSummary> Summary() const { return summary_; }
  QString DetailsText() const;
  // Every warning in full, one a line, as the details list holds them.
  QString WarningsText() const;
  // The one line that stands for them all.
  QString WarningLine() const;
  PreviewCanvas& Canvas() const { return *canvas_; }
  // Thumbnails drawn in the last paint, for tests.
  int ThumbnailsDrawn() const;
  // The cut lines of a sliced strip drawn at the last paint.
  int CutsDrawn() const;
  // The labels of the pictures left out, in the canvas's last paint, and the canvas's size.
  std::vector<QRectF> LeftOutLabels() const;
  QSize CanvasSize() const;

  // The smallest size at which the preview is still of use: its place on a small screen
  // shrinks it to no less.
  static QSize LeastSize() { return {320, 240}; }

  static constexpr int kDebounceMs = 100;
  static constexpr std::int32_t kThumbnailSide = 160;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Replan();
  void ShowZoom();
  void Show(std::shared_ptr<const preview::PreviewSummary> summary, std::uint64_t generation);
  JoinRequest ReadInput() const;

  const JoinRequestHost& host_;
  std::function<std::string(const std::string&)> naming_;
  QTimer debounce_;
  QLabel* details_ = nullptr;
  QLabel* warnings_ = nullptr;  // the one line
  QToolButton* warningDetails_ = nullptr;
  QPlainTextEdit* warningList_ = nullptr;
  QLabel* zoom_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  PreviewCanvas* canvas_ = nullptr;
  std::shared_ptr<const preview::PreviewSummary> summary_;
  std::atomic<std::uint64_t> generation_{0};  // read by the planner to drop stale work
  preview::ProbeCache cache_;
  // The threads last, ended first (in the destructor), so no job runs on what goes before.
  std::unique_ptr<preview::ThumbnailLoader> thumbnails_;
  std::unique_ptr<preview::Worker> planner_;
};

}  // namespace jx::window
