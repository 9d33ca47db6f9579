/*
 * Reads quantisation tables through libjpeg without coding any pixels, from a compressor's
 * settings or a file's header, as flat lists that can be compared.
 */
#include "JpegTables.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace jx::test {

std::vector<int> StandardJpegTables(int quality) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // libjpeg needs the error manager in place before the create call.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.in_color_space = JCS_RGB;
  c.input_components = 3;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  std::vector<int> values;
  // Two tables of 64 values each, so 128 in all.
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < DCTSIZE2; ++i) values.push_back(c.quant_tbl_ptrs[t]->quantval[i]);
  }
  jpeg_destroy_compress(&c);
  return values;
}

std::vector<int> JpegFileTables(const std::string& path) {
  std::vector<int> values;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return values;
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  for (int t = 0; t < 2; ++t) {
    // A file with a single table, as grey ones often are, gives 64 values instead of 128.
    if (d.quant_tbl_ptrs[t] == nullptr) continue;
    for (int i = 0; i < DCTSIZE2; ++i) values.push_back(d.quant_tbl_ptrs[t]->quantval[i]);
  }
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return values;
}

}  // namespace jx::test
