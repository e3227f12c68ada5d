// The JSON form of effect projects (described in json.h): writing records as text, and
// reading text into records with the line of every field kept for the error messages.
#include "engine/effects/json.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/effects/operators.h"
#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/mem.h"

namespace {

// Written with the fields in the order of the format; read into sorted objects, whose
// lookups stay fast whatever the source holds.
using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

constexpr int64_t kMaxByte = 255;
constexpr int64_t kMaxWord = 65535;
// 64 << 20 is 67108864 bytes. The limit is applied when a file is read; text handed straight to
// VqxFromJson is not measured against it.
constexpr int32_t kMaxJsonBytes = 64 << 20;
constexpr int32_t kReadChunk = 1 << 16;
constexpr size_t kOneLineWidth = 160;
constexpr size_t kMaxNesting = 16;  // the format needs five levels

// ---- Parameter shapes ----

// One number of a parameter: its name inside the parameter (none for a plain number or a
// colour component), its byte offset from the parameter's first byte, and its width.
struct Component {
  // Must be set for each component of a kObject shape, because writer and reader both use it as
  // the JSON key there.
  const char* name;
  uint8_t offset;
  bool word;
};

// How a parameter's value looks in JSON. paramJson and readParam both switch on it and handle
// kObject after the switch, so a new shape needs a branch in both.
enum class Shape { kNumber, kArray, kObject, kText };

constexpr Component kByte[] = {{nullptr, 0, false}};
constexpr Component kWord[] = {{nullptr, 0, true}};
constexpr Component kColour[] = {{nullptr, 0, false}, {nullptr, 1, false}, {nullptr, 2, false}};
constexpr Component kBuffers[] = {
    {"colour", 0, false}, {"depth", 1, false}, {"accum", 2, false}, {"stencil", 3, false}};
constexpr Component kRect[] = {{"x", 0, true}, {"y", 2, true}, {"width", 4, true}, {"height", 6, true}};

// Has to agree with componentsOf for every kind: a kNumber uses only the first component, and a
// kObject needs named ones. VQX_PARAM_OBJECT takes the default here, as it is a plain number, and
// differs only by being a word wide.
Shape shapeOf(VqxParamKind kind) {
  switch (kind) {
    case VQX_PARAM_COLOUR: return Shape::kArray;
    case VQX_PARAM_BUFFERS:
    case VQX_PARAM_RECT: return Shape::kObject;
    case VQX_PARAM_FILE: return Shape::kText;
    default: return Shape::kNumber;
  }
}

std::span<const Component> componentsOf(VqxParamKind kind) {
  switch (kind) {
    case VQX_PARAM_COLOUR: return kColour;
    case VQX_PARAM_BUFFERS: return kBuffers;
    case VQX_PARAM_RECT: return kRect;
    case VQX_PARAM_OBJECT: return kWord;
    default: return kByte;
  }
}

// Bytes a parameter covers: its size, but a file name only up to its terminating zero
// (the bytes after it are free and kept as unused bytes).
int32_t coveredSize(const uint8_t* params, const VqxParam& param) {
  // A name of five characters covers six bytes, the zero included. The minimum is for a name that
  // fills the whole field and leaves no room for a zero.
  if (param.kind != VQX_PARAM_FILE) return VqxParamSize(param.kind);
  const auto name = static_cast<int32_t>(VqxFileParam(params, param.offset).size());
  return std::min(name + 1, VqxParamSize(param.kind));
}

// Offsets of the parameter bytes that the type's layout covers.
std::vector<bool> coveredBytes(const VqxOperatorInfo& info, const uint8_t* params) {
  // The table's offsets and sizes must stay within kVqxParamBytes, since the marking loop indexes
  // the vector without a check.
  std::vector<bool> covered(kVqxParamBytes, false);
  for (const VqxParam& param : info.params)
    for (int32_t i = 0; i < coveredSize(params, param); ++i) covered[param.offset + i] = true;
  return covered;
}

// ---- 8-bit strings ----

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      text.push_back(c);
    } else {
      // Bytes from 0x80 up become two: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      text.push_back(static_cast<char>(0xC0 | b >> 6));
      text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return text;
}

// The 8-bit string of valid UTF-8 text; false when a character lies above U+00FF.
bool utf8ToLatin1(std::string_view text, std::string* bytes) {
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      // The lead bytes 0xC2 and 0xC3 cover exactly U+0080 to U+00FF, so any other lead byte means
      // a character that does not fit. The pair 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9. The second
      // byte is not checked, which is why the text must already be valid UTF-8, as strings from
      // the JSON parser are.
      bytes->push_back(text[i]);
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size()) {
      bytes->push_back(static_cast<char>((b & 0x1F) << 6 | (static_cast<uint8_t>(text[++i]) & 0x3F)));
    } else {
      return false;
    }
  }
  return true;
}

// ---- Writing ----

uint32_t readComponent(const uint8_t* params, int32_t offset, const Component& c) {
  return c.word ? VqxWord(params, offset + c.offset) : params[offset + c.offset];
}

// Numbers, texts and arrays return from inside the switch; objects fall out of it and are built
// from the component names, in table order.
OrderedJson paramJson(const uint8_t* params, const VqxParam& param) {
  std::span<const Component> components = componentsOf(param.kind);
  switch (shapeOf(param.kind)) {
    case Shape::kNumber: return readComponent(params, param.offset, components[0]);
    case Shape::kText: return latin1ToUtf8(VqxFileParam(params, param.offset));
    case Shape::kArray: {
      OrderedJson array = OrderedJson::array();
      for (const Component& c : components) array.push_back(readComponent(params, param.offset, c));
      return array;
    }
    case Shape::kObject: break;
  }
  OrderedJson object = OrderedJson::object();
  for (const Component& c : components) object[c.name] = readComponent(params, param.offset, c);
  return object;
}

