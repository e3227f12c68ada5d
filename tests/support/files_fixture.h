// A test runs the base library inside a fresh temporary working directory;
// whatever it mounted is released and every handle must be closed again.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/file.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/zlib.h"
#include "tests/support/file_text.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void WriteFile(const fs::path& path, const Bytes& data) { WriteText(path, std::string(data.begin(), data.end())); }

inline void WriteFile(const fs::path& path, const std::string& text) { WriteText(path, text); }

// Reads a whole open handle in chunks of `chunk` bytes.
inline std::string ReadAll(SYS_File_t* file, int32_t chunk = 7) {
  std::string text;
  std::vector<char> buffer(static_cast<size_t>(chunk));
  int32_t count;
  while ((count = SYS_FileRead(file, buffer.data(), chunk)) > 0) text.append(buffer.data(), size_t(count));
  return text;
}

// Reads `name` through the file system by name, or "<none>" when it does not open.
inline std::string ReadByName(const char* name) {
  SYS_File_t* file = SYS_FileOpen(name, 0);
  if (!file) return "<none>";
  std::string text = ReadAll(file);
  SYS_FileClose(file);
  return text;
}

// A compressed block of `data` made by the framework.
inline Bytes Block(const Bytes& data) {
  uint8_t* block = nullptr;
  int32_t length = 0;
  EXPECT_EQ(SYS_ZCompress(data.data(), int32_t(data.size()), &block, &length), 0);
  Bytes copy(block, block + length);
  SYS_MemFree(&block);
  return copy;
}

inline void Put32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

inline void Set32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

class FilesTest : public testing::Test {
 protected:
  // Extra command-line switches for the base library (program path is added).
  virtual std::vector<std::string> Switches() const { return {}; }

  void SetUp() override {
    char pattern[] = "/tmp/velmora-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    args_ = Switches();
    args_.insert(args_.begin(), "/opt/velmora/velmora");
    for (auto& arg : args_) argv_.push_back(arg.data());
    SYS_BaseInit(nullptr, int32_t(argv_.size()), argv_.data(), nullptr);
    openBefore_ = SYS_FileOpenCount();
  }

  void TearDown() override {
    SYS_FileUnmountAll();
    EXPECT_EQ(SYS_FileOpenCount(), openBefore_) << "a handle was left open";
    errSetCallback(nullptr);
    SYS_BaseDone();
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_, previous_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  int32_t openBefore_ = 0;
};

// A pack of raw entries built byte by byte, for names the pack writer refuses to write.
inline Bytes RawPack(const std::vector<std::pair<std::string, std::string>>& entries) {
  Bytes body, catalogue;
  for (const auto& [name, text] : entries) {
    Put32(catalogue, uint32_t(text.size()));
    Put32(catalogue, uint32_t(SYS_PACK_HEADER + body.size()));
    catalogue.push_back(0);
    catalogue.push_back(uint8_t(name.size()));
    catalogue.push_back(uint8_t(name.size() >> 8));
    catalogue.insert(catalogue.end(), name.begin(), name.end());
    body.insert(body.end(), text.begin(), text.end());
  }
  Bytes out = ToBytes(SYS_PACK_SIGNATURE);
  Put32(out, uint32_t(entries.size()));
  Put32(out, uint32_t(SYS_PACK_HEADER + body.size()));
  out.insert(out.end(), body.begin(), body.end());
  const Bytes block = Block(catalogue);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}
