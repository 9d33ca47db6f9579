/*
 * Turns stored text into truth values and integers. Both parsers rely on ParseNumber, which checks
 * the whole trimmed text against its own grammar before strtod converts it, and both raise a type
 * mismatch when it refuses.
 */
#include "platform/services/SettingValues.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/core/RuntimeError.h"

namespace jx::services {

namespace {

// The casts to unsigned char here and below are needed because the cctype functions are undefined
// for negative char values.
std::string Trimmed(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A plain decimal number: optional sign, digits, optional fraction, optional exponent. No hex,
// no "inf" or "nan", nothing after it.
bool ParseNumber(const std::string& raw, double& value) {
  const std::string text = Trimmed(raw);
  if (text.empty()) return false;
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  // Set by digits on either side of the point, so "5." and ".5" pass while "." and "+" do not.
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool expDigits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      ++i, expDigits = true;
    if (!expDigits) return false;
  }
  // Leftover text refuses the number: "0x10" stops at the x, "1 2" at the inner space.
  if (i != text.size()) return false;
  errno = 0;
  value = std::strtod(text.c_str(), nullptr);
  // A number too large for a double, such as "1e999", comes back as infinity and is refused.
  return std::isfinite(value);
}

}  // namespace

bool ParseTruth(const std::string& text) {
  const std::string word = Lower(Trimmed(text));
  if (word == "true") return true;
  if (word == "false") return false;
  double number = 0;
  if (!ParseNumber(text, number)) Raise(err::kTypeMismatch);
  // Compared without rounding, so "0.5" is true while "0.0" and "-0" are false.
  return number != 0;
}

std::int32_t ParseWholeNumber(const std::string& text) {
  double number = 0;
  if (!ParseNumber(text, number)) Raise(err::kTypeMismatch);
  return RoundHalfEven(number);
}

}  // namespace jx::services
