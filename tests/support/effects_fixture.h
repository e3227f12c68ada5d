// Shared pieces of the effect-project tests: the base library in a fresh folder, project
// files written byte by byte as the format describes them, and a check that nothing was
// left allocated or open.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/file.h"
#include "framework/base/mem.h"
#include "tests/support/base_run.h"

// Little-endian bytes, appended field by field.
class Bytes {
 public:
  Bytes& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& u8(uint8_t v) {
    data_.push_back(v);
    return *this;
  }
  Bytes& fill(size_t count, uint8_t value) {
    data_.insert(data_.end(), count, value);
    return *this;
  }
  // A short string in a 256-byte field; the bytes after its characters hold `padding`.
  Bytes& shortString(std::string_view text, uint8_t padding = 0) {
    u8(static_cast<uint8_t>(text.size()));
    data_.insert(data_.end(), text.begin(), text.end());
    return fill(255 - text.size(), padding);
  }
  const std::vector<uint8_t>& data() const { return data_; }
  std::string text() const { return std::string(data_.begin(), data_.end()); }

 private:
  std::vector<uint8_t> data_;
};

struct KeyFields {
  int32_t start, end;
  uint8_t ease;
  int32_t from, mid, to;
};

// Appends a key record whose unused bytes hold `padding`.
inline void AppendKey(Bytes* b, const KeyFields& k, uint8_t padding = 0) {
  b->i32(k.start).i32(k.end).u8(k.ease).fill(3, padding).i32(k.from).i32(k.mid).i32(k.to);
}

// Appends an operator record with the given parameter bytes (the rest 0).
inline void AppendOperator(Bytes* b, int32_t type, int32_t target, std::vector<std::pair<int, uint8_t>> params,
                           uint32_t keyPointer, int32_t keycount, std::string_view name, uint8_t padding = 0) {
  uint8_t p[32] = {};
  for (auto [offset, value] : params) p[offset] = value;
  b->i32(type).i32(target);
  for (uint8_t v : p) b->u8(v);
  b->i32(static_cast<int32_t>(keyPointer)).i32(keycount).shortString(name, padding);
}

// The base library in a fresh temporary folder; at the end, every tracked block and file
// handle that a test made must be gone.
class EffectsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    run_ = std::make_unique<BaseRun>(std::vector<std::string>{});
    blocks_ = SYS_MemCount(nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(SYS_MemCount(nullptr), blocks_) << "tracked blocks left behind";
    EXPECT_EQ(SYS_FileOpenCount(), 0) << "files left open";
    run_.reset();
    dir_.reset();
  }
  static void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteText(name, std::string(bytes.begin(), bytes.end()));
  }
  static std::vector<uint8_t> ReadBytes(const std::string& name) {
    std::string text = ReadText(name);
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  const std::filesystem::path& dir() const { return dir_->path(); }

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<BaseRun> run_;
  int32_t blocks_ = 0;
};
