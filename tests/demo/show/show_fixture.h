// A small but complete set of show assets written as loose files into a temporary
// directory, and a test base that starts the demo's units headless, opens the demo window
// at a chosen size, loads the assets and reads frames back.
#pragma once
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demo/assets.h"
#include "demo/scenes/scenes.h"
#include "demo/timeline.h"
#include "framework/image/TL.h"
#include "framework/window/WM.h"
#include "runtime/binding.h"
#include "runtime/capture.h"
#include "runtime/gl.h"
#include "runtime/glu.h"
#include "runtime/texcache.h"
#include "runtime/window.h"
#include "tests/support/base_run.h"

namespace show_fixture {

inline std::string Key(int32_t time, float x, float y, float w, float h, int r, int g, int b, int a,
                       int easing = 0, float angle = 0) {
  char line[256];
  snprintf(line, sizeof line, "%d %g %g %d %g %g %g %d %d %d %d", time, x, y, easing, angle, w, h, r, g, b, a);
  return line;
}

struct Layer {
  std::string name;
  int blend;
  std::vector<std::string> keys;
};

inline std::string IfeText(const std::vector<Layer>& layers) {
  std::string text = std::to_string(layers.size()) + "\n0\n";
  for (const Layer& layer : layers) {
    text += layer.name + "\nsecond\nthird\n" + std::to_string(layer.keys.size()) + "\n" +
            std::to_string(layer.blend) + "\n";
    for (const std::string& key : layer.keys) text += key + "\n";
  }
  return text;
}

// A plain quad of one colour (the full 1280x720 space by default).
inline std::string SolidIfe(int r, int g, int b, int a = 255, int blend = 0, float x = 640, float y = 360,
                            float w = 1280, float h = 720) {
  return IfeText({{"white.tga", blend, {Key(0, x, y, w, h, r, g, b, a)}}});
}

inline void WriteTga(const std::filesystem::path& path, int32_t size, uint8_t grey) {
  pxBitmap bitmap = txCreateDummy(TX_TYPE_BGR, size, size);
  ASSERT_NE(bitmap, nullptr);
  for (int32_t i = 0; i < size * size; ++i) {
    int32_t x = i % size, y = i / size;
    uint8_t* p = bitmap->image[0] + 3 * i;
    p[0] = grey, p[1] = static_cast<uint8_t>(grey ^ (x * 8)), p[2] = static_cast<uint8_t>(grey ^ (y * 8));
  }
  ASSERT_EQ(txSave(TX_FILTER_TGA, path.c_str(), bitmap), 0);
  txFree(&bitmap);
}

inline void WriteBytes(const std::filesystem::path& path, const void* data, size_t size) {
  WriteText(path, std::string(static_cast<const char*>(data), size));
}

// A UV sphere: vertices on the sphere, normals pointing out, two triangles per cell.
inline void WriteSphere(const std::filesystem::path& dir, const std::string& mesh, float radius, int stacks,
                        int slices, float centreZ = 0) {
  std::vector<float> vertices, normals;
  std::vector<int32_t> faces;
  for (int i = 0; i <= stacks; ++i) {
    double theta = M_PI * i / stacks;
    for (int j = 0; j <= slices; ++j) {
      double phi = 2 * M_PI * j / slices;
      double n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
      for (double c : n) normals.push_back(static_cast<float>(c)), vertices.push_back(static_cast<float>(c * radius));
      vertices.back() += centreZ;
    }
  }
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      int32_t a = i * (slices + 1) + j, b = a + slices + 1;
      faces.insert(faces.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  WriteBytes(dir / ("0000_" + mesh + ".face"), faces.data(), faces.size() * 4);
  WriteBytes(dir / ("0000_" + mesh + ".vertex"), vertices.data(), vertices.size() * 4);
  WriteBytes(dir / ("0000_" + mesh + ".vertexnormal"), normals.data(), normals.size() * 4);
}

// Where the gun of banner row r sits in the 1280x720 space.
inline float GunX(int r) { return 100 + 150.0f * r; }
constexpr float kGunY = 100;
// The one banner cell with a bullet: row 0, column 100.
constexpr int kBulletColumn = 100;

// Every file of the load list (no soundtrack): transparent layer animations except the
// ones the tests look at, small textures, raw images and sphere meshes.
inline void WriteFixtureAssets(const std::filesystem::path& dir) {
  int count = 0;
  const char* const* names = DemoAssetNames(&count);
  for (int i = 0; i < count; ++i) {
    std::string name = names[i];
    if (name.ends_with(".ife")) WriteText(dir / name, SolidIfe(255, 255, 255, 0, 2));
  }
  WriteText(dir / "loading.ife", SolidIfe(90, 90, 90, 255, 0, 640, 360, 320, 40));
  // Fades from transparent at 0 to opaque white at 1000, like the show's own.
  WriteText(dir / "whitefadein.ife",
            IfeText({{"white.tga", 2, {Key(0, 640, 360, 1280, 720, 255, 255, 255, 0),
                                       Key(1000, 640, 360, 1280, 720, 255, 255, 255, 255)}}}));
  WriteText(dir / "endpart.ife", SolidIfe(200, 200, 200));
  WriteText(dir / "bkg.ife", SolidIfe(0, 0, 64));
  WriteText(dir / "intro.ife", SolidIfe(255, 0, 0, 255, 0, 640, 540, 1280, 360));  // the upper half
  WriteText(dir / "title.ife", IfeText({{"star.tga", 2, {Key(0, 640, 360, 64, 64, 255, 255, 255, 0)}}}));
  WriteText(dir / "h_blur.ife", IfeText({{"BUF0.JPG", 0, {Key(0, 640, 360, 1280, 720, 255, 255, 255, 255)}}}));
  WriteText(dir / "v_blur.ife", IfeText({{"BUF0.JPG", 2, {Key(0, 640, 360, 1280, 720, 255, 255, 255, 96)}}}));
  for (int r = 0; r < 8; ++r)
    WriteText(dir / ("gun" + std::to_string(r) + ".ife"), SolidIfe(0, 255, 0, 255, 0, GunX(r), kGunY, 60, 60));
  WriteTga(dir / "star.tga", 16, 255);
  WriteTga(dir / "envmap.tga", 32, 200);
  WriteTga(dir / "envmap2.tga", 32, 160);
  WriteTga(dir / "gunbulletkicsi.tga", 8, 255);
  std::vector<uint8_t> sax(8192), greets(8192, 0);
  for (int i = 0; i < 8192; ++i) sax[i] = static_cast<uint8_t>(i * 7);
  greets[kBulletColumn] = 1;
  WriteBytes(dir / "sax.raw", sax.data(), sax.size());
  WriteBytes(dir / "greets.raw", greets.data(), greets.size());
  WriteSphere(dir, "Body", 10, 6, 8, 31);  // at the height the camera looks at
  WriteSphere(dir, "Loft_NURBS", 100, 2, 4);
  WriteSphere(dir, "Trumpet", 20, 6, 8);
  WriteSphere(dir, "lPinkyToe2", 5, 4, 6);
  WriteSphere(dir, "HyperNURBS", 150, 4, 6);
}

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Keeps every shared object loaded now (the GL driver among them) until the process ends,
// so that the leak checker can still name the driver's own allocations at exit.
inline void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

inline void PrintTo(const Rgb& c, std::ostream* out) { *out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")"; }

// The base library and the demo's units (window manager, GL and GLU) run once for the
// whole test program (see environment.cpp); each test gets a fresh working directory with
// the fixture assets and opens the demo window at a chosen size, headless.
class ShowTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    ResetRunState();
    WriteFixtureAssets(dir_->path());
  }
  void TearDown() override {
    if (demoWindow) CloseDemoWindow();
    demoSetupDialog = nullptr;
    dir_.reset();
  }