void addParams(const VQX_Operator& op, const VqxOperatorInfo& info, OrderedJson* out) {
  OrderedJson params = OrderedJson::object();
  for (const VqxParam& param : info.params) params[param.name] = paramJson(op.params, param);
  (*out)["params"] = params;
  // Bytes outside the layout are kept only when they are not zero, under their decimal offset, so
  // a record with nothing but zeros there has no "unused_bytes" at all. For a file name this also
  // keeps what stands after its terminating zero.
  std::vector<bool> covered = coveredBytes(info, op.params);
  OrderedJson unused = OrderedJson::object();
  for (int32_t i = 0; i < kVqxParamBytes; ++i)
    if (!covered[i] && op.params[i] != 0) unused[std::to_string(i)] = op.params[i];
  if (!unused.empty()) (*out)["unused_bytes"] = unused;
}

OrderedJson keyJson(const VQX_Key& key) {
  return OrderedJson{{"start", key.start}, {"end", key.end}, {"ease", key.ease},
                     {"from", key.from},   {"mid", key.mid}, {"to", key.to}};
}

OrderedJson operatorJson(const VQX_Operator& op) {
  // Null for a type that the table does not have. Such an operator is written without a type_name
  // and with its whole parameter block as "raw"; readOperator makes the same choice from the same
  // lookup, so the two sides have to change together.
  const VqxOperatorInfo* info = VqxFindOperator(op.type);
  OrderedJson out = OrderedJson::object();
  out["type"] = op.type;
  if (info) out["type_name"] = info->name;
  out["target"] = op.target;
  out["name"] = latin1ToUtf8(op.name.view());
  if (info) {
    addParams(op, *info, &out);
  } else {
    out["raw"] = OrderedJson::array();
    for (uint8_t b : op.params) out["raw"].push_back(b);
  }
  OrderedJson keys = OrderedJson::array();
  for (int32_t k = 0; k < op.keycount; ++k) keys.push_back(keyJson(op.keys[k]));
  out["keys"] = keys;
  return out;
}

OrderedJson pathsJson(const ShortString* paths, int32_t count) {
  OrderedJson array = OrderedJson::array();
  for (int32_t i = 0; i < count; ++i) array.push_back(latin1ToUtf8(paths[i].view()));
  return array;
}

OrderedJson projectJson(const VQX_Project& project) {
  OrderedJson out = OrderedJson::object();
  out["name"] = latin1ToUtf8(project.name.view());
  out["preserved"] = OrderedJson::array();
  for (int32_t value : project.preserved) out["preserved"].push_back(value);
  out["scenes"] = pathsJson(project.scenepaths, project.scenecount);
  out["layers"] = pathsJson(project.layerpaths, project.layercount);
  out["operators"] = OrderedJson::array();
  for (int32_t i = 0; i < project.operatorcount; ++i) out["operators"].push_back(operatorJson(project.operators[i]));
  return out;
}

// Whether a container holds only plain values and containers of plain values; looks no
// deeper than that, so checking every level of a large document stays cheap.
bool atMostTwoDeep(const OrderedJson& value) {
  // Stops at the first container found on the third level: [{"a": 1}] passes and [{"a": [1]}] does
  // not.
  for (const OrderedJson& item : value)
    if (item.is_structured())
      for (const OrderedJson& inner : item)
        if (inner.is_structured()) return false;
  return true;
}

// The value on one line, with a space after every comma and colon.
std::string oneLine(const OrderedJson& value) {
  if (!value.is_structured()) return value.dump();
  std::string text(value.is_object() ? "{" : "[");
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    text += first ? "" : ", ";
    // The key goes through a JSON value of its own so that dump() adds the quotes and escapes it
    // like any other string.
    if (value.is_object()) text += OrderedJson(it.key()).dump() + ": ";
    text += oneLine(it.value());
    first = false;
  }
  return text + (value.is_object() ? "}" : "]");
}

// Small containers on one line, the others one item per line, indented by two.
void print(const OrderedJson& value, int32_t indent, std::string* out) {
  // Only a small container is put on one line, so only a shallow one is written out to try.
  if (!value.is_structured() || value.empty()) {
    *out += oneLine(value);
    return;
  }
  if (atMostTwoDeep(value)) {
    std::string line = oneLine(value);
    // Only the value's own text is measured, not the indent or the key before it, so a printed
    // line can be longer than 160 characters. A text of exactly 160 still goes on one line.
    if (line.size() <= kOneLineWidth) {
      *out += line;
      return;
    }
  }
  // The closing bracket uses the caller's indent and the items use two more. The comma is written
  // ahead of each item but the first, so none is left hanging after the last.
  const std::string inner(indent + 2, ' ');
  *out += value.is_object() ? "{\n" : "[\n";
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    *out += first ? inner : ",\n" + inner;
    if (value.is_object()) *out += OrderedJson(it.key()).dump() + ": ";
    print(it.value(), indent + 2, out);
    first = false;
  }
  *out += "\n" + std::string(indent, ' ') + (value.is_object() ? "}" : "]");
}

// ---- Reading: the document with the line of every field ----

