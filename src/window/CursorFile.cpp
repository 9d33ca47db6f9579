#include "window/CursorFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include "platform/core/RuntimeError.h"

namespace jx::window {

namespace {

int Word(const QByteArray& bytes, int offset) {
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

}  // namespace

QCursor LoadCursorFile(const std::string& path) {
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::ReadOnly)) RaiseForFile(err::kFileNotFound, path);
  // Pointer images are small; a huge file is no pointer image.
  constexpr qint64 kLargest = 1 << 20;
  if (file.size() > kLargest) RaiseForFile(err::kInvalidPicture, path);
  const QByteArray bytes = file.readAll();

  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // The icon reader reads cursor files too; the format is named because content sniffing
  // does not recognise every cursor.
  QImageReader reader(&buffer, "ico");
  QImage image = reader.read();
  if (image.isNull()) RaiseForFile(err::kInvalidPicture, path);

  int hotX = -1;
  int hotY = -1;
  // Directory header: reserved 0, type (1 icon, 2 cursor), count; then 16-byte entries whose
  // bytes 4 to 7 hold a cursor's hot spot.
  if (bytes.size() >= 22 && Word(bytes, 0) == 0 && Word(bytes, 2) == 2 && Word(bytes, 4) >= 1) {
    hotX = Word(bytes, 6 + 4);
    hotY = Word(bytes, 6 + 6);
    if (hotX >= image.width() || hotY >= image.height()) hotX = hotY = -1;
  }
  return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

}  // namespace jx::window
