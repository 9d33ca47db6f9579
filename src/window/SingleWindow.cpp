/*
 * Passes file paths from a later start to the window already running, over a local socket. The
 * sender connects, checks whose process answers, writes one encoded message and waits for a
 * two-byte answer. The listener gathers the bytes of each connection in its own buffer, parses the
 * whole buffer after each read and answers once the message is complete. The paths then reach the
 * handler from the event loop.
 */
#include "window/SingleWindow.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cstdint>

#include "window/UserSocket.h"

namespace jx::window {

namespace {

constexpr char kMagic[] = "JXP1";
// Leaves out the NUL that ends kMagic, which is not sent.
constexpr std::size_t kMagicSize = 4;
constexpr char kAnswer[] = "OK";
constexpr int kSlowClientMs = 10000;

// Lowest byte first: 300 goes out as 2C 01 00 00.
void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// `at` must not lie past the end of `in`, or the unsigned subtraction would wrap. On false, `at`
// and `v` are unchanged.
bool Get32(const std::string& in, std::size_t& at, std::uint32_t& v) {
  if (in.size() - at < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) {
    // Without the step through unsigned char, a byte of 0x80 or more could be sign-extended and
    // set all the higher bits.
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  }
  at += 4;
  return true;
}

}  // namespace

// A single path "/a" gives 4 + 4 + 4 + 2 = 14 bytes. The limits are not applied here but by
// ParseHandOver on the receiving side.
std::string EncodeHandOver(const std::vector<std::string>& paths) {
  std::string message(kMagic, kMagicSize);
  Put32(message, static_cast<std::uint32_t>(paths.size()));
  for (const std::string& path : paths) {
    Put32(message, static_cast<std::uint32_t>(path.size()));
    message += path;
  }
  return message;
}

// Starts afresh on each call, so it can be given the same growing buffer again and again. After
// false, `paths` may hold the first few paths and is not to be used.
bool ParseHandOver(const std::string& message, std::vector<std::string>& paths, bool& broken) {
  broken = false;
  paths.clear();
  if (message.size() > SingleWindow::kMaxMessageBytes) {
    broken = true;
    return false;
  }
  // Compares only what has arrived: "JX" may still become a hand-over, while "JQ" is broken at
  // once.
  const std::size_t head = std::min(message.size(), kMagicSize);
  if (message.compare(0, head, kMagic, head) != 0) {
    broken = true;
    return false;
  }
  std::size_t at = kMagicSize;
  std::uint32_t count = 0;
  if (message.size() < at || !Get32(message, at, count)) return false;
  if (count > SingleWindow::kMaxPaths) {
    broken = true;
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (!Get32(message, at, length)) return false;
    // An empty path or one with a NUL byte names no file.
    if (length == 0 || length > SingleWindow::kMaxPathBytes) {
      broken = true;
      return false;
    }
    // `at` never passes the end, so this subtraction cannot wrap, whereas adding `length` to `at`
    // would need an overflow check of its own.
    if (message.size() - at < length) return false;
    std::string path = message.substr(at, length);
    if (path.find('\0') != std::string::npos) {
      broken = true;
      return false;
    }
    paths.push_back(std::move(path));
    at += length;
  }
  if (at != message.size()) {
    broken = true;  // bytes after the last path
    return false;
  }
  return true;
}

std::string SingleWindow::SocketPath(const std::string& folder) {
  return folder + "/juxtaplex.socket";
}

SingleWindow::HandOver SingleWindow::HandOverFiles(const std::string& socketPath,
                                                   const std::vector<std::string>& paths,
                                                   uid_t user, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromLocal8Bit(socketPath.c_str()));
  if (!socket.waitForConnected(timeoutMs)) {
    // A missing socket or a refused connection means no window. Other failures, a timeout among
    // them, count as a listener, so that main does not replace a socket still in use.
    const bool listening = socket.error() != QLocalSocket::ServerNotFoundError &&
                           socket.error() != QLocalSocket::ConnectionRefusedError;
    return listening ? HandOver::kNoAnswer : HandOver::kNoWindow;
  }
  // Files go only to a window of the same user.
  if (!PeerIsUser(static_cast<int>(socket.socketDescriptor()), user)) return HandOver::kNoAnswer;
  const std::string message = EncodeHandOver(paths);
  socket.write(message.data(), static_cast<qint64>(message.size()));
  QByteArray answer;
  // The answer may come in pieces. `timeoutMs` limits each wait, not the whole exchange.
  while (answer.size() < 2) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs)) break;
    answer += socket.readAll();
  }
  socket.abort();
  return answer == kAnswer ? HandOver::kDone : HandOver::kNoAnswer;
}

// Connects and leaves without sending a message, so the listener gets no files from it.
bool SingleWindow::SomeoneListens(const std::string& socketPath, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromLocal8Bit(socketPath.c_str()));
  const bool connected = socket.waitForConnected(timeoutMs);
  socket.abort();
  return connected;
}

SingleWindow::SingleWindow(std::string socketPath, uid_t user, FilesHandler onFiles)
    : socketPath_(std::move(socketPath)),
      user_(user),
      onFiles_(std::move(onFiles)),
      server_(std::make_unique<QLocalServer>()) {
  connect(server_.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
}

SingleWindow::~SingleWindow() {
  // The socket file goes with the window, so the next start does not try it.
  if (server_->isListening()) server_->close();
}

bool SingleWindow::Listen() {
  const QString name = QString::fromLocal8Bit(socketPath_.c_str());
  // Only a socket that nobody answered on reaches here: the folder is the user's alone.
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

bool SingleWindow::Listening() const {
  return server_->isListening();
}

void SingleWindow::Accept() {
  // One signal can stand for several waiting connections, so the queue is emptied until it gives
  // null.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsUser(static_cast<int>(socket->socketDescriptor()), user_)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A client that never finishes its message is dropped.
    QTimer::singleShot(kSlowClientMs, socket, [socket] { socket->abort(); });
    // Shared with the readyRead handler, so it lives on after this function returns; one per
    // connection keeps messages from mixing.
    auto buffer = std::make_shared<std::string>();
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket, buffer] { Read(socket, *buffer); });
    // Bytes that came before the handler was connected might bring no further readyRead signal.
    if (socket->bytesAvailable() > 0) Read(socket, *buffer);
  }
}

void SingleWindow::Read(QLocalSocket* socket, std::string& buffer) {
  const QByteArray bytes = socket->readAll();
  buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::vector<std::string> paths;
  bool broken = false;
  if (!ParseHandOver(buffer, paths, broken)) {
    if (broken) socket->abort();
    return;
  }
  // Emptied so that more bytes on this connection do not make the same message complete again and
  // add its files twice.
  buffer.clear();
  // The answer goes out before onFiles_ runs: "OK" means the paths were received, not that they
  // were added.
  socket->write(kAnswer, 2);
  socket->flush();
  socket->disconnectFromServer();
  // The files are added after this handler returns: adding a folder handles pending events.
  QTimer::singleShot(0, this, [this, paths] { onFiles_(paths); });
}

}  // namespace jx::window
