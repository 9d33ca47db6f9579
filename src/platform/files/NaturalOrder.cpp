/*
 * Orders names by walking both strings together, taking a digit run in each as one step and any
 * other character singly. NaturalCompare can call different names equal, and NaturalLess then
 * settles the tie by bytes.
 */
#include "platform/files/NaturalOrder.h"

#include <cctype>

namespace jx::files {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
unsigned char Folded(char c) {
  // tolower is undefined for negative values other than EOF, which bytes above 127 would be where
  // char is signed.
  return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// <0, 0, >0 as a compares to b, ignoring case and reading digit runs as numbers.
int NaturalCompare(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      // Leading zeros do not change the value.
      std::size_t startA = i;
      std::size_t startB = j;
      while (startA + 1 < endA && a[startA] == '0') ++startA;
      while (startB + 1 < endB && b[startB] == '0') ++startB;
      // With leading zeros gone, the longer run is the larger number, so "2" sorts before "10". No
      // number is built, so long runs cannot overflow. The last digit is always kept: "000"
      // compares as "0".
      const std::size_t lenA = endA - startA;
      const std::size_t lenB = endB - startB;
      if (lenA != lenB) return lenA < lenB ? -1 : 1;
      for (std::size_t k = 0; k < lenA; ++k) {
        if (a[startA + k] != b[startB + k]) return a[startA + k] < b[startB + k] ? -1 : 1;
      }
      i = endA;
      j = endB;
      continue;
    }
    const unsigned char ca = Folded(a[i]);
    const unsigned char cb = Folded(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  const int order = NaturalCompare(a, b);
  if (order != 0) return order < 0;
  // "a01" and "a1" compare equal above; their bytes put "a01" first.
  return a < b;
}

}  // namespace jx::files
