// Reading and evaluating layer animations: line reader, key-line fields, the parser with
// its error messages, and the key interpolation. Nothing here touches GL.
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "framework/base/file.h"
#include "framework/base/log.h"
#include "runtime/draw.h"
#include "runtime/ife/ife.h"

namespace {

constexpr int kKeyFields = 11;

// Bytes are compared unsigned, so characters above 127 count as text and not as negative values
// below the limit of 32.
std::string_view Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<uint8_t>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<uint8_t>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

// from_chars does not accept a leading plus, so one is dropped first. The end check refuses
// trailing characters: "12a" fails although 12 was read.
bool ParseInteger(std::string_view text, int64_t* value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// An empty field reads as 0; anything else must be a finite decimal number.
bool ParseReal(std::string_view text, double* value) {
  *value = 0;
  if (text.empty()) return true;
  if (text[0] == '+') text.remove_prefix(1);
  // A lone "+" is an error, unlike the empty field accepted above.
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // from_chars also reads "inf" and "nan", which the last test turns away.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// Counts one field more than there are spaces, the same split IfeWord makes: "1  2" has three
// fields, the middle one empty.
int32_t FieldCount(std::string_view line) {
  if (line.empty()) return 0;
  int32_t count = 1;
  for (char c : line) count += c == ' ';
  return count;
}

// Reads the numbered lines of one file and reports the first problem.
class IfeReader {
 public:
  // The reader keeps all three pointers without owning them, so they must outlive it.
  IfeReader(SYS_File_t* file, const char* name, std::string* error) : file_(file), name_(name), error_(error) {}

  bool Line(ShortString* line, const char* what) {
    if (IfeReadLine(file_, line, &lineNumber_)) return true;
    // The message already names the last line read, so Fail is told not to add a line number.
    return Fail("the file ends after line " + std::to_string(lineNumber_) + " where " + what + " is expected",
                false);
  }

  // Both bounds are inclusive. The value is stored before the range check, so it may be out of
  // range when the answer is false.
  bool Integer(const char* what, int64_t min, int64_t max, int64_t* value) {
    ShortString line;
    if (!Line(&line, what)) return false;
    if (!ParseInteger(line.view(), value))
      return Fail(std::string(what) + " \"" + std::string(line.view()) + "\" is not a whole number");
    if (*value < min || *value > max)
      return Fail(std::string(what) + " " + std::to_string(*value) + " is outside " + std::to_string(min) + ".." +
                  std::to_string(max));
    return true;
  }

  bool Key(ife_keys* key) {
    ShortString line;
    if (!Line(&line, "a key line")) return false;
    std::string_view text = line.view();
    // Fields past the eleventh are ignored.
    if (FieldCount(text) < kKeyFields)
      return Fail("the key line \"" + std::string(text) + "\" has fewer than 11 fields");
    double v[kKeyFields];
    for (int n = 0; n < kKeyFields; ++n) {
      std::string_view field = IfeWord(text, n + 1);
      if (!ParseReal(field, &v[n]))
        return Fail("field " + std::to_string(n + 1) + " of the key line, \"" + std::string(field) +
                    "\", is not a number");
    }
    // Halves round to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives
    // 4.
    double time = std::nearbyint(v[0]), easing = std::nearbyint(v[3]);
    // Checked while still a double, because converting an out-of-range double to an integer is
    // undefined. The easing code later keeps only its low byte, so 257 acts as 1.
    if (time < INT32_MIN || time > INT32_MAX) return Fail("the key time is out of range");
    if (easing < INT32_MIN || easing > INT32_MAX) return Fail("the easing code is out of range");
    *key = ife_keys{static_cast<int32_t>(time),
                    static_cast<float>(v[1]),
                    static_cast<float>(v[2]),
                    static_cast<uint8_t>(static_cast<int32_t>(easing)),
                    static_cast<float>(v[4]),
                    static_cast<float>(v[5]),
                    static_cast<float>(v[6]),
                    static_cast<float>(v[7]),
                    static_cast<float>(v[8]),
                    static_cast<float>(v[9]),
                    static_cast<float>(v[10])};
    return true;
  }

  // Answers false so that callers can report and leave in one return statement.
  bool Fail(const std::string& why, bool withLine = true) {
    *error_ = std::string("Malformed layer animation ") + name_;
    if (withLine) *error_ += ", line " + std::to_string(lineNumber_);
    *error_ += ": " + why + ".";
    return false;
  }

 private:
  SYS_File_t* file_;
  const char* name_;
  std::string* error_;
  int32_t lineNumber_ = 0;
};

// A layer in file order: name and second text, then its texture (through the hook, when
// there is one), then the rest.
bool ParseLayer(IfeReader& reader, ife_layer* layer, const IfeLayerHook& hook, std::string* error) {
  int64_t keyCount = 0, blend = 0;
  if (!reader.Line(&layer->name, "a layer name") || !reader.Line(&layer->text2, "the layer's second text"))
    return false;
  // The hook writes the whole message itself, so Fail is not called here. Since it runs before the
  // remaining lines are read, a texture problem is reported ahead of a mistake further down the
  // layer.
  if (hook && !hook(layer, error)) return false;
  if (!reader.Line(&layer->text3, "the layer's third text") ||
      !reader.Integer("the key count", 0, kIfeMaxKeys, &keyCount) ||
      !reader.Integer("the blend mode", INT32_MIN, INT32_MAX, &blend))
    return false;
  // Only the low byte is kept: 258 becomes 2 and -1 becomes 255.
  layer->blend = static_cast<uint8_t>(blend & 0xff);
  layer->keyCount = static_cast<int32_t>(keyCount);
  if (keyCount == 0) return true;
  // The limit on the key count keeps the byte size well within 32 bits. The layer owns the block
  // at once, so a bad key line leaves it for IfeParse to free.
  layer->keys = static_cast<ife_keys*>(
      DemoMemGet(static_cast<int32_t>(keyCount * sizeof(ife_keys)), "Animation keys for interface"));
  if (!layer->keys) return reader.Fail("no memory for the keys");
  for (int32_t k = 0; k < layer->keyCount; ++k)
    if (!reader.Key(&layer->keys[k])) return false;
  return true;
}

}  // namespace

bool IfeReadLine(SYS_File_t* file, ShortString* dest, int32_t* lineNumber) {
  char buffer[kIfeLineBuffer];
  for (;;) {
    if (!SYS_FileGetStr(file, buffer, sizeof buffer)) return false;
    if (lineNumber) ++*lineNumber;
    // Tested before trimming, so a "#" after a space is ordinary text. Comments have been counted
    // by now, which keeps error messages in step with the file. Blank lines are not skipped; they
    // come back as empty text.
    if (buffer[0] == '#') continue;
    size_t length = strlen(buffer);
    // The length test guards the index below it. A last line without a newline gets one in the log
    // only.
    if (length == 0 || buffer[length - 1] != '\n') {
      std::string logged(buffer, length);
      logged.push_back('\n');
      SYS_DbgLog(logged.c_str());
    } else {
      SYS_DbgLog(buffer);
    }
    *dest = ShortString(Trim(std::string_view(buffer, length)));
    return true;
  }
}

// Walks the fields from the left. In "5  7" field 2 is empty, field 3 is "7", and for field 4 the
// start is 5, past the size of 4, so the result is empty. The view points into the line's own
// text.
std::string_view IfeWord(std::string_view line, int32_t n) {
  size_t start = 0;
  std::string_view field;
  for (int32_t i = 0; i < n; ++i) {
    if (start > line.size()) return {};
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    field = line.substr(start, end - start);
    start = end + 1;
  }
  return Trim(field);
}

int32_t IfeParse(SYS_File_t* file, const char* name, ife_interface* dest, std::string* error,
                 const IfeLayerHook& hook) {
  *dest = ife_interface{0, 0, nullptr};
  IfeReader reader(file, name ? name : "", error);
  int64_t layerCount = 0, header2 = 0;
  if (!reader.Integer("the layer count", 0, kIfeMaxLayers, &layerCount) ||
      !reader.Integer("the second header value", INT32_MIN, INT32_MAX, &header2))
    return -1;
  ife_interface result{static_cast<int32_t>(layerCount), static_cast<int32_t>(header2), nullptr};
  if (layerCount > 0) {
    result.layers =
        static_cast<ife_layer*>(DemoMemGet(static_cast<int32_t>(layerCount * sizeof(ife_layer)), "Interface layers"));
    if (!result.layers) {
      reader.Fail("no memory for the layers");
      return -1;
    }
    // Gives each layer null keys and a zero count before any is read, so IfeFree can walk the
    // whole array even when the first layer fails.
    std::uninitialized_value_construct_n(result.layers, layerCount);
  }
  for (int32_t i = 0; i < result.layerCount; ++i) {
    if (!ParseLayer(reader, &result.layers[i], hook, error)) {
      // Frees memory only. Textures the hook loaded are given back by IfeLoadChecked from its own
      // list, and dest is still empty from the start.
      IfeFree(&result);
      return -1;
    }
  }
  *dest = result;
  return 0;
}

// Keys go before the layer array that holds their pointers. Textures are not released here;
// IfeRelease does that first.
void IfeFree(ife_interface* ife) {
  if (!ife) return;
  for (int32_t i = 0; ife->layers && i < ife->layerCount; ++i) DemoMemFree(&ife->layers[i].keys);
  DemoMemFree(&ife->layers);
  *ife = ife_interface{0, 0, nullptr};
}

bool IfeEvaluate(const ife_layer& layer, float time, IfeValues* out) {
  int32_t n = layer.keyCount;
  if (n <= 0 || !layer.keys) return false;
  const ife_keys* keys = layer.keys;
  // from: the last key at or before the time; to: the first key at or after it.
  int32_t from = 0, to = n - 1;
  double t = time;
  // One pass runs two searches, upward for from and downward for to. With keys at 0, 100 and 200,
  // time 150 gives keys 1 and 2; time 100 gives key 1 twice. Before the first key or after the
  // last, both land on that end key and its values hold. This relies on keys in ascending time.
  for (int32_t k = 0; k < n; ++k) {
    if (t >= keys[k].time) from = k;
    if (t <= keys[n - 1 - k].time) to = n - 1 - k;
  }
  double f = 0;
  // Subtracted as doubles, since two 32-bit times can differ by more than 32 bits hold.
  double span = static_cast<double>(keys[to].time) - keys[from].time;
  // Two keys sharing the time give a zero span; f then stays 0 and the later key's values are
  // used.
  if (from != to && span != 0) f = (t - keys[from].time) / span;
  const ife_keys& a = keys[from];
  const ife_keys& b = keys[to];
  // The earlier key's easing shapes the whole stretch. Halfway from 0 to 100, sine-out gives about
  // 70.7, sine-in about 29.3, and other codes 50.
  auto ease = [&](float va, float vb) -> float {
    double d = static_cast<double>(vb) - va;
    switch (a.easing) {
      case kEaseSineOut:
        return static_cast<float>(va + d * std::sin(f * M_PI / 2));
      case kEaseSineIn:
        return static_cast<float>(va + d * (1 - std::sin(f * M_PI / 2 + M_PI / 2)));
      default:
        return static_cast<float>(va + d * f);
    }
  };
  *out = IfeValues{ease(a.angle, b.angle), ease(a.x, b.x),         ease(a.y, b.y),
                   ease(a.width, b.width), ease(a.height, b.height), ease(a.red, b.red),
                   ease(a.green, b.green), ease(a.blue, b.blue),     ease(a.alpha, b.alpha)};
  return true;
}
