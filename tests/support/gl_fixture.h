// GL tests of the texture manager and the texture cache: the base library in a fresh
// directory with the log on, the window manager and one shown window whose context is
// current (SDL's offscreen driver when there is no display), and the demo's GL units.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/main.h"
#include "framework/image/TL.h"
#include "framework/image/filters.h"
#include "framework/window/WM.h"

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char pattern[] = "/tmp/velmora-gl-XXXXXX";
    dir_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    for (auto& arg : args_) argv_.push_back(arg.data());
    SYS_BaseInit(nullptr, (int32_t)argv_.size(), argv_.data(), nullptr);
    txSettings = txSettings_t();
    txInit(nullptr);
    ASSERT_EQ(wmInit(), 0);
    window_ = wmNewWindow(0, 0, 64, 64);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(wmShowWindow(window_), 0);
  }
  void TearDown() override {
    if (window_) wmDestroyWindow(window_);
    wmDone();
    SYS_BaseDone();
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Log() const {
    std::ifstream in(dir_ / "debug.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Writes a width x height 24-bit TGA image of one grey value.
  static void WriteTga(const char* name, int32_t width, int32_t height, uint8_t value = 128) {
    pxBitmap b = txCreateDummy(0, width, height);
    for (int32_t i = 0; i < b->imagesize[0]; i++) b->image[0][i] = value;
    ASSERT_EQ(txSave(TX_FILTER_TGA, name, b), 0);
    txFree(&b);
  }

  // Writes a DDS file of DXT1 blocks with mipmaps down to 1x1.
  static void WriteDds(const char* name, uint32_t size, uint32_t levels) {
    std::vector<uint8_t> file(128, 0);
    memcpy(file.data(), "DDS ", 4);
    memcpy(file.data() + 12, &size, 4);
    memcpy(file.data() + 16, &size, 4);
    memcpy(file.data() + 28, &levels, 4);
    memcpy(file.data() + 84, "DXT1", 4);
    for (uint32_t i = 0; i < levels; i++) {
      uint32_t s = size >> i < 4 ? 4 : size >> i;
      file.resize(file.size() + (size_t)(s / 4) * (s / 4) * 8, 0x5A);
    }
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), (std::streamsize)file.size());
  }

  std::filesystem::path dir_, previous_;
  std::vector<std::string> args_ = {"/opt/velmora/velmora", "-v", "-debug-tm"};
  std::vector<char*> argv_;
  wm_window_t* window_ = nullptr;
};
