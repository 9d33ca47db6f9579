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

inline constexpr const char* kAddFilesLocation = "Form1.PushButton1_Click";
namespace add_files_step {
inline constexpr int kChoose = 112;
inline constexpr int kAddOne = 120;   // a single file chosen
inline constexpr int kAddEach = 140;  // each of several
}  // namespace add_files_step

inline constexpr const char* kAddFolderLocation = "Form1.PushButton4_Click";
namespace add_folder_step {
inline constexpr int kAskExtension = 100;
inline constexpr int kChooseFolder = 104;
inline constexpr int kBusy = 112;
inline constexpr int kDone = 136;
}  // namespace add_folder_step

inline constexpr const char* kSamplesLocation = "Form1.PushButton7_Click";
namespace samples_step {
inline constexpr int kList = 100;
inline constexpr int kAdd = 104;
inline constexpr int kAskToOpen = 106;
inline constexpr int kOpenFolder = 108;
}  // namespace samples_step

inline constexpr const char* kMoveUpLocation = "Form1.PushButton3_Click";
inline constexpr const char* kMoveDownLocation = "Form1.PushButton5_Click";
namespace move_step {
inline constexpr int kChosen = 104;
inline constexpr int kMove = 108;
inline constexpr int kShow = 110;
inline constexpr int kSelect = 112;
inline constexpr int kEnsureVisible = 114;
inline constexpr int kFocusMoved = 116;
inline constexpr int kFocus = 118;
}  // namespace move_step

inline constexpr const char* kClearLocation = "Form1.PushButton6_Click";
inline constexpr int kClearStep = 100;

}  // namespace jx::window
