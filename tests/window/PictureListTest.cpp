// The input list's model: moving a set of entries to a gap, one step up or down, removing,
// sorting, and undoing each edit; the facts sorting reads.
#include <gtest/gtest.h>

#include <map>

#include "window/model/PictureFacts.h"
#include "window/model/PictureList.h"

namespace {

using jx::window::PictureList;
using Paths = std::vector<std::string>;
using Rows = PictureList::Rows;

// Filling the list through Reset leaves nothing to undo: a list built here still answers false to
// CanUndo until something edits it.
PictureList Of(const Paths& paths) {
  PictureList list;
  list.Reset(paths);
  return list;
}

// Both rows and gap count in the list as it stood before the move. Gap 0 lies above the first
// entry and gap n below the nth. The rows in now are where the moved entries ended up, in
// ascending order.
struct MoveCase {
  const char* what;
  Paths before;
  Rows rows;
  std::size_t gap;
  Paths after;
  Rows now;
};

TEST(PictureList, MoveToPutsTheEntriesInTheGapAndShiftsTheRest) {
  const Paths five{"Storm", "Dune", "Wood", "Garden", "LadyBird"};
  // The gap is counted with the moved entries still in place, so those above it have to be taken
  // off. In "scattered set down", A and C both lie above gap 4; without them the list is B, D, E
  // and the gap becomes 4 - 2 = 2, so they land in rows 2 and 3.
  const MoveCase cases[] = {
      // One jump from the bottom to the top: every entry between shifts down by one.
      {"jump to the top", five, {4}, 0, {"LadyBird", "Storm", "Dune", "Wood", "Garden"}, {0}},
      {"jump to the end", five, {0}, 5, {"Dune", "Wood", "Garden", "LadyBird", "Storm"}, {4}},
      {"into the middle", {"A", "B", "C", "D"}, {0}, 3, {"B", "C", "A", "D"}, {2}},
      {"upwards", {"A", "B", "C", "D"}, {3}, 1, {"A", "D", "B", "C"}, {1}},
      // The same file listed twice moves like any other entry.
      {"over a duplicate", {"A", "A", "B"}, {0}, 3, {"A", "B", "A"}, {2}},
      {"duplicate jump", {"X", "A", "B", "A", "C"}, {3}, 0, {"A", "X", "A", "B", "C"}, {0}},
      // A set keeps its own order and stands together.
      {"scattered set down",
       {"A", "B", "C", "D", "E"},
       {0, 2},
       4,
       {"B", "D", "A", "C", "E"},
       {2, 3}},
      {"set given out of order",
       {"A", "B", "C", "D", "E"},
       {4, 1, 1},
       0,
       {"B", "E", "A", "C", "D"},
       {0, 1}},
      {"gap inside the set", {"A", "B", "C", "D"}, {1, 3}, 2, {"A", "B", "D", "C"}, {1, 2}},
      {"gap past the end", {"A", "B", "C"}, {0}, 99, {"B", "C", "A"}, {2}},
  };
  for (const MoveCase& c : cases) {
    PictureList list = Of(c.before);
    // With duplicates the returned rows are the proof of which copy moved. Looking up "A" in A, B,
    // A would find row 0, while the moved one is in row 2.
    EXPECT_EQ(list.MoveTo(c.rows, c.gap), c.now) << c.what;
    EXPECT_EQ(list.Paths(), c.after) << c.what;
    EXPECT_TRUE(list.Undo()) << c.what;
    EXPECT_EQ(list.Paths(), c.before) << c.what;
  }
}

TEST(PictureList, MovesThatChangeNothingAreNoEdit) {
  // One list serves every call below, so the CanUndo check at the end covers them all together.
  PictureList list = Of({"A", "B", "C"});
  EXPECT_EQ(list.MoveTo({1}, 1), Rows{1});  // before itself
  EXPECT_EQ(list.MoveTo({1}, 2), Rows{1});  // after itself
  // Row 7 lies outside 0 to 2 and is dropped, which leaves an empty set and so no rows to return.
  EXPECT_EQ(list.MoveTo({7}, 0), Rows{});   // no such row
  EXPECT_EQ(list.MoveUp({0}), Rows{0});
  EXPECT_EQ(list.MoveDown({2}), Rows{2});
  EXPECT_EQ(list.Remove({}), 0u);
  // The list is in this order already, and a sort that leaves the order as it was records no step.
  list.Sort([](const std::string& a, const std::string& b) { return a < b; });
  EXPECT_FALSE(list.CanUndo());
  EXPECT_EQ(list.Paths(), (Paths{"A", "B", "C"}));
}

TEST(PictureList, StepsUpAndDownMoveEveryChosenEntryThatCan) {
  struct Case {
    const char* what;
    bool up;
    Rows rows;
    Paths after;
    Rows now;
  };
  const Paths abcde{"A", "B", "C", "D", "E"};
  // A chosen entry is held back by the edge or by a chosen neighbour that is itself held. For rows
  // 0, 1 and 3 going up, A is at the top, B is stuck behind A, and D changes places with C, giving
  // rows 0, 1 and 2.
  const Case cases[] = {
      {"one up", true, {2}, {"A", "C", "B", "D", "E"}, {1}},
      {"two apart up", true, {1, 3}, {"B", "A", "D", "C", "E"}, {0, 2}},
      {"block at the top stays, the rest moves",
       true,
       {0, 1, 3},
       {"A", "B", "D", "C", "E"},
       {0, 1, 2}},
      {"block moves as one", true, {2, 3}, {"A", "C", "D", "B", "E"}, {1, 2}},
      {"one down", false, {1}, {"A", "C", "B", "D", "E"}, {2}},
      {"block at the bottom stays", false, {1, 3, 4}, {"A", "C", "B", "D", "E"}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    PictureList list = Of(abcde);
    EXPECT_EQ(c.up ? list.MoveUp(c.rows) : list.MoveDown(c.rows), c.now) << c.what;
    EXPECT_EQ(list.Paths(), c.after) << c.what;
    // However many entries moved, the whole step comes back with a single undo.
    EXPECT_TRUE(list.Undo());
    EXPECT_EQ(list.Paths(), abcde) << c.what;
  }
}

TEST(PictureList, RemoveClearAndSortAreEachOneStep) {
  PictureList list = Of({"/b/img10.jpg", "/a/img2.jpg", "/c/IMG1.jpg", "/a/img2.jpg"});
  list.Sort(jx::window::NameOrderLess);
  EXPECT_EQ(list.Paths(), (Paths{"/c/IMG1.jpg", "/a/img2.jpg", "/a/img2.jpg", "/b/img10.jpg"}));
  // Row 1 given twice counts once, hence 2. Both rows refer to the list before the removal; taking
  // row 1 out first must not shift what row 3 means.
  EXPECT_EQ(list.Remove({3, 1, 1}), 2u);
  EXPECT_EQ(list.Paths(), (Paths{"/c/IMG1.jpg", "/a/img2.jpg"}));
  list.Append("/d/new.jpg");  // adding is no step of its own
  list.Clear();
  EXPECT_TRUE(list.Paths().empty());
  list.Clear();  // an empty list's clearing is no edit
  ASSERT_TRUE(list.Undo());
  EXPECT_EQ(list.Paths(), (Paths{"/c/IMG1.jpg", "/a/img2.jpg", "/d/new.jpg"}));
  // Undoing the removal brings back the whole list from before it, so the later appended
  // /d/new.jpg goes too.
  ASSERT_TRUE(list.Undo());
  EXPECT_EQ(list.Paths(), (Paths{"/c/IMG1.jpg", "/a/img2.jpg", "/a/img2.jpg", "/b/img10.jpg"}));
  ASSERT_TRUE(list.Undo());
  EXPECT_EQ(list.Paths(), (Paths{"/b/img10.jpg", "/a/img2.jpg", "/c/IMG1.jpg", "/a/img2.jpg"}));
  EXPECT_FALSE(list.Undo());
}

TEST(PictureList, NameOrderIsNaturalOnTheFileName) {
  // By folder, or by plain text, photo10 would come first. The file name decides before the folder
  // does, and its digits compare as numbers, 2 before 10.
  EXPECT_TRUE(jx::window::NameOrderLess("/z/photo2.jpg", "/a/photo10.jpg"));
  EXPECT_FALSE(jx::window::NameOrderLess("/a/photo10.jpg", "/z/photo2.jpg"));
  EXPECT_TRUE(jx::window::NameOrderLess("/z/Apple.jpg", "/a/banana.jpg"));
  // Equal names fall back to the folders, so the order is total.
  EXPECT_TRUE(jx::window::NameOrderLess("/a/x.jpg", "/b/x.jpg"));
}

}  // namespace

namespace {

TEST(PictureFacts, SortsByDateAndSizePutTheUnknownLast) {
  using jx::window::PictureFacts;
  using jx::window::SortKey;
  // The broken entry has no usable size but does have a date, so it counts as unknown for one key
  // and known for the other.
  const std::map<std::string, PictureFacts> known{
      {"/big.jpg", {true, 4000, 3000, 20200101120000}},
      {"/small.jpg", {true, 40, 30, 20230101120000}},
      {"/wide.jpg", {true, 1000, 100, 20190101120000}},
      {"/broken.jpg", {false, 0, 0, 20180101120000}},
  };
  // No value stands for a file whose facts have not been read, which here is /unread.jpg.
  auto facts = [&](const std::string& path) -> std::optional<PictureFacts> {
    const auto found = known.find(path);
    if (found == known.end()) return std::nullopt;
    return found->second;
  };
  const Paths all{"/unread.jpg", "/big.jpg", "/broken.jpg", "/small.jpg", "/wide.jpg"};
  // By size, 40 by 30 comes before 1000 by 100 and 4000 by 3000. The two without a size follow in
  // the order they had in the list, unread before broken, although their names would sort the
  // other way.
  const std::pair<SortKey, Paths> cases[] = {
      {SortKey::kSize, {"/small.jpg", "/wide.jpg", "/big.jpg", "/unread.jpg", "/broken.jpg"}},
      {SortKey::kDateTaken, {"/broken.jpg", "/wide.jpg", "/big.jpg", "/small.jpg", "/unread.jpg"}},
      {SortKey::kName, {"/big.jpg", "/broken.jpg", "/small.jpg", "/unread.jpg", "/wide.jpg"}},
  };
  for (const auto& [key, sorted] : cases) {
    PictureList list = Of(all);
    list.Sort(jx::window::SortOrder(key, facts));
    EXPECT_EQ(list.Paths(), sorted) << static_cast<int>(key);
    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(list.Paths(), all);
  }
}

}  // namespace