  static int32_t& WantedWidth() { static int32_t width = 640; return width; }
  static int32_t& WantedHeight() { static int32_t height = 360; return height; }
  // Windowed at the wanted size, without vertical sync and sound.
  static int32_t FixedDialog() {
    demoSettings = {WantedWidth(), WantedHeight(), 0, 0, 1, 0};
    return 0;
  }

  void OpenWindow(int32_t width, int32_t height) {
    WantedWidth() = width;
    WantedHeight() = height;
    demoSetupDialog = FixedDialog;
    OpenShowWindow();
    ASSERT_NE(demoWindow, nullptr);
    PinLoadedLibraries();
    wmProcessEvents();
  }
  void OpenAndLoad(int32_t width, int32_t height) {
    OpenWindow(width, height);
    PrepareShow();
  }

  // Draws the frame at the time and collects the GL errors it raised.
  std::vector<GLenum> Draw(int32_t ms) {
    DrawShowFrame(ms);
    // VELMORA_SHOW_DUMP=DIR keeps every drawn frame as DIR/<ms>.png for a look.
    if (const char* dump = std::getenv("VELMORA_SHOW_DUMP")) {
      std::filesystem::create_directories(dump);
      SaveFramePng((std::filesystem::path(dump) / (std::to_string(ms) + ".png")).c_str(), screenWidth, screenHeight);
    }
    std::vector<GLenum> errors;
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR && errors.size() < 16;) errors.push_back(e);
    return errors;
  }
  std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> pixels(static_cast<size_t>(screenWidth) * screenHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // Pixel (x, y) of the frame, y counted from the bottom.
  Rgb Pixel(int32_t x, int32_t y) {
    uint8_t p[3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // The pixel under a point of the 1280x720 space, for a 16:9 window.
  Rgb At(float x, float y) {
    return Pixel(static_cast<int32_t>(x * screenWidth / 1280), static_cast<int32_t>(y * screenHeight / 720));
  }

  const std::filesystem::path& Dir() const { return dir_->path(); }

 private:
  std::unique_ptr<TempDir> dir_;
};

}  // namespace show_fixture
