// The track file: libxml2 reads the document into plain elements, the tracks are taken from
// them, and the writer puts the tracks back into the elements they came from.
#include "engine/effects/track_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "framework/base/file.h"

namespace {

// Converts between track XML and SyncTrackFile. On reading, convert copies the libxml2 tree into
// SyncXmlElement values, and readTiming and readTrack then pick the timing and keys out of that
// copy, which is kept whole as the file's document. On writing, SyncTrackXml copies the document,
// overwrites the timing, row count and keys in it, and prints it with writeElement. Tracks and
// their elements are matched by name alone, which is why reading demands names that are present
// and unique.
constexpr char kRoot[] = "sync", kTracks[] = "tracks", kTrack[] = "track", kKey[] = "key";
constexpr int32_t kMaxDepth = 64;  // deeper documents are refused, so nothing recurses without bound
// 64 MiB, which also keeps the size within the int that xmlReadMemory takes.
constexpr int32_t kMaxFileBytes = 64 << 20;

std::string text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// An attribute's text; a reference to an entity the document declares stays as written, so
// no declared entity can blow up in size.
std::string attributeValue(const xmlAttr* a) {
  std::string value;
  for (const xmlNode* part = a->children; part; part = part->next) {
    if (part->type == XML_TEXT_NODE)
      value += text(part->content);
    else if (part->type == XML_ENTITY_REF_NODE)
      value += "&" + text(part->name) + ";";
  }
  return value;
}

// Copies one element and, by recursion, those below it; the root has depth 0. After a false return
// the output is only partly filled and must be dropped.
bool convert(xmlNode* node, SyncXmlElement* out, int32_t depth, std::string* error) {
  if (depth > kMaxDepth) {
    *error = "elements are nested deeper than " + std::to_string(kMaxDepth);
    return false;
  }
  out->name = text(node->name);
  for (xmlAttr* a = node->properties; a; a = a->next) out->attributes.emplace_back(text(a->name), attributeValue(a));
  std::string body;
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      // The new child is filled in place. The reference to it stays valid because the recursion
      // grows only the child's own vectors, not this one.
      out->children.emplace_back();
      if (!convert(child, &out->children.back(), depth + 1, error)) return false;
    } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      body += text(child->content);
    } else if (child->type == XML_ENTITY_REF_NODE) {
      body += "&" + text(child->name) + ";";
    }
  }
  // Text beside child elements, usually just indentation, is dropped; writeElement makes its own
  // indentation.
  if (out->children.empty()) out->text = body;
  return true;
}

// Also used for interpolations and rows per beat. The whole string must be digits: empty text, a
// sign or a space fails. Parsing into 64 bits lets 4294967296 be seen as above kSyncMaxRow instead
// of wrapping to 0.
bool parseRow(const std::string& s, uint32_t* row) {
  uint64_t v = 0;
  auto [end, failed] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (failed != std::errc() || end != s.data() + s.size() || v > kSyncMaxRow) return false;
  *row = static_cast<uint32_t>(v);
  return true;
}

// Leading spaces and plus signs are skipped because from_chars accepts neither. The rest must be
// consumed whole, so "1.5f" fails, and the finite check turns away "inf" and "nan", which
// from_chars does parse. The output counts only when true is returned.
bool parseFloat(const std::string& s, double* value) {
  const char* begin = s.data();
  while (begin < s.data() + s.size() && (*begin == ' ' || *begin == '+')) ++begin;
  auto [end, failed] = std::from_chars(begin, s.data() + s.size(), *value);
  return failed == std::errc() && end == s.data() + s.size() && std::isfinite(*value);
}

