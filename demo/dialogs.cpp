// The setup dialog and the message dialog, run by the framework's widget engine.
#include "demo/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/base/cfg.h"
#include "framework/base/list.h"
#include "framework/base/platform.h"
#include "framework/base/time.h"
#include "framework/font/FR.h"
#include "framework/image/TL.h"
#include "framework/texture/TM.h"
#include "framework/window/dm.h"
#include "framework/window/gl_stub.h"
#include "framework/window/glu_stub.h"
#include "runtime/binding.h"
#include "runtime/window.h"

namespace {

// Widget identifiers of "cfg.xml" and "msgbox.xml".
enum {
  kQuitButton = 23,
  // The size ids run in step with kSizes: id 101 + i stands for entry i, so 103 means 1280x720.
  // SetupHandler and OfferDisplayModes both index by that difference, so a new size needs an id
  // and a table entry at the same place.
  kFirstSizeButton = 101,
  kLastSizeButton = 110,
  // The quality ids must stay consecutive with high first, because SetupHandler stores id -
  // kQualityHigh: low, 117, becomes 2.
  kQualityHigh = 115,
  kQualityMedium = 116,
  kQualityLow = 117,
  kNoSoundBox = 120,
  kVsyncBox = 121,
  kWindowedBox = 122,
  kStartButton = 1000,
  kMessageText = 100,
};

struct Size {
  int32_t width, height;
};
const Size kSizes[] = {{800, 600},   {1024, 768},  {1280, 720},  {1280, 800},  {1280, 1024},
                       {1440, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}};

// GL errors drained per dialog step, at most (a lost context may report without end).
const int kMaxGLErrorsPerStep = 16;

// Set at the end of DialogEngineStart even when "msgbox.xml" failed to load, so the load is tried
// once and not again for every message.
bool engineStarted = false;
bool engineStarting = false;
wdg_set_t* setupSet = nullptr;
wdg_set_t* messageSet = nullptr;
// Each dialog loop resets this to running before its first step and ends on the value a handler
// leaves here.
int32_t dialogState = kDialogRunning;
VideoModeSource_t videoModeSource = wmGetVideoModes;
DialogStepHook_t stepHook = nullptr;

void LogNumber(const char* prefix, int32_t value) { LogLine((prefix + std::to_string(value)).c_str()); }

// The handler only records: choices go to demoSettings, the outcome to dialogState, which
// RunSetupLoop reads once the step has returned.
int32_t SetupHandler(wdg_widget_t* widget, wm_event_t* event) {
  if (event->type == WM_EV_CONF) {
    if (event->conf.what == WM_CONF_CLOSE) dialogState = kDialogQuit;
    return 0;
  }
  if (event->type == WM_EV_KEY) {
    if (event->key.action == WM_KEY_RELEASE && event->key.code == WMK_ESCAPE) dialogState = kDialogQuit;
    if (event->key.action == WM_KEY_RELEASE && event->key.code == WMK_ENTER) dialogState = kDialogStart;
    return 0;
  }
  // From here on the event is read as a mouse event, and only a left value of 1 reaches the widget
  // choices.
  if (event->mouse.left != 1) return 0;
  int32_t id = wdgGetId(widget);
  if (id >= kFirstSizeButton && id <= kLastSizeButton) {
    demoSettings.width = kSizes[id - kFirstSizeButton].width;
    demoSettings.height = kSizes[id - kFirstSizeButton].height;
    return 0;
  }
  switch (id) {
    case kQuitButton: dialogState = kDialogQuit; break;
    case kQualityHigh:
    case kQualityMedium:
    case kQualityLow:
      // Only a radio button that is now on may write; one that reports being switched off would
      // otherwise overwrite the new choice.
      if (wdgGetValue(widget) == 1) demoSettings.textureQuality = id - kQualityHigh;
      break;
    case kNoSoundBox: demoSettings.noSound = wdgGetValue(widget); break;
    case kVsyncBox: demoSettings.vsync = wdgGetValue(widget); break;
    // The box asks for a window while the setting holds full screen, hence the inversion: checked
    // gives 0, unchecked -1.
    case kWindowedBox: demoSettings.fullScreen = wdgGetValue(widget) ? 0 : -1; break;
    case kStartButton: dialogState = kDialogStart; break;
    default: break;
  }
  return 0;
}

// Every way of closing ends in kDialogStart, since the loop in ShowMessageBox waits for that value
// alone; kDialogQuit would leave it turning.
int32_t MessageHandler(wdg_widget_t* widget, wm_event_t* event) {
  bool close = (event->type == WM_EV_CONF && event->conf.what == WM_CONF_CLOSE) ||
               (event->type == WM_EV_KEY && event->key.action == WM_KEY_RELEASE &&
                (event->key.code == WMK_ESCAPE || event->key.code == WMK_ENTER)) ||
               (event->type == WM_EV_MOUSE && event->mouse.left == 1 && wdgGetId(widget) == kQuitButton);
  if (close) dialogState = kDialogStart;
  return 0;
}

void DrainGLErrors() {
  // The GL and GLU entry points are pointers that may still be null, so each is tested before its
  // call.
  if (!glGetError) return;
  for (int i = 0; i < kMaxGLErrorsPerStep; ++i) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    const GLubyte* text = gluErrorString ? gluErrorString(error) : nullptr;
    // The temporary string lives until the whole statement ends, so its c_str() stays valid while
    // LogLine runs.
    LogLine(text ? reinterpret_cast<const char*>(text) : ("GL error " + std::to_string(error)).c_str());
  }
}

