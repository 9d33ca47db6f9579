// juxtaplex-join run as a user runs it: arguments in, files, messages and exit status out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "TempDir.h"
#include "ToolRun.h"
#include "UnwritableFolder.h"
#include "imaging/cDIBSection.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

using Result = test::ToolResult;
using test::Slurp;
// A pointer to the shared function under a shorter name, for paths that go into a shell command.
const auto Quote = test::ShellQuote;

// Runs the program whose path the build supplies as JX_CLI_PATH, with cwd as its current folder.
// That is why tests may pass bare names such as "a.bmp" for files they made in dir.
Result RunTool(const test::TempDir& cwd, const std::vector<std::string>& args,
               const std::string& input = "") {
  return test::RunToolIn(JX_CLI_PATH, cwd, args, input);
}

// Makes a plain grey picture, with shade in each colour byte. Rows are stepped by
// BytesPerScanLine, which may be larger than the 3 * w bytes filled, so padding is left alone. A
// failed ASSERT leaves only this helper; the calling test goes on.
void WriteBmp(const std::string& path, int w, int h, std::uint8_t shade) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(w, h));
  for (int y = 0; y < h; ++y) {
    std::fill_n(dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine(),
                3 * w, shade);
  }
  ASSERT_TRUE(dib.SavePicture(path));
}

// Shades that change in every pixel, so that every block of a JPEG holds detail.
void WritePatternBmp(const std::string& path, int w, int h, int seed) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(w, h));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row =
        dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
    for (int x = 0; x < 3 * w; ++x) {
      row[x] = static_cast<std::uint8_t>((x * 7 + y * (seed + 3) + (x * y) % 31) % 256);
    }
  }
  ASSERT_TRUE(dib.SavePicture(path));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(JuxtaplexJoin, RefusesWithExitCode2) {
  test::TempDir dir;
  // An empty list counts as a refusal, not as a success without a result, so the text belongs on
  // standard error.
  Result none = RunTool(dir, {});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "No files added.\n");
  EXPECT_EQ(none.out, "");

  WriteBmp(dir.file("a.bmp"), 2, 2, 10);
  Result folder = RunTool(dir, {"-o", dir.file("nowhere"), "a.bmp"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err, "Folder does not exist. Please select another folder.\n");

  Result usage = RunTool(dir, {"--reduce", "0", "a.bmp"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(Contains(usage.err, "1 to 100"));
  Result quality = RunTool(dir, {"--quality", "101", "a.bmp"});
  EXPECT_EQ(quality.status, 2);
  EXPECT_TRUE(Contains(quality.err, "--quality takes a whole number from 1 to 100")) << quality.err;
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "a.bmp");  // nothing written
}

TEST(JuxtaplexJoin, AnUnwritableFolderIsRefusedBeforeAnythingIsRead) {
  test::TempDir dir;
  const std::string locked = test::UnwritableFolder(dir);
  const std::string refusal =
      "Cannot write in this folder (Permission denied). Please select another folder.\n";
  // "broken.bmp" would be reported if it were read; the refusal comes first.
  std::ofstream(dir.file("broken.bmp")) << "BM not a picture";
  // The locked folder is reached in four ways: by -o, as the folder part of --output, and in both
  // forms of the dry run, which must refuse just as a real run does.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", locked, "broken.bmp"},
        std::vector<std::string>{"--output", locked + "/x.png", "broken.bmp"},
        std::vector<std::string>{"--dry-run", "-o", locked, "broken.bmp"},
        std::vector<std::string>{"--dry-run=json", "-o", locked, "broken.bmp"}}) {
    Result r = RunTool(dir, args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, refusal) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
}

