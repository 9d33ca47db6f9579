#include "platform/picture/OutputFile.h"

#include "platform/picture/Encoders.h"

namespace jx::platform {

OutputFile::OutputFile(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wbe");
  if (file_ == nullptr) RaiseEncoderFailure(encoder_status::kWin32Error);
  std::setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(path_.c_str());
  }
}

void OutputFile::Commit() {
  std::FILE* file = file_;
  file_ = nullptr;
  const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written) {
    std::remove(path_.c_str());
    RaiseEncoderFailure(encoder_status::kWin32Error);
  }
}

}  // namespace jx::platform
