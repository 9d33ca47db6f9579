#include <memory>

#include "colour/OptimalReduction.h"
#include "colour/cColourReduceDIB.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "colour/cDIBSectionSave.h"
#include "platform/core/RuntimeError.h"

namespace jx {

namespace {

// A 24-bit work picture of cDIB's size, the reducer's target.
std::unique_ptr<cDIBSection> WorkCopyOf(const cDIBSection& cDIB) {
  auto work = std::make_unique<cDIBSection>();
  if (!work->Create(cDIB.Width(), cDIB.Height())) Raise(err::kOutOfMemory);
  return work;
}

}  // namespace

void cDIBSectionSave::Reduce(cDIBSection& cDIB, std::unique_ptr<cPalette>& cPal,
                             std::int32_t eOutputColourDepth, std::int32_t eColourReductionMethod) {
  // An empty picture has nothing to reduce; drawing it then fails as without a reduction.
  if (cDIB.DIBSectionBitsPtr() == nullptr) return;
  cColourReduceDIB reducer;

  if (eColourReductionMethod == ReductionApplyPalette) {
    // At any depth below 24 bits, also one that then writes nothing.
    auto work = WorkCopyOf(cDIB);
    reducer.ApplyPalette(cDIB, *work, cPal.get(), true);
    return;
  }
  if (eColourReductionMethod != ReductionAutomatic) return;

  switch (eOutputColourDepth) {
    case Depth1Bit: {
      auto work = WorkCopyOf(cDIB);
      reducer.BlackAndWhite(cDIB, *work);
      return;
    }
    case Depth4Bit: {
      cPal = std::make_unique<cPalette>();
      cPal->Create16Colour();
      auto work = WorkCopyOf(cDIB);
      reducer.ApplyPalette(cDIB, *work, *cPal, true);
      return;
    }
    case Depth8Bit:
      ReduceToOptimalPalette(cDIB, cPal);
      return;
    default:
      return;
  }
}

}  // namespace jx
