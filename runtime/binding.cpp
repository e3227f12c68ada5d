/*
 * Joins a program to the base library through two tables of named calls, one run at start and one
 * at stop. The start chain walks the slots upwards; the stop chain walks them downwards, shuts the
 * base library down and ends the process. Fatal errors and framework errors both finish in that
 * stop chain. BindingUnitStart has to run before paths are looked up or converted, because it
 * starts the base library and records the directory that relative command-line paths belong to.
 */
#include "runtime/binding.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/base/cfg.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/base/path.h"
#include "framework/base/platform.h"
#include "framework/image/TL.h"

// Before the setup dialog runs: no size yet, full screen, vertical sync, sound, high quality.
DemoSettings demoSettings{0, 0, -1, -1, 0, 0};
ShortString homeDirectory("/tmp");
ShortString programDirectory("./");
SYS_CPU_t* demoCpu = nullptr;
int32_t quitFlag = 0;
int32_t lastKeyCode = 0;
int32_t lastKeyPress = 0;
int32_t debugFlag = 0;

namespace {

struct SubsystemSlot {
  // -1 once registered, 0 for an empty slot, which both chains skip.
  int32_t enabled;
  ShortString name;
  SubsystemCall_t call;
};

struct SubsystemTable {
  bool used = false;
  SubsystemSlot slots[kSubsystemSlots];
};

SubsystemTable initTable;
SubsystemTable exitTable;
// Stays set once raised, because the handler ends the process.
bool errorBeingHandled = false;
MessageShower_t messageShower = nullptr;
SubsystemCall_t windowCloser = nullptr;
SubsystemCall_t videoModeRestorer = nullptr;
// Empty until BindingUnitStart runs, or when the current directory could not be read; LaunchPath
// then leaves relative paths as they are.
std::string launchDirectory;
char* conversionBuffer = nullptr;
uint32_t conversionBufferRun = 0;  // the base library's run the buffer was allocated in

// A slot outside 0 to 31 is ignored without a message, and a second registration of a slot
// replaces the first. A null call is allowed: the chains log its name and go on.
void Register(SubsystemTable& table, const char* name, int slot, SubsystemCall_t call) {
  if (slot < 0 || slot >= kSubsystemSlots) return;
  if (!table.used) {
    for (auto& entry : table.slots) entry = SubsystemSlot{};
    table.used = true;
  }
  std::string_view cut(name ? name : "");
  table.slots[slot] = SubsystemSlot{-1, ShortString(cut.substr(0, kSubsystemNameLength)), call};
}

void LogLines(std::string_view prefix, const ShortString& name) {
  std::string line(prefix);
  line.append(name.view());
  LogLine(line.c_str());
}

void ShowMessage(const char* text) {
  if (messageShower)
    messageShower(text);
  else
    SYS_ShowMessageBox("Error!", text);
}

// Codes that say a file is missing or cannot be read whole: the message names the file.
bool IsFileError(int32_t code) {
  return code == SYS_ERR_NOT_FOUND || code == SYS_ERR_OPEN || code == TX_ERR_SHORT_READ || code == SYS_ERR_NO_HANDLER;
}

// Falls back to an empty string when the framework has no answer.
ShortString PathOfKind(int32_t kind) {
  char* path = SYS_PathGet(kind, "");
  ShortString result(path ? path : "");
  SYS_MemFree(&path);
  return result;
}

}  // namespace

// The cut at 255 keeps the length within its one byte, so a value of 300 characters keeps its
// first 255. A full text has no room for a terminator, which is why C calls go through PasStr.
ShortString::ShortString(std::string_view value) {
  length = static_cast<uint8_t>(std::min<size_t>(value.size(), sizeof text));
  memcpy(text, value.data(), length);
}

ShortString operator+(const ShortString& left, std::string_view right) {
  std::string joined(left.view());
  joined.append(right);
  return ShortString(joined);
}

const char* PasStr(const ShortString& value) {
  // The buffer only grows: a shorter text reuses it. A buffer of an earlier run of the
  // base library went with that run's shutdown.
  if (conversionBufferRun != SYS_BaseRunCount()) conversionBuffer = nullptr;
  // One of the five extra bytes holds the terminator: a text of 10 characters asks for 15 bytes.
  int32_t needed = value.length + 5;
  if (!conversionBuffer || SYS_MemSize(conversionBuffer) < needed) {
    DemoMemFree(&conversionBuffer);
    conversionBuffer = static_cast<char*>(DemoMemGet(needed, "PasStr"));
    if (!conversionBuffer) return "";
    conversionBufferRun = SYS_BaseRunCount();
  }
  memcpy(conversionBuffer, value.text, value.length);
  conversionBuffer[value.length] = '\0';
  return conversionBuffer;
}

