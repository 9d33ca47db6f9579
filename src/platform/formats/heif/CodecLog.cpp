#include "platform/formats/heif/CodecLog.h"

#include <dav1d/dav1d.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace jx::platform {

namespace {

thread_local CodecLog* current = nullptr;

// Enough for any message of the codecs; a longer one is cut.
constexpr std::size_t kMaxMessage = 512;

}  // namespace

CodecLog::CodecLog() : previous_(current) {
  current = this;
}

CodecLog::~CodecLog() {
  current = previous_;
}

CodecLog* CodecLog::Current() {
  return current;
}

void CodecLog::Add(const std::string& library, std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  // A damaged stream may repeat one complaint for every tile or frame.
  const std::string line = library + ": " + text;
  if (lines_.empty() || lines_.back() != line) lines_.push_back(line);
}

std::string CodecLog::Text() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const std::string& line : lines_) {
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

}  // namespace jx::platform

namespace {

// dav1d's messages, into the log that was current when the decoder was opened (its worker
// threads log too).
void Dav1dMessage(void* cookie, const char* format, va_list args) {
  if (cookie == nullptr) return;
  char text[jx::platform::kMaxMessage];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<jx::platform::CodecLog*>(cookie)->Add("dav1d", text);
}

template <typename F>
F* Next(const char* name) {
  return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

void Dav1dSays(const char* text) {
  if (jx::platform::CodecLog* log = jx::platform::CodecLog::Current()) log->Add("dav1d", text);
}

}  // namespace

// libheif opens dav1d with settings of its own, without a logger, so that dav1d would print
// onto standard error; these stand in front of dav1d's own functions (the program's definitions
// come first for the libraries it loads) to give it one, and to make the checks of its input
// that it would print about. Each then calls dav1d's own.
extern "C" {

DAV1D_API int dav1d_open(Dav1dContext** out, const Dav1dSettings* settings) {
  static auto* const open = Next<int(Dav1dContext**, const Dav1dSettings*)>("dav1d_open");
  if (open == nullptr) return DAV1D_ERR(ENOSYS);
  if (out == nullptr || settings == nullptr) {
    Dav1dSays("a decoder was asked for without settings");
    return DAV1D_ERR(EINVAL);
  }
  Dav1dSettings logged = *settings;
  logged.logger.cookie = jx::platform::CodecLog::Current();
  logged.logger.callback = Dav1dMessage;
  return open(out, &logged);
}

DAV1D_API int dav1d_send_data(Dav1dContext* context, Dav1dData* in) {
  static auto* const send = Next<int(Dav1dContext*, Dav1dData*)>("dav1d_send_data");
  if (send == nullptr) return DAV1D_ERR(ENOSYS);
  if (context == nullptr || in == nullptr) {
    Dav1dSays("data was sent to no decoder");
    return DAV1D_ERR(EINVAL);
  }
  if (in->data != nullptr && in->sz == 0) {
    Dav1dSays("the coded picture is empty");
    return DAV1D_ERR(EINVAL);
  }
  return send(context, in);
}

}  // extern "C"
