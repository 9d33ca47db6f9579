#pragma once
#include <string>

namespace jx::window {

// What "Help" shows: the maker's home page when the build names a real one, otherwise the
// manual installed with the program, and the help message when neither can be shown.
enum class HelpShows { kHomePage, kManual, kMessage };

inline HelpShows ChooseHelp(const std::string& homePage, const std::string& placeholderHomePage,
                            bool manualInstalled) {
  if (!homePage.empty() && homePage != placeholderHomePage) return HelpShows::kHomePage;
  return manualInstalled ? HelpShows::kManual : HelpShows::kMessage;
}

// The manual, relative to the folder of the files beside the program: share/doc/juxtaplex
// beside share/juxtaplex once installed, and doc/juxtaplex beside bin in the build.
inline constexpr const char* kManualFromProgramFolder = "../doc/juxtaplex/manual.html";

}  // namespace jx::window
