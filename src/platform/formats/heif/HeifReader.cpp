#include "platform/formats/heif/HeifReader.h"

#include <dav1d/dav1d.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/formats/heif/CodecLog.h"
#include "platform/formats/heif/HeifClaim.h"
#include "platform/formats/heif/HeifCodedBytes.h"
#include "platform/formats/heif/HeifShape.h"
#include "platform/rows/PremultipliedAlpha.h"

namespace jx::platform {

namespace {

// The brands of still pictures and picture sequences in HEVC (HEIC) or AV1 (AVIF), and the
// format's own generic ones.
constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm",
                                   "hevs", "mif1", "msf1", "mif2", "avif", "avis"};

// No side of an image item (the picture, its tiles, its alpha plane) may pass this; the pixel
// limit then bounds the picture itself.
constexpr int kMaxSide = 32768;

struct ReaderState {
  ByteSource* source;
  std::uint64_t start;
};

std::int64_t GetPosition(void* user) {
  auto* s = static_cast<ReaderState*>(user);
  return static_cast<std::int64_t>(s->source->Position() - s->start);
}

int Read(void* data, size_t size, void* user) {
  auto* s = static_cast<ReaderState*>(user);
  return s->source->Read(data, size) == size ? 0 : 1;
}

int Seek(std::int64_t position, void* user) {
  auto* s = static_cast<ReaderState*>(user);
  if (position < 0) return 1;
  return s->source->Seek(s->start + static_cast<std::uint64_t>(position)) ? 0 : 1;
}

heif_reader_grow_status WaitForFileSize(std::int64_t size, void* user) {
  auto* s = static_cast<ReaderState*>(user);
  const std::uint64_t available = s->source->Size() - s->start;
  return size >= 0 && static_cast<std::uint64_t>(size) <= available
             ? heif_reader_grow_status_size_reached
             : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kReader{1, GetPosition, Read, Seek, WaitForFileSize};

void ReleaseImage(heif_image* image) {
  heif_image_release(image);
}
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

struct NclxDeleter {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// The picture's ICC profile ('prof' or 'rICC'), else the code points of its colour description
// ('nclx'). libheif holds the boxes already, read from the file.
ColourTag HeifColourTag(const heif_image_handle* handle) {
  ColourTag tag;
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    auto icc = std::make_shared<std::vector<std::uint8_t>>(size);
    if (size > 0 &&
        heif_image_handle_get_raw_color_profile(handle, icc->data()).code == heif_error_Ok) {
      tag.icc = std::move(icc);
    } else {
      tag.damaged = true;
    }
    return tag;
  }
  heif_color_profile_nclx* raw = nullptr;
  const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
  const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
  if (error.code == heif_error_Ok && nclx) {
    tag.primaries = static_cast<std::uint16_t>(nclx->color_primaries);
    tag.transfer = static_cast<std::uint16_t>(nclx->transfer_characteristics);
  }
  return tag;
}

// Refuses the picture unless libheif's call went well: its message is the reason, followed by
// what the codec libraries said meanwhile.
void Check(const heif_error& error, const CodecLog& log) {
  if (error.code == heif_error_Ok) return;
  std::string reason = error.message != nullptr ? error.message : "";
  const std::string said = log.Text();
  if (!said.empty()) reason += (reason.empty() ? "" : " (") + said + (reason.empty() ? "" : ")");
  FailInvalidPicture(std::move(reason));
}

// Whether an AV1 stream may decode to another size than the file stores for it: its sequence
// header's largest frame is not the stored size (a layered stream whose operating point
// decodes its largest layer, an old writer that stored a cropped size), or the file keeps no
// sequence header to tell.
bool Av1SizeMayDiffer(const HeifShape& shape) {
  if (!shape.av1 || shape.storedWidth == 0 || shape.storedHeight == 0) return false;
  if (shape.av1Obus.empty()) return true;
  Dav1dSequenceHeader header{};
  const CodecLog log;  // what dav1d says of a damaged header is not the picture's reason
  if (dav1d_parse_sequence_header(&header, shape.av1Obus.data(), shape.av1Obus.size()) < 0) {
    return false;
  }
  return static_cast<std::uint32_t>(header.max_width) != shape.storedWidth ||
         static_cast<std::uint32_t>(header.max_height) != shape.storedHeight;
}

}  // namespace

struct HeifDecoder {
  ReaderState state{};
  heif_context* context = nullptr;
  heif_image_handle* primary = nullptr;
  // The handle's size: turned, mirrored and cropped, as the decoded picture will have it, but
  // for a file whose sides libheif may have swapped (see HeifShape).
  int width = 0, height = 0;
  bool sidesUncertain = false;
  // The stream may decode to another size than the handle's: the decoded picture's is taken.
  bool sizeUncertain = false;
  ~HeifDecoder() {
    if (primary != nullptr) heif_image_handle_release(primary);
    if (context != nullptr) heif_context_free(context);
  }
};

HeifReader::HeifReader(ByteSource& source, const PictureReading& limits)
    : source_(source), limits_(limits), start_(source.Position()) {}

HeifReader::~HeifReader() = default;

bool HeifReader::Recognises(const std::uint8_t* head, std::size_t size) {
  if (size < 12 || std::memcmp(head + 4, "ftyp", 4) != 0) return false;
  return std::any_of(std::begin(kBrands), std::end(kBrands),
                     [&](const char* brand) { return std::memcmp(head + 8, brand, 4) == 0; });
}

// The file's boxes, without the coded pictures (libheif reads those when decoding).
void HeifReader::Open() {
  const HeifShape shape = ReadHeifShape(source_, start_);
  if (!source_.Seek(start_)) FailInvalidPicture();
  decoder_ = std::make_unique<HeifDecoder>();
  decoder_->state = {&source_, start_};
  decoder_->context = heif_context_alloc();
  if (decoder_->context == nullptr) FailInvalidPicture();
  heif_context_set_maximum_image_size_limit(decoder_->context, kMaxSide);
  const CodecLog log;
  const HeifDerivation derivation = ReadHeifDerivation(source_, start_);
  if (!derivation.complete) {
    FailInvalidPicture("it is made from an image item the file does not have");
  }
  Check(heif_context_read_from_reader(decoder_->context, &kReader, &decoder_->state, nullptr), log);
  Check(heif_context_get_primary_image_handle(decoder_->context, &decoder_->primary), log);
  decoder_->width = heif_image_handle_get_width(decoder_->primary);
  decoder_->height = heif_image_handle_get_height(decoder_->primary);
  decoder_->sidesUncertain = shape.read && shape.turnedBeforeSize;
  decoder_->sizeUncertain = shape.read && Av1SizeMayDiffer(shape);
  const std::uint64_t coded = HeifCodedBytes(source_, start_);
  CheckHeifClaim(static_cast<std::uint64_t>(decoder_->width),
                 static_cast<std::uint64_t>(decoder_->height), coded);
  CheckPictureSize(decoder_->width, decoder_->height, limits_);
  // libheif decodes a grid or an overlay at the size its data gives, which may be far past the
  // handle's.
  std::uint64_t side = static_cast<std::uint64_t>(std::max(decoder_->width, decoder_->height));
  if (const auto grid = HeifCanvasSize(source_, start_)) {
    CheckHeifClaim(grid->width, grid->height, coded);
    CheckPictureSize(static_cast<std::int64_t>(grid->width),
                     static_cast<std::int64_t>(grid->height), limits_);
    side = std::max({side, grid->width, grid->height});
  }
  // A derived image is decoded at the size libheif reads from its data, which a damaged file
  // may make anything; no side may pass far beyond the sizes checked here (tiles and coded
  // sizes before a crop pass them a little).
  if (derivation.derived) {
    heif_context_set_maximum_image_size_limit(
        decoder_->context, static_cast<int>(std::min<std::uint64_t>(kMaxSide, 2 * side + 256)));
  }
}

// The size of a picture whose sides libheif may have swapped is the decoded picture's: it is
// decoded here too.
PictureInfo HeifReader::ReadInfo() {
  Open();
  int width = decoder_->width, height = decoder_->height;
  if (decoder_->sidesUncertain || decoder_->sizeUncertain) {
    const auto image = Decode();
    width = heif_image_get_width(image.get(), heif_channel_interleaved);
    height = heif_image_get_height(image.get(), heif_channel_interleaved);
  }
  return {width, height, heif_image_handle_has_alpha_channel(decoder_->primary) ? 32 : 24,
          HeifColourTag(decoder_->primary)};
}

// The primary image turned, mirrored and cropped, 8 bits per channel; its size is the handle's,
// or, when the file leaves it uncertain, the handle's with the sides swapped.
std::unique_ptr<heif_image, void (*)(heif_image*)> HeifReader::Decode() {
  heif_image_handle* handle = decoder_->primary;
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
      heif_decoding_options_alloc());
  if (!options) FailInvalidPicture();
  options->convert_hdr_to_8bit = 1;
  options->strict_decoding = 0;
  heif_image* raw = nullptr;
  const CodecLog log;
  const heif_error error = heif_decode_image(
      handle, &raw, heif_colorspace_RGB,
      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  std::unique_ptr<heif_image, void (*)(heif_image*)> image(raw, ReleaseImage);
  Check(error, log);
  if (!image) FailInvalidPicture(log.Text());
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  const bool asHandle = width == decoder_->width && height == decoder_->height;
  const bool swapped = width == decoder_->height && height == decoder_->width;
  if (!(asHandle || decoder_->sizeUncertain || (decoder_->sidesUncertain && swapped))) {
    FailInvalidPicture("the picture decodes to " + std::to_string(width) + " x " +
                       std::to_string(height) + ", its header says " +
                       std::to_string(decoder_->width) + " x " + std::to_string(decoder_->height));
  }
  if (heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
    FailInvalidPicture();
  }
  CheckPictureSize(width, height, limits_);
  return image;
}

std::unique_ptr<Bitmap> HeifReader::ReadPicture() {
  Open();
  const auto image = Decode();
  const bool alpha = heif_image_handle_has_alpha_channel(decoder_->primary) != 0;
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* pixels =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int channels = alpha ? 4 : 3;
  if (pixels == nullptr || stride < width * channels) FailInvalidPicture();

  auto picture = NewPicture(width, height, limits_, alpha);
  const bool premultiplied = heif_image_is_premultiplied_alpha(image.get()) != 0;
  const std::uint8_t bg[3] = {limits_.background.red, limits_.background.green,
                              limits_.background.blue};
  const bool keep = picture->BitCount() == 32;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = picture->TopRow(y);
    if (keep) {
      for (int x = 0; x < width; ++x, in += 4, out += 4) {
        const std::uint8_t a = in[3];
        for (int c = 0; c < 3; ++c) {
          int v = in[c];
          if (premultiplied) v = a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a);
          out[2 - c] = static_cast<std::uint8_t>(v);
        }
        out[3] = a;
      }
      continue;
    }
    for (int x = 0; x < width; ++x, in += channels, out += 3) {
      for (int c = 0; c < 3; ++c) {
        std::uint8_t v = in[c];
        if (alpha) {
          v = premultiplied ? CompositePremultiplied(v, in[3], bg[c])
                            : CompositeOverBackground(v, in[3], bg[c]);
        }
        out[2 - c] = v;  // red, green, blue in; blue, green, red out
      }
    }
  }
  return picture;
}

}  // namespace jx::platform
