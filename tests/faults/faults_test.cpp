// The whole program against broken surroundings: assets missing or damaged inside its
// pack, a damaged pack, no GL library, no sound device. Each run must end by itself
// with a failure code and a message that says what went wrong, and never crash.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "tests/support/show_run.h"

namespace {

using show_run::Outcome;
using show_run::ShowCopy;
namespace fs = std::filesystem;

// Preloads a shim; a sanitizer runtime would otherwise insist on being loaded first.
std::string Preload(const char* library) {
  return std::string("LD_PRELOAD=") + library +
         " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A failed start-up: it ended by itself, with a failure code and without a sanitizer report.
void ExpectCleanFailure(const Outcome& run) {
  EXPECT_GT(run.exitCode, 0) << run.output;
  EXPECT_FALSE(Contains(run.output, "Sanitizer")) << run.output;
  EXPECT_FALSE(Contains(run.output, "runtime error:")) << run.output;
}

// The stored offset and length of a pack entry, from the pack tool's listing; entries
// lie back to back after the 12-byte header, in catalogue order.
struct EntrySpan {
  long offset = 0;
  long length = 0;
};

EntrySpan FindEntry(const fs::path& pack, const std::string& name) {
  const std::string command = std::string("'") + VELMORA_PACK_TOOL + "' list '" + pack.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string listing;
  char buffer[4096];
  for (size_t got; pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) listing.append(buffer, got);
  if (pipe) pclose(pipe);
  std::istringstream lines(listing);
  long offset = 12;
  for (std::string entry, length, rest; lines >> entry >> length && std::getline(lines, rest);) {
    if (entry == name) return {offset, std::stol(length)};
    offset += std::stol(length);
  }
  return {};
}

void Overwrite(const fs::path& path, long offset, const std::string& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- assets missing or damaged -----------------------------------------------------------

// One asset of each kind the loader reads: a layer animation, a texture, a raw mesh dump.
struct Asset {
  const char* name;
  const char* message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Asset& value, std::ostream* out) { *out << value.name; }

class MissingAsset : public testing::TestWithParam<Asset> {};

TEST_P(MissingAsset, StopsWithAMessageNamingIt) {
  ShowCopy show;
  ASSERT_TRUE(show.Repack([&](const fs::path& files) { ASSERT_TRUE(fs::remove(files / GetParam().name)); }));
  const Outcome run = show.Run("-default");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectCleanFailure(run);
  EXPECT_TRUE(Contains(run.output, GetParam().message)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MissingAsset,
    testing::Values(Asset{"ostrel.ife", "Error!: File not found: ostrel.ife."},
                    Asset{"0000_Trumpet.vertex", "Error!: File not found: 0000_Trumpet.vertex."},
                    // The texture cache stops with its own words for any texture it cannot load.
                    Asset{"star.tga", "Error occoured ! Texture Loader Error. ( star.tga )"}),
    [](const testing::TestParamInfo<Asset>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(Faults, DamagedAnimationInThePackNamesFileAndLine) {
  ShowCopy show;
  ASSERT_TRUE(show.Repack([](const fs::path& files) {
    std::string text = ReadText(files / "bkg.ife");
    const size_t key = text.rfind("255 255 255 255");
    ASSERT_NE(key, std::string::npos);
    text.replace(key, 15, "255 255 zz 255");
    WriteText(files / "bkg.ife", text);
  }));
  const Outcome run = show.Run("-default");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectCleanFailure(run);
  EXPECT_TRUE(Contains(run.output, "Malformed layer animation bkg.ife, line 11: field 10 of the key line, \"zz\""))
      << run.output;
}

struct Soundtrack {
  const char* name;
  void (*damage)(const fs::path& music);
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Soundtrack& value, std::ostream* out) { *out << value.name; }

class DamagedSoundtrack : public testing::TestWithParam<Soundtrack> {};

TEST_P(DamagedSoundtrack, CannotBeLoaded) {
  ShowCopy show;
  ASSERT_TRUE(show.Repack([](const fs::path& files) { GetParam().damage(files / "music.ogg"); }));
  const Outcome run = show.Run("-default");
  ExpectCleanFailure(run);
  EXPECT_TRUE(Contains(run.output, "Unable to load music.")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedSoundtrack,
    testing::Values(Soundtrack{"NotVorbis",
                               [](const fs::path& music) {
                                 std::string noise(100000, '\0');
                                 for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 >> 3);
                                 WriteText(music, noise);
                               }},
                    Soundtrack{"CutInsideItsHeaders", [](const fs::path& music) { fs::resize_file(music, 3000); }},
                    Soundtrack{"Empty", [](const fs::path& music) { fs::resize_file(music, 0); }}),
    [](const testing::TestParamInfo<Soundtrack>& info) { return std::string(info.param.name); });

// ---- a damaged pack ----------------------------------------------------------------------

struct PackDamage {
  const char* name;
  void (*damage)(const fs::path& pack);
  const char* logged;    // the pack's own account, in the log
  const char* message;  // what the user is shown
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PackDamage& value, std::ostream* out) { *out << value.name; }

class DamagedPack : public testing::TestWithParam<PackDamage> {};

TEST_P(DamagedPack, FailsWithAClearErrorAndCodeOne) {
  ShowCopy show;
  GetParam().damage(show.Pack());
  const Outcome run = show.Run("-default -c");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectCleanFailure(run);
  EXPECT_TRUE(Contains(run.output, GetParam().logged)) << run.output;
  EXPECT_TRUE(Contains(run.output, GetParam().message)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedPack,
    testing::Values(
        // A pack that is there but refused stops the program with the pack's reason.
        PackDamage{"Signature", [](const fs::path& pack) { Overwrite(pack, 0, "JUNK"); },
                   "velmora.dat: not a pack file", "Error!: Damaged asset pack: "},
        PackDamage{"Truncated",
                   [](const fs::path& pack) { fs::resize_file(pack, fs::file_size(pack) / 2); },
                   "lies outside the file", "Error!: Damaged asset pack: "},
        PackDamage{"EntryData",
                   [](const fs::path& pack) {
                     const EntrySpan entry = FindEntry(pack, "title.ife");
                     ASSERT_GT(entry.length, 40);
                     Overwrite(pack, entry.offset + entry.length / 2, std::string(16, '\xA5'));
                   },
                   "velmora.dat: entry 'title.ife' holds a damaged compressed block", "Error!: "}),
    [](const testing::TestParamInfo<PackDamage>& info) { return std::string(info.param.name); });

// ---- the machine lacks something ---------------------------------------------------------

struct MissingLibrary {
  const char* name;
  const char* hidden;
  const char* logged;
  const char* message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MissingLibrary& value, std::ostream* out) { *out << value.name; }

class NoLibrary : public testing::TestWithParam<MissingLibrary> {};

TEST_P(NoLibrary, EndsWithItsMessage) {
  ShowCopy show;
  const Outcome run =
      show.Run("-default -c", Preload(VELMORA_HIDE_LIB_SHIM) + " VELMORA_HIDE_LIBS=" + GetParam().hidden);
  ExpectCleanFailure(run);
  EXPECT_TRUE(Contains(run.output, GetParam().logged)) << run.output;
  EXPECT_TRUE(Contains(run.output, GetParam().message)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NoLibrary,
    // The window manager starts first and is the first to load the GL library.
    testing::Values(MissingLibrary{"GL", "libGL.so.1", "! FATAL ERROR in WGL initialization.",
                                   "WM initialization error."},
                    MissingLibrary{"GLU", "libGLU.so.1", "lib (libGLU.so.1) not found.",
                                   "Sorry, OpenGL Utils lib not loaded. Please check your configuraion."}),
    [](const testing::TestParamInfo<MissingLibrary>& info) { return std::string(info.param.name); });

TEST(Faults, NoSoundDeviceEndsWithTheSoundSystemMessage) {
  ShowCopy show;
  // OpenAL Soft opens no device when the only backend it may use does not exist.
  const Outcome run = show.Run("-default", "ALSOFT_DRIVERS=no-such-backend");
  ExpectCleanFailure(run);
  EXPECT_TRUE(Contains(run.output, "Unable to initialise sound system.")) << run.output;
}

#ifdef VELMORA_SANITIZED
// The whole show in debug mode, its timeline pushed forward and back by the seek keys,
// with every sanitizer check on: it must end normally without a single report.
TEST(Faults, WholeShowWithSeeksUnderSanitizers) {
  ShowCopy show;
  const Outcome run = show.Run("-default -debug",
                               Preload(VELMORA_KEY_SHIM) +
                                   " VELMORA_SOAK_PASSES=1 VELMORA_SOAK_EVERY_MS=150 VELMORA_SOAK_FORWARD=85",
                               900);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_FALSE(Contains(run.output, "Sanitizer")) << run.output;
  EXPECT_FALSE(Contains(run.output, "runtime error:")) << run.output;
  EXPECT_TRUE(Contains(run.output, "soak: pass 1 ended at ")) << run.output;
  EXPECT_TRUE(Contains(run.output, "soak: done, 1 passes, ")) << run.output;
}
#endif

}  // namespace
