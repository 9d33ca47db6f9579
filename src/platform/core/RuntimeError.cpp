/*
 * Creates the run-time errors that the rest of the program throws and catches. StandardDescription
 * is the one table of texts, used by both raising functions and by AsRuntimeError when a failure
 * brings no words of its own. The checked arithmetic and RoundHalfEven leave through Raise, so a
 * value they return is always within the 32-bit range.
 */
#include "platform/core/RuntimeError.h"

#include <cmath>
#include <limits>
#include <new>

namespace jx {

RuntimeError AsRuntimeError(std::exception_ptr failure) {
  try {
    // Rethrowing lets the handlers sort the failure by type, so `failure` must not be null. The
    // std::exception handler has to follow the two above it, whose types derive from it; otherwise
    // a RuntimeError would lose its number and reason.
    std::rethrow_exception(failure);
  } catch (const RuntimeError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return RuntimeError(err::kOutOfMemory, "Juxtaplex", StandardDescription(err::kOutOfMemory));
  } catch (const std::exception& e) {
    return RuntimeError(err::kInvalidCall, "Juxtaplex", e.what());
  } catch (...) {
    return RuntimeError(err::kInvalidCall, "Juxtaplex", StandardDescription(err::kInvalidCall));
  }
}

std::string StandardDescription(int number) {
  switch (number) {
    case err::kInvalidCall:
      return "Invalid procedure call or argument";
    case err::kOverflow:
      return "Overflow";
    case err::kOutOfMemory:
      return "Out of memory";
    case err::kSubscriptOutOfRange:
      return "Subscript out of range";
    case err::kTypeMismatch:
      return "Type mismatch";
    case err::kFileNotFound:
      return "File not found";
    case err::kPermissionDenied:
      return "Permission denied";
    case err::kPathNotFound:
      return "Path not found";
    case err::kInvalidPropertyValue:
      return "Invalid property value";
    case err::kInvalidPicture:
      return "Invalid picture";
    default:
      return {};
  }
}

RuntimeError::RuntimeError(int number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {}

void Raise(int number, std::string description, std::string source) {
  // Number 17 has no standard text, so raised without a description it keeps an empty one.
  if (description.empty()) description = StandardDescription(number);
  throw RuntimeError(number, std::move(source), std::move(description));
}

void RaiseForFile(int number, const std::string& fileName, const std::string& reason) {
  throw RuntimeError(number, "Juxtaplex", StandardDescription(number) + " (" + fileName + ")")
      .WithReason(reason);
}

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) Raise(err::kOverflow);
  return r;
}

std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) Raise(err::kOverflow);
  return r;
}

std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) Raise(err::kOverflow);
  return r;
}

std::int32_t RoundHalfEven(double value) {
  // Explicit, so the result never depends on the floating-point rounding mode.
  double r = std::floor(value);
  const double fraction = value - r;
  // After floor the fraction is never negative, so negative values need no case of their own: 2.5
  // stays 2, 3.5 becomes 4, and -2.5 floors to the odd -3 and becomes -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  // Written as a negated range test because NaN fails both comparisons and so raises too. It runs
  // after rounding: 2147483647.5 rounds up to 2147483648 and raises.
  if (!(r >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        r <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    Raise(err::kOverflow);
  }
  return static_cast<std::int32_t>(r);
}

}  // namespace jx
