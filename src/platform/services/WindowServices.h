#pragma once
#include <string>
#include <vector>

#include "platform/services/SettingsStore.h"

namespace jx::services {

enum class MessageButtons { kOk, kYesNo };
enum class MessageIcon { kNone, kWarning };
enum class MessageAnswer { kOk, kYes, kNo, kOpenFolder, kOpenPicture };

// One choice of an open-file dialog: its caption and its patterns ("*.jpg").
struct FileFilter {
  std::string caption;
  std::vector<std::string> patterns;
};

// What the window asks of the desktop it runs on: dialogs, the settings store, the shell,
// random numbers and pending events. The program has a toolkit implementation; tests use a
// scripted one that answers every dialog and records every message.
class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // A modal message box; `title` empty means the application title. Returns the button pressed.
  virtual MessageAnswer MessageBox(const std::string& text, MessageButtons buttons,
                                   MessageIcon icon, const std::string& title) = 0;

  // The box at the end of a run: `text` ("Done.") above `detail` (what was written, and
  // where), with OK, "Open Folder" and "Open Picture". Returns kOk, kOpenFolder or kOpenPicture.
  virtual MessageAnswer DoneBox(const std::string& text, const std::string& detail) = 0;

  // An error report ("Application Error", a warning) during a run; with `offerSkip` it also
  // offers "Skip further reports in this run". Returns true when that was ticked.
  virtual bool ReportBox(const std::string& text, bool offerSkip) {
    (void)offerSkip;
    MessageBox(text, MessageButtons::kOk, MessageIcon::kWarning, "Application Error");
    return false;
  }

  // A plain message with a button that copies `copied` (a path) to the clipboard besides OK.
  virtual void CopyOfferBox(const std::string& text, const std::string& title,
                            const std::string& copied) {
    (void)copied;
    MessageBox(text, MessageButtons::kOk, MessageIcon::kNone, title);
  }

  // A modal input box; "" when cancelled.
  virtual std::string InputBox(const std::string& prompt, const std::string& title,
                               const std::string& defaultText) = 0;

  // The open-file dialog with several files selectable; the chosen paths in the dialog's order,
  // none when cancelled.
  virtual std::vector<std::string> OpenFiles(const std::string& title,
                                             const std::vector<FileFilter>& filters) = 0;

  // The folder chooser (folders only); the chosen folder's path, "" when cancelled.
  virtual std::string ChooseFolder(const std::string& prompt) = 0;

  // Opens a folder in the desktop's file browser, or an address with its handler. Neither
  // waits nor reports the outcome; no command line is built from the text.
  virtual void OpenFolder(const std::string& path) = 0;
  virtual void OpenAddress(const std::string& address) = 0;
  // Opens a file with the desktop's program for its type (a page in the browser); false when
  // the desktop has none.
  virtual bool OpenFile(const std::string& path) = 0;

  // The user's desktop folder (no trailing "/"); raises when there is none.
  virtual std::string DesktopFolder() = 0;

  // The folder that holds the files installed beside the program (no trailing "/").
  virtual std::string ProgramFolder() = 0;

  virtual SettingsStore& Settings() = 0;

  // Seeds the random generator from the time of day; then fractions from 0 up to 1.
  virtual void Randomize() = 0;
  virtual double RandomFraction() = 0;

  // Told each time the window has shown that a run started its next picture; nothing to do
  // for a desktop (tests act there, in the middle of a run).
  virtual void RunPictureShown() {}
  // Whether a run waits, at each picture it starts, until the window has shown it. A desktop
  // lets it run ahead; tests, which act in the middle of a run, have every picture seen.
  virtual bool RunsInStep() const { return false; }

  // Lets every handler that is due run now, on this thread.
  virtual void ProcessPendingEvents() = 0;
};

}  // namespace jx::services
