/*
 * Wraps a staged file so that system errors from creating or committing it become encoder
 * failures.
 */
#include "platform/picture/OutputFile.h"

#include "platform/picture/Encoders.h"

namespace jx::platform {

OutputFile::OutputFile(const std::string& path) {
  try {
    file_ = std::make_unique<StagedFile>(path);
    stream_ = file_->Stream();
  } catch (const std::system_error& e) {
    // This case keeps its own error type, which carries the path.
    if (IsNameTooLong(e)) throw NameTooLongError(e, path);
    RaiseEncoderFailure(encoder_status::kWin32Error);
  }
}

OutputFile::~OutputFile() = default;

void OutputFile::Commit() {
  try {
    file_->Commit();
  } catch (const std::system_error&) {
    RaiseEncoderFailure(encoder_status::kWin32Error);
  }
}

}  // namespace jx::platform