// Advances over the text and records how far the parser has read.
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  // All copies share one furthest position through the pointer, so the progress stays visible to
  // the builder even though the parser works on its own copies of the iterator.
  TrackingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  TrackingIterator& operator++() {
    ++at_;
    // Only ever raised, so advancing an older copy cannot move the recorded position back.
    if (at_ > *furthest_) *furthest_ = at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char** furthest_ = nullptr;
};

// Counts the lines of the text up to a position, moving forward only.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}
  int32_t lineAt(size_t position) {
    position = std::min(position, text_.size());
    for (; counted_ < position; ++counted_) line_ += text_[counted_] == '\n';
    return line_;
  }

 private:
  std::string_view text_;
  size_t counted_ = 0;
  int32_t line_ = 1;
};

// Builds the document from the parser's events. A field's line is the line of its key; an
// object or array inside an array has the line where it opens. Keeping every field's line
// costs more than the parse itself on a large project, so the lines are only gathered, by
// parsing the text again, once something asks for one.
class DocumentBuilder {
 public:
  // root is the path of the text's outermost value within a whole project ("" for a
  // project, "operators[3]" for one operator's record).
  DocumentBuilder(std::string_view text, std::string root = "", bool keepLines = false)
      : text_(text), furthest_(text.data()), lines_(text), root_path_(std::move(root)), keepLines_(keepLines) {}

  // Parses the whole text into the document; false with error() set.
  bool parse() {
    // Both iterators point at this builder's furthest_, which lineHere() turns into a line while
    // the parser is still calling back. The text is only viewed, so it must outlive the builder.
    TrackingIterator begin(text_.data(), &furthest_), end(text_.data() + text_.size(), &furthest_);
    // The parser calls the event methods below in the order of the text and stops as soon as one
    // of them returns false; error_ has been filled by then.
    return Json::sax_parse(begin, end, this);
  }

