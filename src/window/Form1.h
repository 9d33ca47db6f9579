#pragma once
#include <QCursor>
#include <QFuture>
#include <QFutureWatcher>
#include <QWidget>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "join/host/JoinHost.h"
#include "join/host/StartJoining.h"
#include "platform/core/ErrorReport.h"
#include "platform/files/FileSystem.h"
#include "platform/services/WindowServices.h"
#include "window/FileListView.h"
#include "window/OutputSettings.h"
#include "window/model/RunSummary.h"
#include "window/model/WindowModel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace jx::preview {
class ThumbnailSource;
}

namespace jx::window {

class PreviewWindow;

// Where the options and the output folder are kept.
inline constexpr const char* kSettingsApplication = "Tarnwell";
inline constexpr const char* kSettingsSection = "Juxtaplex";

// The program's window: the input list, the options, the output folder, the progress bar and
// the buttons that act on them. It runs a join through the engine's host interface.
class Form1 : public QWidget,
              public JoinRequestHost,
              public ReportSink,
              private FileListEvents,
              private PathList {
 public:
  // Builds the window and runs its start-up sequence.
  Form1(services::WindowServices& services, files::FileSystem& fs, QWidget* parent = nullptr);
  ~Form1() override;

  // The button handlers, as a click runs them.
  void PushButton1_Click();   // Add Image File(s)
  void PushButton2_Click();   // Start Joining
  void PushButton3_Click();   // Move Up
  void PushButton4_Click();   // Add All Image File(s) In Folder
  void PushButton5_Click();   // Move Down
  void PushButton6_Click();   // Clear List
  void PushButton7_Click();   // Load Sample/Example Files
  void PushButton8_Click();   // Help
  void PushButton9_Click();   // ... (output folder)
  void PushButton10_Click();  // Layout...
  void PushButton11_Click();  // Preview (and Ctrl+P): opens the preview window beside this one
  void PushButton12_Click();  // Output...

  // Orders the list by name, date taken or size, as its menu does; one step for Ctrl+Z.
  void SortList(SortKey key);
  // Puts the list back as it was before the last removal, clearing, move or sorting (Ctrl+Z);
  // false when there is nothing to undo.
  bool Undo();
  // Asks a running join to stop at its next safe point (Escape): files written stay, the one
  // being written is removed.
  void StopRun();
  // True from "Start Joining" until the end of the run has been shown.
  bool Running() const;

  // The preview window once opened, else null; it follows every change of the list and options.
  PreviewWindow* Preview() const { return preview_.get(); }
  // Where the preview's thumbnails come from (the files unless set); before it opens.
  void SetThumbnailSource(std::unique_ptr<preview::ThumbnailSource> source);

  // The layout choices a run takes; setting them keeps them with the settings and shows on
  // the "Layout..." button whether they differ from the defaults.
  void SetLayout(const LayoutChoices& choices);

  // The output choices a run takes; setting them keeps them with the settings and shows on the
  // "Output..." button whether they differ from the defaults.
  void SetOutput(const OutputChoices& choices);
  OutputChoices Output() const { return model_.Choices().output; }

  // Appends a path to the input list, after the last entry.
  void AppendPath(const std::string& path);
  // Adds dropped files and folders, as a drop on the list does.
  void AddDroppedPaths(const std::vector<std::string>& paths);

  // Files from the command line or handed over by a later start: the window comes to the
  // front and adds them as a drop of them on the list does.
  void TakeFiles(const std::vector<std::string>& paths);

  FileListView& List() { return *listView1_; }
  const WindowModel& Model() const { return model_; }
  std::vector<std::string> ListTexts() const { return listView1_->Texts(); }
  std::string ApplicationTitleText() const { return applicationTitle_; }

  enum class Pointer { kDefault, kCustom, kBusy };
  Pointer WindowPointer() const { return pointer_; }
  bool HandLoaded() const { return hand_.has_value(); }
  bool Skinned() const { return skinned_; }

  // JoinRequestHost
  std::int32_t ItemCount() const override;
  std::string ItemText(std::int32_t position) const override;
  bool ReducedSize() const override;
  std::int32_t SliderValue() const override;
  void SetProgress(double value, const std::string& text) override;
  void SetBusyPointer(bool busy) override;
  void DoEvents() override;
  ReportSink& Reports() override { return *this; }
  bool StopRequested() const override { return stopRequested_.load() || stopRun_.load(); }
  bool IsBusy() const override { return pointer_ == Pointer::kBusy; }
  std::string OutputFolderText() const override;
  bool HorizontalChosen() const override;
  bool VerticalChosen() const override;
  LayoutChoices Layout() const override { return model_.Choices().layout; }
  void ShowMessage(const std::string& text) override;
  std::string OutputExtension() const override;
  std::string OutputBaseName() const override { return model_.Choices().output.name; }
  int OutputQuality() const override { return model_.Choices().output.quality; }
  bool LosslessOutput() const override { return model_.Choices().output.lossless; }
  std::string ChooseOutputFile(const std::string& formed) override;
  void ShowDone(const std::vector<std::string>& written) override;
  void ShowNotDone(const std::string& text, const std::vector<std::string>& written) override;
  // After a stop: which files were written.
  void ShowStopped(const std::vector<std::string>& written) override;
  // Kept for the end of the run, where the box names them under what was written.
  void ColourProfileIgnored(const std::string& path, const std::string& reason) override;

  // ReportSink: the error report as a warning box titled "Application Error".
  void Report(const ErrorReport& report) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ShowHelp();
  // Lays the controls out for the window's size: the extra room goes to the list.
  void PlaceControls();
  // Sizes the window to its screen and places it whole on it: as it opens at its own size,
  // centred; later at the size it has, where it is.
  void FitToScreen(bool opening);
  void BuildKeys();
  void RestoreOutput();
  void ShowCount();
  void PlacePreview();
  void FollowWithPreview();
  void PreviewChanged();
  void FormLoad();
  void ApplySkin();
  void RestoreOption(QRadioButton* button, QRadioButton* partner, const char* key,
                     bool defaultValue);
  void WriteLayoutPair();
  void WriteSizePair();
  void RestoreLayout();
  void WriteSetting(const char* key, const std::string& value);
  void InEvent(const char* location, const std::function<void()>& body);
  void SetWindowPointer(Pointer pointer);
  void SetScanBusy(bool busy);
  void ShowRunning(bool running);
  void StartRun();
  void FinishRun();
  void ShowRunEvent(const std::function<void()>& body);
  void HoldRunEvents(const std::function<void()>& body);
  void PictureBegins(std::size_t index, std::size_t count, double elapsed);
  void NoteFailure(const Diagnostic& diagnostic);
  void ShowBusyState();
  void PointerOverButton();
  void PointerOverBackground();
  void RemoveSelectedEntry();
  void MoveChosen(const char* location, bool up);
  int AddFolderTree(const std::string& folder, const std::string& pattern, bool reportSteps,
                    bool picturesOnly);
  std::string BesideProgram(const std::string& name);

  // PathList: the model's view of the list.
  std::size_t PathCount() const override;
  std::string PathAt(std::size_t index) const override;
  // Copies the options' state to the model after every change of them.
  void BindOptions();

  // FileListEvents
  void ListEntryPressed() override;
  void ListMouseDown() override;
  void ListMouseMove(const QPoint& position) override;
  void ListMouseUp() override;
  void ListDoubleClick() override;
  void ListDeleteKey() override;
  void ListMoveKey(bool up) override;
  void ListSort(SortKey key) override;
  void ListFilesDropped(const std::vector<std::string>& paths) override;

  services::WindowServices& services_;
  files::FileSystem& fs_;
  std::string applicationTitle_;

  QPushButton* pushButton1_ = nullptr;
  QPushButton* pushButton2_ = nullptr;
  QPushButton* pushButton3_ = nullptr;
  QPushButton* pushButton4_ = nullptr;
  QPushButton* pushButton5_ = nullptr;
  QPushButton* pushButton6_ = nullptr;
  QPushButton* pushButton7_ = nullptr;
  QPushButton* pushButton8_ = nullptr;
  QPushButton* pushButton9_ = nullptr;
  QPushButton* pushButton10_ = nullptr;
  QPushButton* pushButton11_ = nullptr;
  QPushButton* pushButton12_ = nullptr;
  QLabel* sliderValue_ = nullptr;  // the slider's percentage, beside it
  QLabel* count_ = nullptr;        // the number of pictures in the list
  FileListView* listView1_ = nullptr;
  QGroupBox* frame1_ = nullptr;
  QGroupBox* frame2_ = nullptr;
  QGroupBox* frame3_ = nullptr;
  QRadioButton* option1_ = nullptr;
  QRadioButton* option2_ = nullptr;
  QRadioButton* option6_ = nullptr;
  QRadioButton* option7_ = nullptr;
  QSlider* slider2_ = nullptr;
  QLineEdit* text1_ = nullptr;
  QProgressBar* progressBar1_ = nullptr;

  // How each control follows the window's size from its place at the smallest width.
  struct Placement {
    QWidget* widget;
    QRect design;    // at 536 × 606
    int moveX;       // 0, 1 (half the extra width) or 2 (all of it)
    int widen;       // the same, for its width
    bool belowList;  // moves down with the list's bottom
  };
  std::vector<Placement> placements_;
  bool fitted_ = false;  // placed once the window manager's frame is known

  // The choices the controls are bound to, and what a run and the preview read.
  WindowModel model_{*this};
  // The preview goes first: its threads read the thumbnail source.
  std::unique_ptr<preview::ThumbnailSource> thumbnails_;
  std::unique_ptr<PreviewWindow> preview_;
  QSize previewWanted_;  // the preview's own size, before a small screen shrank it
  Pointer pointer_ = Pointer::kDefault;
  std::optional<QCursor> hand_;
  bool joinBusy_ = false;  // the hourglass a join shows
  int scansRunning_ = 0;   // folder scans in progress, each showing the hourglass
  bool skinned_ = false;
  bool restoring_ = false;
  bool buttonDown_ = false;
  std::atomic<bool> stopRequested_{false};  // the window is closing; read by the joining worker
  std::atomic<bool> stopRun_{false};        // the run going on is to stop (Escape)
  bool eventFailureShown_ = false;
  std::vector<std::string> colourNotes_;  // this run's pictures read as sRGB, and why
  // The run going on: its pictures, the one being drawn, since when, and what was left out.
  std::vector<std::string> runInputs_;
  std::size_t runIndex_ = 0;
  std::size_t runCount_ = 0;
  double runElapsed_ = 0;  // seconds from its start to the start of the picture being drawn
  std::vector<LeftOut> leftOut_;
  bool skipReports_ = false;  // "Skip further reports in this run" was ticked
  // The request of the run going on, and the run on the thread pool with what it ended with.
  std::unique_ptr<JoinRequestRun> job_;
  std::unique_ptr<PictureSource> source_;
  QFuture<void> run_;
  QFutureWatcher<void> runWatcher_;
  JoinResult runResult_;
  std::exception_ptr runFailure_;
  std::deque<std::function<void()>> runQueue_;  // its events waiting to be shown
  bool showingRunEvents_ = false;
};

}  // namespace jx::window
