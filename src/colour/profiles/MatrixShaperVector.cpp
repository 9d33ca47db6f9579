// The vector paths of MatrixShaper. Each takes the same integer steps as the scalar path, so
// each gives the same numbers; the scalar path finishes the pixels left over.
#include <cstring>

#include "colour/profiles/MatrixShaper.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 headers start results from deliberately undefined registers, which its flow
// analysis reports as uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace jx::colour {

// Eight pixels at a time: the same integer steps as ConvertScalar, so the same numbers. Each
// pixel is spread into a 32-bit lane (blue, green, red, alpha), its channels' light gathered from
// the tables, the matrix applied lane by lane, and the levels gathered back.
__attribute__((target("avx2"))) void MatrixShaper::ConvertAvx2(std::uint8_t* row,
                                                               std::int32_t width,
                                                               int pixelBytes) const {
  const __m256i m0 = _mm256_set1_epi32(matrix_[0]), m1 = _mm256_set1_epi32(matrix_[1]),
                m2 = _mm256_set1_epi32(matrix_[2]), m3 = _mm256_set1_epi32(matrix_[3]),
                m4 = _mm256_set1_epi32(matrix_[4]), m5 = _mm256_set1_epi32(matrix_[5]),
                m6 = _mm256_set1_epi32(matrix_[6]), m7 = _mm256_set1_epi32(matrix_[7]),
                m8 = _mm256_set1_epi32(matrix_[8]);
  const __m256i half = _mm256_set1_epi32(kLightSteps / 2);
  const __m256i top = _mm256_set1_epi32(kLightSteps);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const auto* lightR = reinterpret_cast<const int*>(light_[0].data());
  const auto* lightG = reinterpret_cast<const int*>(light_[1].data());
  const auto* lightB = reinterpret_cast<const int*>(light_[2].data());
  const auto* levelR = reinterpret_cast<const int*>(level_[0].data());
  const auto* levelG = reinterpret_cast<const int*>(level_[1].data());
  const auto* levelB = reinterpret_cast<const int*>(level_[2].data());
  // Three-byte pixels: the 24 bytes of eight pixels loaded as bytes 0-15 and 8-23 (so nothing
  // past the eighth pixel is read), four pixels of each half spread to a lane each, and packed
  // back.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4,
                                          5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
#define JX_STEP(v)  \
  _mm256_min_epi32( \
      _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(v, half), kLightBits), zero), top)
  const bool four = pixelBytes == 4;
  std::int32_t x = 0;
  for (; x + 8 <= width; x += 8, row += 8 * pixelBytes) {
    __m256i px;
    if (four) {
      px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    } else {
      px = _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + 8),
                                                   reinterpret_cast<const __m128i*>(row)),
                               spread);
    }
    const __m256i b = _mm256_i32gather_epi32(lightB, _mm256_and_si256(px, byte), 4);
    const __m256i g =
        _mm256_i32gather_epi32(lightG, _mm256_and_si256(_mm256_srli_epi32(px, 8), byte), 4);
    const __m256i r =
        _mm256_i32gather_epi32(lightR, _mm256_and_si256(_mm256_srli_epi32(px, 16), byte), 4);
    const __m256i outR = JX_STEP(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(m0, r), _mm256_mullo_epi32(m1, g)),
                         _mm256_mullo_epi32(m2, b)));
    const __m256i outG = JX_STEP(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(m3, r), _mm256_mullo_epi32(m4, g)),
                         _mm256_mullo_epi32(m5, b)));
    const __m256i outB = JX_STEP(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(m6, r), _mm256_mullo_epi32(m7, g)),
                         _mm256_mullo_epi32(m8, b)));
    const __m256i levels = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_and_si256(_mm256_i32gather_epi32(levelB, outB, 1), byte),
            _mm256_slli_epi32(_mm256_and_si256(_mm256_i32gather_epi32(levelG, outG, 1), byte), 8)),
        _mm256_slli_epi32(_mm256_and_si256(_mm256_i32gather_epi32(levelR, outR, 1), byte), 16));
    if (four) {
      const __m256i alpha = _mm256_andnot_si256(_mm256_set1_epi32(0xFFFFFF), px);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_or_si256(levels, alpha));
    } else {
      // Twelve bytes from each half; a 16-byte store would run into the next pixels.
      alignas(32) std::uint8_t out[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(levels, pack));
      std::memcpy(row, out, 12);
      std::memcpy(row + 12, out + 16, 12);
    }
  }
#undef JX_STEP
  if (x < width) ConvertScalar(row, width - x, pixelBytes);
}

