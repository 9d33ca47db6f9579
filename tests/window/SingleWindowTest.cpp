// One window per user: the hand-over message, the socket's folder and peer checks, the server,
// and the real program started twice.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "WindowFixture.h"
#include "window/SingleWindow.h"
#include "window/UserSocket.h"

namespace {

using jx::window::SingleWindow;
using HandOver = SingleWindow::HandOver;
using Paths = std::vector<std::string>;
namespace fs = std::filesystem;

// A private folder for the socket, as the user's runtime folder is.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    fs::create_directories(path());
    // The mode is set outright, because the one given at creation depends on the umask and the
    // folder check refuses any access for others.
    fs::permissions(path(), fs::perms::owner_all, fs::perm_options::replace);
  }
  std::string path() const { return dir_.path().string() + "/run"; }
  std::string socket() const { return SingleWindow::SocketPath(path()); }
  const jx::test::TempDir& dir() const { return dir_; }

 private:
  jx::test::TempDir dir_;
};

// Runs the blocking hand-over on a thread while this thread serves the socket.
HandOver HandOverServed(const std::string& socket, const Paths& paths, uid_t user = ::getuid()) {
  // The server answers through this thread's event loop, so a hand-over called from here would
  // block the very loop it waits for. The result is written before `done` is set, and the join
  // comes before it is returned.
  std::atomic<bool> done = false;
  HandOver result = HandOver::kNoAnswer;
  std::thread client([&] {
    result = SingleWindow::HandOverFiles(socket, paths, user, 3000);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  client.join();
  QCoreApplication::processEvents();  // the handler runs after the answer
  return result;
}

// A socket file that nobody listens on, as a crashed run leaves it.
void MakeStaleSocket(const std::string& path) {
  // Closing a bound socket does not remove its file, so the path stays behind and connections to
  // it are refused.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path too long for the address is cut here; the check for the full path at the end then
  // fails, and the test does not go on with some other file.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(path));
}

TEST(HandOverMessage, RoundTripAndEveryPrefixWaits) {
  // Paths are plain bytes, not text: the last one holds a newline and a byte that is not valid
  // UTF-8. The length of 11 counts each escape as one byte.
  const Paths paths = {"/a/b.jpg", "/c", std::string("/odd\n\xff name", 11)};
  const std::string message = jx::window::EncodeHandOver(paths);
  Paths read;
  // Starts as true, so the parser has to clear it itself.
  bool broken = true;
  ASSERT_TRUE(jx::window::ParseHandOver(message, read, broken));
  EXPECT_EQ(read, paths);
  // A message may arrive in pieces. False with `broken` unset means "wait for more", and every
  // cut, even the empty one, must read that way and not as garbage.
  for (std::size_t n = 0; n < message.size(); ++n) {
    EXPECT_FALSE(jx::window::ParseHandOver(message.substr(0, n), read, broken)) << n;
    EXPECT_FALSE(broken) << n;
  }
  ASSERT_TRUE(jx::window::ParseHandOver(jx::window::EncodeHandOver({}), read, broken));
  EXPECT_TRUE(read.empty());
}

TEST(HandOverMessage, BrokenMessagesAreRefused) {
  // Writes four bytes, lowest first: 1 becomes 01 00 00 00.
  auto number = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  };
  // A valid start that promises one path; the cases below spoil what follows it.
  const std::string one = "JXP1" + number(1);
  // These must be refused on the bytes at hand, not waited on. A path length one over the limit is
  // broken as soon as it is read, although none of the path's bytes have come.
  const std::string cases[] = {
      "GET / HTTP/1.1\r\n",                                  // not ours
      "JXP1" + number(SingleWindow::kMaxPaths + 1),          // too many paths
      one + number(0),                                       // an empty path
      one + number(SingleWindow::kMaxPathBytes + 1),         // a path too long
      one + number(0xFFFFFFFF),                              // a length that wraps
      one + number(3) + std::string("/a\0", 3),              // a NUL in a path
      one + number(2) + "/a" + "more",                       // bytes after the last
      std::string(SingleWindow::kMaxMessageBytes + 1, 'J'),  // too big
  };
  for (const std::string& message : cases) {
    Paths read;
    // Starts as false, so a parser that merely waits for more would fail the check below.
    bool broken = false;
    EXPECT_FALSE(jx::window::ParseHandOver(message, read, broken));
    EXPECT_TRUE(broken) << message.substr(0, 12);
  }
}

TEST(UserSocket, FolderMustBeTheUsersAlone) {
  jx::test::TempDir dir;
  const std::string folder = dir.path().string() + "/f";
  const uid_t me = ::getuid();
  EXPECT_EQ(jx::window::PrivateFolderProblem(folder, me), "missing");
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(jx::window::PrivateFolderProblem(folder, me), "");
  // Someone else's folder, even a private one, is not ours to listen in.
  EXPECT_EQ(jx::window::PrivateFolderProblem(folder, me + 1), "owned by someone else");
  // Even the right to pass through, without reading or writing, counts as open: the mode here is
  // 0711.
  fs::permissions(folder, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  EXPECT_EQ(jx::window::PrivateFolderProblem(folder, me), "open to others");
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  // The link points to a folder that would pass, and is still refused: the check looks at the link
  // itself and does not follow it.
  fs::create_directory_symlink(folder, dir.path() / "link");
  EXPECT_EQ(jx::window::PrivateFolderProblem(dir.path().string() + "/link", me), "not a folder");
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_EQ(jx::window::PrivateFolderProblem(dir.path().string() + "/file", me), "not a folder");
  EXPECT_EQ(jx::window::PrivateFolderProblem("relative", me), "not an absolute path");
}

TEST(UserSocket, RuntimeFolderFallsBackToAPrivateOne) {
  jx::test::TempDir dir;
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray oldTmp = qgetenv("TMPDIR");
  const std::string open = dir.path().string() + "/open";
  fs::create_directory(open);
  // Open to everybody, so the runtime folder named in the environment has to be passed over for
  // one under TMPDIR. For user 1000 that is juxtaplex-1000.
  fs::permissions(open, fs::perms::all, fs::perm_options::replace);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(open));
  qputenv("TMPDIR", QByteArray::fromStdString(dir.path().string()));
  const std::string folder = jx::window::UserRuntimeFolder();
  EXPECT_EQ(folder, dir.path().string() + "/juxtaplex-" + std::to_string(::getuid()));
  // The fallback did not exist before the call, so it was created there, already with private
  // permissions.
  EXPECT_EQ(jx::window::PrivateFolderProblem(folder, ::getuid()), "");
  // A private runtime folder is taken as it is.
  fs::permissions(open, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(jx::window::UserRuntimeFolder(), open);
  // A fallback folder that is open to others is refused, not used.
  qunsetenv("XDG_RUNTIME_DIR");
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  // The existing folder is neither used nor has its permissions put right; the empty string tells
  // the caller that there is no folder for the socket.
  EXPECT_EQ(jx::window::UserRuntimeFolder(), "");
  qputenv("XDG_RUNTIME_DIR", oldRuntime);
  qputenv("TMPDIR", oldTmp);
  // An empty saved value can mean the variable was not set, so it is removed and not left behind
  // as an empty path.
  if (oldTmp.isEmpty()) qunsetenv("TMPDIR");
}

TEST(UserSocket, PeerCredentialsNameTheUser) {
  int fds[2];
  // Both ends are made by this process, so the peer's user is the one running the test.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_TRUE(jx::window::PeerIsUser(fds[0], ::getuid()));
  EXPECT_FALSE(jx::window::PeerIsUser(fds[0], ::getuid() + 1));
  // A descriptor whose credentials cannot be read counts as a stranger.
  EXPECT_FALSE(jx::window::PeerIsUser(-1, ::getuid()));
  ::close(fds[0]);
  ::close(fds[1]);
}

class SingleWindowServer : public ::testing::Test {
 protected:
  // The application object has to exist before a test runs the event loop that serves the socket.
  SingleWindowServer() { jx::test::App(); }
  SingleWindow::FilesHandler Record() {
    // The handler keeps a pointer to the fixture, which outlives the servers the tests hold as
    // locals. Each hand-over adds one entry, so `received` shows the calls as well as the paths.
    return [this](const Paths& paths) { received.push_back(paths); };
  }
  RuntimeFolder run;
  std::vector<Paths> received;
};

TEST_F(SingleWindowServer, HandsOverPathsInOrder) {
  // Nothing has made the socket yet, so the answer is "no window" and not "no answer"; the tests
  // below get the latter when a server is there but one side refuses.
  EXPECT_EQ(SingleWindow::HandOverFiles(run.socket(), {"/x"}, ::getuid(), 500),
            HandOver::kNoWindow);
  SingleWindow server(run.socket(), ::getuid(), Record());
  ASSERT_TRUE(server.Listen());
  EXPECT_TRUE(SingleWindow::SomeoneListens(run.socket()));
  EXPECT_EQ(HandOverServed(run.socket(), {"/p/b.png", "/p/a.jpg", "/q"}), HandOver::kDone);
  EXPECT_EQ(HandOverServed(run.socket(), {}), HandOver::kDone);  // a start with no files
  // The start without files reaches the handler too, as an empty list.
  EXPECT_EQ(received, (std::vector<Paths>{{"/p/b.png", "/p/a.jpg", "/q"}, {}}));
}

TEST_F(SingleWindowServer, AnotherUsersConnectionIsRefused) {
  // The server serves a user this process is not: its connections are closed unanswered.
  SingleWindow server(run.socket(), ::getuid() + 1, Record());
  ASSERT_TRUE(server.Listen());
  // The client's own check passes, since the server process really runs as this user. It is the
  // server that refuses, because it expects the next user id.
  EXPECT_EQ(HandOverServed(run.socket(), {"/p/a.jpg"}), HandOver::kNoAnswer);
  EXPECT_TRUE(received.empty());
}

TEST_F(SingleWindowServer, ClientRefusesAServerOfAnotherUser) {
  SingleWindow server(run.socket(), ::getuid(), Record());
  ASSERT_TRUE(server.Listen());
  // The mirror case: the server would accept this client, but the client expects another user at
  // the far end and gives up, so no path arrives.
  EXPECT_EQ(HandOverServed(run.socket(), {"/p/a.jpg"}, ::getuid() + 1), HandOver::kNoAnswer);
  EXPECT_TRUE(received.empty());
}

TEST_F(SingleWindowServer, StaleSocketIsReplacedAndGarbageDropped) {
  MakeStaleSocket(run.socket());
  EXPECT_FALSE(SingleWindow::SomeoneListens(run.socket(), 500));
  // A socket file with no listener gives the same result as no file at all, which lets a new start
  // open its window after a crash.
  EXPECT_EQ(SingleWindow::HandOverFiles(run.socket(), {"/x"}, ::getuid(), 500),
            HandOver::kNoWindow);
  SingleWindow server(run.socket(), ::getuid(), Record());
  ASSERT_TRUE(server.Listen());
  {
    QLocalSocket garbage;
    garbage.connectToServer(QString::fromStdString(run.socket()));
    ASSERT_TRUE(garbage.waitForConnected(1000));
    garbage.write("GET / HTTP/1.0\r\n\r\n");
    garbage.flush();
    QElapsedTimer clock;
    clock.start();
    // Client and server share this thread, so events must be run for the server to read the bytes
    // and for the close to be noticed here. The clock ends the wait if the server never hangs up.
    while (garbage.state() != QLocalSocket::UnconnectedState && clock.elapsed() < 3000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(garbage.state(), QLocalSocket::UnconnectedState);
  }
  // One bad connection must not stop the server from taking the next.
  EXPECT_EQ(HandOverServed(run.socket(), {"/after"}), HandOver::kDone);
  EXPECT_EQ(received, std::vector<Paths>{{"/after"}});
}

// The real program, started as a user or a file manager starts it.
class TwoStarts : public SingleWindowServer {
 protected:
  QProcess* Juxtaplex(const QStringList& args) {
    auto* p = new QProcess();  // owned by `processes`
    processes.emplace_back(p);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program looks for its socket in the test's folder, so it cannot meet a window the user
    // really has open.
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.path()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(run.dir().path().string() + "/config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    // The folder must exist before the start, so each test creates it first; relative arguments
    // are resolved against it.
    p->setWorkingDirectory(QString::fromStdString(Work()));
    p->start(QString(JX_BUILD_BIN) + "/juxtaplex", args);
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
  }
  // Serves the socket until `p` ends; its exit code, -1 if it did not end in time.
  int Finish(QProcess* p, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    // The program may be waiting for a server that lives in this process, so a plain wait for its
    // end could stall both. Each round runs the events here and then gives the program up to 20
    // ms.
    while (p->state() != QProcess::NotRunning && clock.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      p->waitForFinished(20);
    }
    if (p->state() != QProcess::NotRunning) return -1;
    // A crash also gives -1, so it cannot pass for an ordinary exit code.
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
  }
  bool WaitForWindow(int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      // An empty hand-over serves as the probe: it adds no files, and it is answered only once the
      // window is listening.
      if (SingleWindow::HandOverFiles(run.socket(), {}, ::getuid(), 1000) == HandOver::kDone) {
        return true;
      }
      QThread::msleep(100);
    }
    return false;
  }
  std::string Work() const { return run.dir().path().string() + "/work"; }

  struct Ender {
    void operator()(QProcess* p) const {
      p->kill();
      // The process has to be gone before its QProcess object is deleted.
      p->waitForFinished(5000);
      delete p;
    }
  };
  // Members of this class are destroyed before those of its base, so the programs are ended while
  // the folder they run in is still held.
  std::vector<std::unique_ptr<QProcess, Ender>> processes;
};

TEST_F(TwoStarts, CommandLineFilesReachTheListInOrder) {
  // A window of this test takes the files the program's second start hands over, and adds
  // them to its list as the real window does.
  fs::create_directories(Work() + "/album/inner");
  for (const char* name : {"b.png", "a.jpg", "album/2.jpg", "album/inner/1.gif"}) {
    std::ofstream(Work() + "/" + name) << "x";
  }
  jx::test::TempDir settingsDir;
  jx::window::QtSettingsStore store(QString::fromStdString(settingsDir.path().string()));
  jx::services::ScriptedServices services(store);
  services.SetDesktopFolder(settingsDir.path().string());
  jx::window::Form1 window(services, jx::files::TheRealFileSystem());
  SingleWindow server(run.socket(), ::getuid(),
                      [&](const Paths& paths) { window.TakeFiles(paths); });
  ASSERT_TRUE(server.Listen());

  QProcess* second = Juxtaplex({"b.png", "album", "./a.jpg"});
  EXPECT_EQ(Finish(second), 0);
  QCoreApplication::processEvents();
  // The temporary folder may itself be reached through a link, so the expected paths are built
  // from the resolved one.
  const std::string w = fs::canonical(Work()).string();
  // The folder is replaced by its pictures at its own place among the arguments, its direct files
  // before those of the inner folder, and "./a.jpg" loses its "./".
  EXPECT_EQ(window.ListTexts(),
            (Paths{w + "/b.png", w + "/album/2.jpg", w + "/album/inner/1.gif", w + "/a.jpg"}));
}

TEST_F(TwoStarts, SecondStartHandsOverAndEnds) {
  fs::create_directories(Work());
  MakeStaleSocket(run.socket());  // a run that crashed
  QProcess* first = Juxtaplex({});
  ASSERT_TRUE(WaitForWindow()) << first->readAllStandardError().toStdString();
  // The file does not exist, yet the start ends with 0: handing over does not depend on the file
  // being there.
  QProcess* second = Juxtaplex({"/no/such.jpg"});
  EXPECT_EQ(Finish(second), 0) << second->readAllStandardError().toStdString();
  // --new-window opens a window of its own and leaves the first one serving.
  QProcess* third = Juxtaplex({"--new-window"});
  // Still running after a second and a half, so this start did not hand over and end as the second
  // one did.
  EXPECT_FALSE(third->waitForFinished(1500));
  // An ordinary start still finds a window to answer it, although a separate one has been opened
  // since.
  EXPECT_EQ(Finish(Juxtaplex({})), 0);
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(TwoStarts, HelpNeedsNoDisplay) {
  fs::create_directories(Work());
  QProcess* help = Juxtaplex({"--help"});
  EXPECT_EQ(Finish(help), 0);
  const std::string text = help->readAllStandardOutput().toStdString();
  EXPECT_NE(text.find("--new-window"), std::string::npos);
  EXPECT_NE(text.find("Sample pictures and pointers: " + fs::canonical(JX_BUILD_BIN).string()),
            std::string::npos)
      << text;
  QProcess* bad = Juxtaplex({"--frobnicate"});
  // An unknown option ends with 2, apart from the 0 of help and of a completed hand-over.
  EXPECT_EQ(Finish(bad), 2);
}

}  // namespace
