// The velmora-image tool: conversions, info output and exit codes.


#include "tests/support/command.h"
#include "tests/support/image_variants.h"

namespace {

// Drives the image converter through the shell and checks its exit status, its info text and the
// files it writes, which are read back with the framework's own loader. RunTool discards standard
// error, so the output holds standard output alone and can be compared exactly. The statuses
// expected throughout are 0 for success, 1 for a file that cannot be read and 2 for a wrong
// command line.
CommandRun RunTool(const std::string& args) {
  return RunCommand(std::string(VELMORA_IMAGE_TOOL) + " " + args + " 2>/dev/null");
}

}  // namespace

using ToolTest = ImageTest;

TEST_F(ToolTest, ConvertsAndReports) {
  pxBitmap b = txCreateDummy(2, 20, 12);
  b->type = TX_TYPE_BGR;
  Bytes pixels = Pattern((size_t)b->imagesize[0]);
  memcpy(b->image[0], pixels.data(), pixels.size());
  ASSERT_EQ(txSave(TX_FILTER_PNG, "in.png", b), 0);
  txFree(&b);

  EXPECT_EQ(RunTool("convert in.png out.tga").status, 0);
  EXPECT_EQ(RunTool("convert in.png out.twx").status, 0);
  CommandRun info = RunTool("info out.twx");
  EXPECT_EQ(info.status, 0);
  // Five levels follow from halving 20 x 12 down to one pixel: 20x12, 10x6, 5x3, 2x1, 1x1.
  EXPECT_EQ(info.out, "format: Z packed DDS (TWX)\nwidth: 20\nheight: 12\nbits: 32\nlevels: 5\nblock: DXT5\n");
  EXPECT_EQ(RunTool("convert --dxt1 --no-mipmaps in.png one.twx").status, 0);
  EXPECT_NE(RunTool("info one.twx").out.find("levels: 1\nblock: DXT1"), std::string::npos);

  pxBitmap tga = txLoad("out.tga");
  ASSERT_NE(tga, nullptr);
  EXPECT_EQ(Level(tga), pixels);
  txFree(&tga);
}

TEST_F(ToolTest, ExitCodes) {
  WriteBytes("junk.png", {'j', 'u', 'n', 'k'});
  EXPECT_EQ(RunTool("--help").status, 0);
  EXPECT_EQ(RunTool("info missing.png").status, 1);
  EXPECT_EQ(RunTool("info junk.png").status, 1);
  EXPECT_EQ(RunTool("convert junk.png out.png").status, 1);
  EXPECT_EQ(RunTool("").status, 2);
  EXPECT_EQ(RunTool("info").status, 2);
  // The input is junk too, which alone would give 1 as above; status 2 shows that the unsupported
  // output type is reported ahead of it.
  EXPECT_EQ(RunTool("convert junk.png out.gif").status, 2);
  EXPECT_EQ(RunTool("--frobnicate info junk.png").status, 2);
}

TEST_F(ToolTest, ConvertsCommonFilesGivenByAbsolutePaths) {
  std::vector<ConversionCase> cases = ConversionCases();
  // Each case carries a function that builds the file's bytes, plus the bit depth and pixels
  // expected after conversion to PNG.
  cases.push_back({"run-length TGA", [] { return RleTga(KnownBgra(), 32, false); }, 32, KnownBgra()});
  cases.push_back({"ASCII PNM", [] {
                     std::string text = AsciiPnm(Channels(KnownBgra(), {2, 1, 0}), true, 255);
                     return Bytes(text.begin(), text.end());
                   },
                   24, KnownBgr()});
  cases.push_back({"32-bit BMP with bit fields", [] { return Bmp({124, 32, true, 3, 0, 0}); }, 32, KnownBgra()});
  for (const ConversionCase& c : cases) {
    const std::string in = (dir_ / "in.img").string(), out = (dir_ / "out.png").string();
    WriteBytes(in, c.file());
    // Without this, a conversion that wrote nothing could pass on the previous case's picture.
    fs::remove(out);
    CommandRun info = RunTool("info " + in);
    EXPECT_EQ(info.status, 0) << c.what;
    EXPECT_NE(info.out.find("width: 5\nheight: 3\n"), std::string::npos) << c.what << ": " << info.out;
    ASSERT_EQ(RunTool("convert " + in + " " + out).status, 0) << c.what;
    pxBitmap back = txLoad(out.c_str());
    ASSERT_NE(back, nullptr) << c.what;
    EXPECT_EQ(back->bits, c.bits) << c.what;
    EXPECT_EQ(Level(back), c.bgr) << c.what;
    txFree(&back);
  }
}

TEST_F(ToolTest, AbsolutePathsBesideSlashSwitches) {
  const std::string missing = (dir_ / "missing.png").string();
  EXPECT_EQ(RunTool("info " + missing).status, 1);  // a path that fails to load, not a usage error
  fs::create_directory("v");
  pxBitmap b = txCreateDummy(3, 4, 4);
  b->type = TX_TYPE_BGR;
  ASSERT_EQ(txSave(TX_FILTER_PNG, "v/g.png", b), 0);
  txFree(&b);
  // These absolute paths contain "/v" as a folder, the same text as the switch used below, so they
  // show that a path is not mistaken for it.
  const std::string in = (dir_ / "v" / "g.png").string(), out = (dir_ / "v" / "g.tga").string();
  // "/v" names no file here: it is the framework's verbose switch, which writes debug.log.
  CommandRun info = RunTool("/v info " + in);
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("width: 4"), std::string::npos);
  EXPECT_TRUE(fs::exists("debug.log"));
  EXPECT_EQ(RunTool("convert " + in + " " + out + " -v").status, 0);
  EXPECT_TRUE(fs::exists("v/g.tga"));
}
