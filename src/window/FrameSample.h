#pragma once
#include <QImage>
#include <QWidget>

#include "join/plan/JoinPlan.h"

namespace jx::window {

// A few made-up pictures with the choices' borders, corners, shadows, captions, title, footer
// and numbers, planned by the planner and drawn by the join's own frame and caption painters,
// so that what it shows is what a join draws. Shown at one output pixel a pixel, smaller when
// it does not fit.
class FrameSample : public QWidget {
 public:
  explicit FrameSample(QWidget* parent = nullptr);
  void Show(const LayoutChoices& choices);
  // What was drawn last (for tests): the plan of the made-up pictures, and its picture.
  const JoinPlan& Plan() const { return plan_; }
  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  JoinPlan plan_;
  QImage image_;
};

}  // namespace jx::window
