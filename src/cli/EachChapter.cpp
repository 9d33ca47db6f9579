/*
 * Treats every folder that directly holds a picture as a chapter and joins the chapters in
 * parallel, each into its own folder below the output folder. RunChapters refuses bad usage first,
 * has FindChapters scan the roots, then lets a pool of workers draw chapter indices from a shared
 * counter. The workers share only atomics and the print lock, and the worst status among the
 * chapters becomes the exit status. A stop request keeps further chapters from starting and is
 * passed on to the joins under way.
 */
#include "cli/EachChapter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "cli/CliEvents.h"
#include "cli/DryRun.h"
#include "join/Join.h"
#include "join/drawing/PictureSource.h"
#include "join/drawing/ThreadBudget.h"
#include "join/host/StartJoining.h"
#include "join/plan/PathNames.h"
#include "platform/core/Cores.h"
#include "platform/files/AddFolder.h"

namespace jx::cli {

namespace {

namespace fs = std::filesystem;

// Stops at the first file that probes with a real size, so a chapter usually costs one header. A
// file that cannot be read counts as no picture, whatever was thrown.
bool HoldsAPicture(const std::vector<std::string>& files) {
  FilePictureSource source;
  return std::any_of(files.begin(), files.end(), [&](const std::string& path) {
    try {
      const platform::PictureInfo info = source.Probe(path);
      return info.width > 0 && info.height > 0;
    } catch (...) {
      return false;
    }
  });
}

std::string Message(const std::string& chapter, const std::string& text) {
  return "juxtaplex-join: " + Printable(chapter) + ": " + text;
}

}  // namespace

std::vector<Chapter> FindChapters(const std::vector<std::string>& roots,
                                  const std::string& outputFolder) {
  files::FileSystem& system = files::TheRealFileSystem();
  std::vector<Chapter> chapters;
  for (const std::string& root : roots) {
    // The map sorts by name, so this list keeps the order of the scan; a folder enters it when its
    // first file turns up.
    std::vector<std::string> order;  // folders as the scan meets them
    std::map<std::string, std::vector<std::string>> byFolder;
    // Swallows what fails in one step of the scan, so an unreadable subfolder does not end the
    // search.
    const files::ScanStep quiet = [](int, const std::function<void()>& body) {
      try {
        body();
      } catch (const std::exception&) {
      }
    };
    files::ScanFolderTree(
        system, root, "*.*", [] { return true; }, [] { return false; }, quiet,
        [&](const std::string& path) {
          const std::string folder = fs::path(path).parent_path().string();
          auto [it, added] = byFolder.try_emplace(folder);
          if (added) order.push_back(folder);
          it->second.push_back(path);
        });
    const fs::path base = fs::path(root).lexically_normal();
    for (const std::string& folder : order) {
      std::vector<std::string>& files = byFolder[folder];
      if (!HoldsAPicture(files)) continue;
      // The root's own name, then the chapter's path below it.
      fs::path below = base.has_filename() ? base.filename() : base.parent_path().filename();
      const fs::path inside = fs::path(folder).lexically_normal().lexically_relative(base);
      // For pictures lying directly in the root the relative path is ".", which would only add a
      // needless part to the folder.
      if (!inside.empty() && inside != ".") below /= inside;
      chapters.push_back({folder, (fs::path(outputFolder) / below).string(), std::move(files)});
    }
  }
  return chapters;
}

std::size_t ChapterThreads(int threads) {
  // Each chapter draws and encodes on two threads of its own: half the budget of chapters
  // keeps them busy without crowding them.
  return static_cast<std::size_t>(std::max(1, ShareThreads(threads).threads / 2));
}

int RunChapters(const CliOptions& options, const std::atomic<bool>& stop) {
  for (const std::string& root : options.files) {
    std::error_code error;
    // The form with an error code does not throw, so a root that is missing or cannot be examined
    // is refused like a plain file.
    if (!fs::is_directory(root, error)) {
      std::fprintf(stderr, "%s\n",
                   Message(root, "not a folder; with a chapter a folder, give folders").c_str());
      return kExitRefused;
    }
  }
  if (!options.output.empty()) {
    std::fprintf(stderr,
                 "juxtaplex-join: chapters are written into the output folder; name no output "
                 "file\n");
    return kExitRefused;
  }
  if (const std::string refusal = OutputFolderRefusal(options); !refusal.empty()) {
    std::fprintf(stderr, "juxtaplex-join: %s\n", refusal.c_str());
    return kExitRefused;
  }
  const std::vector<Chapter> chapters = FindChapters(options.files, options.folder);
  if (chapters.empty()) {
    std::fprintf(stderr, "juxtaplex-join: %s\n", kNoFilesMessage);
    return kExitRefused;
  }
  const bool dry = options.dryRun != CliOptions::DryRun::kNone;
  std::mutex printing;  // a dry run's plan comes out a chapter at a time
  std::atomic<std::size_t> next{0};
  std::atomic<int> worst{kExitOk};
  std::atomic<std::size_t> written{0};
  // Keeps the highest status seen by any worker. A failed exchange reloads seen, so the loop ends
  // once the value is stored or another worker has stored one at least as high: 1, then 2, then 0
  // leaves 2.
  const auto note = [&](int status) {
    int seen = worst.load();
    while (status > seen && !worst.compare_exchange_weak(seen, status)) {
    }
  };
  const auto work = [&] {
    // The stop flag is tested before an index is taken, and the atomic increment hands each index
    // to one worker only.
    for (std::size_t k; !stop.load() && (k = next++) < chapters.size();) {
      const Chapter& chapter = chapters[k];
      // Each chapter works on its own copy, with just the files and the folder replaced.
      CliOptions one = options;
      one.files = chapter.files;
      one.folder = chapter.outputFolder;
      // An exception that left a pool thread would end the whole process, so failures are caught
      // per chapter.
      try {
        std::error_code error;
        fs::create_directories(chapter.outputFolder, error);
        if (error) {
          std::fprintf(
              stderr, "%s\n",
              Message(chapter.outputFolder, "cannot make the folder: " + error.message()).c_str());
          note(kExitStepFailed);
          continue;
        }
        if (const std::string refusal = LayoutRefusalFor(one); !refusal.empty()) {
          std::fprintf(stderr, "%s\n", Message(chapter.folder, refusal).c_str());
          note(kExitRefused);
          continue;
        }
        const JoinRequest request = RequestFromOptions(one);
        if (dry) {
          // Held through the planning as well as the printing, because DryRun does both; dry
          // chapters therefore run one after another.
          std::lock_guard lock(printing);
          CliEvents events(request, stdout, stderr, false);
          note(DryRun(one, events, stdout));
          continue;
        }
        // No bar is shown, since several workers would overwrite each other's line on the same
        // terminal.
        CliEvents events(request, stdout, stderr, false);
        const JoinResult result = Join(request, events, [&] { return stop.load(); });
        if (!result.refusal.empty()) {
          std::fprintf(stderr, "%s\n", Message(chapter.folder, result.refusal).c_str());
          note(kExitRefused);
        }
        written += result.filesWritten.size();
        // A refusal has had its status noted above, so this branch only keeps it from being judged
        // again below.
        if (!result.refusal.empty()) {
        } else if (result.stopped) {
          note(kExitInterrupted);
        } else {
          note(events.ReportCount() > 0 ? kExitStepFailed : kExitOk);
        }
      } catch (const std::exception& failure) {
        // One chapter's failure leaves the others to go on.
        std::fprintf(stderr, "%s\n", Message(chapter.folder, failure.what()).c_str());
        note(kExitStepFailed);
      }
    }
  };
  {
    // The threads use the locals above by reference. Leaving this block joins them, so the totals
    // read afterwards are final.
    std::vector<std::jthread> pool;
    const std::size_t threads = std::min(ChapterThreads(options.threads), chapters.size());
    // Counting starts at 1 because the calling thread works too: for 4 workers 3 threads are
    // started.
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  // An interruption outranks every other status, even when all the chapters had been finished.
  if (stop.load()) {
    std::fprintf(stderr, "juxtaplex-join: interrupted\n");
    return kExitInterrupted;
  }
  // A run that wrote nothing never says it is done.
  if (!dry && written.load() > 0) std::printf("Done.\n");
  return worst.load();
}

}  // namespace jx::cli