namespace {

#define JX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

JX_AVX512 __m512i Load(const void* p) {
  return _mm512_loadu_si512(p);
}

// One channel's bytes of 32 pixels, picked from the 128 bytes (lo, hi), as 32 words.
JX_AVX512 __m512i Channel(__m512i lo, __m512i pick, __m512i hi) {
  return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_permutex2var_epi8(lo, pick, hi)));
}

// 32 words, each a level's light looked up in a table of 256 words.
JX_AVX512 __m512i Light(__m512i level, const std::uint16_t* table) {
  const __m512i q0 = _mm512_permutex2var_epi16(Load(table), level, Load(table + 32));
  const __m512i q1 = _mm512_permutex2var_epi16(Load(table + 64), level, Load(table + 96));
  const __m512i q2 = _mm512_permutex2var_epi16(Load(table + 128), level, Load(table + 160));
  const __m512i q3 = _mm512_permutex2var_epi16(Load(table + 192), level, Load(table + 224));
  const __mmask32 bit6 = _mm512_test_epi16_mask(level, _mm512_set1_epi16(64));
  const __mmask32 bit7 = _mm512_test_epi16_mask(level, _mm512_set1_epi16(128));
  return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, q0, q1),
                                 _mm512_mask_blend_epi16(bit6, q2, q3));
}

// The steps of light of one output channel for 32 pixels: the matrix row (ma, mb, mc) applied
// to their light, rounded and kept within 0 .. lightSteps. The light comes as word pairs (red,
// green) and (blue, 1), so one multiply-add takes two terms; the pack undoes the unpacks' order.
JX_AVX512 __m512i Steps(__m512i redGreenLow, __m512i redGreenHigh, __m512i blueOneLow,
                        __m512i blueOneHigh, const std::int32_t* m, int lightBits,
                        std::int32_t lightSteps) {
  const auto pair = [](std::int32_t first, std::int32_t second) {
    return static_cast<int>((static_cast<std::uint32_t>(second) << 16) |
                            (static_cast<std::uint32_t>(first) & 0xFFFF));
  };
  const __m512i redGreen = _mm512_set1_epi32(pair(m[0], m[1]));
  const __m512i blueHalf = _mm512_set1_epi32(pair(m[2], lightSteps / 2));
  const __m512i low = _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(redGreenLow, redGreen),
                                                         _mm512_madd_epi16(blueOneLow, blueHalf)),
                                        lightBits);
  const __m512i high = _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(redGreenHigh, redGreen),
                                                          _mm512_madd_epi16(blueOneHigh, blueHalf)),
                                         lightBits);
  return _mm512_min_epu16(_mm512_packus_epi32(low, high),
                          _mm512_set1_epi16(static_cast<short>(lightSteps)));
}

// One step of the search: L + bit where `step` reaches the first step of that level.
JX_AVX512 __m512i Rise(__m512i level, __m512i step, __m512i first, short bit) {
  const __mmask32 reached = _mm512_cmpge_epu16_mask(step, first);
  return _mm512_mask_add_epi16(level, reached, level, _mm512_set1_epi16(bit));
}

// At bit (64 >> k), L is a multiple of twice the bit: its candidate's first step is entry
// L / (2 * bit) of the table.
template <int k>
JX_AVX512 __m512i RiseSmall(__m512i level, __m512i step, const std::uint16_t* table) {
  const __m512i index = _mm512_srli_epi16(level, 7 - k);
  return Rise(level, step, _mm512_permutexvar_epi16(index, Load(table)), 64 >> k);
}

// The stored levels of 32 steps, as bytes.
template <typename Search>
JX_AVX512 __m256i Levels(__m512i step, const Search& t) {
  __m512i level = _mm512_maskz_mov_epi16(
      _mm512_cmpge_epu16_mask(step, _mm512_set1_epi16(static_cast<short>(t.middle))),
      _mm512_set1_epi16(128));
  level = RiseSmall<0>(level, step, t.small[0].data());
  level = RiseSmall<1>(level, step, t.small[1].data());
  level = RiseSmall<2>(level, step, t.small[2].data());
  level = RiseSmall<3>(level, step, t.small[3].data());
  level = RiseSmall<4>(level, step, t.small[4].data());
  const __m512i quarter = _mm512_srli_epi16(level, 2);
  level = Rise(
      level, step,
      _mm512_permutex2var_epi16(Load(t.quarter.data()), quarter, Load(t.quarter.data() + 32)), 2);
  const __m512i half = _mm512_srli_epi16(level, 1);
  const __m512i lower =
      _mm512_permutex2var_epi16(Load(t.half.data()), half, Load(t.half.data() + 32));
  const __m512i upper =
      _mm512_permutex2var_epi16(Load(t.half.data() + 64), half, Load(t.half.data() + 96));
  level = Rise(
      level, step,
      _mm512_mask_blend_epi16(_mm512_test_epi16_mask(half, _mm512_set1_epi16(64)), lower, upper),
      1);
  return _mm512_cvtepi16_epi8(level);
}

