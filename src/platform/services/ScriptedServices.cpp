/*
 * Stands in for the user: a dialog call first records what it was asked, then returns the front of
 * that dialog's answer queue, or a fixed reply when the queue is empty. Because recording comes
 * first, a request shows up in the records even when nothing was queued for it. Message, input,
 * file and folder dialogs also count such a miss in unanswered_, while done and report boxes fall
 * back silently.
 */
#include "platform/services/ScriptedServices.h"

#include "platform/core/RuntimeError.h"

namespace jx::services {

// Queued answers, the hook and the counts of pending-event and Randomize calls are kept, so
// answers queued before a clear still apply after it.
void ScriptedServices::ClearRecords() {
  messages_.clear();
  inputs_.clear();
  fileRequests_.clear();
  folderPrompts_.clear();
  openedFolders_.clear();
  openedAddresses_.clear();
  openedFiles_.clear();
  doneDetails_.clear();
  copyOffers_.clear();
  skipOffers_ = 0;
  unanswered_ = 0;
}

MessageAnswer ScriptedServices::MessageBox(const std::string& text, MessageButtons buttons,
                                           MessageIcon icon, const std::string& title) {
  messages_.push_back(Message{text, buttons, icon, title});
  // A box with OK alone returns before the queue is looked at, so it uses up no answer meant for a
  // later question.
  if (buttons == MessageButtons::kOk) return MessageAnswer::kOk;
  if (messageAnswers_.empty()) {
    ++unanswered_;
    return MessageAnswer::kNo;
  }
  MessageAnswer answer = messageAnswers_.front();
  messageAnswers_.pop_front();
  return answer;
}

// Draws on its own queue, not the one MessageBox uses. The text joins messages_ and the detail
// goes to doneDetails_, so the two lists' indexes differ once other boxes have been shown.
MessageAnswer ScriptedServices::DoneBox(const std::string& text, const std::string& detail) {
  messages_.push_back(Message{text, MessageButtons::kOk, MessageIcon::kNone, std::string()});
  doneDetails_.push_back(detail);
  if (doneAnswers_.empty()) return MessageAnswer::kOk;
  const MessageAnswer answer = doneAnswers_.front();
  doneAnswers_.pop_front();
  return answer;
}

bool ScriptedServices::ReportBox(const std::string& text, bool offerSkip) {
  messages_.push_back(
      Message{text, MessageButtons::kOk, MessageIcon::kWarning, std::string("Application Error")});
  // Without the offer no queued skip is consumed; it waits for the next box that has one.
  if (!offerSkip) return false;
  ++skipOffers_;
  if (skipAnswers_.empty()) return false;
  const bool skip = skipAnswers_.front();
  skipAnswers_.pop_front();
  return skip;
}

void ScriptedServices::CopyOfferBox(const std::string& text, const std::string& title,
                                    const std::string& copied) {
  messages_.push_back(Message{text, MessageButtons::kOk, MessageIcon::kNone, title});
  copyOffers_.push_back(copied);
}

std::string ScriptedServices::InputBox(const std::string& prompt, const std::string& title,
                                       const std::string& defaultText) {
  inputs_.push_back(InputRequest{prompt, title, defaultText});
  if (inputAnswers_.empty()) {
    ++unanswered_;
    // A queued empty string returns the same value; only unanswered_ tells the two apart.
    return {};
  }
  std::string answer = std::move(inputAnswers_.front());
  inputAnswers_.pop_front();
  return answer;
}

std::vector<std::string> ScriptedServices::OpenFiles(const std::string& title,
                                                     const std::vector<FileFilter>& filters) {
  fileRequests_.push_back(FileRequest{title, filters});
  if (fileAnswers_.empty()) {
    ++unanswered_;
    return {};
  }
  std::vector<std::string> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

std::string ScriptedServices::ChooseFolder(const std::string& prompt) {
  folderPrompts_.push_back(prompt);
  if (folderAnswers_.empty()) {
    ++unanswered_;
    return {};
  }
  std::string answer = std::move(folderAnswers_.front());
  folderAnswers_.pop_front();
  return answer;
}

// Raises the path error until SetDesktopFolder has given a path that isn't empty.
std::string ScriptedServices::DesktopFolder() {
  if (desktop_.empty()) Raise(err::kPathNotFound);
  return desktop_;
}

void ScriptedServices::ProcessPendingEvents() {
  // Counted before the hook runs, so a hook reading PendingEventCalls() in the first call sees 1.
  ++pendingCalls_;
  if (pendingHook_) pendingHook_();
}

}  // namespace jx::services
