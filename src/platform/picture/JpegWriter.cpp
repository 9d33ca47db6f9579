/*
 * Encodes a 24-bit bitmap as a JPEG through libjpeg into a staged file. WriteJpeg checks its
 * input, lets CompressSafe run the codec and commits the file only on success. A libjpeg error
 * jumps back into CompressSafe, which returns false, and StatusOf turns the code left in the error
 * manager into the status to raise.
 */
#include <jerror.h>
#include <unistd.h>

#include <cstdio>

#include "platform/core/RuntimeError.h"
#include "platform/picture/Encoders.h"
#include "platform/picture/JpegSupport.h"
#include "platform/picture/OutputFile.h"

namespace jx::platform {

namespace {

struct JpegEncoder {
  jpeg_compress_struct cinfo;
  JpegErrorManager error;
  bool created;
  ~JpegEncoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// Calls into libjpeg; the jump target's frame holds no C++ object with a destructor.
bool CompressSafe(JpegEncoder* e, std::FILE* file, const Bitmap* picture, int quality) {
  // Installed before jpeg_create_compress, which can itself fail and needs somewhere to report it.
  InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&e->cinfo), &e->error, false);
  if (setjmp(e->error.jump)) return false;
  jpeg_create_compress(&e->cinfo);
  e->created = true;
  j_compress_ptr cinfo = &e->cinfo;
  jpeg_stdio_dest(cinfo, file);
  cinfo->image_width = static_cast<JDIMENSION>(picture->Width());
  cinfo->image_height = static_cast<JDIMENSION>(picture->Height());
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  // Has to follow jpeg_set_defaults, which sets a quality of its own; TRUE keeps the quantisation
  // entries within baseline's 8 bits.
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row =
        const_cast<JSAMPROW>(picture->TopRow(static_cast<std::int32_t>(cinfo->next_scanline)));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  // Writes out what is still buffered, so a full disk may show only here, as JERR_FILE_WRITE.
  jpeg_finish_compress(cinfo);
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

void WriteJpeg(const Bitmap& picture, const std::string& path, int quality) {
  if (picture.BitCount() != 24 || quality < 0 || quality > 100) {
    RaiseEncoderFailure(encoder_status::kInvalidParameter);
  }
  OutputFile file(path);
  // Value-initialised so that `created` starts false; declared after `file`, so it is destroyed
  // before it.
  JpegEncoder encoder{};
  if (!CompressSafe(&encoder, file.Stream(), &picture, quality)) {
    RaiseEncoderFailure(StatusOf(encoder.error.pub.msg_code));
  }
  file.Commit();
}

void RaiseEncoderFailure(int status) {
  Raise(err::kInvalidCall, "Cannot save the image. GDI+ Error:" + std::to_string(status));
}

}  // namespace jx::platform
