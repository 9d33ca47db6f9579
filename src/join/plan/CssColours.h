#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace jx {

// The CSS colour of a lower-case name, as 0xRRGGBB.
std::optional<std::uint32_t> CssColour(const std::string& lowerName);

}  // namespace jx
