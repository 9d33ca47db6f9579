// The input list: removing, moving, clearing and dragging entries, and the busy guard.
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <chrono>
#include <fstream>

#include "WindowFixture.h"

namespace {

using Entries = std::vector<std::string>;

class Form1List : public jx::test::WindowFixture {
 protected:
  void SetUp() override { Start(); }
  Entries Texts() const { return form->ListTexts(); }
  int Selected() const { return form->List().SelectedPosition(); }
  void Select(int position) { form->List().Select(position); }
  void PressDelete() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    QApplication::sendEvent(&form->List(), &press);
  }
  // A click on an entry with Shift or Ctrl held, as the mouse sends it.
  void ClickWith(int position, Qt::KeyboardModifiers modifiers) {
    QWidget* viewport = form->List().viewport();
    const QPoint at = EntryCentre(position);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        modifiers);
      QApplication::sendEvent(viewport, &event);
    }
  }
  void AltKey(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier);
    QApplication::sendEvent(&form->List(), &press);
  }
  void DoubleClick(int position) {
    ListMouse(QEvent::MouseButtonDblClick, EntryCentre(position), Qt::LeftButton);
  }
};

TEST_F(Form1List, MoveUpAndDownCarryTheSelectedEntry) {
  Fill({"A", "B", "C"});
  Select(2);
  Click("PushButton3");
  EXPECT_EQ(Texts(), (Entries{"B", "A", "C"}));
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(form->focusWidget(), &form->List());
  Select(2);
  Click("PushButton5");
  EXPECT_EQ(Texts(), (Entries{"B", "C", "A"}));
  EXPECT_EQ(Selected(), 3);
  // Up gives C B A and down gives B C A again. This works only because the selection travels with
  // the entry: the second click must find C at position 1.
  Select(2);
  Click("PushButton3");
  Click("PushButton5");
  EXPECT_EQ(Texts(), (Entries{"B", "C", "A"}));
  EXPECT_EQ(Selected(), 2);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Form1List, MovesAtTheEndsOnlyFocusTheList) {
  Fill({"A", "B", "C"});
  // The focus is put elsewhere first; otherwise the check could not tell that the click moved it
  // to the list.
  Control<QPushButton>("PushButton1")->setFocus();
  Select(1);
  Click("PushButton3");
  EXPECT_EQ(Texts(), (Entries{"A", "B", "C"}));
  EXPECT_EQ(form->focusWidget(), &form->List());
  Control<QPushButton>("PushButton1")->setFocus();
  Select(3);
  Click("PushButton5");
  EXPECT_EQ(Texts(), (Entries{"A", "B", "C"}));
  EXPECT_EQ(form->focusWidget(), &form->List());
  // Nothing selected: nothing moves.
  form->List().clearSelection();
  Click("PushButton3");
  Click("PushButton5");
  EXPECT_EQ(Texts(), (Entries{"A", "B", "C"}));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Form1List, OperationsOnAnEmptyListDoNothing) {
  Click("PushButton3");
  Click("PushButton5");
  Click("PushButton6");
  PressDelete();
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(services.Messages().empty());
}

TEST_F(Form1List, DeleteKeyAndDoubleClickRemoveTheSelectedEntry) {
  Fill({"A", "B", "C", "D"});
  Select(2);
  PressDelete();
  EXPECT_EQ(Texts(), (Entries{"A", "C", "D"}));
  // The list's own choice after a removal: the next entry, so Delete can be pressed again.
  EXPECT_EQ(Selected(), 2);
  form->List().clearSelection();
  PressDelete();  // nothing selected: nothing removed
  EXPECT_EQ(Texts(), (Entries{"A", "C", "D"}));
  DoubleClick(3);
  EXPECT_EQ(Texts(), (Entries{"A", "C"}));
}

