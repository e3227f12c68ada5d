// Video export: the show rendered offline by frame counter, as a capture does, with every
// frame read back as RGB and piped into ffmpeg, which encodes it with the soundtrack from
// the pack into an MP4 file (H.264 in 4:2:0, AAC). ffmpeg is found on PATH and started
// without a shell, so the output name reaches it as one argument whatever it holds.
//   velmora -default -video OUT.mp4 [-from MS] [-to MS] [-fps N] [-size WxH]
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/capture.h"

// A release video: the rate of the usual display, so that camera moves and flashes step
// as smoothly as on screen with vertical sync; 16:9 without bars and above the show's own
// 800x600 window, whose pictures and textures hold no finer detail.
constexpr int32_t kVideoFps = 60;
constexpr int32_t kVideoWidth = 1280, kVideoHeight = 720;

// The first executable regular file called name in the directories of a PATH value (the
// system's default search path when the value is null); empty when there is none.
std::string FindExecutable(const char* name, const char* searchPath);

// What an export needs before anything opens: ffmpeg on PATH and an existing directory
// for the output. Fills the ffmpeg path, or answers false with a message.
bool CheckVideoExport(const CaptureOptions& options, std::string* ffmpeg, std::string* error);

// ffmpeg's argument vector for the frames on standard input and the soundtrack file,
// trimmed to the exported piece.
std::vector<std::string> FfmpegArguments(const std::string& ffmpeg, const CaptureOptions& options,
                                         int32_t frames, const std::string& soundtrack);

// One progress report: frames done of the total, speed as a multiple of real time, and
// the time left at that speed.
std::string ProgressText(int32_t done, int32_t total, int32_t fps, double elapsedSeconds);

// Renders the frames into ffmpeg and waits for it. Answers 0, or 1 after a failure
// (reported on standard error). Needs the demo window open and the assets loaded.
int32_t RunVideoExport(const CaptureOptions& options, const std::string& ffmpeg);
