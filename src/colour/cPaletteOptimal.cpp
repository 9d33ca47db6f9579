#include "colour/ColourTree.h"
#include "colour/cPalette.h"
#include "imaging/cDIBSection.h"
#include "platform/core/RuntimeError.h"

namespace jx {

void cPalette::CreateOptimal(cDIBSection&, std::int32_t, int) {
  Raise(err::kInvalidCall, "The optimal palette is not available yet");
}

}  // namespace jx
