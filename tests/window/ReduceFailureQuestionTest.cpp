/*
 * Checks the question put to the user when colour reduction fails, with scripted answers: Yes lets
 * the call return, No ends the process with code 1.
 */
#include <gtest/gtest.h>

#include "colour/ReduceFailureHandler.h"
#include "platform/services/ScriptedServices.h"
#include "platform/services/SettingsStore.h"
#include "window/ReduceFailureQuestion.h"

namespace jx::window {
namespace {

class ReduceFailureQuestion : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so the handler is cleared while the services
  // it was set up with still exist.
  ~ReduceFailureQuestion() override { SetReduceFailureHandler({}); }
  services::MemorySettingsStore store;
  services::ScriptedServices services{store};
};

TEST_F(ReduceFailureQuestion, YesGoesOnAfterAskingWithTheApplicationTitle) {
  AskUserOnReduceFailure(services);
  services.AnswerMessage(services::MessageAnswer::kYes);
  AskToContinueAfterReduceFailure("Error in reducing nodes");
  ASSERT_EQ(services.Messages().size(), 1u);
  const auto& m = services.Messages()[0];
  EXPECT_EQ(m.text, "Error in reducing nodes");
  EXPECT_EQ(m.buttons, services::MessageButtons::kYesNo);
  EXPECT_EQ(m.icon, services::MessageIcon::kNone);
  EXPECT_EQ(m.title, "");  // the application title
}

TEST_F(ReduceFailureQuestion, NoEndsTheProgram) {
  AskUserOnReduceFailure(services);
  services.AnswerMessage(services::MessageAnswer::kNo);
  // The exit happens in a child process, so the test binary itself carries on.
  EXPECT_EXIT(AskToContinueAfterReduceFailure("Error in reducing nodes"),
              ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace jx::window
