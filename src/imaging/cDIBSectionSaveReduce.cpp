#include "imaging/cDIBSectionSave.h"

namespace jx {

void cDIBSectionSave::Reduce(cDIBSection&, std::unique_ptr<cPalette>&, std::int32_t, std::int32_t) {
  // Filled in with the colour reducer.
}

}  // namespace jx