// The checks run as one chain, so the first failure sets the error. The key's row may already be
// written by then, and the caller drops the key.
bool readKey(const SyncXmlElement& e, const std::string& track, SyncKey* key, std::string* error) {
  const std::string *row = e.Attribute("row"), *value = e.Attribute("value"), *kind = e.Attribute("interpolation");
  const std::string where = "track " + track + ": key" + (row ? " at row " + *row : "");
  double v = 0;
  uint32_t interpolation = 0;
  // The row is stored as part of the test. A missing interpolation is no error and leaves 0, a
  // step; the 3.4e38 limit keeps the later cast inside the range of float.
  if (!row || !parseRow(*row, &key->row)) {
    *error = where + " has no row from 0 to " + std::to_string(kSyncMaxRow);
  } else if (!value || !parseFloat(*value, &v) || std::fabs(v) > 3.4e38) {
    *error = where + " has no finite float value";
  } else if (kind && (!parseRow(*kind, &interpolation) || interpolation >= SYNC_INTERPOLATIONS)) {
    *error = where + " has the interpolation " + *kind + " (0 step, 1 linear, 2 smooth, 3 ramp)";
  } else {
    key->value = static_cast<float>(v);
    key->interpolation = static_cast<uint8_t>(interpolation);
    return true;
  }
  return false;
}

bool readTrack(const SyncXmlElement& e, SyncTrackFile* file, std::string* error) {
  const std::string* name = e.Attribute("name");
  if (!name || name->empty()) {
    *error = "a track has no name";
    return false;
  }
  // Find and SyncTrackXml look tracks up by name, so a second track of the same name could not be
  // told apart.
  if (file->Find(*name)) {
    *error = "the track " + *name + " is there twice";
    return false;
  }
  SyncTrack track(*name);
  for (const SyncXmlElement& child : e.children) {
    // Other children are not lost: they stay in the document and putTrack carries them over.
    if (child.name != kKey) continue;
    SyncKey key;
    if (!readKey(child, *name, &key, error)) return false;
    // Keys may come in any order; SetKey sorts them, and a later key at the same row replaces the
    // earlier one.
    track.SetKey(key);
  }
  file->tracks.push_back(std::move(track));
  return true;
}

// The timing attributes of the tracks element (where an editor writes them), else of the root.
bool readTiming(const SyncXmlElement& root, const SyncXmlElement* tracks, SyncTiming* timing, std::string* error) {
  // The root goes first so that the tracks element overrides it: 120 on the root and 140 on tracks
  // gives 140. A malformed value on either fails the read, and an attribute found on neither
  // leaves the SyncTiming default.
  for (const SyncXmlElement* e : {&root, tracks}) {
    if (!e) continue;
    double bpm = 0;
    uint32_t rows = 0;
    if (const std::string* s = e->Attribute("beatsPerMin")) {
      if (!parseFloat(*s, &bpm) || bpm <= 0) {
        *error = "beatsPerMin " + *s + " is not a positive number";
        return false;
      }
      timing->beatsPerMin = bpm;
    }
    if (const std::string* s = e->Attribute("rowsPerBeat")) {
      // parseRow allows the full unsigned range, but the field is a signed 32-bit integer.
      if (!parseRow(*s, &rows) || rows == 0 || rows > uint32_t(INT32_MAX)) {
        *error = "rowsPerBeat " + *s + " is not a positive whole number";
        return false;
      }
      timing->rowsPerBeat = static_cast<int32_t>(rows);
    }
  }
  return true;
}

// Returns the first match, as a pointer into the element's children; adding or removing children
// there can leave it dangling.
SyncXmlElement* childNamed(SyncXmlElement& e, std::string_view name) {
  for (SyncXmlElement& child : e.children)
    if (child.name == name) return &child;
  return nullptr;
}

std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    // Line breaks and tabs are written as character references because an XML parser turns raw
    // ones in attributes into spaces.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c;
    }
  }
  return out;
}

// An element takes one of three forms: self-closed when empty, on one line when it has only text,
// so no whitespace is added to the text, or with its children on lines of their own, two spaces
// deeper per level.
void writeElement(const SyncXmlElement& e, int32_t depth, std::string* out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  *out += indent + "<" + e.name;
  for (const auto& [key, value] : e.attributes) *out += " " + key + "=\"" + escape(value) + "\"";
  if (e.children.empty() && e.text.empty()) {
    *out += "/>\n";
    return;
  }
  if (e.children.empty()) {
    *out += ">" + escape(e.text) + "</" + e.name + ">\n";
    return;
  }
  *out += ">\n";
  for (const SyncXmlElement& child : e.children) writeElement(child, depth + 1, out);
  *out += indent + "</" + e.name + ">\n";
}

