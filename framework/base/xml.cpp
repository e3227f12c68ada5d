// The XML tag scanner. It walks from one "<" to the next, reports start tags
// with their attributes, an element's leading text and end tags, and skips
// processing instructions. Malformed input simply ends the scan.
#include "framework/base/xml.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

// Holds the document and the attributes of the tag being parsed. The text, path, names and values
// belong to the handle and are freed with it; the user pointer is only carried along.
struct SYS_XML_t {
  SYS_XMLStart_t onStart = nullptr;
  SYS_XMLText_t onText = nullptr;
  SYS_XMLEnd_t onEnd = nullptr;
  int32_t kind = SYS_XML_MEMORY;
  char* text = nullptr;
  // Bounds the scan in place of a terminator, which ReadWholeFile does not write.
  int32_t length = 0;
  char* path = nullptr;
  // Number of name and value pairs filled in so far, which tells ReleaseAttributes how many
  // entries to free.
  int32_t count = 0;
  char** names = nullptr;
  char** values = nullptr;
  void* user = nullptr;
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Runs before each tag's attributes are stored and once more on close. Resetting the count keeps a
// repeated call away from entries already freed.
void ReleaseAttributes(SYS_XML_t* xml) {
  for (int32_t i = 0; i < xml->count; ++i) {
    SYS_MemFree(&xml->names[i]);
    SYS_MemFree(&xml->values[i]);
  }
  SYS_MemFree(&xml->names);
  SYS_MemFree(&xml->values);
  xml->count = 0;
}

// Turns line breaks and tabs into spaces, then cuts the spaces at both ends; a name of blanks
// alone becomes empty. Blanks inside the name stay.
std::string TrimmedName(const char* begin, const char* end) {
  std::string name(begin, end);
  for (char& c : name)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = name.find_last_not_of(' ');
  return name.substr(first, last - first + 1);
}

struct Attribute {
  std::string name, value;
};

// Reads the attributes of a tag (text between the name and ">"); stops at the tag's end.
std::vector<Attribute> ScanAttributes(const char* p, const char* tagEnd) {
  std::vector<Attribute> attributes;
  while (p < tagEnd) {
    if (IsBlank(*p)) {
      ++p;
      continue;
    }
    if (*p == '/' || *p == '>') break;
    // Each round takes the name up to "=", then the value between the next two double quotes. For
    // x = "1" y="2" the first round gives x and 1 and continues behind the closing quote. A
    // missing piece ends the scan, and the pairs found before it are kept.
    const char* equals = static_cast<const char*>(memchr(p, '=', static_cast<size_t>(tagEnd - p)));
    if (!equals) break;
    const char* open = static_cast<const char*>(memchr(equals, '"', static_cast<size_t>(tagEnd - equals)));
    if (!open) break;
    const char* close = static_cast<const char*>(memchr(open + 1, '"', static_cast<size_t>(tagEnd - open - 1)));
    if (!close) break;
    attributes.push_back({TrimmedName(p, equals), std::string(open + 1, close)});
    p = close + 1;
  }
  return attributes;
}

bool StoreAttributes(SYS_XML_t* xml, const std::vector<Attribute>& attributes) {
  if (attributes.empty()) return true;
  const auto count = static_cast<int32_t>(attributes.size());
  xml->names = static_cast<char**>(SYS_MemGet(count * sizeof(char*), "SYS_XMLParse: names"));
  xml->values = static_cast<char**>(SYS_MemGet(count * sizeof(char*), "SYS_XMLParse: values"));
  // The count is still 0 here, so a later release frees whichever array was obtained without
  // looking at entries.
  if (!xml->names || !xml->values) return false;
  for (int32_t i = 0; i < count; ++i) {
    xml->names[i] = SYS_StrDup(attributes[i].name.c_str());
    xml->values[i] = SYS_StrDup(attributes[i].value.c_str());
    // Raised after each pair, so the count covers only entries that have been assigned.
    xml->count = i + 1;
  }
  return true;
}

// Parses the tag [tag, tagEnd] (tagEnd points at ">"): element name and attributes.
bool ParseTag(SYS_XML_t* xml, const char* tag, const char* tagEnd, std::string& name) {
  const char* nameEnd = tag;
  name.clear();
  // The range starts at "<", so that character and any slash are dropped: "</a" and "<a/" both
  // give the name a.
  for (; nameEnd < tagEnd && !IsBlank(*nameEnd); ++nameEnd)
    if (*nameEnd != '<' && *nameEnd != '/') name.push_back(*nameEnd);
  // The previous tag's arrays go away here, so the names and values given to a callback are valid
  // only until the next tag is parsed.
  ReleaseAttributes(xml);
  return StoreAttributes(xml, ScanAttributes(nameEnd, tagEnd));
}

bool ReadWholeFile(SYS_XML_t* xml, const char* path) {
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_TEXT);
  if (!file) return false;
  SYS_LOG(SYS_VERBOSE(sys_dbg.xml), "[xml]", "open input file: %s\n", path);
  std::string content;
  char chunk[4096];
  for (int32_t got; (got = SYS_FileRead(file, chunk, sizeof chunk)) > 0;) content.append(chunk, static_cast<size_t>(got));
  SYS_FileClose(file);
  // The extra byte keeps the request above zero for an empty file.
  xml->text = static_cast<char*>(SYS_MemGet(static_cast<int32_t>(content.size() + 1), "SYS_XMLOpen: text"));
  xml->path = SYS_StrDup(path);
  // Whatever was allocated stays in the handle; SYS_XMLOpen releases it when this function answers
  // false.
  if (!xml->text || !xml->path) {
    errSetLastError(SYS_ERR_NO_MEMORY);
    return false;
  }
  memcpy(xml->text, content.data(), content.size());
  xml->length = static_cast<int32_t>(content.size());
  return true;
}

