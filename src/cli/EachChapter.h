#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace jx::cli {

// One chapter of a run over folders of chapters: the pictures of one folder, joined on their
// own into a folder of the same place under the output folder.
struct Chapter {
  std::string folder;        // where its pictures are
  std::string outputFolder;  // where its files go
  std::vector<std::string> files;
};

// Every folder in the trees of `roots` that holds pictures of its own, in the order the folders
// are scanned; each written under `outputFolder` in a folder of its root's name, at its path
// below the root, so that running the subfolders of a root one at a time (into a folder of the
// root's name) writes the same files as running the root.
std::vector<Chapter> FindChapters(const std::vector<std::string>& roots,
                                  const std::string& outputFolder);

// How many chapters are joined side by side within the run's thread budget `threads` (see
// ShareThreads; 0: the cores the process may use): the one place that decides it.
std::size_t ChapterThreads(int threads = 0);

// Joins (or with a dry run, plans) every chapter the options' folders hold, `ChapterThreads` at
// a time; one chapter's failure is reported and the others go on. The exit status.
int RunChapters(const CliOptions& options, const std::atomic<bool>& stop);

}  // namespace jx::cli
