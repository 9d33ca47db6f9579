#pragma once
#include <cstdint>
#include <string>

namespace jx::services {

// Stored settings are text. A truth value is "True" or "False" in any case, or a number
// (0 is false, any other number true); anything else raises 13 "Type mismatch".
bool ParseTruth(const std::string& text);

// A whole number as stored text: a decimal number, rounded to the nearest integer with halves
// to even. Raises 13 for text that is no number and 6 for one outside the 32-bit range.
std::int32_t ParseWholeNumber(const std::string& text);

// The stored form of a truth value: "True" or "False".
inline const char* TruthText(bool value) {
  return value ? "True" : "False";
}

}  // namespace jx::services
