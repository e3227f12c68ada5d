// Reads the input both as a configuration file and as a phrase file. The configuration
// half loads it against a table of every variable type, saves the table and loads the
// saved file again, which must give the same values. The phrase half builds a table,
// looks up every key it holds and a few it does not, and releases it.
#include <climits>
#include <cstring>
#include <string>

#include "framework/base/cfg.h"
#include "framework/base/lang.h"
#include "framework/base/list.h"
#include "fuzz/scratch.h"

namespace {

constexpr const char* kConfig = "fuzz.cfg";
constexpr const char* kSaved = "saved.cfg";
constexpr const char* kPhrases = "fuzz.lang";

struct Values {
  int32_t flag = 0;
  char* text = nullptr;
  int32_t number = 0;
  float real = 0;
};

Values* current = nullptr;
size_t called = 0;

// Text variables take a new copy on every matching line and leave the old one to the
// caller; this row, which comes just before the text row, gives the old copy back.
void ReleaseText(const char*) { SYS_MemFree(&current->text); }
void Touch(const char* value) { called += strlen(value); }

void Load(const char* path, Values* values) {
  current = values;
  SYS_CFG_t table[] = {
      {"fullscreen", &values->flag, SYS_CFG_FLAG, nullptr},
      {"title", reinterpret_cast<void*>(&ReleaseText), SYS_CFG_FUNC, nullptr},
      {"title", &values->text, SYS_CFG_TEXT, nullptr},
      {"width", &values->number, SYS_CFG_INT, nullptr},
      {"gamma", &values->real, SYS_CFG_FLOAT, nullptr},
      {"run", reinterpret_cast<void*>(&Touch), SYS_CFG_FUNC, nullptr},
      {nullptr, nullptr, 0, nullptr},
  };
  if (SYS_CfgLoad(path, table) != 0) abort();
  if (strcmp(path, kSaved) == 0) return;
  if (SYS_CfgSave(kSaved, table) != 0) abort();
}

bool SameText(const char* a, const char* b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); }

void ConfigRoundTrip() {
  Values first, second;
  Load(kConfig, &first);
  Load(kSaved, &second);
  if (first.flag != second.flag || first.number != second.number || !SameText(first.text, second.text)) abort();
  SYS_MemFree(&first.text);
  SYS_MemFree(&second.text);
}

// The phrase file's name relative to the program's folder, where phrase files are looked for.
std::string PhrasePath() {
  char program[PATH_MAX] = {};
  char here[PATH_MAX] = {};
  if (readlink("/proc/self/exe", program, sizeof program - 1) <= 0 || !getcwd(here, sizeof here)) abort();
  std::string up;
  for (const char* p = program; (p = strchr(p + 1, '/'));) up += "../";
  return up + (here + 1) + "/" + kPhrases;
}

void Phrases(const std::string& path) {
  SYS_List_t* table = SYS_LangSetFile(path.c_str());
  if (!table) return;
  for (SYS_List_t* node = table; node; node = node->next) {
    const auto* phrase = static_cast<const SYS_Phrase_t*>(node->item);
    const char* answer = SYS_LangGetPhrase(table, phrase->key);
    if (!answer) abort();
  }
  for (const char* missing : {"", "quit", "no such phrase"}) SYS_LangGetPhrase(table, missing);
  if (SYS_LangDestroy(table) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartInScratchFolder("fuzz_cfg_lang");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string phrasePath = PhrasePath();
  if (size > (1u << 20)) return 0;
  fuzz::WriteFile(kConfig, data, size);
  fuzz::WriteFile(kPhrases, data, size);
  const fuzz::Balance balance;
  ConfigRoundTrip();
  Phrases(phrasePath);
  balance.Check();
  return 0;
}