  bool null() { return value(Json(nullptr)); }
  bool boolean(bool v) { return value(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return value(Json(v)); }
  bool string(Json::string_t& v) { return value(Json(v)); }
  // JSON text has no binary values, so this event is here only because the parser's interface asks
  // for it.
  bool binary(Json::binary_t&) { return value(Json()); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    Level& level = stack_.back();
    // Stored before anything else because childPath() builds the field's path from it, for the
    // error as well as for the line.
    level.key = name;
    // Without this check the second value would silently replace the first, since insert() assigns
    // by key.
    if (level.container->contains(name)) {
      error_ = {lineHere(), childPath(level), "appears twice"};
      return false;
    }
    if (keepLines_) linesByPath_[childPath(level)] = lineHere();
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const Json::exception& ex) {
    // The position counts the characters read, the offending one included. Stepping back by one
    // keeps an offending newline from being counted, so the line is the one it ends.
    error_ = {lines_.lineAt(position > 0 ? position - 1 : 0), "", parserMessage(ex.what())};
    return false;
  }

  struct Error {
    int32_t line = 0;
    std::string path;
    std::string why;
  };
  const Error& error() const { return error_; }
  Json& document() { return root_; }
  // The line of the field at the path, or of the nearest field that holds it.
  int32_t lineOf(std::string path) const {
    // A builder that kept no lines passes the question to a second one that did, so a text that is
    // read without errors and without line requests is parsed once.
    if (!keepLines_) return withLines().lineOf(std::move(path));
    for (;;) {
      if (auto it = linesByPath_.find(path); it != linesByPath_.end()) return it->second;
      size_t cut = path.find_last_of(".[");
      if (cut == std::string::npos) return 1;
      path.resize(cut);
    }
  }

 private:
  struct Level {
    // Points into the document tree. It stays valid because new items go only into the innermost
    // open container: an array that moves its items while growing has no open level below it at
    // that moment.
    Json* container;
    std::string path;
    std::string key;
    // Items inserted so far, which is also the index of the next one.
    size_t items = 0;
  };

  // The path of the value that comes next in the level, such as "operators[3]" in an array or
  // "operators[3].keys" in an object. It has to be asked for before insert(), which counts the
  // item.
  static std::string childPath(const Level& level) {
    if (level.container->is_array()) return level.path + "[" + std::to_string(level.items) + "]";
    return level.path.empty() ? level.key : level.path + "." + level.key;
  }

  // The parser's own message without its code and position.
  static std::string parserMessage(const std::string& what) {
    size_t column = what.find("column ");
    size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
  }

  int32_t lineHere() { return lines_.lineAt(static_cast<size_t>(furthest_ - text_.data())); }

  // The same text parsed again, keeping the line of every field.
  const DocumentBuilder& withLines() const {
    // Built at the first request and kept, so later requests cost only a lookup. The second
    // builder gets the same text and root path and therefore knows the fields by the same paths.
    if (!withLines_) {
      withLines_ = std::make_unique<DocumentBuilder>(text_, root_path_, true);
      withLines_->parse();
    }
    return *withLines_;
  }

  // Puts the value where the parser stands: as the root, at the end of the open array, or under
  // the last key of the open object. The returned address is what open() stores as the new level's
  // container.
  Json* insert(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Level& level = stack_.back();
    if (level.container->is_array()) {
      level.container->push_back(std::move(v));
      ++level.items;
      return &level.container->back();
    }
    return &((*level.container)[level.key] = std::move(v));
  }

  bool value(Json&& v) {
    insert(std::move(v));
    return true;
  }

  bool open(Json&& container) {
    // Taken before the insert below, which would already have moved an array's count on to the
    // next item.
    std::string path = stack_.empty() ? root_path_ : childPath(stack_.back());
    // With 16 containers open, the 17th is refused. This also bounds the depth of the document
    // that the record readers get.
    if (stack_.size() >= kMaxNesting) {
      error_ = {lineHere(), path, "is nested deeper than " + std::to_string(kMaxNesting) + " levels"};
      return false;
    }
    // Object fields already got their line from key(); items of an array have no key, so a
    // container among them is recorded here, where its opening bracket has just been read.
    if (keepLines_ && !stack_.empty() && stack_.back().container->is_array()) linesByPath_[path] = lineHere();
    Json* inserted = insert(std::move(container));
    stack_.push_back(Level{inserted, path, "", 0});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  std::string_view text_;
  const char* furthest_;  // the furthest character the parser has read
  LineCounter lines_;
  std::string root_path_;
  Json root_;
  std::vector<Level> stack_;
  bool keepLines_;
  std::map<std::string, int32_t> linesByPath_;
  mutable std::unique_ptr<DocumentBuilder> withLines_;
  Error error_;
};

// ---- Reading: the records from the document ----

class RecordReader {
 public:
  // Keeps references only, so the document, the name and the error record must outlive the reader.
  RecordReader(const DocumentBuilder& document, const char* name, EngineError* error)
      : document_(document), name_(name), error_(error) {}

  // Records why the source is refused, with the line and the field; always false.
  bool explain(const std::string& path, const std::string& why) {
    // Gives messages such as "NAME:12: field operators[3].target: must be ...". Asking for the
    // line may parse the text a second time, a cost that arises only once the source is refused.
    SetEngineError(error_, name_,
                   std::string(name_) + ":" + std::to_string(document_.lineOf(path)) + ": " +
                       (path.empty() ? "" : "field " + path + ": ") + why);
    return false;
  }

  // An object whose fields are all among the allowed names.
  bool object(const Json& value, const std::string& path, std::initializer_list<const char*> allowed) {
    if (!value.is_object()) return explain(path, "must be an object {" + list(allowed) + "}");
    for (auto it = value.begin(); it != value.end(); ++it)
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return it.key() == a; }))
        return explain(join(path, it.key()), "is not a field here (expected one of: " + list(allowed) + ")");
    return true;
  }

  // Writes the result only when the value lies in the range. A number written as 1.0 is a float to
  // the parser and is refused.
  bool integer(const Json& value, const std::string& path, int64_t min, int64_t max, int64_t* out) {
    const std::string range = "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    if (!value.is_number_integer()) return explain(path, range);
    // Unsigned values are compared as uint64_t, because one above INT64_MAX would turn negative if
    // read as int64_t first. The minimum is not tested on this path, so callers must pass a min of
    // 0 or less and a max that is not negative.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(max)) return explain(path, range);
    if (!value.is_number_unsigned() && (value.get<int64_t>() < min || value.get<int64_t>() > max))
      return explain(path, range);
    *out = value.is_number_unsigned() ? static_cast<int64_t>(value.get<uint64_t>()) : value.get<int64_t>();
    return true;
  }

  bool int32Field(const Json& parent, const std::string& parentPath, const char* key, int32_t* out) {
    // An absent field gives 0, not the value that out held before. Callers with another default
    // have to test for the field themselves, as readKey does for "mid".
    int64_t value = 0;
    if (parent.contains(key) && !integer(parent[key], join(parentPath, key), INT32_MIN, INT32_MAX, &value))
      return false;
    *out = static_cast<int32_t>(value);
    return true;
  }

  bool shortString(const Json& value, const std::string& path, ShortString* out) {
    std::string bytes;
    if (!value.is_string()) return explain(path, "must be a string");
    if (!utf8ToLatin1(value.get_ref<const std::string&>(), &bytes))
      return explain(path, "holds a character above U+00FF; only 8-bit characters can be stored");
    // Measured after the conversion, so a character that takes two bytes in UTF-8 counts once.
    if (bytes.size() > 255)
      return explain(path, "is " + std::to_string(bytes.size()) + " characters long; at most 255 fit");
    *out = ShortString(bytes);
    return true;
  }

  // An array of at most the project limit of items.
  bool limitedArray(const Json& value, const std::string& path, const char* items) {
    if (!value.is_array()) return explain(path, std::string("must be an array of ") + items);
    if (value.size() > kVqxMaxElements)
      return explain(path, "holds " + std::to_string(value.size()) + " " + items + "; at most " +
                               std::to_string(kVqxMaxElements) + " fit");
    return true;
  }

  static std::string list(std::span<const char* const> names) {
    std::string text;
    for (const char* n : names) text += (text.empty() ? "" : ", ") + std::string(n);
    return text;
  }

  static std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }
  static std::string at(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

 private:
  static std::string list(std::initializer_list<const char*> names) {
    return list(std::span<const char* const>(names.begin(), names.size()));
  }

  const DocumentBuilder& document_;
  const char* name_;
  EngineError* error_;
};

// A null value that field() returns by reference for a missing key. Callers test is_null(), so a
// field written as null is read like one left out. It also has size 0, so loops over it do
// nothing.
const Json kAbsent;

// The offset a key of "unused_bytes" names (decimal, 0 to 31), or -1.
int32_t byteOffset(const std::string& key) {
  int32_t offset = -1;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), offset);
  // All of the key must be digits: "5x" stops before the end and is refused. The test for a minus
  // is needed for "-0", which would otherwise parse as offset 0.
  bool whole = ec == std::errc() && end == key.data() + key.size() && key[0] != '-';
  return whole && offset < kVqxParamBytes ? offset : -1;
}