// Byte positions for 32 pixels of `n` bytes: kPick[n][k][i] is byte k of pixel i within the
// 128 bytes loaded; kPlace[n][h][j] the byte of the (blue, green, red, alpha) registers that
// output byte 64 h + j takes.
struct Positions {
  std::uint8_t pick[4][64] = {};
  std::uint8_t place[2][64] = {};
  explicit constexpr Positions(int n) {
    for (int i = 0; i < 32; ++i) {
      for (int k = 0; k < 4; ++k) pick[k][i] = static_cast<std::uint8_t>(n * i + k);
    }
    for (int j = 0; j < 32 * n; ++j) {
      place[j / 64][j % 64] = static_cast<std::uint8_t>(32 * (j % n) + j / n);
    }
  }
};
alignas(64) constexpr Positions kThree(3);
alignas(64) constexpr Positions kFour(4);

}  // namespace

// 32 pixels at a time, every table lookup a permute: each channel's bytes are gathered into 32
// words, their light looked up, the matrix applied by multiply-adds of words (so its entries
// must fit a word), and each step's level found by a binary search over the levels' first
// steps.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MatrixShaper::ConvertAvx512(
    std::uint8_t* row, std::int32_t width, int pixelBytes) const {
  const bool four = pixelBytes == 4;
  const Positions& at = four ? kFour : kThree;
  const __m512i pickB = Load(at.pick[0]), pickG = Load(at.pick[1]), pickR = Load(at.pick[2]),
                pickA = Load(at.pick[3]), place0 = Load(at.place[0]), place1 = Load(at.place[1]);
  const std::size_t bytes = 32 * static_cast<std::size_t>(pixelBytes);
  std::int32_t x = 0;
  for (; x + 32 <= width; x += 32, row += bytes) {
    // Unmasked halves: masked loads and stores are slow on some processors.
    const __m512i lo = Load(row);
    const __m512i hi = four ? Load(row + 64)
                            : _mm512_zextsi256_si512(
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 64)));
    const __m512i r = Light(Channel(lo, pickR, hi), lightWords_[0].data());
    const __m512i g = Light(Channel(lo, pickG, hi), lightWords_[1].data());
    const __m512i b = Light(Channel(lo, pickB, hi), lightWords_[2].data());
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i rgLow = _mm512_unpacklo_epi16(r, g), rgHigh = _mm512_unpackhi_epi16(r, g);
    const __m512i b1Low = _mm512_unpacklo_epi16(b, one), b1High = _mm512_unpackhi_epi16(b, one);
    const __m256i red = Levels(
        Steps(rgLow, rgHigh, b1Low, b1High, &matrix_[0], kLightBits, kLightSteps), search_[0]);
    const __m256i green = Levels(
        Steps(rgLow, rgHigh, b1Low, b1High, &matrix_[3], kLightBits, kLightSteps), search_[1]);
    const __m256i blue = Levels(
        Steps(rgLow, rgHigh, b1Low, b1High, &matrix_[6], kLightBits, kLightSteps), search_[2]);
    // Blue and green in one register, red and the alpha kept in the other; then the pixels'
    // bytes in order.
    const __m512i blueGreen = _mm512_inserti64x4(_mm512_castsi256_si512(blue), green, 1);
    const __m512i redAlpha =
        _mm512_inserti64x4(_mm512_castsi256_si512(red),
                           _mm512_castsi512_si256(_mm512_permutex2var_epi8(lo, pickA, hi)), 1);
    _mm512_storeu_si512(row, _mm512_permutex2var_epi8(blueGreen, place0, redAlpha));
    const __m512i last = _mm512_permutex2var_epi8(blueGreen, place1, redAlpha);
    if (four) {
      _mm512_storeu_si512(row + 64, last);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 64), _mm512_castsi512_si256(last));
    }
  }
  if (x < width) ConvertScalar(row, width - x, pixelBytes);
}

#undef JX_AVX512

}  // namespace jx::colour

#else

namespace jx::colour {

void MatrixShaper::ConvertAvx2(std::uint8_t* row, std::int32_t width, int pixelBytes) const {
  ConvertScalar(row, width, pixelBytes);
}

void MatrixShaper::ConvertAvx512(std::uint8_t* row, std::int32_t width, int pixelBytes) const {
  ConvertScalar(row, width, pixelBytes);
}

}  // namespace jx::colour

#endif