// Shift and Ctrl choose several entries; Delete, Move Up, Move Down, Alt+Up and Alt+Down then
// act on all of them.
TEST_F(Form1List, EveryOperationActsOnEveryChosenEntry) {
  Fill({"A", "B", "C", "D", "E", "F"});
  ClickWith(2, Qt::NoModifier);
  ClickWith(4, Qt::ShiftModifier);
  ClickWith(6, Qt::ControlModifier);
  EXPECT_EQ(form->List().SelectedPositions(), (std::vector<int>{2, 3, 4, 6}));
  Click("PushButton3");
  EXPECT_EQ(Texts(), (Entries{"B", "C", "D", "A", "F", "E"}));
  EXPECT_EQ(form->List().SelectedPositions(), (std::vector<int>{1, 2, 3, 5}));
  Click("PushButton3");  // the block at the top stays, the one below it joins it
  EXPECT_EQ(Texts(), (Entries{"B", "C", "D", "F", "A", "E"}));
  AltKey(Qt::Key_Down);
  EXPECT_EQ(Texts(), (Entries{"A", "B", "C", "D", "F", "E"}));
  EXPECT_EQ(form->List().SelectedPositions(), (std::vector<int>{2, 3, 4, 5}));
  AltKey(Qt::Key_Up);
  EXPECT_EQ(Texts(), (Entries{"B", "C", "D", "F", "A", "E"}));
  Click("PushButton5");
  EXPECT_EQ(Texts(), (Entries{"A", "B", "C", "D", "F", "E"}));
  // A plain click on one of them keeps them all for a drag; let go unmoved, it is chosen alone.
  ClickWith(3, Qt::NoModifier);
  EXPECT_EQ(form->List().SelectedPositions(), (std::vector<int>{3}));
  ClickWith(5, Qt::ControlModifier);
  PressDelete();
  EXPECT_EQ(Texts(), (Entries{"A", "B", "D", "E"}));
  EXPECT_EQ(form->List().Note(), "Removed 2 pictures - Ctrl+Z puts them back");
  EXPECT_TRUE(form->Undo());
  EXPECT_EQ(Texts(), (Entries{"A", "B", "C", "D", "F", "E"}));
  DoubleClick(4);
  EXPECT_EQ(Texts(), (Entries{"A", "B", "C", "F", "E"}));
  EXPECT_EQ(form->List().Note(), "Removed D - Ctrl+Z puts it back");
  EXPECT_TRUE(Reports().empty());
}

// Each entry shows its picture's thumbnail and size, read off the window's thread; the list
// sorts by name, date taken and size, each sort one step for Ctrl+Z.
TEST_F(Form1List, EntriesShowTheirPicturesAndSortByThem) {
  namespace fs = std::filesystem;
  const std::string folder = dir.path().string() + "/";
  const auto now = fs::file_time_type::clock::now();
  struct File {
    std::string name;
    QSize size;  // empty: not a picture
    int daysOld;
  };
  for (const File& f :
       {File{"b2.png", {120, 90}, 30}, File{"a.txt", {}, 20}, File{"b10.png", {40, 30}, 10}}) {
    if (f.size.isEmpty()) {
      std::ofstream(folder + f.name) << "not a picture";
    } else {
      QImage picture(f.size, QImage::Format_RGB32);
      picture.fill(Qt::darkGreen);
      ASSERT_TRUE(picture.save(QString::fromStdString(folder + f.name)));
    }
    fs::last_write_time(folder + f.name, now - std::chrono::hours(24 * f.daysOld));
  }
  const Entries listed{folder + "b2.png", folder + "a.txt", folder + "b10.png"};
  Fill(listed);
  auto& list = form->List();
  list.WaitForFacts();
  EXPECT_EQ(list.SizeText(1), QString::fromUtf8("120 \u00d7 90"));
  EXPECT_EQ(list.SizeText(2), "not readable");
  EXPECT_EQ(list.SizeText(3), QString::fromUtf8("40 \u00d7 30"));
  EXPECT_TRUE(list.HasThumbnail(1));
  EXPECT_FALSE(list.HasThumbnail(2));
  EXPECT_TRUE(list.HasThumbnail(3));

  const std::pair<jx::window::SortKey, Entries> sorts[] = {
      {jx::window::SortKey::kSize, {folder + "b10.png", folder + "b2.png", folder + "a.txt"}},
      {jx::window::SortKey::kName, {folder + "a.txt", folder + "b2.png", folder + "b10.png"}},
      {jx::window::SortKey::kDateTaken, {folder + "b2.png", folder + "a.txt", folder + "b10.png"}},
  };
  for (const auto& [key, sorted] : sorts) {
    const std::string chosen = list.Text(1);
    list.SelectPositions({1});
    form->SortList(key);
    EXPECT_EQ(Texts(), sorted) << static_cast<int>(key);
    // The chosen entry stays chosen where it went; what moved shows its own size.
    EXPECT_EQ(list.Text(list.SelectedPosition()), chosen) << static_cast<int>(key);
    EXPECT_EQ(list.SizeText(3), sorted[2] == folder + "a.txt" ? "not readable" : list.SizeText(3));
  }
  form->SortList(jx::window::SortKey::kDateTaken);  // already in that order: no step
  for (const auto& before : {sorts[1].second, sorts[0].second, listed}) {
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(Texts(), before);
  }
  EXPECT_FALSE(form->Undo());
}