// Without a precision, to_chars gives the shortest text that reads back as the same double,
// whatever the locale: 120.0 becomes "120".
std::string number(double v) {
  char buffer[64];
  auto [end, failed] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return failed == std::errc() ? std::string(buffer, end) : "0";
}

// Kept apart from number because the float overload is shorter: 0.1f gives "0.1", while widened to
// double it would give 0.10000000149011612.
std::string floatText(float v) {
  char buffer[64];
  auto [end, failed] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return failed == std::errc() ? std::string(buffer, end) : "0";
}

// The track element with the track's keys in place of the old ones, its other children and
// attributes kept.
void putTrack(const SyncTrack& track, SyncXmlElement* e) {
  // The other children are moved aside first and put back behind the new keys, in their old order.
  std::vector<SyncXmlElement> kept;
  for (SyncXmlElement& child : e->children)
    if (child.name != kKey) kept.push_back(std::move(child));
  e->children.clear();
  for (const SyncKey& key : track.Keys()) {
    SyncXmlElement k;
    k.name = kKey;
    k.attributes = {{"row", std::to_string(key.row)},
                    {"value", floatText(key.value)},
                    {"interpolation", std::to_string(key.interpolation)}};
    e->children.push_back(std::move(k));
  }
  for (SyncXmlElement& child : kept) e->children.push_back(std::move(child));
  e->text.clear();
}

}  // namespace

const std::string* SyncXmlElement::Attribute(std::string_view key) const {
  for (const auto& [name, value] : attributes)
    if (name == key) return &value;
  return nullptr;
}

// An existing attribute keeps its place in the order. Appending a new one may move the vector, so
// pointers from Attribute do not outlive this call.
void SyncXmlElement::SetAttribute(std::string_view key, std::string value) {
  for (auto& [name, old] : attributes)
    if (name == key) {
      old = std::move(value);
      return;
    }
  attributes.emplace_back(std::string(key), std::move(value));
}

SyncTrack* SyncTrackFile::Find(std::string_view name) {
  for (SyncTrack& t : tracks)
    if (t.Name() == name) return &t;
  return nullptr;
}

const SyncTrack* SyncTrackFile::Find(std::string_view name) const {
  // The cast is sound because the other overload only searches and changes nothing.
  return const_cast<SyncTrackFile*>(this)->Find(name);
}

