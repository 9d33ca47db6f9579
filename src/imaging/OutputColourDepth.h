#pragma once
#include "platform/surface/OutputColourDepth.h"

namespace jx {

using platform::BitsOf;
using platform::Depth1Bit;
using platform::Depth24Bit;
using platform::Depth4Bit;
using platform::Depth8Bit;
using platform::OutputColourDepth;

}  // namespace jx