void* DemoMemGet(int32_t size, const char* purpose) { return _SYS_MemGet(size, "[pas]", 0, purpose); }

void* DemoMemRealloc(void* slot, int32_t size, const char* purpose) {
  return _SYS_MemRealloc(slot, size, "[pas]", 0, purpose);
}

void DemoMemFree(void* slot) { _SYS_MemFree(slot, "[pas]", 0); }

void RegisterInitCall(const char* name, int slot, SubsystemCall_t call) { Register(initTable, name, slot, call); }

void RegisterExitCall(const char* name, int slot, SubsystemCall_t call) { Register(exitTable, name, slot, call); }

void RunInitChain() {
  LogLine("[init] --- subsystems");
  for (auto& slot : initTable.slots) {
    if (!slot.enabled) continue;
    LogLine("[init] -------------------------");
    LogLines("[init] call : ", slot.name);
    if (slot.call) slot.call();
  }
  LogLine("[init] --- end");
}

// Slot 0 is registered with a null call, so the loop just logs its name; the base library itself
// goes down after the loop, when the other units have stopped and the last log line is out. _exit
// skips atexit handlers and does not write out stdio buffers, hence the explicit flush of stdout.
void RunExitChain(uint8_t exitCode) {
  LogLine("[exit] --- subsystems");
  for (int i = kSubsystemSlots - 1; i >= 0; --i) {
    SubsystemSlot& slot = exitTable.slots[i];
    if (!slot.enabled) continue;
    LogLines("[exit] call : ", slot.name);
    if (slot.call) slot.call();
  }
  LogLine("[exit]");
  SYS_BaseDone();
  fflush(stdout);
  _exit(exitCode);
}

void LogLine(const char* text) {
  std::string line(text ? text : "");
  line.push_back('\n');
  SYS_DbgLog(line.c_str());
}

void FatalError(const char* text) {
  SYS_ShowMessageBox("Error!", text);
  LogLine(text);
  RunExitChain(1);
}

void SetMessageShower(MessageShower_t shower) { messageShower = shower; }

void SetWindowCloser(SubsystemCall_t closeWindow, SubsystemCall_t restoreVideoMode) {
  windowCloser = closeWindow;
  videoModeRestorer = restoreVideoMode;
}

void DemoErrorHandler(int32_t code, const char* text) {
  // A nested report returns here, and the outer call carries on to the stop chain.
  if (errorBeingHandled) return;
  // Set first: showing the message may itself fail and report back here.
  errorBeingHandled = true;
  if (windowCloser) windowCloser();
  if (videoModeRestorer) videoModeRestorer();
  std::string message = text ? text : "Unknown error.";
  if (IsFileError(code)) message = "File not found: " + message + ".";
  ShowMessage(message.c_str());
  RunExitChain(1);
}

// Started in /work, "out.mp4" becomes "/work/out.mp4", while "/tmp/out.mp4" stays as it is. A null
// or empty path gives an empty string.
std::string LaunchPath(const char* path) {
  if (!path || !*path) return std::string();
  if (path[0] == '/' || launchDirectory.empty()) return path;
  return launchDirectory + "/" + path;
}

void BindingUnitStart(int argc, char** argv) {
  // Read before the chdir below, which would lose the starting directory. getcwd allocates the
  // buffer with malloc here, so it is given back with free and not through the tracked allocator.
  if (char* cwd = getcwd(nullptr, 0)) {
    launchDirectory = cwd;
    free(cwd);
  }
  SYS_BaseInit(nullptr, argc, argv, &demoCpu);
  RegisterExitCall("Release base lib ...", kSlotBaseLibrary, nullptr);
  homeDirectory = PathOfKind(SYS_PATH_HOME);
  programDirectory = PathOfKind(SYS_PATH_PROGRAM);
  if (chdir(PasStr(programDirectory)) != 0) {
    fprintf(stderr, "Runtime error: cannot change to the program directory '%s'\n", PasStr(programDirectory));
    exit(1);
  }
}

void ErrorUnitStart() { errSetCallback(DemoErrorHandler); }
