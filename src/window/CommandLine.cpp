/*
 * Sorts the window program's arguments into flags, files and an error, and builds the usage text.
 * Parsing runs once from left to right and only fills in the result; acting on it is left to the
 * caller.
 */
#include "window/CommandLine.h"

#include <filesystem>

namespace jx::window {

namespace {

std::string Absolute(const std::string& path, const std::string& currentFolder) {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::path(currentFolder) / p;
  // "./a.jpg" and "x/../a.jpg" show as the file's plain path, as a drop would give it.
  std::string normal = p.lexically_normal().string();
  // A folder given as "pics/" keeps its slash through normalising; dropping it makes it equal to
  // "pics". The size test leaves the root folder "/" whole.
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& args,
                                         const std::string& currentFolder) {
  WindowCommandLine line;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      // Only the first "--" is taken as a mark; a later one is a file name.
      options = false;
    } else if (options && arg == "--new-window") {
      line.newWindow = true;
    } else if (options && (arg == "--help" || arg == "-h")) {
      line.help = true;
    } else if (options && (arg == "--version" || arg == "-V")) {
      line.version = true;
    } else if (options && arg.size() > 1 && arg.front() == '-') {
      // The first bad option is the one reported, and reading goes on after it. A lone "-" isn't
      // an option and counts as a file.
      if (line.error.empty()) line.error = "unknown option: " + arg;
    } else if (!arg.empty()) {
      // Empty arguments are skipped, as joining one to the current folder would add that folder
      // itself.
      line.files.push_back(Absolute(arg, currentFolder));
    }
  }
  return line;
}

std::string WindowUsage(const std::string& programFolder) {
  return std::string(
             "Usage: juxtaplex [--new-window] [FILE|FOLDER]...\n"
             "Joins pictures edge to edge into one picture.\n"
             "\n"
             "The files and folders given are added to the list, in order, as a drop\n"
             "of them on the list adds them (a folder with every file in its tree).\n"
             "When the program is already running, its window takes them over and\n"
             "comes to the front.\n"
             "\n"
             "  --new-window  open a window of its own even when one is running\n"
             "  -h, --help    show this text\n"
             "  -V, --version show the version\n") +
         (programFolder.empty() ? std::string()
                                : "\nSample pictures and pointers: " + programFolder + "\n");
}

}  // namespace jx::window
