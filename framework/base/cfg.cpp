// The option store (the command line, program path first) with typed queries,
// and configuration files of "name = "value"" lines read into and written from
// a caller's table of variables.
#include "framework/base/cfg.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <string>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

namespace {

// Holds the command-line arguments as separately allocated copies in one ordered list, and moves
// variables between a text file and a caller's table. SYS_CfgAdd appends, and an option's value is
// simply the entry after its switch, so the arguments must be added in their original order. Text
// answered by the queries points into the stored copies and lasts until SYS_CfgDone frees them.
// The file half does not use the list: SYS_CfgLoad parses line by line and assigns to the table
// rows of that name, and SYS_CfgSave writes the rows back in the same form.
std::vector<char*>& OptionStore() {
  static std::vector<char*> store;
  return store;
}

// Index of the first argument written as "-name" or "/name" (any case), or -1.
int FindOption(const char* name) {
  const auto& store = OptionStore();
  for (size_t i = 0; i < store.size(); ++i) {
    const char* arg = store[i];
    // The test of arg[0] keeps arg + 1 inside an empty argument, and SYS_CfgIsSwitch comes last
    // because it may have to ask the file system about a "/name".
    if (arg[0] && strcasecmp(arg + 1, name) == 0 && SYS_CfgIsSwitch(arg)) return static_cast<int>(i);
  }
  return -1;
}

// Number conversions always use "." as the decimal mark, whatever the user's locale.
class CLocale {
 public:
  // uselocale changes the calling thread alone. locale_ must stay declared before previous_, whose
  // initialiser reads it. If newlocale fails, the thread's locale is left as it was.
  CLocale() : locale_(newlocale(LC_NUMERIC_MASK, "C", nullptr)), previous_(locale_ ? uselocale(locale_) : nullptr) {}
  ~CLocale() {
    if (locale_) {
      // The thread has to leave the locale before it is freed.
      uselocale(previous_);
      freelocale(locale_);
    }
  }
  // A copy would free the same locale a second time.
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_;
};

struct ConfigLine {
  std::string name;
  std::string value;
};

// Splits one line into name and value; false for the lines that do not count: empty ones
// and those that are empty once cut at the first "#". A line of spaces still counts (with
// an empty name that no variable has).
bool ParseConfigLine(char* text, ConfigLine& out) {
  if (!*text) return false;
  // The cut comes before the quotes are looked at and changes the caller's buffer, so text must be
  // writable.
  if (char* hash = strchr(text, '#')) *hash = '\0';
  if (!*text) return false;
  for (char* p = text; *p; ++p)
    if (*p == '\t') *p = ' ';
  size_t end = strlen(text);
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) text[--end] = '\0';
  while (*text == ' ') ++text;
  const char* equals = strchr(text, '=');
  std::string before = equals ? std::string(text, static_cast<size_t>(equals - text)) : std::string(text);
  // The name ends at its first space, and tabs have become spaces by now. The line speed = "12"
  // gives the name speed and the value 12; without a space, find answers npos and substr takes the
  // whole text.
  out.name = before.substr(0, before.find(' '));
  out.value.clear();
  if (!equals) return true;
  // The value is the text after the first quote behind the "=", up to the next quote;
  // the value's part of the line ends at a second "=".
  const char* segmentEnd = strchr(equals + 1, '=');
  if (!segmentEnd) segmentEnd = equals + strlen(equals);
  const char* open = std::find(equals + 1, segmentEnd, '"');
  if (open == segmentEnd) return true;
  // Without a closing quote the value runs to segmentEnd.
  const char* close = std::find(open + 1, segmentEnd, '"');
  out.value.assign(open + 1, close);
  return true;
}

// row.type decides how the untyped target is read, so a row whose type and variable disagree
// corrupts memory.
void AssignValue(const SYS_CFG_t& row, const std::string& value) {
  switch (row.type) {
    // The comparison is exact and in lower case; other text, "Yes" included, clears the flag.
    case SYS_CFG_FLAG:
      *static_cast<int32_t*>(row.target) = (value == "yes" || value == "true" || value == "1") ? 1 : 0;
      break;
    // The variable needs its own copy, because SYS_CfgLoad reuses the value's string for the next
    // line.
    case SYS_CFG_TEXT:
      *static_cast<char**>(row.target) = SYS_StrDup(value.c_str());
      break;
    case SYS_CFG_INT:
      *static_cast<int32_t*>(row.target) = static_cast<int32_t>(strtol(value.c_str(), nullptr, 10));
      break;
    case SYS_CFG_FLOAT:
      *static_cast<float*>(row.target) = strtof(value.c_str(), nullptr);
      break;
    // The text passed to the function lasts for the call only; a function that wants to keep it
    // must copy it.
    case SYS_CFG_FUNC:
      if (row.target) reinterpret_cast<SYS_CfgFunc_t>(row.target)(value.c_str());
      break;
    default:
      break;
  }
}

