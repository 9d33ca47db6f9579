#include "platform/formats/jpeg/JpegSupport.h"

#include <jerror.h>

namespace jx::platform {

namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

// Warnings that mean pixels are missing or wrong: the picture is damaged, not a guess to join.
// Extraneous bytes between segments are left alone; they cost no pixel.
bool IsCorruptDataWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

void EmitMessage(j_common_ptr cinfo, int level) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (level < 0) {
    manager->pub.num_warnings++;
    if (manager->failOnCorruptData && IsCorruptDataWarning(manager->pub.msg_code)) {
      std::longjmp(manager->jump, 1);
    }
  }
}

void OutputMessage(j_common_ptr) {}

}  // namespace

void InstallJpegErrorManager(jpeg_common_struct* common, JpegErrorManager* manager,
                             bool failOnCorruptData) {
  common->err = jpeg_std_error(&manager->pub);
  manager->pub.error_exit = ErrorExit;
  manager->pub.emit_message = EmitMessage;
  manager->pub.output_message = OutputMessage;
  manager->failOnCorruptData = failOnCorruptData;
}

}  // namespace jx::platform