bool SyncParseTrackXml(std::string_view source, SyncTrackFile* file, std::string* error) {
  *file = SyncTrackFile{};
  if (source.size() > static_cast<size_t>(kMaxFileBytes)) {
    *error = "the track file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  // XML_PARSE_NOENT is left out, so references to declared entities stay nodes of their own, which
  // attributeValue and convert write out by name.
  xmlDoc* doc = xmlReadMemory(source.data(), static_cast<int>(source.size()), "tracks", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    // The options only silence printing; libxml2 still records the error. Its message usually ends
    // in a newline, trimmed below.
    const xmlError* why = xmlGetLastError();
    *error = "the track file is not well-formed XML" +
             (why && why->message ? ": line " + std::to_string(why->line) + ": " + text(BAD_CAST why->message) : "");
    while (!error->empty() && error->back() == '\n') error->pop_back();
    return false;
  }
  SyncXmlElement root;
  const bool converted = convert(xmlDocGetRootElement(doc), &root, 0, error);
  // convert has copied every string, so the document can go before the result is looked at, which
  // frees it on both paths.
  xmlFreeDoc(doc);
  if (!converted) return false;
  if (root.name != kRoot) {
    *error = "the track file's root element is <" + root.name + ">, not <sync>";
    return false;
  }
  // Read into a file of its own so that a refused document leaves the caller's file empty.
  SyncTrackFile read;
  // Points into root, so it must not be used once root is moved into the document below.
  SyncXmlElement* tracks = childNamed(root, kTracks);
  if (!readTiming(root, tracks, &read.timing, error)) return false;
  // Without a tracks element the loop runs over an empty list and the read succeeds with no
  // tracks.
  for (const SyncXmlElement& e : tracks ? tracks->children : std::vector<SyncXmlElement>{})
    if (e.name == kTrack && !readTrack(e, &read, error)) return false;
  read.document = std::move(root);
  *file = std::move(read);
  return true;
}

// A file that cannot be opened or read leaves the caller's tracks as they were, while one that
// fails to parse leaves them empty.
bool SyncReadTrackFile(const char* name, SyncTrackFile* file, std::string* error) {
  const int32_t size = SYS_FileSize(name);
  SYS_File_t* f = size >= 0 && size <= kMaxFileBytes ? SYS_FileOpen(name, 0) : nullptr;
  if (!f) {
    *error = std::string(name) + (size > kMaxFileBytes ? " is too large" : " cannot be opened");
    return false;
  }
  std::string source(static_cast<size_t>(size), '\0');
  const int32_t got = SYS_FileRead(f, source.data(), size);
  SYS_FileClose(f);
  if (got != size) {
    *error = std::string(name) + " cannot be read";
    return false;
  }
  if (SyncParseTrackXml(source, file, error)) return true;
  *error = std::string(name) + ": " + *error;
  return false;
}

// Works on a copy of the document. Elements of tracks that are not in the file's list stay as
// read, so dropping a track from the list does not delete its element.
std::string SyncTrackXml(const SyncTrackFile& file) {
  SyncXmlElement root = file.document;
  // A file that was not read from XML has an unnamed, empty document; the name and the tracks
  // element are supplied here.
  root.name = kRoot;
  SyncXmlElement* tracks = childNamed(root, kTracks);
  if (!tracks) {
    root.children.push_back(SyncXmlElement{kTracks, {}, {}, {}});
    tracks = &root.children.back();
  }
  // Written on the tracks element because readTiming lets it win over the root.
  tracks->SetAttribute("rowsPerBeat", std::to_string(file.timing.rowsPerBeat));
  tracks->SetAttribute("beatsPerMin", number(file.timing.beatsPerMin));
  uint64_t rows = 0;
  // The old row count is a lower bound that only grows; if it is missing or unreadable, rows stays
  // 0.
  if (const std::string* s = root.Attribute("rows")) std::from_chars(s->data(), s->data() + s->size(), rows);
  for (const SyncTrack& track : file.tracks) {
    // Keys are sorted, so the last has the highest row: a last key at 255 needs 256 rows. The
    // 64-bit sum keeps row 4294967295 from wrapping to 0.
    if (!track.Empty()) rows = std::max<uint64_t>(rows, track.Keys().back().row + 1ull);
    SyncXmlElement* e = nullptr;
    for (SyncXmlElement& child : tracks->children)
      if (child.name == kTrack && child.Attribute("name") && *child.Attribute("name") == track.Name()) e = &child;
    if (!e) {
      tracks->children.push_back(SyncXmlElement{kTrack, {{"name", track.Name()}}, {}, {}});
      e = &tracks->children.back();
    }
    putTrack(track, e);
  }
  root.SetAttribute("rows", std::to_string(rows));
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  writeElement(root, 0, &out);
  return out;
}

bool SyncWriteTrackFile(const std::filesystem::path& path, const SyncTrackFile& file, std::string* error) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << SyncTrackXml(file);
    out.flush();
    if (!out.good()) {
      *error = "cannot write " + temporary.string();
      std::error_code ignored;
      // A separate error code, so a failed removal neither throws nor hides the write error.
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code failed;
  std::filesystem::rename(temporary, path, failed);
  if (!failed) return true;
  *error = "cannot replace " + path.string() + ": " + failed.message();
  std::filesystem::remove(temporary, failed);
  return false;
}
