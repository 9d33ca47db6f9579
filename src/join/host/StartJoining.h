#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "join/host/JoinHost.h"

namespace jx {

inline constexpr const char* kRequestLocation = "Form1.PushButton2_Click";
inline constexpr const char* kNoFilesMessage = "No files added.";
inline constexpr const char* kNoFolderMessage =
    "Folder does not exist. Please select another folder.";
inline constexpr const char* kDoneMessage = "Done.";
inline constexpr const char* kIdleProgressText = "Progress Bar";
inline constexpr const char* kStoppedProgressText = "Stopped. Files written before stay.";

// The refusal of a folder in which no file can be made, with the system's reason.
std::string NotWritableMessage(const std::string& reason);

// The end of a run that wrote nothing, or failed to write some of its files, in place of
// "Done.": "Nothing was written." or "Only 2 of 3 files were written.". Empty when every file
// was written.
std::string NotDoneMessage(std::size_t written, std::size_t failed);

// How a "Start Joining" request ended.
struct JoinRequestOutcome {
  enum class Status {
    kBusy,           // a join or scan was running: nothing happened
    kNoFiles,        // refused with "No files added."
    kNoFolder,       // refused with "Folder does not exist. ..."
    kNotWritable,    // refused with "Cannot write in this folder (...). ..."
    kNotChosen,      // the host chose no output file (an existing one is kept): nothing ran
    kNoLayout,       // neither layout chosen: no join ran, "Done." shown
    kRefusedLayout,  // the layout choices cannot make this output: said why, nothing ran
    kRefusedSize,    // a picture is larger than the output holds: said why, nothing decoded
    kJoined,         // the join ran and "Done." was shown (or what it failed to write)
    kStopped,        // the join ended on the host's stop request; no "Done."
  };
  Status status = Status::kBusy;
  std::string outputFile;                 // the name formed for the run
  std::vector<std::string> filesWritten;  // as the join reports them
  int writeFailures = 0;                  // files the join could not write
  int failures = 0;                       // failed steps of the request and of the join
};

// The "Start Joining" request: refuses an empty list, a missing folder and one that cannot be
// written, shows the busy
// pointer, forms the output name, runs the join in the chosen layout, puts the window back to
// idle (default pointer, progress 0 with "Progress Bar") and says "Done.". Failed steps of the
// request itself are reported under "Form1.PushButton2_Click".
JoinRequestOutcome StartJoining(JoinRequestHost& host);

class PictureSource;
class JoinImagesRun;

// The same, with the pictures from `source`.
JoinRequestOutcome StartJoining(JoinRequestHost& host, PictureSource& source);

// The "Start Joining" request in its halves, for a host that runs the join elsewhere and is
// told when it ends: Begin runs the checks, forms the output name and reads the choices; when
// it returns true a join of Request() is to run, its events shown through Events() on the
// host's thread, and its result handed to Finish (or what it raised to Fail). Otherwise the
// request has ended as Outcome() tells.
class JoinRequestRun {
 public:
  explicit JoinRequestRun(JoinRequestHost& host);
  ~JoinRequestRun();
  JoinRequestRun(const JoinRequestRun&) = delete;
  JoinRequestRun& operator=(const JoinRequestRun&) = delete;

  bool Begin();
  const JoinRequest& Request() const;
  JoinEvents& Events();
  JoinRequestOutcome Finish(JoinResult result);
  JoinRequestOutcome Fail(std::exception_ptr failure);
  const JoinRequestOutcome& Outcome() const;

 private:
  void End();
  struct State;
  std::unique_ptr<State> state_;
};

// The output name: the folder, "/" when it does not already end with one, `base` ("joined"),
// "." and the extension of item 1's file name ("bmp" when that name has none).
std::string OutputFileName(const std::string& folderText, const std::string& item1,
                           const std::string& base = "joined");

}  // namespace jx