TEST_F(Form1List, ClearListRemovesEverything) {
  Fill({"A", "B", "A"});
  Click("PushButton6");
  EXPECT_TRUE(Texts().empty());
  Fill({"C"});
  EXPECT_EQ(Texts(), (Entries{"C"}));
}

TEST_F(Form1List, SlowDragCarriesTheEntryAlong) {
  Fill({"A", "B", "C", "D"});
  PressEntry(1);
  // Passing over its own row changes nothing. Each further row swaps the entry with its neighbour:
  // B A C D, then B C A D, so the others keep their order.
  DragOver(1);
  DragOver(2);
  DragOver(3);
  Release(3);
  EXPECT_EQ(Texts(), (Entries{"B", "C", "A", "D"}));
  EXPECT_EQ(Selected(), 3);
  EXPECT_EQ(form->List().DraggedPosition(), 3);
}

TEST_F(Form1List, DragPointerIsReadAtEachClick) {
  Fill({"A", "B"});
  QWidget* viewport = form->List().viewport();
  PressEntry(1);  // no drag.ico yet: the list keeps its pointer, the drag still works
  EXPECT_NE(viewport->cursor().shape(), Qt::BitmapCursor);
  DragOver(2);
  Release(2);
  EXPECT_EQ(Texts(), (Entries{"B", "A"}));
  // The icon arrives while the window is running, and the next press has to pick it up without a
  // restart.
  std::filesystem::copy_file(std::string(JX_BUILD_BIN) + "/drag.ico",
                             ProgramFolder() + "/drag.ico");
  PressEntry(1);
  EXPECT_EQ(viewport->cursor().shape(), Qt::BitmapCursor);
  Release(1);
  // The release takes the pointer off the viewport altogether instead of setting another one over
  // it.
  EXPECT_FALSE(viewport->testAttribute(Qt::WA_SetCursor));
}