// The hook runs before the loops test dialogState, so a close that it brings about ends the loop
// in the same pass.
void Step(wdg_set_t* set) {
  wdgProcess(set);
  if (stepHook) stepHook(set);
}

void SetTextColour(wdg_widget_t* button, int32_t grey) { wdgSetColourRGBA(button, WDG_COLOUR_TEXT, grey, grey, grey, 255); }

// Size buttons start disabled and grey; those of the display's 32-bit modes are enabled.
void OfferDisplayModes() {
  for (int32_t id = kFirstSizeButton; id <= kLastSizeButton; ++id) {
    wdg_widget_t* button = wdgGetById(setupSet, id);
    wdgDisable(button);
    SetTextColour(button, 100);
  }
  // Without a list all size buttons stay disabled, and the 800x600 set in ReadInitialChoices
  // stands as the full-screen size.
  SYS_List_t* modes = videoModeSource();
  if (!modes) {
    LogLine("[cfg] ! no available video modes?");
    return;
  }
  LogLine("[cfg] yep.");
  for (SYS_List_t* node = modes; node; node = node->next) {
    const auto* mode = static_cast<const wm_videomode_t*>(node->item);
    if (mode->bits != 32) continue;
    std::string line = "[cfg] - " + std::to_string(mode->width) + "x" + std::to_string(mode->height) + " " +
                       std::to_string(mode->bits) + "bits";
    LogLine(line.c_str());
    // A size listed twice merely enables its button again, and a size missing from kSizes is
    // logged but enables nothing.
    for (int32_t i = 0; i <= kLastSizeButton - kFirstSizeButton; ++i) {
      if (kSizes[i].width != mode->width || kSizes[i].height != mode->height) continue;
      wdg_widget_t* button = wdgGetById(setupSet, kFirstSizeButton + i);
      wdgEnable(button);
      SetTextColour(button, 228);
    }
  }
  wmFreeVideoModes(&modes);
}

// The choices as the dialog's widgets start them.
void ReadInitialChoices() {
  // This size does not depend on which buttons were enabled; it holds until the user clicks
  // another one.
  demoSettings.width = 800;
  demoSettings.height = 600;
  demoSettings.fullScreen = -1;
  demoSettings.noSound = wdgGetValue(wdgGetById(setupSet, kNoSoundBox));
  demoSettings.vsync = wdgGetValue(wdgGetById(setupSet, kVsyncBox));
  demoSettings.fullScreen = wdgGetValue(wdgGetById(setupSet, kWindowedBox)) ? 0 : -1;
  // The place in this array is the stored quality, 0 for high to 2 for low. If no radio button is
  // on, textureQuality keeps its earlier value.
  const int32_t radios[] = {kQualityHigh, kQualityMedium, kQualityLow};
  for (int32_t i = 0; i < 3; ++i)
    if (wdgGetValue(wdgGetById(setupSet, radios[i])) == 1) demoSettings.textureQuality = i;
}

void RunSetupLoop() {
  LogLine("anyad");
  wdgShow(setupSet);
  dialogState = kDialogRunning;
  LogLine("anyad1");
  for (;;) {
    Step(setupSet);
    if (dialogState == kDialogQuit) exit(0);
    if (dialogState == kDialogStart) break;
    SYS_Sleep(0);
    DrainGLErrors();
  }
  wdgHide(setupSet);
}

