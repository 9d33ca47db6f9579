#pragma once
#include <string>
#include <vector>

namespace jx::window {

// What `juxtaplex [--new-window] [FILE...]` asks for.
struct WindowCommandLine {
  bool newWindow = false;  // open a window of its own instead of handing the files over
  bool help = false;
  bool version = false;
  std::vector<std::string> files;  // absolute paths, in the order given
  std::string error;               // a bad option, shown with the usage
};

// Reads the arguments after the program's name (the toolkit's own options already taken out).
// Relative paths are made absolute against `currentFolder`, since a running window that takes
// them over has a folder of its own. "--" ends the options.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& args,
                                         const std::string& currentFolder);

// The text of --help; `programFolder` is where the samples and pointers were found ("": not
// named).
std::string WindowUsage(const std::string& programFolder);

}  // namespace jx::window
