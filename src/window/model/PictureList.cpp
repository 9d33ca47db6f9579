/*
 * Keeps an ordered list of paths together with whole-list snapshots that bring earlier states
 * back. An edit made by hand first reduces the given rows to ones that exist, then changes the
 * order, and hands the list as it was before to a shared step that stores it. Edits that move or
 * remove nothing store no snapshot, so they use up none of the undo depth.
 */
#include "window/model/PictureList.h"

#include <algorithm>

#include "platform/files/NaturalOrder.h"

namespace jx::window {

namespace {

// Deep enough for any session of hand edits; older steps go first.
constexpr std::size_t kUndoDepth = 100;

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void PictureList::Insert(std::size_t row, const std::string& path) {
  // A row past the end appends: row 9 in a list of 3 becomes index 3.
  paths_.insert(paths_.begin() + static_cast<std::ptrdiff_t>(std::min(row, paths_.size())), path);
}

void PictureList::SetPath(std::size_t row, const std::string& path) {
  if (row < paths_.size()) paths_[row] = path;
}

void PictureList::Erase(std::size_t row) {
  if (row < paths_.size()) paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(row));
}

PictureList::Rows PictureList::Valid(const Rows& rows) const {
  Rows valid;
  for (std::size_t row : rows) {
    if (row < paths_.size()) valid.push_back(row);
  }
  std::sort(valid.begin(), valid.end());
  // unique drops only neighbouring repeats, so the sort has to come first: in a list of 4, {5, 2,
  // 2, 0} becomes {0, 2}.
  valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
  return valid;
}

void PictureList::Remember(std::vector<std::string> before) {
  undo_.push_back(std::move(before));
  // The oldest snapshot is at the front, so the 101st push drops the first one.
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
}

PictureList::Rows PictureList::MoveTo(const Rows& rows, std::size_t gap) {
  const Rows chosen = Valid(rows);
  gap = std::min(gap, paths_.size());
  if (chosen.empty()) return {};
  std::vector<std::string> moved;
  std::vector<std::string> rest;
  // For A B C D E with rows {0, 3} and gap 2, A and D are moved, B C E stay, and only B stood
  // before the gap. That gives 1 here, the list B A D C E and the new rows {1, 2}.
  std::size_t restBeforeGap = 0;  // where the gap falls among the entries that stay
  std::size_t next = 0;
  for (std::size_t row = 0; row < paths_.size(); ++row) {
    // The chosen rows are ascending and unique, so one cursor walks them in step with the list.
    if (next < chosen.size() && chosen[next] == row) {
      moved.push_back(paths_[row]);
      ++next;
    } else {
      rest.push_back(paths_[row]);
      if (row < gap) ++restBeforeGap;
    }
  }
  std::vector<std::string> after(rest.begin(),
                                 rest.begin() + static_cast<std::ptrdiff_t>(restBeforeGap));
  after.insert(after.end(), moved.begin(), moved.end());
  after.insert(after.end(), rest.begin() + static_cast<std::ptrdiff_t>(restBeforeGap), rest.end());
  Rows now;
  for (std::size_t k = 0; k < moved.size(); ++k) now.push_back(restBeforeGap + k);
  // Entries that land where they stood are no edit; a move past a duplicate of itself is one
  // even though the paths read the same.
  if (now != chosen) {
    Remember(paths_);
    paths_ = std::move(after);
  }
  return now;
}

PictureList::Rows PictureList::MoveUp(const Rows& rows) {
  Rows chosen = Valid(rows);
  std::vector<std::string> before = paths_;
  bool moved = false;
  std::size_t blocked = 0;  // rows below this cannot take a step up
  // Goes from the top so that a block moves as one. In A B C D with rows {0, 1, 3}, 0 is at the
  // top and 1 is held behind it, while 3 swaps with C; the result is {0, 1, 2}.
  for (std::size_t& row : chosen) {
    if (row > blocked) {
      std::swap(paths_[row - 1], paths_[row]);
      --row;
      moved = true;
    }
    blocked = row + 1;
  }
  if (moved) Remember(std::move(before));
  return chosen;
}

PictureList::Rows PictureList::MoveDown(const Rows& rows) {
  Rows chosen = Valid(rows);
  std::vector<std::string> before = paths_;
  bool moved = false;
  std::size_t blocked = paths_.size();  // rows at or past this - 1 cannot take a step down
  // Goes from the bottom, or a chosen entry would swap with the chosen one below it. In A B C D
  // with rows {1, 3}, 3 stays and 1 steps to 2.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    std::size_t& row = *it;
    if (row + 1 < blocked) {
      std::swap(paths_[row], paths_[row + 1]);
      ++row;
      moved = true;
    }
    blocked = row;
  }
  if (moved) Remember(std::move(before));
  return chosen;
}

std::size_t PictureList::Remove(const Rows& rows) {
  const Rows chosen = Valid(rows);
  if (chosen.empty()) return 0;
  Remember(paths_);
  // Erasing from the last row back keeps the smaller rows still to come pointing at the right
  // entries.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  return chosen.size();
}

void PictureList::Clear() {
  if (paths_.empty()) return;
  Remember(paths_);
  paths_.clear();
}

void PictureList::Sort(const std::function<bool(const std::string&, const std::string&)>& less) {
  std::vector<std::string> sorted = paths_;
  // Sorts a copy, so the old order is still there to compare with and to remember. `less` must be
  // a strict weak ordering, as the standard sort requires.
  std::stable_sort(sorted.begin(), sorted.end(), less);
  if (sorted == paths_) return;
  Remember(paths_);
  paths_ = std::move(sorted);
}

bool PictureList::Undo() {
  if (undo_.empty()) return false;
  // The present list is overwritten, not kept, so an undone edit cannot be brought back.
  paths_ = std::move(undo_.back());
  undo_.pop_back();
  return true;
}

bool NameOrderLess(const std::string& a, const std::string& b) {
  const std::string nameA = FileName(a);
  const std::string nameB = FileName(b);
  // Neither name being less means they tie, and only then do the whole paths decide: /b/2.jpg
  // comes before /a/10.jpg, but /a/2.jpg before /b/2.jpg.
  if (files::NaturalLess(nameA, nameB)) return true;
  if (files::NaturalLess(nameB, nameA)) return false;
  return files::NaturalLess(a, b);
}

}  // namespace jx::window
