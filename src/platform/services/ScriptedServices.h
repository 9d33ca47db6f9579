#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/SettingsStore.h"
#include "platform/services/WindowServices.h"

namespace jx::services {

// Window services for tests: every dialog takes its answer from a queue filled by the test
// (a dialog without a queued answer is cancelled and counted), every message and every
// desktop request is recorded, nothing ever waits for a person.
class ScriptedServices : public WindowServices {
 public:
  struct Message {
    std::string text;
    MessageButtons buttons;
    MessageIcon icon;
    std::string title;
  };
  struct InputRequest {
    std::string prompt;
    std::string title;
    std::string defaultText;
  };
  struct FileRequest {
    std::string title;
    std::vector<FileFilter> filters;
  };

  explicit ScriptedServices(SettingsStore& store) : store_(store) {}

  // Answers, taken in order.
  void AnswerMessage(MessageAnswer answer) { messageAnswers_.push_back(answer); }
  void AnswerInput(std::string text) { inputAnswers_.push_back(std::move(text)); }
  void AnswerFiles(std::vector<std::string> paths) { fileAnswers_.push_back(std::move(paths)); }
  void AnswerFolder(std::string path) { folderAnswers_.push_back(std::move(path)); }
  // The answers of end-of-run boxes; without one, OK.
  void AnswerDone(MessageAnswer answer) { doneAnswers_.push_back(answer); }

  // Whether the next report boxes have "Skip further reports in this run" ticked; unticked
  // once the queue is empty.
  void AnswerReportSkip(bool skip) { skipAnswers_.push_back(skip); }

  // Called at each pending-events point, so a test can act in the middle of long work.
  void OnPendingEvents(std::function<void()> hook) { pendingHook_ = std::move(hook); }

  void SetDesktopFolder(std::string path) { desktop_ = std::move(path); }
  void SetProgramFolder(std::string path) { programFolder_ = std::move(path); }
  void SetRandomFraction(double value) { random_ = value; }
  // Whether the desktop has a program for the files OpenFile is given.
  void SetOpenFileWorks(bool works) { openFileWorks_ = works; }

  const std::vector<Message>& Messages() const { return messages_; }
  // The detail of each end-of-run box (its text is among Messages()).
  const std::vector<std::string>& DoneDetails() const { return doneDetails_; }
  const std::vector<InputRequest>& InputRequests() const { return inputs_; }
  const std::vector<FileRequest>& FileRequests() const { return fileRequests_; }
  const std::vector<std::string>& FolderPrompts() const { return folderPrompts_; }
  const std::vector<std::string>& OpenedFolders() const { return openedFolders_; }
  const std::vector<std::string>& OpenedAddresses() const { return openedAddresses_; }
  const std::vector<std::string>& OpenedFiles() const { return openedFiles_; }
  // How many report boxes offered the skip, and the paths copy offers held.
  int SkipOffers() const { return skipOffers_; }
  const std::vector<std::string>& CopyOffers() const { return copyOffers_; }
  int Unanswered() const { return unanswered_; }
  int PendingEventCalls() const { return pendingCalls_; }
  int RandomizeCalls() const { return randomizeCalls_; }
  void ClearRecords();

  MessageAnswer MessageBox(const std::string& text, MessageButtons buttons, MessageIcon icon,
                           const std::string& title) override;
  MessageAnswer DoneBox(const std::string& text, const std::string& detail) override;
  bool ReportBox(const std::string& text, bool offerSkip) override;
  void CopyOfferBox(const std::string& text, const std::string& title,
                    const std::string& copied) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::vector<std::string> OpenFiles(const std::string& title,
                                     const std::vector<FileFilter>& filters) override;
  std::string ChooseFolder(const std::string& prompt) override;
  void OpenFolder(const std::string& path) override { openedFolders_.push_back(path); }
  void OpenAddress(const std::string& address) override { openedAddresses_.push_back(address); }
  bool OpenFile(const std::string& path) override {
    openedFiles_.push_back(path);
    return openFileWorks_;
  }
  std::string DesktopFolder() override;
  std::string ProgramFolder() override { return programFolder_; }
  SettingsStore& Settings() override { return store_; }
  void Randomize() override { ++randomizeCalls_; }
  double RandomFraction() override { return random_; }
  void ProcessPendingEvents() override;
  // The pending-events hook runs here too, so that a test acts in the middle of a run.
  void RunPictureShown() override { ProcessPendingEvents(); }
  bool RunsInStep() const override { return true; }

 private:
  SettingsStore& store_;
  std::deque<MessageAnswer> messageAnswers_;
  std::deque<std::string> inputAnswers_;
  std::deque<std::vector<std::string>> fileAnswers_;
  std::deque<std::string> folderAnswers_;
  std::deque<MessageAnswer> doneAnswers_;
  std::vector<std::string> doneDetails_;
  std::deque<bool> skipAnswers_;
  int skipOffers_ = 0;
  std::vector<std::string> copyOffers_;
  std::function<void()> pendingHook_;
  std::string desktop_;
  std::string programFolder_;
  double random_ = 0.5;

  std::vector<Message> messages_;
  std::vector<InputRequest> inputs_;
  std::vector<FileRequest> fileRequests_;
  std::vector<std::string> folderPrompts_;
  std::vector<std::string> openedFolders_;
  std::vector<std::string> openedAddresses_;
  std::vector<std::string> openedFiles_;
  bool openFileWorks_ = true;
  int unanswered_ = 0;
  int pendingCalls_ = 0;
  int randomizeCalls_ = 0;
};

}  // namespace jx::services
