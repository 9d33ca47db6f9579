#include <jerror.h>

#include <cstdio>
#include <vector>

#include "platform/core/RuntimeError.h"
#include "platform/formats/jpeg/JpegBandWriter.h"
#include "platform/formats/jpeg/JpegSupport.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/OutputFile.h"

namespace jx::platform {

struct JpegEncoder {
  jpeg_compress_struct cinfo;
  JpegErrorManager error;
  bool created;
  ~JpegEncoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

namespace {

// The functions that call into libjpeg; each jump target's frame holds no C++ object with a
// destructor.
bool StartSafe(JpegEncoder* e, std::FILE* file, std::int32_t width, std::int32_t height,
               int quality, const std::vector<std::uint8_t>* iccProfile) {
  InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&e->cinfo), &e->error, false);
  if (setjmp(e->error.jump)) return false;
  jpeg_create_compress(&e->cinfo);
  e->created = true;
  j_compress_ptr cinfo = &e->cinfo;
  jpeg_stdio_dest(cinfo, file);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  if (iccProfile != nullptr) {
    jpeg_write_icc_profile(cinfo, iccProfile->data(), static_cast<unsigned>(iccProfile->size()));
  }
  return true;
}

bool WriteSafe(JpegEncoder* e, const std::uint8_t* const* rows, std::int32_t count) {
  if (setjmp(e->error.jump)) return false;
  // libjpeg takes non-const rows but only reads them.
  auto* pointers = const_cast<JSAMPARRAY>(rows);
  JDIMENSION done = 0;
  while (done < static_cast<JDIMENSION>(count)) {
    const JDIMENSION n =
        jpeg_write_scanlines(&e->cinfo, pointers + done, static_cast<JDIMENSION>(count) - done);
    if (n == 0) return false;
    done += n;
  }
  return true;
}

bool FinishSafe(JpegEncoder* e) {
  if (setjmp(e->error.jump)) return false;
  jpeg_finish_compress(&e->cinfo);
  return true;
}

int StatusOf(int libjpegCode) {
  switch (libjpegCode) {
    case JERR_OUT_OF_MEMORY:
      return encoder_status::kOutOfMemory;
    case JERR_FILE_WRITE:
      return encoder_status::kWin32Error;
    case JERR_IMAGE_TOO_BIG:
    case JERR_EMPTY_IMAGE:
      return encoder_status::kInvalidParameter;
    default:
      return encoder_status::kGenericError;
  }
}

}  // namespace

JpegBandWriter::JpegBandWriter(std::FILE* file, std::int32_t width, std::int32_t height,
                               int quality, const std::vector<std::uint8_t>* iccProfile)
    : encoder_(std::make_unique<JpegEncoder>()) {
  if (quality < 0 || quality > 100 || width <= 0 || height <= 0 ||
      (iccProfile != nullptr && iccProfile->size() > kJpegMaxProfileBytes)) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  // An empty profile says nothing: none is written.
  if (iccProfile != nullptr && iccProfile->empty()) iccProfile = nullptr;
  if (!StartSafe(encoder_.get(), file, width, height, quality, iccProfile)) {
    RaiseEncoderFailure(StatusOf(encoder_->error.pub.msg_code));
  }
}

JpegBandWriter::~JpegBandWriter() = default;

void JpegBandWriter::Write(const std::uint8_t* const* rows, std::int32_t count) {
  if (!WriteSafe(encoder_.get(), rows, count)) {
    RaiseEncoderFailure(StatusOf(encoder_->error.pub.msg_code));
  }
}

void JpegBandWriter::Finish() {
  if (!FinishSafe(encoder_.get())) RaiseEncoderFailure(StatusOf(encoder_->error.pub.msg_code));
}

void WriteJpeg(const Bitmap& picture, const std::string& path, int quality) {
  if (picture.BitCount() != 24 || quality < 0 || quality > 100) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  OutputFile file(path);
  JpegBandWriter writer(file.Stream(), picture.Width(), picture.Height(), quality);
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.TopRow(y);
    writer.Write(&row, 1);
  }
  writer.Finish();
  file.Commit();
}

void RaiseEncoderFailure(int status) {
  Raise(err::kInvalidCall, "Cannot save the image. GDI+ Error:" + std::to_string(status));
}

}  // namespace jx::platform
