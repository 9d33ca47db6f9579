#include "window/model/PictureFacts.h"

#include <ctime>
#include <fstream>
#include <unordered_set>

#include "platform/picture/Picture.h"
#include "window/model/PictureList.h"

namespace jx::window {

namespace {

// Enough of a JPEG's start to hold its Exif segment (at most 64 KiB after the markers before).
constexpr std::size_t kHeadBytes = 128 * 1024;

struct Tiff {
  const std::uint8_t* data;
  std::size_t size;
  bool bigEndian = false;
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size && count <= size - offset;
  }
  std::uint16_t U16(std::size_t at) const {
    return bigEndian ? static_cast<std::uint16_t>(data[at] << 8 | data[at + 1])
                     : static_cast<std::uint16_t>(data[at + 1] << 8 | data[at]);
  }
  std::uint32_t U32(std::size_t at) const {
    return bigEndian ? (std::uint32_t{U16(at)} << 16 | U16(at + 2))
                     : (std::uint32_t{U16(at + 2)} << 16 | U16(at));
  }
  // The value of an entry of the directory at `ifd`: its offset and count, when the tag is there.
  std::optional<std::pair<std::size_t, std::uint32_t>> Find(std::size_t ifd,
                                                            std::uint16_t tag) const {
    if (!Has(ifd, 2)) return std::nullopt;
    const std::uint16_t count = U16(ifd);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
      if (!Has(entry, 12)) return std::nullopt;
      if (U16(entry) != tag) continue;
      const std::uint32_t n = U32(entry + 4);
      // Four bytes or fewer stand in the entry itself.
      return std::pair<std::size_t, std::uint32_t>{n <= 4 ? entry + 8 : U32(entry + 8), n};
    }
    return std::nullopt;
  }
};

// "YYYY:MM:DD HH:MM:SS" as YYYYMMDDhhmmss.
std::optional<std::int64_t> ParseExifDate(const Tiff& tiff, std::size_t at, std::uint32_t n) {
  if (n < 19 || !tiff.Has(at, 19)) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t k = 0; k < 19; ++k) {
    const char c = static_cast<char>(tiff.data[at + k]);
    const bool separator = k == 4 || k == 7 || k == 10 || k == 13 || k == 16;
    if (separator) continue;
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value / 10000000000 == 0 ? std::nullopt : std::optional<std::int64_t>(value);
}

std::optional<std::int64_t> TiffDate(const std::uint8_t* data, std::size_t size) {
  Tiff tiff{data, size};
  if (!tiff.Has(0, 8)) return std::nullopt;
  if (data[0] == 'M' && data[1] == 'M') {
    tiff.bigEndian = true;
  } else if (!(data[0] == 'I' && data[1] == 'I')) {
    return std::nullopt;
  }
  if (tiff.U16(2) != 42) return std::nullopt;
  const std::size_t ifd0 = tiff.U32(4);
  if (const auto exif = tiff.Find(ifd0, 0x8769)) {  // the Exif directory
    const std::size_t exifIfd = tiff.Has(exif->first, 4) ? tiff.U32(exif->first) : 0;
    if (exifIfd != 0) {
      if (const auto original = tiff.Find(exifIfd, 0x9003)) {
        if (auto date = ParseExifDate(tiff, original->first, original->second)) return date;
      }
    }
  }
  if (const auto plain = tiff.Find(ifd0, 0x0132)) {
    return ParseExifDate(tiff, plain->first, plain->second);
  }
  return std::nullopt;
}

std::int64_t LocalStamp(std::time_t seconds) {
  std::tm parts{};
  if (::localtime_r(&seconds, &parts) == nullptr) return 0;
  return ((((std::int64_t{parts.tm_year} + 1900) * 100 + parts.tm_mon + 1) * 100 + parts.tm_mday) *
              100 +
          parts.tm_hour) *
             10000 +
         parts.tm_min * 100 + parts.tm_sec;
}

}  // namespace

std::optional<std::int64_t> ExifDateTaken(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xFF) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the pixels: no Exif before
    const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
    if (length < 2 || at + 2 + length > size) return std::nullopt;
    const std::uint8_t* payload = data + at + 4;
    const std::size_t payloadSize = length - 2;
    if (marker == 0xE1 && payloadSize > 6 && std::equal(payload, payload + 6, "Exif\0\0")) {
      return TiffDate(payload + 6, payloadSize - 6);
    }
    at += 2 + length;
  }
  return std::nullopt;
}

PictureFacts ReadPictureFacts(const std::string& path) {
  PictureFacts facts;
  try {
    const platform::PictureInfo info = platform::ProbePicture(path);
    facts.readable = true;
    facts.width = info.width;
    facts.height = info.height;
  } catch (...) {
    // An unreadable file shows no size; the run names its reason.
  }
  std::vector<std::uint8_t> head(kHeadBytes);
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
  if (const auto date = ExifDateTaken(head.data(), got)) {
    facts.taken = *date;
  } else if (const auto stamp = preview::StampOf(path)) {
    facts.taken = LocalStamp(static_cast<std::time_t>(stamp->modifiedNs / 1000000000));
  }
  return facts;
}

std::function<bool(const std::string&, const std::string&)> SortOrder(SortKey key,
                                                                      FactsLookup facts) {
  if (key == SortKey::kName) return NameOrderLess;
  // Known before unknown, then by the value.
  auto value = [key, facts](const std::string& path) -> std::optional<std::int64_t> {
    const std::optional<PictureFacts> found = facts(path);
    if (!found) return std::nullopt;
    if (key == SortKey::kDateTaken) {
      return found->taken == 0 ? std::nullopt : std::optional<std::int64_t>(found->taken);
    }
    if (!found->readable) return std::nullopt;
    return std::int64_t{found->width} * found->height;
  };
  return [value](const std::string& a, const std::string& b) {
    const std::optional<std::int64_t> va = value(a);
    const std::optional<std::int64_t> vb = value(b);
    if (!va || !vb) return va.has_value() && !vb.has_value();
    return *va < *vb;
  };
}

PictureFactsLoader::PictureFactsLoader(std::function<void()> arrived, Reader reader)
    : arrived_(std::move(arrived)), reader_(std::move(reader)) {}

PictureFactsLoader::~PictureFactsLoader() = default;

void PictureFactsLoader::Want(const std::vector<std::string>& paths) {
  std::vector<preview::Worker::Job> jobs;
  std::unordered_set<std::string> wanted;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& path : paths) {
      if (!wanted.insert(path).second) continue;
      const std::optional<preview::FileStamp> stamp = preview::StampOf(path);
      const auto found = read_.find(path);
      if (found != read_.end() && found->second.stamp == stamp) continue;
      jobs.push_back([this, path, stamp] {
        PictureFacts facts = reader_(path);
        {
          std::lock_guard store(mutex_);
          read_[path] = Entry{stamp, facts};
        }
        if (arrived_) arrived_();
      });
    }
    std::erase_if(read_, [&](const auto& entry) { return !wanted.contains(entry.first); });
  }
  worker_.Replace(std::move(jobs));
}

std::optional<PictureFacts> PictureFactsLoader::Find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = read_.find(path);
  if (found == read_.end()) return std::nullopt;
  return found->second.facts;
}

}  // namespace jx::window
