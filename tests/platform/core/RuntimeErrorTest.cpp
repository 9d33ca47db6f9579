/*
 * Checks the errors raised by number, and the arithmetic and rounding helpers that raise one when
 * a result does not fit in 32 bits. The error tests catch the exception and look at its fields.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/RuntimeError.h"

namespace jx {
namespace {

// Only the number is given to Raise, so the description has to come from its own table of texts.
TEST(RuntimeError, StandardNumbersCarryTheirDescriptions) {
  const std::pair<int, const char*> cases[] = {{5, "Invalid procedure call or argument"},
                                               {6, "Overflow"},
                                               {7, "Out of memory"},
                                               {9, "Subscript out of range"},
                                               {53, "File not found"},
                                               {70, "Permission denied"},
                                               {76, "Path not found"},
                                               {481, "Invalid picture"}};
  for (const auto& [number, text] : cases) {
    try {
      Raise(number);
      // Reached only if Raise returns; without it a Raise that did nothing would pass.
      FAIL() << "no error raised";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), number);
      EXPECT_EQ(e.Description(), text);
    }
  }
}

// The file's name follows the number's standard text, in brackets.
TEST(RuntimeError, FileErrorsNameTheFile) {
  try {
    RaiseForFile(err::kInvalidPicture, "holiday.gif");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Description(), "Invalid picture (holiday.gif)");
  }
}

// A text and a source given by the raiser are kept as they are.
TEST(RuntimeError, Error17KeepsTheRaisersDescription) {
  try {
    Raise(err::kCustom, "No such file or directory", "juxtaplex.cDIBSection256");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 17);
    EXPECT_EQ(e.Source(), "juxtaplex.cDIBSection256");
    EXPECT_EQ(e.Description(), "No such file or directory");
  }
}

// The edges are tried from both sides: 46340 squared is 2147395600 and fits, while 46341 squared
// is 2147488281, which is 4634 above the maximum of 2147483647.
TEST(CheckedArithmetic, RaisesOverflowOutsideThe32BitRange) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(CheckedAdd(kMax - 1, 1), kMax);
  EXPECT_EQ(CheckedMul(46340, 46340), 2147395600);
  try {
    CheckedAdd(kMax, 1);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::kOverflow);
  }
  EXPECT_THROW(CheckedMul(46341, 46341), RuntimeError);
  EXPECT_THROW(CheckedSub(std::numeric_limits<std::int32_t>::min(), 1), RuntimeError);
}

// Only exact halves go to the even side: 25.5 and 26.5 both give 26, but 4.5000001 is past the
// half and gives 5.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, std::int32_t> cases[] = {
      {0.5, 0},   {1.5, 2},   {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {10.5, 10},
      {26.5, 26}, {25.5, 26}, {2.4, 2}, {2.6, 3},  {-2.6, -3}, {4.5000001, 5}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(RoundHalfEven(value), expected) << value;
  // 3e9 is beyond the 32-bit maximum, so it raises instead of wrapping round.
  EXPECT_THROW(RoundHalfEven(3e9), RuntimeError);
}

}  // namespace
}  // namespace jx
