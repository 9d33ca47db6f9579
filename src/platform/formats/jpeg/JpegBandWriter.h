#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/rows/RowEncoder.h"

namespace jx::platform {

struct JpegEncoder;
class JpegStrips;

// The largest width and height a JPEG can hold.
inline constexpr std::int32_t kJpegMaxSide = 65500;

// The largest ICC profile a JPEG can hold: 255 APP2 markers of 65519 bytes of it each.
inline constexpr std::size_t kJpegMaxProfileBytes = std::size_t{255} * 65519;

// How the colours are sampled. Files are written 4:2:0, the encoder's standard; the others are
// there so that the strips below can be checked against every shape of MCU.
enum class JpegSampling {
  k420,   // chroma halved both ways: MCUs of 16 x 16 pixels
  k422,   // chroma halved across: 16 x 8
  k444,   // chroma kept whole: 8 x 8
  kGrey,  // one grey component: 8 x 8
};

// A JPEG encoded as its rows arrive, top row first, blue-green-red, with the encoder's standard
// settings at `quality` (0 to 100), embedding `iccProfile` (APP2 markers) when given. Failures
// raise 5 "Cannot save the image. GDI+ Error:" with the encoder's status (2 for a profile past
// kJpegMaxProfileBytes).
//
// On one thread the picture is one entropy-coded segment, as libjpeg writes it. On more, a
// picture of more than one strip (JpegStripRows) is cut into strips of whole MCU rows, each
// encoded on a worker as a segment of its own, and the segments follow one another behind one
// set of headers, a restart marker between them (the restart interval is one strip). A segment
// starts its DC predictions afresh, as a decoder does after a restart, so the quantised
// coefficients, and so the decoded pixels, are those of the one-thread file; the file is the
// same on any number of threads above one. A strip that lies whole in the rows of one Write is
// encoded where those rows are, on the workers and on the caller's thread, before Write
// returns; only a strip made of the rows of two calls is copied. The coded strips waiting for
// their turn in the file, and a copied strip or two, are the memory it costs.
class JpegBandWriter final : public RowEncoder {
 public:
  JpegBandWriter(std::FILE* file, std::int32_t width, std::int32_t height, int quality,
                 const std::vector<std::uint8_t>* iccProfile = nullptr, int threads = 1,
                 JpegSampling sampling = JpegSampling::k420);
  ~JpegBandWriter() override;
  JpegBandWriter(const JpegBandWriter&) = delete;
  JpegBandWriter& operator=(const JpegBandWriter&) = delete;

  void Write(const std::uint8_t* const* rows, std::int32_t count) override;
  // After the last row: ends the file's data.
  void Finish() override;

 private:
  std::unique_ptr<JpegEncoder> encoder_;  // one segment
  std::unique_ptr<JpegStrips> strips_;    // or strips on workers
};

// The rows of a strip of a picture `width` pixels wide: whole MCU rows of about half a million
// pixels, at least one MCU row, and never more MCUs than a restart interval can count (65535).
std::int32_t JpegStripRows(std::int32_t width, JpegSampling sampling);

}  // namespace jx::platform