const Json& field(const Json& object, const char* key) { return object.contains(key) ? object[key] : kAbsent; }

bool readComponentValue(RecordReader& r, const Json& value, const std::string& path, const Component& c, uint8_t* p) {
  int64_t number = 0;
  if (!r.integer(value, path, 0, c.word ? kMaxWord : kMaxByte, &number)) return false;
  // The low byte goes first: 300 is stored as 0x2C, then 0x01. For a byte component the range
  // check has already kept the number to 255.
  p[c.offset] = static_cast<uint8_t>(number);
  if (c.word) p[c.offset + 1] = static_cast<uint8_t>(number >> 8);
  return true;
}

// A file name of at most kVqxFileBytes 8-bit characters (whether it names a usable file
// is for the check and the loader to say).
bool readFileName(RecordReader& r, const Json& value, const std::string& path, uint8_t* p) {
  std::string bytes;
  if (!value.is_string()) return r.explain(path, "must be a string: a file name in textures/");
  // A zero inside the name is refused because the stored name ends at its first zero, so the rest
  // would be lost.
  if (!utf8ToLatin1(value.get_ref<const std::string&>(), &bytes) || bytes.find('\0') != std::string::npos)
    return r.explain(path, "holds a character above U+00FF or a zero; only 8-bit characters can be stored");
  if (bytes.size() > kVqxFileBytes)
    return r.explain(path, "is " + std::to_string(bytes.size()) + " characters long; at most " +
                               std::to_string(kVqxFileBytes) + " fit");
  // No terminating zero is written. The bytes behind the name must already be zero, or they would
  // be read as part of it.
  std::copy(bytes.begin(), bytes.end(), p);
  return true;
}

bool readParam(RecordReader& r, const Json& value, const std::string& path, const VqxParam& param, uint8_t* params) {
  uint8_t* p = params + param.offset;
  std::span<const Component> components = componentsOf(param.kind);
  switch (shapeOf(param.kind)) {
    case Shape::kNumber: return readComponentValue(r, value, path, components[0], p);
    case Shape::kText: return readFileName(r, value, path, p);
    case Shape::kArray:
      // Arrays must be complete, as an item is known only by its place. Objects further down may
      // leave components out, and those bytes then keep what they held.
      if (!value.is_array() || value.size() != components.size())
        return r.explain(path, "must be an array of " + std::to_string(components.size()) + " numbers");
      for (size_t i = 0; i < components.size(); ++i)
        if (!readComponentValue(r, value[i], RecordReader::at(path, i), components[i], p)) return false;
      return true;
    case Shape::kObject: break;
  }
  std::vector<const char*> names;
  for (const Component& c : components) names.push_back(c.name);
  if (!value.is_object()) return r.explain(path, "must be an object {" + RecordReader::list(names) + "}");
  // Names are checked before any value is stored, so a misspelt component is reported instead of
  // being taken for one left out.
  for (auto it = value.begin(); it != value.end(); ++it)
    if (std::none_of(names.begin(), names.end(), [&](const char* n) { return it.key() == n; }))
      return r.explain(RecordReader::join(path, it.key()), "is not a field of " + std::string(param.name));
  for (const Component& c : components)
    if (value.contains(c.name) && !readComponentValue(r, value[c.name], RecordReader::join(path, c.name), c, p))
      return false;
  return true;
}

bool readParams(RecordReader& r, const Json& op, const std::string& path, const VqxOperatorInfo& info,
                uint8_t* params) {
  // Known types use named parameters only. Accepting "raw" as well would give two sources for the
  // same bytes.
  if (op.contains("raw"))
    return r.explain(RecordReader::join(path, "raw"), "is for types the table does not know; use params");
  const Json& named = field(op, "params");
  const std::string paramsPath = RecordReader::join(path, "params");
  if (!named.is_null()) {
    if (!named.is_object()) return r.explain(paramsPath, "must be an object");
    for (auto it = named.begin(); it != named.end(); ++it) {
      auto known =
          std::find_if(info.params.begin(), info.params.end(), [&](const VqxParam& p) { return it.key() == p.name; });
      if (known == info.params.end())
        return r.explain(RecordReader::join(paramsPath, it.key()), std::string("is not a parameter of ") + info.name);
      if (!readParam(r, it.value(), RecordReader::join(paramsPath, it.key()), *known, params)) return false;
    }
  }
  const Json& unused = field(op, "unused_bytes");
  const std::string unusedPath = RecordReader::join(path, "unused_bytes");
  if (unused.is_null()) return true;
  if (!unused.is_object()) return r.explain(unusedPath, "must be an object of byte offsets and values");
  // Worked out after the parameters are read, since the length of a file name decides which bytes
  // behind it are free. Done earlier, it would judge the offsets by a name not stored yet.
  std::vector<bool> covered = coveredBytes(info, params);
  for (auto it = unused.begin(); it != unused.end(); ++it) {
    const std::string bytePath = RecordReader::join(unusedPath, it.key());
    const int32_t offset = byteOffset(it.key());
    int64_t value = 0;
    if (offset < 0 || offset >= kVqxParamBytes) return r.explain(bytePath, "is not a byte offset from 0 to 31");
    // Keeps "unused_bytes" from overwriting a parameter that has just been read, the terminating
    // zero of a file name included.
    if (covered[offset]) return r.explain(bytePath, std::string("belongs to a parameter of ") + info.name);
    if (!r.integer(it.value(), bytePath, 0, kMaxByte, &value)) return false;
    params[offset] = static_cast<uint8_t>(value);
  }
  return true;
}

