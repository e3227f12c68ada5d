// The binding layer between the programs' units and the framework: the subsystem
// start and stop chains, the log line and fatal-error routine, the
// framework error callback, the directories, the short-string conversion and
// thin wrappers over the tracked allocator.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/base/cpu.h"

// The choices of the setup dialog, read by the whole demo.
struct DemoSettings {
  int32_t width, height;
  int32_t fullScreen;      // -1 full screen, 0 windowed
  int32_t vsync;           // non-zero: swap at the display refresh
  int32_t noSound;         // non-zero: the soundtrack is not played
  int32_t textureQuality;  // 0 high, 1 medium, 2 low
};
extern DemoSettings demoSettings;

typedef void (*SubsystemCall_t)();
enum { kSubsystemSlots = 32, kSubsystemNameLength = 32 };
// The units' slots: start calls run in slot order, stop calls in the reverse order.
enum { kSlotBaseLibrary = 0, kSlotWindowManager = 1, kSlotGL = 2, kSlotGLU = 3, kSlotTextureLoader = 4 };

void RegisterInitCall(const char* name, int slot, SubsystemCall_t call);
void RegisterExitCall(const char* name, int slot, SubsystemCall_t call);
void RunInitChain();
[[noreturn]] void RunExitChain(uint8_t exitCode);

void LogLine(const char* text);
// Shows the text in a message box captioned "Error!", logs it and runs the stop chain.
// Ends with exit code 1, so that a fatal error never reads as success to a launcher.
[[noreturn]] void FatalError(const char* text);
// The framework error callback: closes the window, shows the message and ends with code 1.
void DemoErrorHandler(int32_t code, const char* text);
// Shows a message to the user; the message dialog installs itself here once it exists.
typedef void (*MessageShower_t)(const char* text);
void SetMessageShower(MessageShower_t shower);
// Hooks that the window unit installs so that the error path can close the window.
void SetWindowCloser(SubsystemCall_t closeWindow, SubsystemCall_t restoreVideoMode);

// A counted string of at most 255 characters: the demo's type for names and paths.
struct ShortString {
  uint8_t length = 0;
  char text[255] = {};
  ShortString() = default;
  ShortString(std::string_view value);  // longer values are cut
  std::string_view view() const { return {text, length}; }
};
ShortString operator+(const ShortString& left, std::string_view right);
// Copies the string, zero-terminated, into the one shared conversion buffer; valid until the next call.
const char* PasStr(const ShortString& value);

// A path named on the command line, relative to the directory the program was started
// in (start-up makes the program's own directory the current one).
std::string LaunchPath(const char* path);

extern ShortString homeDirectory;
extern ShortString programDirectory;
extern SYS_CPU_t* demoCpu;
extern int32_t quitFlag;      // -1 once the user asked to quit
extern int32_t lastKeyCode;   // last key code seen by the window callback (press or release)
extern int32_t lastKeyPress;  // last key code pressed (releases leave it alone)
extern int32_t debugFlag;     // 1 with the "debug" switch

// The demo's thin wrappers over the tracked allocator ("[pas]", line 0).
void* DemoMemGet(int32_t size, const char* purpose);
void* DemoMemRealloc(void* slot, int32_t size, const char* purpose);
void DemoMemFree(void* slot);

// The binding unit's own start section: base library, its stop slot, directories.
void BindingUnitStart(int argc, char** argv);
// The error unit's start section: installs DemoErrorHandler.
void ErrorUnitStart();