void LogChoices() {
  LogNumber("[cfg] width: ", demoSettings.width);
  LogNumber("[cfg] height: ", demoSettings.height);
  LogLine(demoSettings.fullScreen ? "[cfg] windowed: false" : "[cfg] windowed: true");
  LogLine(demoSettings.vsync ? "[cfg] vsync on" : "[cfg] vsync off");
  LogLine(demoSettings.noSound ? "[cfg] nosound" : "[cfg] sound on");
  static const char* const quality[] = {"[cfg] texture quality high", "[cfg] texture quality medium",
                                        "[cfg] texture quality low"};
  // The range test guards the array index; any other quality value is simply not logged.
  if (demoSettings.textureQuality >= 0 && demoSettings.textureQuality <= 2) LogLine(quality[demoSettings.textureQuality]);
}

// Nobody can answer a dialog on the headless video driver unless a test drives it.
bool NobodyCanAnswer() {
  const char* driver = getenv("SDL_VIDEODRIVER");
  // The null test must come before the std::string is built, and the string makes == compare
  // characters instead of pointers.
  return !stepHook && driver && std::string(driver) == "offscreen";
}

// Drops the result of ShowMessageBox to fit the message shower's signature, which returns nothing.
void ShowMessageText(const char* text) { ShowMessageBox(text); }

}  // namespace

int32_t DialogEngineStart() {
  if (engineStarted || engineStarting) return 0;
  engineStarting = true;
  gl_stub();
  glu_stub();
  ftInit();
  tmInit();
  txOptions(TX_OPT_COLOUR_ORDER, 1);
  wdgInit();
  // A missing description reports to the error callback, which may show a message and so
  // come back here: the starting flag keeps that call from loading it again.
  messageSet = wdgLoad(WDG_SOURCE_FILE, "msgbox.xml");
  if (messageSet) wdgSetCallback(messageSet, MessageHandler);
  engineStarting = false;
  engineStarted = true;
  return 0;
}

int32_t RunSetupDialog() {
  DialogEngineStart();
  // The set is loaded once and reused; after a failed load it stays null, so the next call tries
  // again.
  if (!setupSet) {
    setupSet = wdgLoad(WDG_SOURCE_FILE, "cfg.xml");
    if (!setupSet) return -1;  // the error callback has reported it
    wdgSetCallback(setupSet, SetupHandler);
  }
  OfferDisplayModes();
  ReadInitialChoices();
  // With the "default" switch the loop is skipped, and the widgets' starting values read just
  // above become the choices.
  if (SYS_CfgGet("default", SYS_CFG_FLAG) != 1) RunSetupLoop();
  // A window ignores the chosen size: picking 1920x1080 with the windowed box checked still gives
  // 1024x576.
  if (demoSettings.fullScreen == 0) {
    demoSettings.width = 1024;
    demoSettings.height = 576;
  }
  LogChoices();
  return 0;
}

int32_t ShowMessageBox(const char* text) {
  DialogEngineStart();
  wdg_widget_t* label = messageSet ? wdgGetById(messageSet, kMessageText) : nullptr;
  // The label is also null when an error arrives while DialogEngineStart is still loading the set,
  // so that message takes this way out too.
  if (!label || NobodyCanAnswer()) {
    SYS_ShowMessageBox("Error!", text);
    return 0;
  }
  wdgSetTitle(label, text ? text : "");
  wdgShow(messageSet);
  // The window exists only after wdgShow, so this test has to follow it; on failure the set is
  // hidden again before the fallback.
  if (!wmMakeCurrent(wdgGetWindow(messageSet))) {  // the window could not be opened
    wdgHide(messageSet);
    SYS_ShowMessageBox("Error!", text);
    return 0;
  }
  fprintf(stderr, "Error!: %s\n", text ? text : "");
  dialogState = kDialogRunning;
  while (dialogState != kDialogStart) {
    Step(messageSet);
    SYS_Sleep(0);
  }
  wdgHide(messageSet);
  return 0;
}

// For offline runs PrepareCapture in main.cpp replaces both afterwards, keeping RunSetupDialog to
// supply a size when none was given.
void DialogUnitStart() {
  demoSetupDialog = RunSetupDialog;
  SetMessageShower(ShowMessageText);
}

wdg_set_t* SetupDialogSet() { return setupSet; }
wdg_set_t* MessageDialogSet() { return messageSet; }
// Null brings back wmGetVideoModes, so OfferDisplayModes can call the source without a test.
void SetVideoModeSource(VideoModeSource_t source) { videoModeSource = source ? source : wmGetVideoModes; }
void SetDialogStepHook(DialogStepHook_t hook) { stepHook = hook; }
