// velmora-image: prints what the image loader sees in a file, and converts
// between the formats it writes, including TWX textures with mipmaps and DXT blocks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/image/TL.h"
#include "framework/image/dxt.h"
#include "tools/common/args.h"

namespace {

// Printed to stdout when help is asked for and to stderr after a usage error. The exit statuses it
// lists are the values of the enum below.
const char kUsage[] =
    "usage: velmora-image info FILE\n"
    "       velmora-image convert [--dxt1|--dxt5] [--no-mipmaps] IN OUT\n"
    "\n"
    "info     prints format, width, height, bits, levels and block code of FILE.\n"
    "convert  reads IN and writes OUT in the format of its extension:\n"
    "         .png, .tga, .jpg/.jpeg, .pnm/.ppm/.pgm, or .twx (DXT blocks with mipmaps;\n"
    "         DXT5 for images with alpha, DXT1 otherwise, unless --dxt1 or --dxt5 is given).\n"
    "         DDS and TWX inputs written to .twx keep their blocks as they are.\n"
    "Switches may be written with one or two dashes. FILE, IN and OUT may be absolute\n"
    "paths. Framework switches such as -v or -debug-tl (or /v) may be given as well.\n"
    "Exit status: 0 done, 1 bad input or failed write, 2 usage error.\n";

enum { kOk = 0, kBadInput = 1, kUsageError = 2 };

// The command line reduced to what the commands need. A fourcc of 0 means that no block code was
// asked for and ConvertToTwx picks one by the image's depth.
struct Options {
  std::vector<std::string> positional;
  uint32_t fourcc = 0;
  bool mipmaps = true;
  bool help = false;
};

Options OptionsFrom(const velmora::ToolArgs& args) {
  Options o;
  o.positional = args.Positional();
  o.help = args.Has("help") || args.Has("h");
  // With both switches given, DXT5 wins because it is tested last.
  if (args.Has("dxt1")) o.fourcc = TX_FOURCC_DXT1;
  if (args.Has("dxt5")) o.fourcc = TX_FOURCC_DXT5;
  o.mipmaps = !args.Has("no-mipmaps");
  return o;
}

// Takes the error code as an argument because callers read it before they free their bitmaps. It
// returns the exit status, so a command can end with "return Fail(...)".
int Fail(const char* what, const std::string& name, int32_t code) {
  fprintf(stderr, "velmora-image: %s %s: %s (error %d)\n", what, name.c_str(), errText(code), code);
  return kBadInput;
}

// Lower-cases the extension, so "Shot.PNG" gives "png". A dot before the last slash belongs to a
// folder name: "v1.2/shot" has no extension. Both slash styles are recognised.
std::string Extension(const std::string& name) {
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = (char)tolower((unsigned char)c);
  return ext;
}

// Covers the formats that can be written; -1 tells Run to refuse the output name.
int32_t FilterForExtension(const std::string& ext) {
  if (ext == "png") return TX_FILTER_PNG;
  if (ext == "tga") return TX_FILTER_TGA;
  if (ext == "jpg" || ext == "jpeg") return TX_FILTER_JPEG;
  if (ext == "pnm" || ext == "ppm" || ext == "pgm") return TX_FILTER_PNM;
  if (ext == "twx") return TX_FILTER_TWX;
  return -1;
}

// Switches as one group whether the loader hands DXT data over as blocks or decoded. It has to be
// called before txLoad, and each command sets the state it needs.
void SetDxtSupport(int32_t on) {
  txOptions(TX_OPT_KEEP_COMPRESSED, on);
  txOptions(TX_GL_DXT1, on);
  txOptions(TX_GL_DXT3, on);
  txOptions(TX_GL_DXT5, on);
}

int Info(const std::string& name) {
  SetDxtSupport(1);
  pxBitmap b = txLoad(name.c_str());
  if (!b) return Fail("cannot load", name, errPeekLastError());
  const char* format = txFilterDescription((uint32_t)b->filter);
  // Five bytes hold "none" and its terminator. The four bytes of a block code replace the letters
  // and leave the terminator in place.
  char block[5] = "none";
  if (b->fourcc) memcpy(block, &b->fourcc, 4);
  printf("format: %s\nwidth: %d\nheight: %d\nbits: %d\nlevels: %d\nblock: %s\n", format ? format : "unknown",
         b->width, b->height, b->bits, b->levels, block);
  txFree(&b);
  return kOk;
}

// Brings a decoded image to 24- or 32-bit colour in the given order, or to 8-bit grey
// when greyAllowed.
bool Normalise(pxBitmap b, int32_t order, bool greyAllowed) {
  // Returns false when a library call fails, and the caller then reads the error code. The 8-bit
  // expansion runs only where grey is not allowed, as for the DXT compressor.
  if (txNormalise(b, order) != 0) return false;
  return greyAllowed || b->bits != 8 || tx8to24(b) == 0;
}

// Blocks from the input go to the writer unchanged, so the block code and mipmap options affect
// only images that arrive decoded. Either way the result ends up in blocks, which is saved and
// freed once.
int ConvertToTwx(const Options& o, const std::string& in, const std::string& out) {
  SetDxtSupport(1);
  txOptions(TX_OPT_COLOUR_ORDER, TX_TYPE_RGB);
  pxBitmap b = txLoad(in.c_str());
  if (!b) return Fail("cannot load", in, errPeekLastError());
  pxBitmap blocks = nullptr;
  if (b->type == TX_TYPE_COMPRESSED) {
    // Ownership moves from b to blocks; clearing b leaves a single owner for the final txFree.
    blocks = b;
    b = nullptr;
    blocks->filter = TX_FILTER_DDS;  // the writer stores blocks as the DDS filter keeps them
  } else {
    if (!Normalise(b, TX_TYPE_RGB, false)) {
      int32_t code = errPeekLastError();
      txFree(&b);
      return Fail("cannot convert", in, code);
    }
    // An explicit choice wins. Otherwise 32 bits, meaning an alpha channel, select DXT5, and 24
    // bits select DXT1.
    uint32_t fourcc = o.fourcc ? o.fourcc : b->bits == 32 ? TX_FOURCC_DXT5 : TX_FOURCC_DXT1;
    blocks = dxtCompressBitmap(b, fourcc, o.mipmaps ? 1 : 0);
    // The error is read before txFree so that the clean-up cannot replace it. b is freed whether
    // or not the compression worked.
    int32_t code = errPeekLastError();
    txFree(&b);
    if (!blocks) return Fail("cannot compress", in, code);
  }
  int32_t result = txSave(TX_FILTER_TWX, out.c_str(), blocks);
  int32_t code = errPeekLastError();
  txFree(&blocks);
  return result == 0 ? kOk : Fail("cannot write", out, code);
}

int ConvertToImage(int32_t filter, const std::string& in, const std::string& out) {
  // Turns block support off, since the writers used here need decoded pixels.
  SetDxtSupport(0);
  txOptions(TX_OPT_COLOUR_ORDER, TX_TYPE_BGR);  // the writers take B, G, R(, A)
  pxBitmap b = txLoad(in.c_str());
  if (!b) return Fail("cannot load", in, errPeekLastError());
  bool ok = Normalise(b, TX_TYPE_BGR, true);
  // PNM files get 24-bit colour, so alpha is dropped before writing; 8-bit grey stays as it is.
  if (ok && filter == TX_FILTER_PNM && b->bits == 32) ok = tx32to24(b) == 0;
  if (!ok) {
    int32_t code = errPeekLastError();
    txFree(&b);
    return Fail("cannot convert", in, code);
  }
  b->type = TX_TYPE_BGR;
  int32_t result = txSave((uint32_t)filter, out.c_str(), b);
  // Read before the free, as in ConvertToTwx, so that Fail reports the save's own error.
  int32_t code = errPeekLastError();
  txFree(&b);
  return result == 0 ? kOk : Fail("cannot write", out, code);
}

int Run(const Options& o) {
  if (o.help) {
    fputs(kUsage, stdout);
    return kOk;
  }
  const std::vector<std::string>& p = o.positional;
  // The number of arguments must match the command exactly; anything else falls through to the
  // usage text.
  if (p.size() == 2 && p[0] == "info") return Info(p[1]);
  if (p.size() == 3 && p[0] == "convert") {
    // The output extension is checked before the input is loaded, so an unsupported target costs
    // no work and creates no file.
    int32_t filter = FilterForExtension(Extension(p[2]));
    if (filter < 0) {
      fprintf(stderr, "velmora-image: no writer for the extension of %s\n", p[2].c_str());
      return kUsageError;
    }
    return filter == TX_FILTER_TWX ? ConvertToTwx(o, p[1], p[2]) : ConvertToImage(filter, p[1], p[2]);
  }
  fputs(kUsage, stderr);
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  velmora::ToolArgs args;
  std::string error;
  // Parsing comes before the library's start-up, so a usage error returns with nothing to shut
  // down. Each false converts to 0, meaning that the switch takes no value.
  if (!args.Parse(argc, argv, {{"help", false}, {"h", false}, {"dxt1", false}, {"dxt5", false}, {"no-mipmaps", false}},
                  &error)) {
    fprintf(stderr, "velmora-image: %s\n%s", error.c_str(), kUsage);
    return kUsageError;
  }
  // The base library sees only the program name and its own switches. All image work lies between
  // this call and SYS_BaseDone.
  SYS_BaseInit(nullptr, args.FrameworkArgc(), args.FrameworkArgv(), nullptr);
  txInit(nullptr);
  int status = Run(OptionsFrom(args));
  SYS_BaseDone();
  return status;
}