TEST(JuxtaplexJoin, AFolderAddsItsPicturesAsTheWindowDoes) {
  test::TempDir dir;
  fs::create_directories(dir.file("pics/sub"));
  // The widths 2, 4, 1, 100 and 8 all differ, so the width of a result tells which pictures went
  // in. The names b2 and b10 separate natural order from plain character order, which would put
  // b10 first.
  WriteBmp(dir.file("pics/b2.bmp"), 2, 3, 10);
  WriteBmp(dir.file("pics/b10.bmp"), 4, 3, 20);
  WriteBmp(dir.file("pics/sub/a.bmp"), 1, 3, 30);
  WriteBmp(dir.file("pics/~skipped.bmp"), 100, 3, 40);
  WriteBmp(dir.file("c.bmp"), 8, 3, 50);
  Result r = RunTool(dir, {"--dry-run=json", "pics", "c.bmp"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The folder's files in natural order, then its subfolder's, then the next argument.
  const auto b2 = r.out.find("pics/b2.bmp");
  const auto b10 = r.out.find("pics/b10.bmp");
  const auto sub = r.out.find("pics/sub/a.bmp");
  // The quotes make this match the whole JSON string and not the end of a longer path.
  const auto c = r.out.find("\"c.bmp\"");
  // Each name must be found before the order is compared: npos is the largest value, so a missing
  // c.bmp would otherwise pass the last comparison.
  ASSERT_NE(b2, std::string::npos) << r.out;
  ASSERT_NE(b10, std::string::npos) << r.out;
  ASSERT_NE(sub, std::string::npos) << r.out;
  ASSERT_NE(c, std::string::npos) << r.out;
  EXPECT_LT(b2, b10);
  EXPECT_LT(b10, sub);
  EXPECT_LT(sub, c);
  EXPECT_EQ(r.out.find("skipped"), std::string::npos);

  Result run = RunTool(dir, {"pics"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no "invalid picture" for the folder itself
  const std::string bmp = Slurp(dir.file("joined.bmp"));
  // A bitmap's two headers take 14 + 40 = 54 bytes, so a file of this length surely holds the
  // fields read below.
  ASSERT_GE(bmp.size(), 54u);
  // The width is a little-endian number at offset 18, and its lowest byte is enough for values
  // under 256. The sum leaves out the 100 of ~skipped.bmp.
  EXPECT_EQ(static_cast<unsigned char>(bmp[18]), 2 + 4 + 1);  // width
}

TEST(JuxtaplexJoin, JoinsAndNamesWhatItWrote) {
  test::TempDir dir;
  WriteBmp(dir.file("a.bmp"), 5, 4, 10);
  WriteBmp(dir.file("b.bmp"), 3, 6, 200);
  fs::create_directory(dir.file("out"));
  Result r = RunTool(dir, {"--vertical", "-o", "out", "a.bmp", "b.bmp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "out/joined.bmp\nDone.\n");
  EXPECT_EQ(r.err, "");  // piped: no progress bar
  const std::string bmp = Slurp(dir.file("out/joined.bmp"));
  ASSERT_GE(bmp.size(), 54u);
  // Stacked pictures give the larger of the widths 5 and 3, and the sum of the heights, 4 + 6 =
  // 10.
  EXPECT_EQ(static_cast<unsigned char>(bmp[18]), 5);   // width
  EXPECT_EQ(static_cast<unsigned char>(bmp[22]), 10);  // height

  // The same list from standard input, at reduced size, into the current folder.
  Result listed = RunTool(dir, {"--list", "-", "--reduce", "50"}, "a.bmp\nb.bmp\n");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "./joined.bmp\nDone.\n");

  Result png = RunTool(dir, {"--format", "png", "a.bmp"});
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(png.out, "./joined.png\nDone.\n");
  // The PNG signature begins with a byte that is not a letter, so the name starts at offset 1.
  EXPECT_EQ(Slurp(dir.file("joined.png")).substr(1, 3), "PNG");
}

TEST(JuxtaplexJoin, OutputNamesTheFileItsPartsOrStandardOutput) {
  test::TempDir dir;
  WriteBmp(dir.file("a.bmp"), 5, 4, 10);
  WriteBmp(dir.file("b.bmp"), 3, 6, 200);
  fs::create_directory(dir.file("out"));

  // The file's extension gives the format; --format overrides it.
  Result named = RunTool(dir, {"-O", "out/pair.png", "a.bmp", "b.bmp"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "out/pair.png\nDone.\n");
  EXPECT_EQ(Slurp(dir.file("out/pair.png")).substr(1, 3), "PNG");
  Result formatted = RunTool(dir, {"--output", "out/pair.dat", "--format", "gif", "a.bmp"});
  EXPECT_EQ(formatted.status, 0) << formatted.err;
  // Neither .dat nor a.bmp points to GIF, so the mark can only come from --format.
  EXPECT_EQ(Slurp(dir.file("out/pair.dat")).substr(0, 3), "GIF");

  // Parts are numbered from the name; no joined.* appears.
  Result parts = RunTool(dir, {"-O", "out/strip.bmp", "--per-file", "1", "a.bmp", "b.bmp"});
  EXPECT_EQ(parts.status, 0) << parts.err;
  // Two files at one per part give two parts, numbered from 1 in front of the extension.
  EXPECT_EQ(parts.out, "out/strip-1.bmp\nout/strip-2.bmp\nDone.\n");
  EXPECT_FALSE(fs::exists(dir.file("out/joined.bmp")));

  // Standard output takes the whole file; the words go to standard error.
  Result piped = RunTool(dir, {"-O", "-", "-f", "bmp", "--vertical", "a.bmp", "b.bmp"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  // The picture's bytes fill standard output, and a word printed among them would damage the file.
  EXPECT_EQ(piped.err, "Done.\n");
  ASSERT_GE(piped.out.size(), 54u);
  EXPECT_EQ(piped.out.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<unsigned char>(piped.out[22]), 10);  // height
  // TIFF, which is written by seeking, reaches standard output whole too.
  Result tiff = RunTool(dir, {"-O", "-", "-f", "tiff", "a.bmp", "b.bmp"});
  EXPECT_EQ(tiff.status, 0) << tiff.err;
  // The length 4 is given because the mark ends in a zero byte, where a plain literal would be cut
  // to three characters.
  EXPECT_EQ(tiff.out.substr(0, 4), std::string("II*\0", 4));
  Result tiffFile = RunTool(dir, {"-O", "out/pair.tif", "a.bmp", "b.bmp"});
  EXPECT_EQ(tiffFile.status, 0) << tiffFile.err;
  // The same join written to a file serves as the reference, so the streamed TIFF is compared byte
  // for byte.
  EXPECT_EQ(tiff.out, Slurp(dir.file("out/pair.tif")));
  // Two parts cannot share one stream, so the run is refused before a byte goes out.
  Result refused = RunTool(dir, {"-O", "-", "-f", "png", "--per-file", "1", "a.bmp", "b.bmp"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(Contains(refused.err, "2 parts")) << refused.err;
  Result formatless = RunTool(dir, {"-O", "-", "a.bmp"});
  EXPECT_EQ(formatless.status, 2);
  EXPECT_TRUE(Contains(formatless.err, "--output - needs --format")) << formatless.err;
  // A folder that is not there is refused as for -o.
  Result nowhere = RunTool(dir, {"-O", "missing/pair.png", "a.bmp"});
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.err, "Folder does not exist. Please select another folder.\n");
}

// Standard output gets the file whole, so it is kept in the temporary folder first: a failure
// there names that folder, and only one of standard output itself names standard output.
TEST(JuxtaplexJoin, AFullTemporaryFolderIsNamedAsSuch) {
  test::TempDir dir;
  WriteBmp(dir.file("big.bmp"), 200, 200, 10);
  fs::create_directory(dir.file("tmp"));
  // A file size limit stands for the full folder; its signal ignored, a write past it fails.
  const std::string full = "trap '' XFSZ; ulimit -f 64; TMPDIR=" + Quote(dir.file("tmp")) +
                           " exec \"$0\" -O - -f bmp big.bmp >/dev/null";
  const Result r = test::RunToolIn("/bin/sh", dir, {"-c", full, JX_CLI_PATH});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "File too large (temporary folder " + dir.file("tmp") + ")"))
      << r.err;
  EXPECT_FALSE(Contains(r.err, "standard output")) << r.err;
  EXPECT_TRUE(fs::is_empty(dir.file("tmp")));

  const Result out = test::RunToolIn(
      "/bin/sh", dir, {"-c", "exec \"$0\" -O - -f bmp big.bmp >/dev/full", JX_CLI_PATH});
  EXPECT_EQ(out.status, 1);
  EXPECT_TRUE(Contains(out.err, "No space left on device (standard output)")) << out.err;
}

TEST(JuxtaplexJoin, ReportsABadFileJoinsTheRestAndExits1) {
  test::TempDir dir;
  WriteBmp(dir.file("a.bmp"), 4, 4, 10);
  std::ofstream(dir.file("notes.txt")) << "not a picture";
  Result r = RunTool(dir, {"a.bmp", "missing.bmp", "notes.txt", "a.bmp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "./joined.bmp\nDone.\n");
  EXPECT_TRUE(Contains(r.err, "missing.bmp"));
  EXPECT_TRUE(Contains(r.err, "notes.txt"));
  EXPECT_TRUE(Contains(r.err, "in Juxtaplex2017/04/05.modJoinImages.JoinImages at line 138\n"));
  // Each bad file once: when its header is read, not again at its place.
  EXPECT_EQ(Count(r.err, "Application Error"), 2u) << r.err;
  EXPECT_FALSE(Contains(r.err, "at line 220\n")) << r.err;
  const std::string bmp = Slurp(dir.file("joined.bmp"));
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(static_cast<unsigned char>(bmp[18]), 8);  // the two readable pictures only
}

// A picture larger than its output format holds is refused from its header, before anything
// is decoded, naming the file and the limit: in the dry run and the run, which writes nothing.
TEST(JuxtaplexJoin, APictureLargerThanItsFormatHoldsIsRefusedBeforeDecoding) {
  test::TempDir dir;
  WriteBmp(dir.file("a.bmp"), 2, 2, 10);
  WriteBmp(dir.file("tall.bmp"), 1, 70000, 200);
  WriteBmp(dir.file("mid.bmp"), 1, 20000, 200);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-O", "out.jpg", "--vertical", "a.bmp", "tall.bmp"},
       "tall.bmp is 1 by 70000 pixels, but a JPEG holds at most 65500 pixels a side"},
      {{"-O", "out.webp", "mid.bmp"},
       "mid.bmp is 1 by 20000 pixels, but a WebP holds at most 16383 pixels a side"},
      {{"-O", "-", "-f", "jpg", "tall.bmp"},
       "tall.bmp is 1 by 70000 pixels, but a JPEG holds at most 65500 pixels a side"},
  };
  for (const Case& c : cases) {
    for (const char* dry : {"", "--dry-run", "--dry-run=json"}) {
      std::vector<std::string> args = c.args;
      if (*dry != 0) args.insert(args.begin(), dry);
      const Result r = RunTool(dir, args);
      SCOPED_TRACE(args[0] + " " + args[1]);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "juxtaplex-join: " + c.message + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(dir.file("out.jpg")));
  EXPECT_FALSE(fs::exists(dir.file("out.webp")));
  // Into a format without that limit it is joined.
  const Result png = RunTool(dir, {"-O", "out.png", "--vertical", "a.bmp", "tall.bmp"});
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(png.out, "out.png\nDone.\n");
}

// A little-endian field of `bytes` bytes.
std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string RiffChunk(const std::string& type, const std::string& payload) {
  return type + Le(static_cast<std::uint32_t>(payload.size()), 4) + payload +
         (payload.size() % 2 != 0 ? std::string(1, '\0') : std::string());
}

// An animation of one 2 x 2 frame on a canvas of 65536 x 23, which an animated WebP may have
// but no WebP output can hold. The frame is a lossless WebP the tool itself writes.
TEST(JuxtaplexJoin, AWebpAnimationWiderThanAWebpHoldsIsRefusedNamingItAndTheLimit) {
  test::TempDir dir;
  WriteBmp(dir.file("tiny.bmp"), 2, 2, 90);
  ASSERT_EQ(RunTool(dir, {"-O", "frame.webp", "--lossless", "tiny.bmp"}).status, 0);
  const std::string frame = Slurp(dir.file("frame.webp"));
  ASSERT_EQ(frame.substr(12, 4), "VP8L");
  const std::string vp8l = frame.substr(12);  // the one chunk after the RIFF header
  const std::string body =
      "WEBP" + RiffChunk("VP8X", std::string("\x02\0\0\0", 4) + Le(65535, 3) + Le(22, 3)) +
      RiffChunk("ANIM", std::string("\0\0\xff\xff\0\0", 6)) +
      RiffChunk("ANMF", Le(0, 3) + Le(0, 3) + Le(1, 3) + Le(1, 3) + Le(100, 3) + "\x02" + vp8l);
  std::ofstream(dir.file("anim.webp"), std::ios::binary)
      << "RIFF" << Le(static_cast<std::uint32_t>(body.size()), 4) << body;

  const std::string refusal =
      "juxtaplex-join: anim.webp is 65536 by 23 pixels, but a WebP holds "
      "at most 16383 pixels a side\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dry-run", "anim.webp"}, std::vector<std::string>{"anim.webp"},
        std::vector<std::string>{"--vertical", "anim.webp"}}) {
    const Result r = RunTool(dir, args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, refusal) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  EXPECT_FALSE(fs::exists(dir.file("joined.webp")));
  const Result png = RunTool(dir, {"--dry-run", "-f", "png", "anim.webp"});
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(png.out, "./joined.png 65536x23 24 1\n");
}

// Whether `dir` holds a file whose name contains `part`.
bool HoldsFileNamed(const test::TempDir& dir, const std::string& part) {
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (Contains(e.path().filename().string(), part)) return true;
  }
  return false;
}

TEST(JuxtaplexJoin, EveryStopSignalRemovesThePartialFile) {
  test::TempDir dir;
  {
    // Noise, so that a tall PNG of many copies takes a while to compress.
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(1500, 1500));
    std::uint32_t seed = 12345;
    for (int y = 0; y < 1500; ++y) {
      std::uint8_t* row =
          dib.DIBSectionBitsPtr() + static_cast<std::size_t>(y) * dib.BytesPerScanLine();
      for (int x = 0; x < 3 * 1500; ++x)
        row[x] = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    ASSERT_TRUE(dib.SavePicture(dir.file("noise.bmp")));
  }
  std::vector<std::string> args{JX_CLI_PATH, "--vertical", "--format", "png"};
  for (int i = 0; i < 60; ++i) args.push_back("noise.bmp");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      if (::chdir(dir.path().c_str()) == 0) ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // Signalled once the partial file is there, while the run writes it.
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
      writing = HoldsFileNamed(dir, ".part");
      if (!writing) ::usleep(500);
    }
    if (writing) ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(writing) << "signal " << signal;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "signal " << signal;
    EXPECT_FALSE(HoldsFileNamed(dir, ".part")) << "signal " << signal;
    EXPECT_FALSE(HoldsFileNamed(dir, "joined")) << "signal " << signal;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename() != "noise.bmp") fs::remove(e.path());  // a core dump, say
    }
  }
}

// Runs the tool under a shell that first runs `limits` ("ulimit -n 40"), as a user's shell would.
Result RunLimited(const test::TempDir& cwd, const std::string& limits,
                  const std::vector<std::string>& args) {
  std::vector<std::string> all{"-c", limits + "; exec \"$0\" \"$@\"", JX_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return test::RunToolIn("/bin/sh", cwd, all);
}

// Under a low open-file limit every picture is still drawn, as without one.
TEST(JuxtaplexJoin, ALowOpenFileLimitLosesNoPicture) {
  test::TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 100; ++i) {
    files.push_back("p" + std::to_string(i) + ".bmp");
    WriteBmp(dir.file(files.back()), 3 + i % 4, 5 + i % 3, static_cast<std::uint8_t>(2 * i + 1));
  }
  std::vector<std::string> args{"-O", "free.bmp"};
  args.insert(args.end(), files.begin(), files.end());
  const Result free = RunTool(dir, args);
  ASSERT_EQ(free.status, 0) << free.err;
  const std::string expected = Slurp(dir.file("free.bmp"));
  for (const int limit : {64, 40, 16}) {
    const std::string name = "limited" + std::to_string(limit) + ".bmp";
    args[1] = name;
    const Result r = RunLimited(dir, "ulimit -n " + std::to_string(limit), args);
    EXPECT_EQ(r.status, 0) << limit << ": " << r.err;
    EXPECT_EQ(r.err, "") << limit;
    EXPECT_EQ(r.out, name + "\nDone.\n") << limit;
    EXPECT_TRUE(Slurp(dir.file(name)) == expected) << limit;
  }
}

TEST(JuxtaplexJoin, AFullDiskEndsWithWhatWasWrittenNeverDone) {
  test::TempDir dir;
  WriteBmp(dir.file("small.bmp"), 4, 300, 10);
  WriteBmp(dir.file("large.bmp"), 400, 300, 200);
  // Files may not grow past 4 KiB, as on a full disk (the signal ignored, so writes fail).
  const std::string full = "trap '' XFSZ; ulimit -f 8";
  Result none = RunLimited(dir, full, {"large.bmp"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(Contains(none.err, "File too large (joined.bmp)")) << none.err;
  EXPECT_TRUE(Contains(none.err, "Nothing was written.\n")) << none.err;
  EXPECT_FALSE(fs::exists(dir.file("joined.bmp")));

  Result some = RunLimited(dir, full, {"--per-file", "1", "small.bmp", "large.bmp"});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.out, "./joined-1.bmp\n");
  EXPECT_TRUE(Contains(some.err, "Only 1 of 2 files were written.\n")) << some.err;

  // Nothing to write at all.
  std::ofstream(dir.file("bad.bmp")) << "not a picture";
  Result unread = RunTool(dir, {"bad.bmp", "missing.bmp"});
  EXPECT_EQ(unread.status, 1);
  EXPECT_EQ(unread.out, "");
  EXPECT_TRUE(Contains(unread.err, "Nothing was written.\n")) << unread.err;
}

TEST(JuxtaplexJoin, HelpAndVersion) {
  test::TempDir dir;
  Result help = RunTool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "Usage: juxtaplex-join"));
  Result version = RunTool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(Contains(version.out, "juxtaplex-join "));
}

