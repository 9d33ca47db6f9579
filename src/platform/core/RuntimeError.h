#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace jx {

// Run-time error numbers as users of this kind of program know them.
namespace err {
inline constexpr int kInvalidCall = 5;             // "Invalid procedure call or argument"
inline constexpr int kOverflow = 6;                // "Overflow"
inline constexpr int kOutOfMemory = 7;             // "Out of memory"
inline constexpr int kSubscriptOutOfRange = 9;     // "Subscript out of range"
inline constexpr int kTypeMismatch = 13;           // "Type mismatch"
inline constexpr int kCustom = 17;                 // description given by the raising code
inline constexpr int kFileNotFound = 53;           // "File not found"
inline constexpr int kPermissionDenied = 70;       // "Permission denied"
inline constexpr int kPathNotFound = 76;           // "Path not found"
inline constexpr int kInvalidPropertyValue = 380;  // "Invalid property value"
inline constexpr int kInvalidPicture = 481;        // "Invalid picture"
}  // namespace err

// The standard description of an error number ("" for numbers without one).
std::string StandardDescription(int number);

// A run-time error: number, source and description. It propagates to the caller, whose
// error report shows it.
class RuntimeError : public std::exception {
 public:
  RuntimeError(int number, std::string source, std::string description);

  int Number() const noexcept { return number_; }
  const std::string& Source() const noexcept { return source_; }
  const std::string& Description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }
  // The codec's or the system's own words for what went wrong, when known ("IDAT: CRC error");
  // the report keeps its description, and a front end may show this beside it.
  const std::string& Reason() const noexcept { return reason_; }
  RuntimeError& WithReason(std::string reason) {
    reason_ = std::move(reason);
    return *this;
  }

 private:
  int number_;
  std::string source_;
  std::string description_;
  std::string reason_;
};

// Raises error `number`; an empty description takes the standard one.
[[noreturn]] void Raise(int number, std::string description = {}, std::string source = "Juxtaplex");

// Raises `number` with the standard description followed by " (" name ")", so that a report
// names the file it is about: "Invalid picture (holiday.gif)".
[[noreturn]] void RaiseForFile(int number, const std::string& fileName,
                               const std::string& reason = {});

// The error a failure raised as a run-time error, whatever its kind: memory exhaustion gives 7,
// any other exception 5 with its text.
RuntimeError AsRuntimeError(std::exception_ptr failure);

// 32-bit signed arithmetic that raises error 6 instead of wrapping.
std::int32_t CheckedAdd(std::int32_t a, std::int32_t b);
std::int32_t CheckedMul(std::int32_t a, std::int32_t b);
std::int32_t CheckedSub(std::int32_t a, std::int32_t b);

// Rounds to the nearest integer, an exact half to the even neighbour; raises 6 when the
// result leaves the 32-bit signed range (or for NaN).
std::int32_t RoundHalfEven(double value);

}  // namespace jx
