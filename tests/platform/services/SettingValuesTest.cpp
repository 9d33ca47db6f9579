/*
 * Tests how setting texts become truth values and whole numbers, how a long title is shortened,
 * and how scripted services answer dialogs from a queue. Failures are checked by error number
 * through ErrorOf, which turns a thrown RuntimeError into a comparable value.
 */
#include <gtest/gtest.h>

#include "platform/core/RuntimeError.h"
#include "platform/services/ApplicationTitle.h"
#include "platform/services/ScriptedServices.h"
#include "platform/services/SettingValues.h"

namespace {

using jx::services::ParseTruth;
using jx::services::ParseWholeNumber;

// Returns 0 when nothing is thrown, so a missing error fails the comparison. Other exception types
// pass through and fail the test.
int ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const jx::RuntimeError& e) {
    return e.Number();
  }
  return 0;
}

TEST(SettingValues, TruthValuesAreWordsInAnyCaseOrNumbers) {
  const std::pair<const char*, bool> cases[] = {
      {"True", true}, {"FALSE", false}, {"true", true}, {" False ", false}, {"1", true},
      {"0", false},   {"-1", true},     {"0.0", false}, {"2.5", true},      {"1e3", true},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseTruth(text), value) << text;
  // "0x1", "nan" and "inf" are listed because the C library's strtod accepts them, while a setting
  // must not.
  for (const char* bad : {"", "yes", "Tru", "1x", "0x1", "nan", "inf", ".", "-", "1e"}) {
    EXPECT_EQ(ErrorOf([&] { ParseTruth(bad); }), jx::err::kTypeMismatch) << bad;
  }
}

TEST(SettingValues, WholeNumbersRoundHalvesToEven) {
  EXPECT_EQ(ParseWholeNumber("40"), 40);
  EXPECT_EQ(ParseWholeNumber(" 7 "), 7);
  // Both halves go to the even neighbour: 40.5 down to 40, 41.5 up to 42. Rounding halves up would
  // give 41 for the first.
  EXPECT_EQ(ParseWholeNumber("40.5"), 40);
  EXPECT_EQ(ParseWholeNumber("41.5"), 42);
  EXPECT_EQ(ParseWholeNumber("-3"), -3);
  EXPECT_EQ(ErrorOf([] { ParseWholeNumber("forty"); }), jx::err::kTypeMismatch);
  EXPECT_EQ(ErrorOf([] { ParseWholeNumber(""); }), jx::err::kTypeMismatch);
  // A well-formed number that is too large is an overflow, not a type mismatch.
  EXPECT_EQ(ErrorOf([] { ParseWholeNumber("1e300"); }), jx::err::kOverflow);
  EXPECT_EQ(ErrorOf([] { ParseWholeNumber("99999999999"); }), jx::err::kOverflow);
}

TEST(ApplicationTitle, ShortensByWholeWordsToForty) {
  EXPECT_EQ(jx::services::ApplicationTitle("Juxtaplex"), "Juxtaplex");
  const std::string forty(40, 'x');
  EXPECT_EQ(jx::services::ApplicationTitle(forty), forty);
  // The text up to "every" has 36 characters; adding " picture" would make 44, past the limit of
  // 40.
  EXPECT_EQ(jx::services::ApplicationTitle("Juxtaplex the image joiner for every picture you have"),
            "Juxtaplex the image joiner for every");
  const std::string oneWord(50, 'y');
  EXPECT_EQ(jx::services::ApplicationTitle(oneWord), oneWord);  // no space: kept whole
}

TEST(ScriptedServices, AnswersInOrderAndCancelsWhenUnanswered) {
  jx::services::MemorySettingsStore store;
  jx::services::ScriptedServices services(store);
  services.AnswerInput("png");
  EXPECT_EQ(services.InputBox("p", "t", "jpg"), "png");
  EXPECT_EQ(services.InputBox("p", "t", "jpg"), "");
  EXPECT_EQ(services.ChooseFolder("Please select folder:"), "");
  EXPECT_TRUE(services.OpenFiles("t", {}).empty());
  // The three are the second InputBox, ChooseFolder and OpenFiles; the first InputBox used up the
  // queued "png". The default "jpg" is not returned in either case.
  EXPECT_EQ(services.Unanswered(), 3);
  EXPECT_THROW(services.DesktopFolder(), jx::RuntimeError);
  store.Set("a", "s", "k", "v");
  EXPECT_EQ(store.Get("a", "s", "k").value_or(""), "v");
  EXPECT_FALSE(store.Get("a", "s2", "k").has_value());
}

}  // namespace
