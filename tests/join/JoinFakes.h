/*
 * Plays the window and the picture files of a join, and reads back the bitmap it writes.
 * FakeSource answers Probe from a table of named entries and Open with a SolidRows that paints its
 * rows on demand, while FakeHost hands out item names and settings and logs the calls made to it.
 * Tests fill the public fields before the run and inspect the logs after it. BmpFile then turns
 * the output file into pixels that compare exactly with Rgb values.
 */
#pragma once
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "join/drawing/PictureSource.h"
#include "join/host/JoinHost.h"
#include "platform/core/RuntimeError.h"
#include "platform/surface/Bitmap.h"

namespace jx::test {

// Fields go red, green, blue while 24-bit rows and bitmap colour tables store blue first, so the
// helpers here swap the order at each conversion.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kBackground{240, 240, 240};

// The window as a join sees it, with every call recorded.
class FakeHost : public JoinRequestHost {
 public:
  std::vector<std::string> items;
  bool reduced = false;
  std::int32_t slider = 100;
  bool busy = false;
  std::string folder;
  bool horizontal = true;
  bool vertical = false;
  std::string extension;  // chosen output extension, "" for item 1's
  int quality = kJpegQuality;
  bool lossless = false;
  LayoutChoices layout;
  // Raise the stop request at this pending-events call (counted from 1); 0 never.
  int stopAtEvent = 0;

  std::vector<std::pair<double, std::string>> progress;
  std::vector<bool> pointer;
  std::vector<std::string> messages;
  std::vector<ErrorReport> reports;
  int events = 0;
  mutable bool folderRead = false;

  std::int32_t ItemCount() const override { return static_cast<std::int32_t>(items.size()); }
  // Positions count from 1: with two items, 1 and 2 are valid, and 0 or 3 raises an error rather
  // than reading outside the vector.
  std::string ItemText(std::int32_t position) const override {
    if (position < 1 || position > ItemCount()) Raise(err::kSubscriptOutOfRange);
    return items[static_cast<std::size_t>(position - 1)];
  }
  bool ReducedSize() const override { return reduced; }
  LayoutChoices Layout() const override { return layout; }
  std::int32_t SliderValue() const override { return slider; }
  void SetProgress(double value, const std::string& text) override {
    progress.emplace_back(value, text);
  }
  void SetBusyPointer(bool on) override {
    pointer.push_back(on);
    busyPointer = on;
  }
  // With stopAtEvent 3 the first two calls change nothing and the third sets the stop flag, which
  // then stays set because nothing here lowers it.
  void DoEvents() override {
    ++events;
    if (stopAtEvent != 0 && events >= stopAtEvent) stop = true;
  }
  ReportSink& Reports() override { return sink_; }
  bool StopRequested() const override { return stop; }
  bool IsBusy() const override { return busy; }
  std::string OutputFolderText() const override {
    folderRead = true;
    return folder;
  }
  bool HorizontalChosen() const override { return horizontal; }
  bool VerticalChosen() const override { return vertical; }
  std::string OutputExtension() const override { return extension; }
  int OutputQuality() const override { return quality; }
  bool LosslessOutput() const override { return lossless; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void FileWritten(const std::string& path) override { written.push_back(path); }
  std::vector<std::string> written;

  // "location:step" of every report, in order.
  std::vector<std::string> ReportSteps() const {
    std::vector<std::string> out;
    for (const auto& r : reports) out.push_back(r.location + ":" + std::to_string(r.step));
    return out;
  }

  bool busyPointer = false;
  bool stop = false;

 private:
  // Passes reports into the host's public list. It refers to the host it was built with, so that
  // host has to stay in place while reports come in.
  class Sink : public ReportSink {
   public:
    explicit Sink(FakeHost& host) : host_(host) {}
    void Report(const ErrorReport& report) override { host_.reports.push_back(report); }

   private:
    FakeHost& host_;
  };
  Sink sink_{*this};
};

// A 24-bit picture of one colour.
inline std::unique_ptr<platform::Bitmap> SolidPicture(std::int32_t w, std::int32_t h, Rgb c) {
  auto bitmap = platform::Bitmap::CreateDib(w, h, 24);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = bitmap->TopRow(y);
    for (std::int32_t x = 0; x < w; ++x)
      row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r;
  }
  return bitmap;
}

// The rows of a picture of one colour, made as they are read: what a reader gives, so that a
// join over fakes crops, stretches and converts them as it does a file's rows.
class SolidRows final : public platform::CountedRows {
 public:
  SolidRows(std::int32_t w, std::int32_t h, Rgb c) : CountedRows(w, h), colour_(c) {}