bool HavePil() {
  // The result is 0 only if the interpreter started and the import worked, so a machine without
  // python3 counts as having no PIL too.
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

// Pictures of all four input formats made and checked by an independent codec (Python's PIL),
// joined into every output form.
// One thread writes what many write: the same PNG and TIFF bytes, a JPEG of the same pixels (with
// restart markers between its strips on more than one), the same on any number above one.
TEST(JuxtaplexJoin, TheThreadsChangeNoPixel) {
  test::TempDir dir;
  WritePatternBmp(dir.file("a.bmp"), 1001, 1300, 1);
  WritePatternBmp(dir.file("b.bmp"), 700, 1777, 2);
  for (const char* format : {"png", "tiff", "jpg"}) {
    std::vector<std::string> files;
    for (const char* threads : {"1", "3", ""}) {
      fs::create_directory(dir.file(std::string("t") + threads));
      std::vector<std::string> args{"-v", "-f", format, "-o", std::string("t") + threads};
      if (*threads != 0) args.insert(args.end(), {"--threads", threads});
      args.insert(args.end(), {"a.bmp", "b.bmp"});
      const Result r = RunTool(dir, args);
      ASSERT_EQ(r.status, 0) << format << " " << threads << ": " << r.err;
      files.push_back(dir.file(std::string("t") + threads + "/joined." + format));
    }
    EXPECT_EQ(Slurp(files[1]), Slurp(files[2])) << format;
    if (std::string(format) != "jpg") {
      EXPECT_EQ(Slurp(files[0]), Slurp(files[1])) << format;
      continue;
    }
    const std::string restartInterval("\xFF\xDD", 2);
    EXPECT_FALSE(Contains(Slurp(files[0]), restartInterval));
    EXPECT_TRUE(Contains(Slurp(files[1]), restartInterval));
    if (!HavePil()) continue;
    const std::string same = "/usr/bin/python3 -c " +
                             Quote(
                                 "import sys; from PIL import Image; "
                                 "a, b = (Image.open(p).tobytes() for p in sys.argv[1:]); "
                                 "sys.exit(0 if a == b else 1)") +
                             " " + Quote(files[0]) + " " + Quote(files[1]);
    EXPECT_EQ(std::system(same.c_str()), 0);
  }
}

// Pictures of all four input formats made and checked by an independent codec (Python's PIL),
// joined into every output form.
TEST(JuxtaplexJoin, JoinsEveryInputFormatIntoEveryOutputForm) {
  if (!HavePil()) GTEST_SKIP() << "python3-pil is not installed";
  test::TempDir dir;
  const std::string script = std::string(JX_SOURCE_DIR) + "/tests/cli/pil_check.py";
  // Makes the input pictures in dir; the cases below have nothing to join without them.
  ASSERT_EQ(
      std::system(
          ("/usr/bin/python3 " + Quote(script) + " make " + Quote(dir.path().string())).c_str()),
      0);
  // files is the joining order and output the name the run must choose by itself. With no format
  // option, that name's extension follows the first file, as a.jpg gives joined.jpg. options has
  // an empty default so that rows may leave it out.
  struct Case {
    std::vector<std::string> files;
    bool vertical;
    std::string output;
    std::vector<std::string> options{};
  } cases[] = {
      {{"a.jpg", "b.png", "c.gif", "d.bmp"}, false, "joined.jpg"},
      {{"b.png", "c.gif", "d.bmp", "a.jpg"}, true, "joined.png"},
      {{"d.bmp", "a.jpg", "b.png", "c.gif"}, false, "joined.bmp"},
      {{"c.gif", "d.bmp", "a.jpg", "b.png"}, true, "joined.gif"},
      {{"e.webp", "f.tif", "a.jpg", "b.png"}, false, "joined.webp", {"--quality", "90"}},
      {{"f.tif", "c.gif", "e.webp", "d.bmp"}, true, "joined.webp", {"--lossless", "-f", "webp"}},
      {{"f.tif", "e.webp"}, false, "joined.jpg", {"--format", "jpg", "--quality", "95"}},
      // A first file named .tif gives a TIFF, as --format tiff and tif do.
      {{"f.tif", "a.jpg", "c.gif", "d.bmp"}, false, "joined.tif"},
      {{"b.png", "f.tif", "e.webp"}, true, "joined.tiff", {"--format", "tiff"}},
      {{"d.bmp", "f.tif"}, false, "joined.tif", {"-f", "tif"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    // The files follow the options in their given order, and --vertical goes to the very front,
    // where it cannot come between an option and its value.
    args.insert(args.end(), c.files.begin(), c.files.end());
    if (c.vertical) args.insert(args.begin(), "--vertical");
    Result r = RunTool(dir, args);
    ASSERT_EQ(r.status, 0) << c.output << ": " << r.err;
    std::string order;
    for (const auto& f : c.files) order += " " + f;
    // The checker is told the direction and the file order, since both decide where each picture
    // must lie.
    const std::string check = "/usr/bin/python3 " + Quote(script) + " check " +
                              Quote(dir.file(c.output)) + (c.vertical ? " v" : " h") + order;
    EXPECT_EQ(std::system(check.c_str()), 0) << c.output;
    // Several cases write the same name, such as joined.webp. A file left behind could let a later
    // case pass on old output.
    fs::remove(dir.file(c.output));
  }
}

}  // namespace
}  // namespace jx
