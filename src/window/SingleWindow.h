#pragma once
#include <sys/types.h>

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace jx::window {

// One window per user: the first start listens on a local socket in the user's private
// runtime folder; a later start hands its files over and ends. Only connections from the
// user's own processes are answered.
//
// A hand-over is "JXP1", the number of paths, then each path as its length and its bytes
// (lengths and counts as 32-bit little-endian numbers); the window answers "OK" once it has
// them all.
class SingleWindow : public QObject {
 public:
  using FilesHandler = std::function<void(const std::vector<std::string>& paths)>;

  // The socket's path in `folder`.
  static std::string SocketPath(const std::string& folder);

  enum class HandOver {
    kDone,      // the running window has the files
    kNoWindow,  // nothing listens (no socket, or a stale one from a run that ended)
    kNoAnswer,  // something listens but did not take the files
  };
  // Hands `paths` to the window listening on `socketPath`, if it is `user`'s.
  static HandOver HandOverFiles(const std::string& socketPath,
                                const std::vector<std::string>& paths, uid_t user,
                                int timeoutMs = 5000);

  // Whether something accepts connections on `socketPath` (a running window).
  static bool SomeoneListens(const std::string& socketPath, int timeoutMs = 1000);

  // Serves `user` on `socketPath`; `onFiles` runs from the event loop with each hand-over.
  SingleWindow(std::string socketPath, uid_t user, FilesHandler onFiles);
  ~SingleWindow() override;

  // Replaces a stale socket file and listens; false when that failed.
  bool Listen();
  bool Listening() const;

  // Limits on a hand-over: longer messages are refused whole.
  static constexpr std::uint32_t kMaxPaths = 100000;
  static constexpr std::uint32_t kMaxPathBytes = 4096;
  static constexpr std::size_t kMaxMessageBytes = 16u << 20;
  // A local socket's path holds at most this many bytes, its terminating NUL included.
  static constexpr std::size_t kMaxSocketPath = 108;

 private:
  void Accept();
  void Read(QLocalSocket* socket, std::string& buffer);

  std::string socketPath_;
  uid_t user_;
  FilesHandler onFiles_;
  std::unique_ptr<QLocalServer> server_;
};

// Parses a whole hand-over message. Returns false while it is incomplete or when it breaks
// the limits (`broken` then tells which).
bool ParseHandOver(const std::string& message, std::vector<std::string>& paths, bool& broken);
std::string EncodeHandOver(const std::vector<std::string>& paths);

}  // namespace jx::window