void ReleaseHandle(SYS_XML_t* xml) {
  ReleaseAttributes(xml);
  SYS_MemFree(&xml->text);
  SYS_MemFree(&xml->path);
  xml->~SYS_XML_t();
  SYS_MemFree(&xml);
}

}  // namespace

// Takes either a document in memory, terminated by a zero byte, or the path of a file. The whole
// text is loaded before the handle is returned, and the caller ends it with SYS_XMLClose.
SYS_XML_t* SYS_XMLOpen(int32_t kind, const char* source) {
  errClear();
  if ((kind != SYS_XML_MEMORY && kind != SYS_XML_FILE) || !source) return errFailNull(SYS_ERR_INVALID);
  void* memory = SYS_MemGet(sizeof(SYS_XML_t), "SYS_XMLOpen");
  if (!memory) return errFailNull(SYS_ERR_NO_MEMORY);
  auto* xml = new (memory) SYS_XML_t;
  xml->kind = kind;
  if (kind == SYS_XML_MEMORY) {
    SYS_LOG(SYS_VERBOSE(sys_dbg.xml), "[xml]", "open input buffer: 0x%lx\n",
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(source)));
    xml->text = SYS_StrDup(source);
    xml->length = static_cast<int32_t>(strlen(source));
    if (!xml->text && xml->length > 0) errSetLastError(SYS_ERR_NO_MEMORY);
    // Gives an empty document a one-byte buffer if the copy came back null, so opening it succeeds
    // and parsing it reports nothing.
    if (!xml->text) xml->text = static_cast<char*>(SYS_MemGet(1, "SYS_XMLOpen: text"));
    if (xml->text) return xml;
  } else if (ReadWholeFile(xml, source)) {
    return xml;
  }
  // Picked up before the cleanup so that releasing the handle cannot disturb it; without a
  // recorded error the failure counts as lack of memory.
  int32_t error = errPeekLastError();
  ReleaseHandle(xml);
  return errFailNull(error ? error : SYS_ERR_NO_MEMORY);
}

// Any callback may be null, and its events are then skipped. Call this before SYS_XMLParse, which
// runs the callbacks on the calling thread.
int32_t SYS_XMLSetCB(SYS_XML_t* xml, SYS_XMLStart_t start, SYS_XMLText_t text, SYS_XMLEnd_t end, void* user) {
  errClear();
  if (!xml) return errFail(SYS_ERR_INVALID);
  xml->onStart = start;
  xml->onText = text;
  xml->onEnd = end;
  xml->user = user;
  return 0;
}

// Reports events in document order. For <a x="1">hi<b/></a> that is start a with x = 1, text "hi",
// start b, end b, end a. Callbacks must not close the handle, because the scan goes on using its
// text and attributes. The text is left unchanged, so a handle can be parsed again.
int32_t SYS_XMLParse(SYS_XML_t* xml) {
  errClear();
  if (!xml) return errFail(SYS_ERR_INVALID);
  const char* text = xml->text;
  const char* end = text + xml->length;
  const char* cursor = text;
  std::string name;
  while (cursor < end) {
    const char* tag = static_cast<const char*>(memchr(cursor, '<', static_cast<size_t>(end - cursor)));
    if (!tag) break;
    const char* tagEnd = static_cast<const char*>(memchr(tag + 1, '>', static_cast<size_t>(end - tag - 1)));
    // A tag that is never closed ends the scan without an error; the events already sent stand.
    if (!tagEnd) break;
    cursor = tagEnd + 1;
    const char kind = tagEnd - tag >= 1 ? tag[1] : '>';
    if (kind == '?') continue;
    if (!ParseTag(xml, tag, tagEnd, name)) return errFail(SYS_ERR_NO_MEMORY);
    if (kind == '/') {
      if (xml->onEnd) xml->onEnd(xml, name.c_str());
      continue;
    }
    if (xml->onStart) xml->onStart(xml, name.c_str(), xml->count, xml->names, xml->values);
    // An empty element such as <b/> gets its end event at once and has no text event.
    if (tagEnd[-1] == '/') {
      if (xml->onEnd) xml->onEnd(xml, name.c_str());
      continue;
    }
    // Text is reported only when another tag follows. It runs from the start tag to the next "<",
    // so it can be empty, and text after a child's end tag is passed over.
    const char* next = static_cast<const char*>(memchr(cursor, '<', static_cast<size_t>(end - cursor)));
    if (!next) break;
    if (xml->onText) {
      std::string content(cursor, next);
      xml->onText(xml, name.c_str(), xml->count, xml->names, xml->values, content.c_str());
    }
    cursor = next;
  }
  // Frees the last tag's attributes; after the early error return SYS_XMLClose does it.
  ReleaseAttributes(xml);
  return 0;
}

int32_t SYS_XMLClose(SYS_XML_t* xml) {
  errClear();
  if (!xml) return errFail(SYS_ERR_INVALID);
  ReleaseHandle(xml);
  return 0;
}

void* SYS_XMLGetUser(const SYS_XML_t* xml) { return xml ? xml->user : nullptr; }

// May also be called from a callback, to change what later callbacks get from SYS_XMLGetUser. The
// handle does not free the old or the new pointer.
void SYS_XMLSetUser(SYS_XML_t* xml, void* user) {
  if (xml) xml->user = user;
}
