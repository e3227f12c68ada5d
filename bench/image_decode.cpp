// Decoding a 1024x1024 PNG and JPEG through txLoad (memory I/O set, so no disk
// time is counted) against libpng and libjpeg driven directly in the same run.
// The loader's cost over the libraries is the record, the file copy, the filter
// probe, the alpha-map lookup and, with colour order 0, the red/blue swap.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/TL.h"

namespace {

using Bytes = std::vector<uint8_t>;
// At 1024 the quotient x / 4 in MakePicture runs exactly once through 0..255 across the width.
constexpr int32_t kSize = 1024;

// A picture with smooth areas, edges and some noise, as a texture would have.
pxBitmap MakePicture() {
  // The caller owns the bitmap and releases it with txFree. The pixel writes below count on 3
  // bytes a pixel and rows without padding.
  pxBitmap b = txCreateDummy(0, kSize, kSize);
  uint32_t noise = 12345;
  for (int32_t y = 0; y < kSize; y++)
    for (int32_t x = 0; x < kSize; x++) {
      // The unsigned product wraps modulo 2^32, and the fixed seed gives the same picture, and so
      // the same decoding work, in every run.
      noise = noise * 1664525u + 1013904223u;
      uint8_t* p = b->image[0] + ((size_t)y * kSize + x) * 3;
      // The top four bits, so the noise is 0..15.
      int32_t n = (int32_t)(noise >> 28);
      // The mask wraps rather than clamps: x = 1023 with n = 15 gives 255 + 15 = 270, stored as
      // 14, a hard edge.
      p[0] = (uint8_t)((x / 4 + n) & 255);
      p[1] = (uint8_t)(((x ^ y) / 8 + n) & 255);
      p[2] = (uint8_t)((y / 4 + ((x / 64 + y / 64) % 2) * 64 + n) & 255);
    }
  return b;
}

Bytes ReadFile(const char* name) {
  Bytes data;
  FILE* f = fopen(name, "rb");
  if (!f) return data;
  fseek(f, 0, SEEK_END);
  data.resize((size_t)ftell(f));
  fseek(f, 0, SEEK_SET);
  if (fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
  fclose(f);
  return data;
}

// Makes both test files with the loader's own encoders, reads them back and registers the bytes
// under the names the benchmarks load. The saves go to real paths, so they come before the switch
// to the memory functions.
struct Files {
  Bytes png, jpeg;
  Files() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/velmora-bench-XXXXXX";
    if (!mkdtemp(dir)) abort();
    std::string png = std::string(dir) + "/p.png", jpg = std::string(dir) + "/j.jpg";
    pxBitmap b = MakePicture();
    txOptions(TX_OPT_PNG_LEVEL, 6);
    txOptions(TX_OPT_JPEG_PROGRESSIVE, 0);
    if (txSave(TX_FILTER_PNG, png.c_str(), b) != 0 || txSave(TX_FILTER_JPEG, jpg.c_str(), b) != 0) abort();
    txFree(&b);
    // The local path string hides the member of the same name, hence this->.
    this->png = ReadFile(png.c_str());
    jpeg = ReadFile(jpg.c_str());
    unlink(png.c_str());
    unlink(jpg.c_str());
    rmdir(dir);
    txInit(txMemoryFunctions());
    // The pointers stay valid for the whole run: the vectors belong to the static object in
    // TestFiles and are not changed after this.
    txMemoryAdd("p.png", this->png.data(), (int32_t)this->png.size());
    txMemoryAdd("j.jpg", jpeg.data(), (int32_t)jpeg.size());
  }
};

// The files are built on the first call, which must come after main's txInit; later calls return
// the same object.
const Files& TestFiles() {
  static Files files;
  return files;
}

// ---- libpng directly ----

struct PngSource {
  const Bytes* data;
  size_t pos;
};

void PngReadMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* s = (PngSource*)png_get_io_ptr(png);
  // png_error does not return: it jumps back to the setjmp in DecodePngDirect, which then reports
  // failure.
  if (count > s->data->size() - s->pos) png_error(png, "short");
  memcpy(out, s->data->data() + s->pos, count);
  s->pos += count;
}

bool DecodePngDirect(const Bytes& file, Bytes& pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_bytep* rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    free(rows);
    return false;
  }
  PngSource source = {&file, 8};
  png_set_read_fn(png, &source, PngReadMemory);
  // Reading starts behind the 8-byte signature, so libpng has to be told, or it would look for the
  // signature in the first chunk.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  pixels.resize(rowBytes * height);
  rows = (png_bytep*)malloc(sizeof(png_bytep) * height);
  // The rows point into one block, so libpng decodes straight into the caller's buffer.
  for (png_uint_32 y = 0; y < height; y++) rows[y] = pixels.data() + rowBytes * y;
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  free(rows);
  return true;
}

// ---- libjpeg directly ----

bool DecodeJpegDirect(const Bytes& file, Bytes& pixels) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The standard handler ends the process on a fatal error, so there is no failure path here and
  // the result is always true.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // The output dimensions are read only after jpeg_start_decompress, which settles them.
  size_t rowBytes = (size_t)cinfo.output_width * cinfo.output_components;
  pixels.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // output_scanline is the next row to deliver; jpeg_read_scanlines advances it, which also ends
    // the loop.
    JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

void LoadThroughLoader(benchmark::State& state, const char* name) {
  // Called for its side effect, outside the timed loop: without it the names would not be
  // registered.
  TestFiles();
  txOptions(TX_OPT_COLOUR_ORDER, (int32_t)state.range(0));
  for (auto _ : state) {
    pxBitmap b = txLoad(name);
    if (!b) state.SkipWithError("txLoad failed");
    benchmark::DoNotOptimize(b);
    txFree(&b);
  }
}

void BM_PngTxLoad(benchmark::State& state) { LoadThroughLoader(state, "p.png"); }
void BM_JpegTxLoad(benchmark::State& state) { LoadThroughLoader(state, "j.jpg"); }

void BM_PngLibpng(benchmark::State& state) {
  const Files& f = TestFiles();
  for (auto _ : state) {
    // A new vector each time, so allocating and releasing the pixels is timed here as it is with
    // txLoad and txFree.
    Bytes pixels;
    if (!DecodePngDirect(f.png, pixels)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_JpegLibjpeg(benchmark::State& state) {
  const Files& f = TestFiles();
  for (auto _ : state) {
    Bytes pixels;
    DecodeJpegDirect(f.jpeg, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}

}  // namespace

// Argument: the wanted colour order (1 = RGB, the demo's setting: no swap; 0 = BGR: swap).
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond);
// Each Arg makes a separate run and reaches LoadThroughLoader as state.range(0).
BENCHMARK(BM_PngTxLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegTxLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  char program[] = "image_decode";
  char* args[] = {program};
  // The framework gets a made-up argument list; the real command line goes to
  // benchmark::Initialize.
  SYS_BaseInit(nullptr, 1, args, nullptr);
  txInit(nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SYS_BaseDone();
  return 0;
}
