// The four ways of adding files: the open-file dialog, the folder scan, a drop on the list
// and the sample files.
#include "platform/core/StepRunner.h"
#include "platform/files/AddFolder.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FolderPath.h"
#include "platform/files/ShortFilename.h"
#include "platform/formats/Formats.h"
#include "platform/picture/PictureFile.h"
#include "window/Form1.h"
#include "window/model/WindowSteps.h"

namespace jx::window {

namespace {

// Every picture extension; first, and so chosen when the dialog opens.
std::vector<std::string> AllPictures() {
  std::vector<std::string> patterns;
  for (const std::string& extension : platform::PictureExtensions()) {
    patterns.push_back("*." + extension);
  }
  return patterns;
}

}  // namespace

void Form1::PushButton1_Click() {
  StepRunner steps(*this, kAddFilesLocation);
  std::vector<std::string> chosen;
  steps.Step(add_files_step::kChoose, [&] {
    chosen = services_.OpenFiles("Add File(s) - Hold Ctrl to select multiple files",
                                 {{"All pictures", AllPictures()},
                                  {"JPEG BMP GIF", {"*.jpg", "*.jpeg", "*.bmp", "*.gif"}},
                                  {"PNG", {"*.png"}}});
  });
  if (chosen.empty()) return;  // 114: cancelled
  if (chosen.size() == 1) {
    steps.Step(add_files_step::kAddOne, [&] { AppendPath(chosen.front()); });
    return;
  }
  for (const std::string& path : chosen) {
    steps.Step(add_files_step::kAddEach, [&] { AppendPath(path); });
  }
}

// Scans `folder` and its tree for files matching `pattern` and appends them; a "~" name, a
// file that does not open and a plain hidden file are left out, and with `picturesOnly` a file
// whose first bytes are no picture's. Returns how many were left out for that. The scan stops
// when the window is being closed.
int Form1::AddFolderTree(const std::string& folder, const std::string& pattern, bool reportSteps,
                         bool picturesOnly) {
  StepRunner steps(*this, kAddFolderLocation);
  // A dropped folder has no error report: what fails in it is left out quietly.
  auto step = [&](int number, const std::function<void()>& body) {
    if (reportSteps) {
      steps.Step(number, body);
      return;
    }
    try {
      body();
    } catch (const std::exception&) {
    }
  };
  int skipped = 0;
  files::ScanFolderTree(
      fs_, folder, pattern,
      [this] {
        DoEvents();
        return !stopRequested_;
      },
      [this] { return stopRequested_.load(); }, step,
      [&](const std::string& file) {
        // A dozen bytes for each file the scan has opened anyway.
        if (picturesOnly && !platform::FileStartsLikePicture(file)) {
          ++skipped;
          return;
        }
        AppendPath(file);
      });
  return skipped;
}

void Form1::PushButton4_Click() {
  StepRunner steps(*this, kAddFolderLocation);
  std::string answer;
  steps.Step(add_folder_step::kAskExtension, [&] {
    answer = services_.InputBox(
        "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all "
        "doc files, etc.)",
        applicationTitle_, "jpg");
  });
  if (answer.empty()) return;  // 102
  std::string folder;
  steps.Step(add_folder_step::kChooseFolder,
             [&] { folder = services_.ChooseFolder("Please select folder:"); });
  if (folder.empty()) return;  // 106
  steps.Step(add_folder_step::kBusy, [&] { SetScanBusy(true); });
  // "*" asks for every file: only those that are pictures go in, and the rest are counted.
  const int skipped = AddFolderTree(folder, "*." + answer, true, answer == "*");
  steps.Step(add_folder_step::kDone, [&] {
    SetScanBusy(false);
    if (skipped == 0) return;
    services_.MessageBox(
        skipped == 1 ? std::string("Skipped 1 file that is not a picture.")
                     : "Skipped " + std::to_string(skipped) + " files that are not pictures.",
        services::MessageButtons::kOk, services::MessageIcon::kNone, applicationTitle_);
  });
}

void Form1::AddDroppedPaths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (stopRequested_) return;
    const std::optional<files::FileStatus> status = fs_.Status(path);
    if (status && status->kind == files::FileKind::kDirectory) {
      AddFolderTree(path, "*.*", false, false);
    } else {
      AppendPath(path);
    }
  }
}

void Form1::ListFilesDropped(const std::vector<std::string>& paths) {
  AddDroppedPaths(paths);
}

void Form1::TakeFiles(const std::vector<std::string>& paths) {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  AddDroppedPaths(paths);
}

void Form1::PushButton7_Click() {
  StepRunner steps(*this, kSamplesLocation);
  const std::string samples = BesideProgram("Samples");
  std::vector<std::string> names;
  steps.Step(samples_step::kList, [&] {
    // A missing sample folder gives no entries, and no report.
    const std::optional<files::FileStatus> status = fs_.Status(samples);
    if (!status || status->kind != files::FileKind::kDirectory) return;
    names = files::ListFolderFiles(fs_, samples, "*.*");
  });
  for (const std::string& name : names) {
    steps.Step(samples_step::kAdd, [&] { AppendPath(samples + "/" + name); });
  }
  services::MessageAnswer answer = services::MessageAnswer::kNo;
  steps.Step(samples_step::kAskToOpen, [&] {
    answer = services_.MessageBox(
        "Would you like this software to open the folder where these sample files are stored (so "
        "that you can view them before working with them)?",
        services::MessageButtons::kYesNo, services::MessageIcon::kNone, applicationTitle_);
  });
  if (answer == services::MessageAnswer::kYes) {
    steps.Step(samples_step::kOpenFolder, [&] { services_.OpenFolder(samples + "/"); });
  }
}

}  // namespace jx::window
