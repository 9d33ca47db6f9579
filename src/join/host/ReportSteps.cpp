#include "join/host/ReportSteps.h"

namespace jx {

int JoinStepOf(const Diagnostic& d, bool vertical) {
  // A run of one part writes it as the output; of several, the last part has lines of its own.
  const bool single = d.parts <= 1;
  const bool last = !single && d.part + 1 >= d.parts;
  switch (d.stage) {
    case Stage::kProbe:
      return 138;
    case Stage::kPlaceSum:
      return vertical ? 228 : 274;
    case Stage::kPlaceResize:
      return vertical ? 232 : 278;
    case Stage::kScaleWidth:
      return 206;
    case Stage::kScaleHeight:
      return 208;
    case Stage::kLoad:
      return 220;
    case Stage::kLoadScaled:
      return 204;
    case Stage::kResample:
      return 214;
    case Stage::kSave:
      return single ? 294 : last ? 320 : 248;
    case Stage::kEncode:
      return single ? 308 : last ? 334 : 262;
    case Stage::kRemoveOldOutput:
      return 102;
  }
  return 0;
}

}  // namespace jx
