#pragma once
#include <memory>

namespace jx {

class cDIBSection;
class cPalette;

// The automatic reduction to 8 bits: `palette` becomes a new palette of at most 236 colours
// built from the picture with a six-level colour tree, and the picture takes its nearest
// colours, without error diffusion. `palette` is replaced only once the new one is built, so a
// build that fails (error 6 when a colour box gathers too many bright pixels) leaves the
// caller's palette and the picture as they were.
void ReduceToOptimalPalette(cDIBSection& picture, std::unique_ptr<cPalette>& palette);

}  // namespace jx