 private:
  // Fills just the rows asked for, in blue, green, red order; every row is alike, so no position
  // needs to be kept here.
  void ReadNext(std::uint8_t* const* rows, std::int32_t count) override {
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint8_t* row = rows[i];
      for (std::int32_t x = 0; x < Info().width; ++x)
        row[3 * x] = colour_.b, row[3 * x + 1] = colour_.g, row[3 * x + 2] = colour_.r;
    }
  }

  Rgb colour_;
};

// Pictures held in memory by name: a header that reads (size, depth, colour), or one whose probe
// or whose decode fails.
class FakeSource : public PictureSource {
 public:
  // The depth is only what Probe reports; Open does not pass it on, and the rows are painted three
  // bytes per pixel whatever it says. The failure flags are separate so that a picture can have a
  // good header and still fail to open.
  struct Entry {
    std::int32_t width = 0, height = 0;
    int bits = 24;
    Rgb colour;
    bool probeFails = false;
    bool loadFails = false;
  };
  std::map<std::string, Entry> pictures;
  std::atomic<int> loads{0};  // workers load in parallel
  int probes = 0;

  void Add(const std::string& name, std::int32_t w, std::int32_t h, Rgb c, int bits = 24) {
    pictures[name] = Entry{w, h, bits, c, false, false};
  }

  platform::PictureInfo Probe(const std::string& path) override {
    ++probes;
    const auto it = pictures.find(path);
    if (it == pictures.end()) RaiseForFile(err::kFileNotFound, path);
    if (it->second.probeFails) RaiseForFile(err::kInvalidPicture, path);
    return {it->second.width, it->second.height, it->second.bits};
  }
  std::unique_ptr<platform::PictureRows> Open(const std::string& path,
                                              const platform::PictureReading& = {}) override {
    ++loads;
    const auto it = pictures.find(path);
    if (it == pictures.end()) RaiseForFile(err::kFileNotFound, path);
    if (it->second.loadFails) RaiseForFile(err::kInvalidPicture, path);
    return std::make_unique<SolidRows>(it->second.width, it->second.height, it->second.colour);
  }
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A bitmap file as written by the join, read back by its header: any depth, bottom-up rows.
struct BmpFile {
  std::int32_t width = 0, height = 0;
  int bits = 0;
  std::vector<Rgb> table;
  std::vector<std::uint8_t> bytes;
  std::size_t offBits = 0;
  std::size_t stride = 0;

  // Gives nothing when the signature is missing or the file is shorter than its header promises,
  // so callers check the result before they use At.
  static std::optional<BmpFile> Read(const std::string& path) {
    BmpFile f;
    f.bytes = ReadBytes(path);
    if (f.bytes.size() < 54 || f.bytes[0] != 'B' || f.bytes[1] != 'M') return std::nullopt;
    // Little-endian read. The top byte is widened to unsigned before its shift, since 0x80 or more
    // shifted by 24 would not fit a signed int.
    auto u32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(f.bytes[at] | (f.bytes[at + 1] << 8) |
                                        (f.bytes[at + 2] << 16) |
                                        (static_cast<std::uint32_t>(f.bytes[at + 3]) << 24));
    };
    f.offBits = u32(10);
    f.width = static_cast<std::int32_t>(u32(18));
    f.height = static_cast<std::int32_t>(u32(22));
    f.bits = f.bytes[28] | (f.bytes[29] << 8);
    // Entries of four bytes, blue first, fill the gap between the headers and the pixels: pixels
    // at 62 mean two entries, pixels at 54 mean none.
    for (std::size_t at = 54; at + 4 <= f.offBits; at += 4) {
      f.table.push_back(Rgb{f.bytes[at + 2], f.bytes[at + 1], f.bytes[at]});
    }
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives 3, so a
    // row takes 12 bytes.
    f.stride = ((static_cast<std::size_t>(f.width) * f.bits + 31) / 32) * 4;
    if (f.bytes.size() < f.offBits + f.stride * static_cast<std::size_t>(f.height)) {
      return std::nullopt;
    }
    return f;
  }

  // Pixel (x, y), y counted from the top.
  Rgb At(std::int32_t x, std::int32_t y) const {
    // The bottom row comes first in the file, so y 0 of a picture 80 high is stored row 79.
    const std::uint8_t* row =
        bytes.data() + offBits + stride * static_cast<std::size_t>(height - 1 - y);
    switch (bits) {
      case 24:
        return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
      case 8:
        return table.at(row[x]);
      case 4:
        // Two pixels a byte, the left one in the high half: x 4 is the high half of byte 2 and x 5
        // its low half.
        return table.at((x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4));
      default:
        // Eight pixels a byte from the top bit down: x 10 is bit 5 of byte 1. An index past the
        // table throws in table.at.
        return table.at((row[x / 8] >> (7 - x % 8)) & 1);
    }
  }
};

}  // namespace jx::test
