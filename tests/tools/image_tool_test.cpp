// The velmora-image tool: conversions, info output and exit codes.
#include <sys/wait.h>

#include <cstdio>

#include "tests/support/image_fixture.h"

namespace {

struct Result {
  int status;
  std::string out;
};

Result RunTool(const std::string& args) {
  std::string command = std::string(VELMORA_IMAGE_TOOL) + " " + args + " 2>/dev/null";
  Result r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) r.out += buffer;
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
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
  Result info = RunTool("info out.twx");
  EXPECT_EQ(info.status, 0);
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
  EXPECT_EQ(RunTool("convert junk.png out.gif").status, 2);
  EXPECT_EQ(RunTool("--frobnicate info junk.png").status, 2);
}
