#pragma once

// The lines the window's own routines report failures at, as its users know them from error
// reports: kept here as data, beside the routines' names, so that every report reads as
// before whatever the code around it becomes.
namespace jx::window {

inline constexpr const char* kLoadLocation = "Form1.Form_Load";
namespace load_step {
inline constexpr int kSkin = 100;
inline constexpr int kFindPointer = 104;
inline constexpr int kLoadPointer = 106;
inline constexpr int kHomePageDraw = 108;
inline constexpr int kTitleAndIcon = 126;
inline constexpr int kListHeader = 128;
inline constexpr int kListColumn = 130;
inline constexpr int kOption1 = 132;
inline constexpr int kOption2 = 134;
inline constexpr int kOption6 = 136;
inline constexpr int kOption7 = 138;
inline constexpr int kSlider = 140;
inline constexpr int kFolder = 142;
}  // namespace load_step

inline constexpr const char* kHelpLocation = "Form1.PushButton8_Click";
inline constexpr int kHelpStep = 100;

inline constexpr const char* kFolderButtonLocation = "Form1.PushButton9_Click";
namespace folder_step {
inline constexpr int kChoose = 100;
inline constexpr int kWithSlash = 106;
inline constexpr int kAsChosen = 108;
}  // namespace folder_step

}  // namespace jx::window