// The counterpart of readParams for types without a layout: the fields that need one are refused,
// and the block comes as exactly 32 numbers. Without "raw" the bytes stay as they were.
bool readRaw(RecordReader& r, const Json& op, const std::string& path, uint8_t* params) {
  if (op.contains("params") || op.contains("unused_bytes"))
    return r.explain(RecordReader::join(path, op.contains("params") ? "params" : "unused_bytes"),
                     "needs a type the table knows; give the 32 bytes as raw");
  const Json& raw = field(op, "raw");
  const std::string rawPath = RecordReader::join(path, "raw");
  if (raw.is_null()) return true;
  if (!raw.is_array() || raw.size() != kVqxParamBytes) return r.explain(rawPath, "must be an array of 32 bytes");
  for (int32_t i = 0; i < kVqxParamBytes; ++i) {
    int64_t value = 0;
    if (!r.integer(raw[i], RecordReader::at(rawPath, i), 0, kMaxByte, &value)) return false;
    params[i] = static_cast<uint8_t>(value);
  }
  return true;
}

// Edits (insertions, deletions, replacements) that turn one name into the other.
size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the usual distance table is enough. After step i, row[j] holds the edits between
  // the first i characters of a and the first j of b; the start row is j insertions from nothing.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is needed as the diagonal of the next column, so it is saved before being
      // overwritten. For "cat" and "cut" only the middle letter costs an edit, so the result is 1.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Why a type name is refused: the nearest known name when one is close, and every name.
std::string unknownTypeName(const std::string& name) {
  constexpr size_t kCloseEdits = 3;
  const VqxOperatorInfo* nearest = nullptr;
  // Starts one above the limit, so with the strict comparison a name 3 edits away is still
  // suggested and one 4 away is not. Of equally close names the first in the table wins.
  size_t best = kCloseEdits + 1;
  std::vector<const char*> names;
  for (const VqxOperatorInfo& info : VqxOperators()) {
    names.push_back(info.name);
    const size_t edits = editDistance(name, info.name);
    if (edits < best) {
      best = edits;
      nearest = &info;
    }
  }
  return "is not an operator type the table knows" +
         (nearest ? std::string("; did you mean \"") + nearest->name + "\"?" : std::string()) +
         " (known: " + RecordReader::list(names) + ")";
}

// The type from "type", "type_name" or both (which must agree).
bool readType(RecordReader& r, const Json& op, const std::string& path, int32_t* type) {
  const bool byNumber = op.contains("type"), byName = op.contains("type_name");
  if (!byNumber && !byName) return r.explain(path, "needs a type or a type_name");
  // A number that the table does not know is accepted and leads to the raw form later on. An
  // unknown name is refused, as there is no number to store for it.
  if (byNumber && !r.int32Field(op, path, "type", type)) return false;
  if (!byName) return true;
  const std::string namePath = RecordReader::join(path, "type_name");
  if (!op["type_name"].is_string()) return r.explain(namePath, "must be a string");
  const VqxOperatorInfo* info = VqxFindOperator(op["type_name"].get_ref<const std::string&>());
  if (!info) return r.explain(namePath, unknownTypeName(op["type_name"].get_ref<const std::string&>()));
  // With both given, a mismatch is an error rather than a choice, so editing one and forgetting
  // the other does not go unnoticed.
  if (byNumber && *type != info->type)
    return r.explain(namePath, "names type " + std::to_string(info->type) + " but type is " + std::to_string(*type));
  *type = info->type;
  return true;
}

bool readKey(RecordReader& r, const Json& value, const std::string& path, VQX_Key* key) {
  if (!r.object(value, path, {"start", "end", "ease", "from", "mid", "to"})) return false;
  // Tested here because int32Field would quietly read a missing field as 0.
  for (const char* required : {"start", "end"})
    if (!value.contains(required)) return r.explain(RecordReader::join(path, required), "is missing");
  int64_t ease = 0;
  if (value.contains("ease") && !r.integer(value["ease"], RecordReader::join(path, "ease"), 0, kMaxByte, &ease))
    return false;
  key->ease = static_cast<uint8_t>(ease);
  if (!r.int32Field(value, path, "start", &key->start) || !r.int32Field(value, path, "end", &key->end) ||
      !r.int32Field(value, path, "from", &key->from) || !r.int32Field(value, path, "to", &key->to))
    return false;
  // A key whose start and end are equal is accepted.
  if (key->end < key->start)
    return r.explain(RecordReader::join(path, "end"), std::to_string(key->end) + " lies before start " +
                                                          std::to_string(key->start) + "; the key would never play");
  // Without a mid the value runs straight from "from" to "to".
  key->mid = static_cast<int32_t>((static_cast<int64_t>(key->from) + key->to) / 2);
  // The test for the field is what keeps the midpoint set above; int32Field alone would replace it
  // with 0.
  return !value.contains("mid") || r.int32Field(value, path, "mid", &key->mid);
}

