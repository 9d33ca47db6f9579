/*
 * Builds a palette from the picture, hands it to the caller, then maps the picture to it.
 */
#include "colour/OptimalReduction.h"

#include "colour/cColourReduceDIB.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"

namespace jx {

namespace {
constexpr std::int32_t kOptimalColours =
    236;  // 256 less the 20 colours systems keep for themselves
constexpr int kOptimalLevels = 6;
}  // namespace

void ReduceToOptimalPalette(cDIBSection& picture, std::unique_ptr<cPalette>& palette) {
  auto optimal = std::make_unique<cPalette>();
  optimal->CreateOptimal(picture, kOptimalColours, kOptimalLevels);
  palette = std::move(optimal);
  cDIBSection work;
  if (!work.Create(picture.Width(), picture.Height())) Raise(err::kOutOfMemory);
  // ApplyPalette writes the mapped pixels to work and then copies them back into picture, so work
  // can be dropped afterwards.
  cColourReduceDIB().ApplyPalette(picture, work, *palette, false);
}

}  // namespace jx
