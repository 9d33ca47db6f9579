#include "platform/compress/Adler32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace jx::platform {

namespace {

constexpr std::uint32_t kBase = 65521;  // the largest prime below 2^16
// The most bytes after which the sums, kept in 32 bits, still cannot overflow (zlib's NMAX).
constexpr std::size_t kMostBeforeReducing = 5552;

#if defined(__x86_64__)
// The sums over whole groups of 32 bytes; returns the bytes taken. Over a group x0 .. x31 taken
// with sums (a, b): a gains the bytes' sum, b gains 32 a plus x0 * 32 + x1 * 31 + ... + x31 * 1.
__attribute__((target("avx2"))) std::size_t SumGroups(std::uint32_t& a, std::uint32_t& b,
                                                      const std::uint8_t* data, std::size_t size) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i weights =
      _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                       13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  // Whole groups, reduced after each run of them that the 32-bit lanes allow.
  constexpr std::size_t kRun = kMostBeforeReducing / 32 * 32;
  std::size_t taken = 0;
  while (size - taken >= 32) {
    const std::size_t groups = std::min(size - taken, kRun) / 32;
    __m256i bytes = zero;   // each lane: the sum of its bytes so far
    __m256i before = zero;  // each lane: the sum of `bytes` before each group
    __m256i weighed = zero;
    for (std::size_t g = 0; g < groups; ++g, taken += 32) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + taken));
      before = _mm256_add_epi32(before, bytes);
      bytes = _mm256_add_epi32(bytes, _mm256_sad_epu8(x, zero));
      weighed =
          _mm256_add_epi32(weighed, _mm256_madd_epi16(_mm256_maddubs_epi16(x, weights), ones));
    }
    alignas(32) std::uint32_t lanes[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), bytes);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), weighed);
    std::uint64_t sumBytes = 0, sumBefore = 0, sumWeighed = 0;
    for (int i = 0; i < 8; ++i) {
      sumBytes += lanes[0][i], sumBefore += lanes[1][i], sumWeighed += lanes[2][i];
    }
    const std::uint64_t newB = b + std::uint64_t{a} * 32 * groups + 32 * sumBefore + sumWeighed;
    a = static_cast<std::uint32_t>((a + sumBytes) % kBase);
    b = static_cast<std::uint32_t>(newB % kBase);
  }
  return taken;
}
#endif

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
#if defined(__x86_64__)
  static const bool vector = __builtin_cpu_supports("avx2") != 0;
  if (vector && size >= 32) {
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    const std::size_t taken = SumGroups(a, b, data, size);
    return static_cast<std::uint32_t>(adler32_z((b << 16) | a, data + taken, size - taken));
  }
#endif
  return static_cast<std::uint32_t>(adler32_z(adler, data, size));
}

}  // namespace jx::platform