bool readOperator(RecordReader& r, const Json& value, const std::string& path, VQX_Operator* op) {
  if (!r.object(value, path, {"type", "type_name", "target", "name", "params", "unused_bytes", "raw", "keys"}))
    return false;
  // The type comes first because it decides how the parameter bytes are read.
  if (!readType(r, value, path, &op->type) || !r.int32Field(value, path, "target", &op->target)) return false;
  if (value.contains("name") && !r.shortString(value["name"], RecordReader::join(path, "name"), &op->name))
    return false;
  const VqxOperatorInfo* info = VqxFindOperator(op->type);
  if (!(info ? readParams(r, value, path, *info, op->params) : readRaw(r, value, path, op->params))) return false;
  const Json& keys = field(value, "keys");
  const std::string keysPath = RecordReader::join(path, "keys");
  if (keys.is_null()) return true;
  if (!r.limitedArray(keys, keysPath, "keys")) return false;
  // The keys belong to op from here on. When a later key is refused they are not freed here;
  // operatorFromJson and fromJson do that on their failure paths.
  if (VqxAllocateKeys(op, static_cast<int32_t>(keys.size())) != 0) return r.explain(keysPath, "no memory for the keys");
  for (size_t k = 0; k < keys.size(); ++k)
    if (!readKey(r, keys[k], RecordReader::at(keysPath, k), &op->keys[k])) return false;
  return true;
}

bool readPaths(RecordReader& r, const Json& array, const std::string& path, ShortString* paths) {
  for (size_t i = 0; i < array.size(); ++i)
    if (!r.shortString(array[i], RecordReader::at(path, i), &paths[i])) return false;
  return true;
}

bool readHeader(RecordReader& r, const Json& root, VQX_Project* project) {
  if (root.contains("name") && !r.shortString(root["name"], "name", &project->name)) return false;
  const Json& preserved = field(root, "preserved");
  if (preserved.is_null()) return true;
  if (!preserved.is_array() || preserved.size() != kVqxPreservedValues)
    return r.explain("preserved", "must be an array of 4 numbers");
  for (int32_t i = 0; i < kVqxPreservedValues; ++i) {
    int64_t value = 0;
    if (!r.integer(preserved[i], RecordReader::at("preserved", i), INT32_MIN, INT32_MAX, &value)) return false;
    project->preserved[i] = static_cast<int32_t>(value);
  }
  return true;
}

// Sizes of the three record arrays, checked against the limits.
bool readCounts(RecordReader& r, const Json& root, int32_t counts[3]) {
  const char* const names[3] = {"scenes", "layers", "operators"};
  const char* const items[3] = {"scene paths", "layer-animation paths", "operators"};
  for (int32_t i = 0; i < 3; ++i) {
    const Json& array = field(root, names[i]);
    // The limit is checked before the size is narrowed to int32_t and before anything is
    // allocated, so an oversized array costs no memory for records.
    if (!array.is_null() && !r.limitedArray(array, names[i], items[i])) return false;
    counts[i] = static_cast<int32_t>(array.is_null() ? 0 : array.size());
  }
  return true;
}

bool readProject(RecordReader& r, const Json& root, VQX_Project* project) {
  if (!r.object(root, "", {"name", "preserved", "scenes", "layers", "operators"})) return false;
  int32_t counts[3];
  if (!readCounts(r, root, counts)) return false;
  // Allocated once with the final counts. The readers that follow only fill slots that exist, and
  // take their number from the same arrays that were counted.
  if (VqxAllocate(project, counts[0], counts[1], counts[2]) != 0)
    return r.explain("operators", "no memory for the records");
  if (!readHeader(r, root, project) || !readPaths(r, field(root, "scenes"), "scenes", project->scenepaths) ||
      !readPaths(r, field(root, "layers"), "layers", project->layerpaths))
    return false;
  // The count is above zero only if the array is there, so indexing the root by "operators" cannot
  // meet a missing key.
  for (int32_t i = 0; i < project->operatorcount; ++i)
    if (!readOperator(r, root["operators"][i], RecordReader::at("operators", i), &project->operators[i])) return false;
  return true;
}

// Parses the text into the builder's document; false with "NAME:LINE: ..." in error.
bool parseDocument(const char* name, DocumentBuilder* builder, EngineError* error) {
  if (builder->parse()) return true;
  const DocumentBuilder::Error& e = builder->error();
  SetEngineError(error, name,
                 std::string(name) + ":" + std::to_string(e.line) + ": " +
                     (e.path.empty() ? "" : "field " + e.path + ": ") + e.why);
  return false;
}

// Runs read over the document; false with its reason, a thrown one included.
template <typename Read>
bool readRecords(RecordReader& reader, Read read) {
  // Turning an exception into an ordinary false lets the callers free half-read records on the
  // same path as for a refused field.
  try {
    return read();
  } catch (const std::exception& ex) {
    return reader.explain("", ex.what());
  }
}

// Why the records were refused: no memory, or the source.
int32_t refusalCode() { return errPeekLastError() == SYS_ERR_NO_MEMORY ? SYS_ERR_NO_MEMORY : SYS_ERR_INVALID; }

int32_t fromJson(std::string_view text, const char* name, VQX_Project* dest, EngineError* error,
                 std::vector<int32_t>* operatorLines) {
  DocumentBuilder builder(text);
  if (!parseDocument(name, &builder, error)) return errFail(SYS_ERR_INVALID);
  RecordReader reader(builder, name, error);
  // Filled locally and copied to dest only after everything was read, so a failure leaves dest
  // empty. On success it is not freed, since dest then holds its records.
  VQX_Project project;
  if (!readRecords(reader, [&] { return readProject(reader, builder.document(), &project); })) {
    // Read before the cleanup, so that nothing VqxFree does to the error state can change the
    // answer.
    const int32_t code = refusalCode();
    VqxFree(&project);
    return errFail(code);
  }
  if (operatorLines) {
    operatorLines->clear();
    // The first lineOf parses the text a second time; the rest use the lines kept from that.
    // Callers that pass no vector skip this cost.
    for (int32_t i = 0; i < project.operatorcount; ++i)
      operatorLines->push_back(builder.lineOf(RecordReader::at("operators", i)));
  }
  *dest = project;
  return 0;
}