void WriteRow(SYS_File_t* file, const SYS_CFG_t& row) {
  switch (row.type) {
    case SYS_CFG_FLAG:
      SYS_FilePutStr(file, "%s = \"%s\"\n", row.name, *static_cast<int32_t*>(row.target) ? "true" : "false");
      break;
    case SYS_CFG_TEXT:
      // A null text writes no line, so a later load leaves that variable untouched.
      if (const char* text = *static_cast<char**>(row.target)) SYS_FilePutStr(file, "%s = \"%s\"\n", row.name, text);
      break;
    case SYS_CFG_INT:
      SYS_FilePutStr(file, "%s = \"%d\"\n", row.name, *static_cast<int32_t*>(row.target));
      break;
    case SYS_CFG_FLOAT:
      SYS_FilePutStr(file, "%s = \"%f\"\n", row.name, static_cast<double>(*static_cast<float*>(row.target)));
      break;
    default:
      break;
  }
}

}  // namespace

bool SYS_CfgIsSwitch(const char* arg) {
  if (!arg || !arg[0] || !arg[1]) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/' || strpbrk(arg + 1, "/\\")) return false;
  // With the error code, exists reports a failed check as false instead of throwing, and the
  // argument then counts as a switch.
  std::error_code missing;
  return !std::filesystem::exists(arg, missing);
}

intptr_t SYS_CfgGet(const char* name, int32_t type) {
  errClear();
  if (!name) return errFail(SYS_ERR_INVALID);
  const auto& store = OptionStore();
  for (size_t i = 0; i < store.size(); ++i) {
    const char* arg = store[i];
    if (!(arg[0] && strcasecmp(arg + 1, name) == 0 && SYS_CfgIsSwitch(arg))) continue;
    if (type == SYS_CFG_FLAG) return 1;
    if (type < SYS_CFG_TEXT || type > SYS_CFG_FLOAT) continue;
    // Only the presence of a next argument is checked; whatever follows is taken as the value,
    // even another switch.
    if (i + 1 >= store.size()) return errFail(SYS_ERR_INVALID);
    const char* value = store[i + 1];
    CLocale numbers;
    if (type == SYS_CFG_TEXT) return reinterpret_cast<intptr_t>(value);
    if (type == SYS_CFG_INT) return static_cast<int32_t>(strtol(value, nullptr, 10));
    return static_cast<int32_t>(strtod(value, nullptr));
  }
  return 0;
}

const char* SYS_CfgGetText(const char* name) {
  int index = name ? FindOption(name) : -1;
  const auto& store = OptionStore();
  // An absent option and a missing value both give null here, and unlike SYS_CfgGet the error
  // state is not touched.
  if (index < 0 || static_cast<size_t>(index) + 1 >= store.size()) return nullptr;
  return store[static_cast<size_t>(index) + 1];
}

const char* SYS_CfgArg(int32_t index) {
  const auto& store = OptionStore();
  if (index < 0 || static_cast<size_t>(index) >= store.size()) return nullptr;
  return store[static_cast<size_t>(index)];
}

void SYS_CfgAdd(const char* text) {
  errClear();
  if (!text) {
    errSetLastError(SYS_ERR_INVALID);
    return;
  }
  char* copy = static_cast<char*>(SYS_MemGet(static_cast<int32_t>(strlen(text) + 1), "SYS_CfgAdd"));
  if (!copy) {
    errSetLastError(SYS_ERR_NO_MEMORY);
    return;
  }
  memcpy(copy, text, strlen(text));
  OptionStore().push_back(copy);
}

void SYS_CfgDone() {
  for (char*& arg : OptionStore()) SYS_MemFree(&arg);
  // The entries go too, so that a later query finds nothing instead of freed text.
  OptionStore().clear();
}

int32_t SYS_CfgLoad(const char* path, SYS_CFG_t* table) {
  errClear();
  CLocale numbers;
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_TEXT);
  if (!file) return -1;
  SYS_LOG(SYS_LOG_VERBOSE, "[cfg]", "load config file: %s...\n", path);
  char buffer[2048];
  int32_t count = 0;
  ConfigLine line;
  while (SYS_FileGetStr(file, buffer, sizeof buffer)) {
    if (!ParseConfigLine(buffer, line)) continue;
    // The loop does not stop at a match, so rows sharing a name all get the value, and a repeated
    // line overrides the earlier one.
    for (SYS_CFG_t* row = table; row && row->name; ++row)
      if (line.name == row->name) AssignValue(*row, line.value);
    ++count;
  }
  SYS_FileClose(file);
  SYS_LOG(SYS_LOG_VERBOSE, "[cfg]", "...%d variables loaded.\n", count);
  return 0;
}

int32_t SYS_CfgSave(const char* path, SYS_CFG_t* table) {
  errClear();
  // Needed for "%f" as well, so that a saved number has the decimal point SYS_CfgLoad expects.
  CLocale numbers;
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_WRITE | SYS_FILE_TEXT);
  if (!file) return -1;
  SYS_LOG(SYS_LOG_VERBOSE, "[cfg]", "save config file: %s...\n", path);
  int32_t count = 0;
  for (SYS_CFG_t* row = table; row && row->name; ++row) {
    if (row->save && *row->save == 0) continue;
    WriteRow(file, *row);
    ++count;
  }
  SYS_FileClose(file);
  SYS_LOG(SYS_LOG_VERBOSE, "[cfg]", "... saved %d variable.\n", count);
  return 0;
}
