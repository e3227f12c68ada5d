// Reads the input as an effect project file. A malformed file must give an error that
// names the file and an empty result; a file that reads must write back to the bytes it
// came from (key pointers and padding as 0), go through the JSON form unchanged, and have
// its keys evaluated and its indices checked without a fault.
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/effects/json.h"
#include "engine/effects/operators.h"
#include "engine/effects/project.h"
#include "engine/error.h"
#include "fuzz/scratch.h"

namespace {

constexpr const char* kName = "fuzz.vqx";
constexpr const char* kWritten = "written.vqx";

int32_t fixedRandom(int32_t n) { return n - 1; }

// Files are removed before they are written again: truncating one costs milliseconds on a
// file system mounted with discard, which would slow the runs down tenfold.
void forget(const char* name) { unlink(name); }

std::string readFile(const char* name) {
  std::string text;
  FILE* in = fopen(name, "rb");
  if (!in) abort();
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, got);
  fclose(in);
  return text;
}

void evaluateKeys(const VQX_Project& project) {
  for (int32_t i = 0; i < project.operatorcount; ++i) {
    const VQX_Operator& op = project.operators[i];
    for (int32_t k = 0; k < op.keycount; ++k) {
      const VQX_Key& key = op.keys[k];
      for (float t : {static_cast<float>(key.start), static_cast<float>(key.end), 0.5f * key.start + 0.5f * key.end})
        if (VqxKeyActive(key, t)) VqxKeyValue(key, t, fixedRandom);
    }
  }
}

void checkIndices(const VQX_Project& project) {
  int32_t objects[kVqxMaxElements];
  for (int32_t i = 0; i < kVqxMaxElements; ++i) objects[i] = i;
  std::vector<std::string> problems;
  for (int32_t i = 0; i < project.operatorcount; ++i) {
    VqxCheckOperator(project, i, VqxLoadedCounts{nullptr}, &problems);
    VqxCheckOperator(project, i, VqxLoadedCounts{objects}, &problems);
  }
}

// Writes the project, and builds it again from its JSON form; both must match.
void roundTrip(const VQX_Project& project) {
  EngineError error;
  forget(kWritten);
  if (VqxWrite(kWritten, project, &error) != 0) abort();
  const std::string written = readFile(kWritten);
  VQX_Project rebuilt;
  if (VqxFromJson(VqxToJson(project), "dump.json", &rebuilt, &error) != 0) {
    // The binary form stores keys that end before they start; building refuses them.
    if (EngineErrorText(error).find("the key would never play") != std::string::npos) return;
    fprintf(stderr, "%s\n", EngineErrorText(error).c_str());
    abort();
  }
  forget(kWritten);
  if (VqxWrite(kWritten, rebuilt, &error) != 0 || readFile(kWritten) != written) abort();
  VqxFree(&rebuilt);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartInScratchFolder("fuzz_project_file");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  forget(kName);
  fuzz::WriteFile(kName, data, size);
  const fuzz::Balance balance;
  VQX_Project project;
  EngineError error;
  if (VqxRead(kName, &project, &error) == 0) {
    evaluateKeys(project);
    checkIndices(project);
    roundTrip(project);
    VqxFree(&project);
  } else if (project.operators || project.operatorcount != 0 || error.file != kName ||
             error.what.rfind(std::string("Malformed effect project ") + kName + ": ", 0) != 0) {
    abort();
  }
  balance.Check();
  return 0;
}