int32_t operatorFromJson(std::string_view text, const char* name, int32_t index, VQX_Operator* dest,
                         EngineError* error) {
  // Makes the messages name fields as they would appear in the whole project, such as
  // "operators[3].target". The line numbers still count from the start of the text given here.
  const std::string path = RecordReader::at("operators", static_cast<size_t>(index));
  DocumentBuilder builder(text, path);
  if (!parseDocument(name, &builder, error)) return errFail(SYS_ERR_INVALID);
  RecordReader reader(builder, name, error);
  VQX_Operator op;
  if (!readRecords(reader, [&] { return readOperator(reader, builder.document(), path, &op); })) {
    const int32_t code = refusalCode();
    // The keys are the only memory that readOperator allocates for an operator, so freeing them is
    // the whole cleanup.
    SYS_MemFree(&op.keys);
    return errFail(code);
  }
  *dest = op;
  return 0;
}

// Runs read, answering the parser running out of memory as SYS_ERR_NO_MEMORY.
template <typename Read>
int32_t memoryGuarded(const char* name, EngineError* error, Read read) {
  // Catches what is thrown outside readRecords, such as while parsing or while gathering the
  // operators' lines.
  try {
    return read();
  } catch (const std::exception& ex) {
    SetEngineError(error, name, std::string(name) + ": " + ex.what());
    return errFail(SYS_ERR_NO_MEMORY);
  }
}

bool readWhole(SYS_File_t* file, std::string* text) {
  std::vector<char> chunk(kReadChunk);
  for (;;) {
    int32_t got = SYS_FileRead(file, chunk.data(), kReadChunk);
    if (got < 0) return false;
    text->append(chunk.data(), static_cast<size_t>(got));
    // A chunk that is not full marks the end of the file. Going over the limit also stops the loop
    // but still answers true, so at most one chunk too many is held and the caller has to check
    // the size, as VqxReadJsonLines does.
    if (got < kReadChunk || text->size() > static_cast<size_t>(kMaxJsonBytes)) return true;
  }
}

}  // namespace

std::string VqxToJson(const VQX_Project& project) {
  std::string text;
  print(projectJson(project), 0, &text);
  return text + "\n";
}

int32_t VqxFromJson(std::string_view text, const char* name, VQX_Project* dest, EngineError* error,
                    std::vector<int32_t>* operatorLines) {
  // The error state is cleared first because refusalCode() looks at the last error, and one left
  // from earlier work could be taken for this call's. The reset of dest that follows frees
  // nothing, so records it still holds must be released beforehand.
  errClear();
  *dest = VQX_Project{};
  return memoryGuarded(name, error, [&] { return fromJson(text, name, dest, error, operatorLines); });
}

int32_t VqxOperatorFromJson(std::string_view text, const char* name, int32_t index, VQX_Operator* dest,
                            EngineError* error) {
  // Cleared for the same reason as in VqxFromJson, and here too dest is overwritten without its
  // old keys being freed.
  errClear();
  *dest = VQX_Operator{};
  return memoryGuarded(name, error, [&] { return operatorFromJson(text, name, index, dest, error); });
}

int32_t VqxReadJson(const char* path, VQX_Project* dest, EngineError* error) {
  return VqxReadJsonLines(path, dest, error, nullptr);
}

int32_t VqxReadJsonLines(const char* path, VQX_Project* dest, EngineError* error, std::vector<int32_t>* operatorLines) {
  errClear();
  *dest = VQX_Project{};
  if (SYS_FileExist(path) != 0) {
    SetEngineError(error, path, std::string("Effect project ") + path + " not found.");
    return errFail(SYS_ERR_NOT_FOUND);
  }
  SYS_File_t* file = SYS_FileOpen(path, 0);
  std::string text;
  // A file that did not open and one that failed midway end in the same message; the close below
  // is skipped only for the former.
  bool read = file && readWhole(file, &text);
  if (file) SYS_FileClose(file);
  if (!read) {
    SetEngineError(error, path, std::string("Effect project ") + path + " cannot be read.");
    return errFail(SYS_ERR_OPEN);
  }
  if (text.size() > static_cast<size_t>(kMaxJsonBytes)) {
    SetEngineError(error, path, std::string("Effect project ") + path + " is larger than 64 MB.");
    return errFail(SYS_ERR_INVALID);
  }
  return VqxFromJson(text, path, dest, error, operatorLines);
}

int32_t VqxWriteJson(const char* path, const VQX_Project& project, EngineError* error) {
  errClear();
  // Built before the file is opened, so running out of memory here leaves a file already at the
  // path untouched.
  const std::string text = VqxToJson(project);
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_WRITE);
  if (!file) {
    SetEngineError(error, path, std::string("Effect project ") + path + " cannot be created.");
    return errFail(SYS_ERR_CREATE);
  }
  bool written = SYS_FileWrite(file, text.data(), static_cast<int32_t>(text.size())) == 0;
  // Closed even after a failed write, so the handle is not leaked. A failed close counts as a
  // failed write, since data may reach the disk only then.
  bool closed = SYS_FileClose(file) == 0;
  if (!written || !closed) {
    SetEngineError(error, path, std::string("Effect project ") + path + " could not be written completely.");
    return errFail(SYS_ERR_CREATE);
  }
  return 0;
}
