#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace jx::window {

// The pictures of the input list, in the order they are joined, and the edits made to them.
// Rows count from 0. A path is kept exactly as added (its bytes). The edits a user makes by
// hand (removing, clearing, moving, sorting) are each one step that Undo takes back; adding is
// not. Free of Qt, so that it can be tested without a display.
class PictureList {
 public:
  using Rows = std::vector<std::size_t>;

  const std::vector<std::string>& Paths() const { return paths_; }
  std::size_t Count() const { return paths_.size(); }
  const std::string& Path(std::size_t row) const { return paths_.at(row); }

  // Plain edits: no undo step.
  void Append(const std::string& path) { paths_.push_back(path); }
  void Insert(std::size_t row, const std::string& path);
  void SetPath(std::size_t row, const std::string& path);
  void Erase(std::size_t row);
  void Reset(std::vector<std::string> paths) { paths_ = std::move(paths); }

  // Moves the entries at `rows` (any order; repeats and rows past the end are ignored) so that
  // they stand together, in the order they had, in the gap before the entry that was at row
  // `gap` (Count() for after the last); every entry between shifts one place. Returns the rows
  // they now hold. Moving them to where they already are is no edit.
  Rows MoveTo(const Rows& rows, std::size_t gap);
  // Each chosen entry one place up (down); one that stands at the top (bottom), or behind one
  // that cannot move, stays. Returns the rows the chosen entries now hold.
  Rows MoveUp(const Rows& rows);
  Rows MoveDown(const Rows& rows);
  // Removes the entries at `rows`; returns how many went.
  std::size_t Remove(const Rows& rows);
  // Removes everything (no edit when already empty).
  void Clear();
  // Orders the entries by `less`, keeping the order of equal ones. No edit when nothing moves.
  void Sort(const std::function<bool(const std::string&, const std::string&)>& less);

  // Puts the list back as it was before the last edit; false when there is none.
  bool Undo();
  bool CanUndo() const { return !undo_.empty(); }

 private:
  // The chosen rows that exist, ascending, each once.
  Rows Valid(const Rows& rows) const;
  void Remember(std::vector<std::string> before);

  std::vector<std::string> paths_;
  std::vector<std::vector<std::string>> undo_;  // the list before each edit, the latest last
};

// Natural order of the file names (digits as numbers, case ignored), then of the whole paths.
bool NameOrderLess(const std::string& a, const std::string& b);

}  // namespace jx::window
