#pragma once
// Captions drawn into the bands after the pictures and their frames: a caption is shaped when
// the bands reach its box and let go once they have passed it, and only the rows of a band are
// drawn at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "imaging/text/TextLine.h"
#include "join/drawing/Band.h"
#include "join/plan/JoinPlan.h"

namespace jx {

class CaptionPainter {
 public:
  CaptionPainter(const JoinPlan& plan, std::int32_t part);
  // The band's rows are counted from `offset` lines down the part (a piece of a sliced strip).
  void Paint(Band& band, bool alpha, std::int32_t offset = 0);

 private:
  const JoinPlan& plan_;
  std::int32_t part_;
  std::unique_ptr<text::Typesetter> typesetter_;
  std::map<std::size_t, std::vector<text::ShapedLine>> shaped_;  // by box, while drawn
  std::vector<std::uint8_t> coverage_;
};

// Draws rows [top, top + rows) of a caption box into `rows` (top first, 3 or 4 bytes a
// pixel, each row starting at the box's left), with its lines shaped by `typesetter`.
void DrawCaptionRows(const CaptionDrawing& drawing, const PlannedCaption& box,
                     const std::vector<text::ShapedLine>& lines, text::Typesetter& typesetter,
                     std::int32_t top, std::int32_t rows, std::uint8_t* const* out, bool alpha,
                     std::vector<std::uint8_t>& coverage);

}  // namespace jx
