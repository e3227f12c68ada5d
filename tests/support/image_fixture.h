// Image tests run the base library in a fresh temporary working directory with the
// loader's settings at their defaults; helpers build small images and files.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/image/TL.h"
#include "framework/image/filters.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void TearDown() override { Stop(); }

  // Restarts the base library with a command line (switches such as "-debug-tl").
  void Start(std::vector<std::string> args) {
    char pattern[] = "/tmp/velmora-image-XXXXXX";
    dir_ = mkdtemp(pattern);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    args_ = std::move(args);
    args_.insert(args_.begin(), "/opt/velmora/velmora");
    argv_.clear();
    for (auto& arg : args_) argv_.push_back(arg.data());
    SYS_BaseInit(nullptr, (int32_t)argv_.size(), argv_.data(), nullptr);
    txSettings = txSettings_t();
    txMemoryClear();
    txInit(nullptr);
    running_ = true;
  }

  void Stop() {
    if (!running_) return;
    txMemoryClear();
    SYS_BaseDone();
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    running_ = false;
  }

  static void WriteBytes(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }

  static Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string s = content.str();
    return Bytes(s.begin(), s.end());
  }

  // A single-level bitmap holding the given pixels.
  static pxBitmap Make(int32_t layout, int32_t width, int32_t height, const Bytes& pixels) {
    pxBitmap b = txCreateDummy(layout, width, height);
    EXPECT_NE(b, nullptr);
    if (b && (int32_t)pixels.size() == b->imagesize[0]) memcpy(b->image[0], pixels.data(), pixels.size());
    else ADD_FAILURE() << "pixel count does not match the layout";
    return b;
  }

  // A deterministic pattern of count bytes.
  static Bytes Pattern(size_t count, uint32_t seed = 1) {
    Bytes out(count);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& v : out) {
      x = x * 1664525u + 1013904223u;
      v = (uint8_t)(x >> 24);
    }
    return out;
  }

  static Bytes Level(const txBitmap* b, int32_t level = 0) {
    return Bytes(b->image[level], b->image[level] + b->imagesize[level]);
  }

  // Loads from an in-memory file through the memory I/O set.
  static pxBitmap LoadMemory(const Bytes& data, const char* name = "memory.img") {
    txInit(txMemoryFunctions());
    txMemoryAdd(name, data.data(), (int32_t)data.size());
    pxBitmap b = txLoad(name);
    int32_t code = errPeekLastError();
    txInit(nullptr);
    errSetLastError(code);
    return b;
  }

  fs::path dir_, previous_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  bool running_ = false;
};

// Little-endian byte writers for hand-made fixtures.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutText(Bytes& b, const char* text) {
  while (*text) b.push_back((uint8_t)*text++);
}
