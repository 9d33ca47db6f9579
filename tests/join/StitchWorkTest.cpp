// The stitching analysis shared between threads decides exactly what it decides on one thread,
// keeps within its look-ahead, and stops where it is told to.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "join/stitching/StitchAnalysis.h"
#include "platform/rows/PictureRows.h"

namespace jx {
namespace {

const std::string kCaptures = std::string(JX_SOURCE_DIR) + "/tests/join/stitching/captures/";

// Every capture of every sequence, one sequence after the other (so that the list holds
// pairs of every outcome and pictures of several sizes), with a missing file in between.
std::vector<std::string> AllCaptures() {
  std::vector<std::string> files;
  std::ifstream list(kCaptures + "sequences.txt");
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, page, prefix;
    in >> name >> page >> prefix;
    if (prefix == "-") prefix.clear();
    for (std::int32_t y = 0; in >> y;) {
      files.push_back(kCaptures + page + "/" + prefix + "y" + std::to_string(y) + ".png");
    }
  }
  if (files.size() > 5) files.insert(files.begin() + 5, kCaptures + "missing.png");
  return files;
}

// Rows that count how many of their kind are open at once.
class CountedRows final : public platform::PictureRows {
 public:
  CountedRows(std::unique_ptr<platform::PictureRows> rows, std::atomic<int>& open,
              std::atomic<int>& most)
      : rows_(std::move(rows)), open_(open) {
    const int now = ++open_;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
  }
  ~CountedRows() override { --open_; }
  const platform::PictureInfo& Info() const override { return rows_->Info(); }
  int PixelBytes() const override { return rows_->PixelBytes(); }
  void Read(std::uint8_t* const* rows, std::int32_t count) override { rows_->Read(rows, count); }
  std::int32_t RowsRead() const override { return rows_->RowsRead(); }

 private:
  std::unique_ptr<platform::PictureRows> rows_;
  std::atomic<int>& open_;
};

struct Openers {
  std::atomic<int> open{0};
  std::atomic<int> most{0};
  std::atomic<int> calls{0};
  std::vector<OpenRowsFunction> functions;

  explicit Openers(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      functions.push_back([this, file]() -> std::unique_ptr<platform::PictureRows> {
        ++calls;
        return std::make_unique<CountedRows>(platform::Open(file), open, most);
      });
    }
  }
};

void ExpectSame(const StitchAnalysis& got, const StitchAnalysis& want) {
  ASSERT_EQ(got.pairs.size(), want.pairs.size());
  for (std::size_t i = 0; i < want.pairs.size(); ++i) {
    EXPECT_EQ(got.pairs[i], want.pairs[i]) << "pair " << i;
  }
  ASSERT_EQ(got.errors.size(), want.errors.size());
  for (std::size_t i = 0; i < want.errors.size(); ++i) {
    ASSERT_EQ(got.errors[i].has_value(), want.errors[i].has_value()) << "picture " << i;
    if (want.errors[i]) {
      EXPECT_EQ(got.errors[i]->Description(), want.errors[i]->Description());
    }
  }
}

TEST(StitchWork, EveryWayOfSharingTheWorkDecidesTheSame) {
  const std::vector<std::string> files = AllCaptures();
  ASSERT_GT(files.size(), 100u);
  struct Case {
    bool vertical;
    std::size_t holdLimit;
    std::size_t pictures;  // sideways the captures are read by columns: a few suffice
  };
  for (const Case c : {Case{true, kStitchHoldLimit, files.size()}, Case{true, 0, files.size()},
                       Case{false, kStitchHoldLimit, 24}}) {
    SCOPED_TRACE(std::string(c.vertical ? "rows" : "columns") +
                 (c.holdLimit == 0 ? ", read again" : ", held"));
    const std::vector<std::string> list(files.begin(),
                                        files.begin() + static_cast<std::ptrdiff_t>(c.pictures));
    const Openers one(list);
    const StitchAnalysis want =
        AnalyseStitching(one.functions, c.vertical, c.holdLimit, {}, StitchWork{1});
    // A run that compares nothing would make every way alike.
    const auto stitched = std::count_if(want.pairs.begin(), want.pairs.end(),
                                        [](const StitchPair& p) { return p.Stitched(); });
    if (c.vertical) {
      EXPECT_GT(stitched, 50);
    }
    ASSERT_TRUE(want.errors[5]);
    for (const StitchWork work :
         {StitchWork{2}, StitchWork{8, 0}, StitchWork{5, std::size_t{1} << 30}}) {
      SCOPED_TRACE(std::to_string(work.threads) + " threads, look-ahead " +
                   std::to_string(work.lookAheadBytes));
      const Openers many(list);
      ExpectSame(AnalyseStitching(many.functions, c.vertical, c.holdLimit, {}, work), want);
    }
  }
}

// Memory grows with the look-ahead, not with the list: with none, two pictures are measured or
// compared at a time, and a third is opened while it waits to be let in.
TEST(StitchWork, KeepsWithinTheLookAhead) {
  const std::vector<std::string> files = AllCaptures();
  Openers openers(files);
  AnalyseStitching(openers.functions, true, kStitchHoldLimit, {}, StitchWork{8, 0});
  EXPECT_LE(openers.most.load(), 3);
  EXPECT_EQ(openers.open.load(), 0);
  // Each picture read once: all are held.
  EXPECT_EQ(openers.calls.load(), static_cast<int>(files.size()));
}

// Asked before each picture: once it says no, nothing more is opened and the pairs from there
// on stay as they were, just as on one thread.
TEST(StitchWork, StopsWhereItIsTold) {
  const std::vector<std::string> files = AllCaptures();
  const Openers all(files);
  const StitchAnalysis whole = AnalyseStitching(all.functions, true, kStitchHoldLimit, {});
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    Openers openers(files);
    int asked = 0;
    const StitchAnalysis analysis = AnalyseStitching(
        openers.functions, true, kStitchHoldLimit, [&] { return ++asked <= 4; },
        StitchWork{threads});
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(openers.calls.load(), 4);
    ASSERT_EQ(analysis.pairs.size(), files.size() - 1);
    EXPECT_TRUE(analysis.pairs[0].Stitched());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(analysis.pairs[i], whole.pairs[i]) << i;
    for (std::size_t i = 3; i < analysis.pairs.size(); ++i) {
      EXPECT_EQ(analysis.pairs[i], StitchPair{}) << i;
    }
  }
}

}  // namespace
}  // namespace jx