// However the pointer gets there, the dragged entries land in the gap where the button is let
// go, every entry between shifting one place; until then only the drop line shows.
TEST_F(Form1List, DragsMoveTheEntriesToTheDrop) {
  constexpr int kBelow = 0;  // below the last entry
  struct Case {
    const char* what;
    Entries before;
    std::vector<int> chosen;  // chosen before the press (else the pressed one alone)
    int pressed;
    std::vector<int> moves;  // entries the pointer is moved over, the button held
    Entries after;
    std::vector<int> selected;
  };
  const Entries five{"Storm", "Dune", "Wood", "Garden", "LadyBird"};
  const Case cases[] = {
      {"one jump to the top",
       five,
       {},
       5,
       {1},
       {"LadyBird", "Storm", "Dune", "Wood", "Garden"},
       {1}},
      {"one jump down", five, {}, 1, {4}, {"Dune", "Wood", "Garden", "Storm", "LadyBird"}, {4}},
      {"slow, past a duplicate",
       {"A", "A", "B", "C"},
       {},
       1,
       {1, 2, 3, 4},
       {"A", "B", "C", "A"},
       {4}},
      {"a jump onto a duplicate", {"X", "A", "B", "A"}, {}, 4, {1}, {"A", "X", "A", "B"}, {1}},
      {"below the last entry", {"A", "B", "C"}, {}, 1, {kBelow}, {"B", "C", "A"}, {3}},
      {"back where it started", {"A", "B", "C"}, {}, 2, {3, 1, 2}, {"A", "B", "C"}, {2}},
      {"the chosen set",
       {"A", "B", "C", "D", "E"},
       {1, 3},
       3,
       {5},
       {"B", "D", "E", "A", "C"},
       {4, 5}},
  };
  for (const Case& c : cases) {
    form->List().RemoveAll();
    Fill(c.before);
    auto& list = form->List();
    list.SelectPositions(c.chosen.empty() ? std::vector<int>{c.pressed} : c.chosen);
    PressEntry(c.pressed);
    QPoint at = EntryCentre(c.pressed);
    for (int k : c.moves) {
      at = k == kBelow ? QPoint(5, list.viewport()->height() - 3) : EntryCentre(k);
      ListMouse(QEvent::MouseMove, at, Qt::LeftButton);
    }
    EXPECT_EQ(Texts(), c.before) << c.what << ": nothing moves before the drop";
    EXPECT_NE(list.DropGap(), 0) << c.what << ": the drop line shows";
    ListMouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(Texts(), c.after) << c.what;
    EXPECT_EQ(list.SelectedPositions(), c.selected) << c.what;
    EXPECT_EQ(list.DropGap(), 0) << c.what;
    // Moving on without the button held changes nothing.
    DragOver(1);
    EXPECT_EQ(Texts(), c.after) << c.what;
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Form1List, RemovedEntryIsForgottenAsTheDraggedOne) {
  Fill({"A", "B", "C"});
  PressEntry(1);
  Release(1);
  Select(1);
  PressDelete();
  // A position left at 1 would let the move below swap B and C, although its press hit no entry.
  EXPECT_EQ(form->List().DraggedPosition(), 0);
  // A move without a click first swaps nothing.
  ListMouse(QEvent::MouseButtonPress, QPoint(5, 150), Qt::LeftButton);  // below the entries
  DragOver(2);
  EXPECT_EQ(Texts(), (Entries{"B", "C"}));
}

TEST_F(Form1List, DragNearTheEdgesScrollsTheNeighbourIntoView) {
  Entries many;
  for (int k = 1; k <= 40; ++k) many.push_back("entry " + std::to_string(k));
  Fill(many);
  auto& list = form->List();
  const int rowHeight = list.RowHeight(1);
  const int height = list.viewport()->height();
  const QPoint nearBottom(20, height - rowHeight / 2);
  const int bottom = list.HitTest(nearBottom);
  ASSERT_GT(bottom, 1);
  ASSERT_LT(bottom, 40);
  // Carry entry 1 down to the row at the bottom edge: the entry after it scrolls into view.
  PressEntry(1);
  for (int k = 2; k < bottom; ++k) DragOver(k);
  ListMouse(QEvent::MouseMove, nearBottom, Qt::LeftButton);
  EXPECT_EQ(list.DropGap(), bottom + 1);
  const QRect below = list.visualItemRect(list.topLevelItem(bottom));
  EXPECT_TRUE(list.viewport()->rect().contains(below)) << "the entry below came into view";
  // In the middle of the list nothing scrolls.
  const int scrolled = list.verticalScrollBar()->value();
  const int middle = list.HitTest(QPoint(20, height / 2));
  ListMouse(QEvent::MouseMove, EntryCentre(middle), Qt::LeftButton);
  EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
  // Back up to the top edge: the entry above comes into view.
  const int top = list.HitTest(QPoint(20, rowHeight / 2));
  ASSERT_GT(top, 1);
  ListMouse(QEvent::MouseMove, QPoint(20, rowHeight / 2), Qt::LeftButton);
  const QRect above = list.visualItemRect(list.topLevelItem(top - 2));
  EXPECT_TRUE(list.viewport()->rect().contains(above)) << "the entry above came into view";
  // The entry lands where the line was when the button is let go.
  ListMouse(QEvent::MouseButtonRelease, QPoint(20, rowHeight / 2), Qt::NoButton);
  EXPECT_EQ(list.Text(top), "entry 1");
  EXPECT_EQ(list.Text(1), "entry 2");
}

TEST_F(Form1List, EverythingThatReordersIsRefusedWhileBusy) {
  Fill({"A", "B", "C", "D"});
  // This click is made before the window is busy, so an entry is already remembered as dragged and
  // the later move would have something to carry if it were not refused.
  PressEntry(2);
  Release(2);
  form->SetBusyPointer(true);
  Select(2);
  Click("PushButton3");
  Click("PushButton5");
  PressDelete();
  DoubleClick(2);
  PressEntry(2);
  DragOver(4);
  Release(4);
  Click("PushButton6");
  EXPECT_EQ(Texts(), (Entries{"A", "B", "C", "D"}));
  // Appending is not refused.
  form->AppendPath("E");
  EXPECT_EQ(Texts().size(), 5u);
  form->SetBusyPointer(false);
  Click("PushButton6");
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Form1List, PathsAreKeptByteForByte) {
  // A lone byte E9 is not valid UTF-8, and converting it to a QString and back would replace it.
  // The list must therefore keep the original bytes apart from the text it shows.
  const std::string odd = std::string("/pics/caf\xe9 ") + "100%.jpg";  // not UTF-8
  Fill({odd, "/pics/b.jpg"});
  Select(1);
  Click("PushButton5");
  EXPECT_EQ(Texts(), (Entries{"/pics/b.jpg", odd}));
}

}  // namespace
