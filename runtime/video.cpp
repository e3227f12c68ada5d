// Video export through ffmpeg: frames rendered by a frame counter go down a pipe as raw
// RGB; the soundtrack is copied out of the pack into a private temporary file for ffmpeg
// to trim and mux.
#include "runtime/video.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "framework/base/file.h"
#include "runtime/binding.h"
#include "runtime/gl.h"
#include "runtime/window.h"

extern char** environ;

namespace {

constexpr int32_t kCopyBlock = 1 << 16;
constexpr int kPipeBytes = 1 << 20;           // room for a few frames while ffmpeg encodes
constexpr double kTerminalRefreshSeconds = 0.2;
constexpr int32_t kLogPercentStep = 5;        // without a terminal: one line per 5 %
constexpr int32_t kBarWidth = 30;

std::string Seconds(double seconds) {
  char text[32];
  snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

// Writes all of the data, through short writes and interrupted ones. False once the file
// takes no more (for a pipe: its reader ended or failed).
bool writeAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string DefaultSearchPath() {
  size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/usr/bin:/bin";
  std::string path(size, '\0');
  confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

// The soundtrack copied out of the virtual file system into a file of our own, removed
// again when the export ends.
class SoundtrackFile {
 public:
  ~SoundtrackFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  bool Write(const std::string& name, std::string* error) {
    if (SYS_FileExist(name.c_str()) != 0) {
      *error = "the soundtrack " + name + " is neither in the pack nor beside the program.";
      return false;
    }
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-soundtrack-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
      *error = "cannot make a temporary file " + pattern + ": " + strerror(errno) + ".";
      return false;
    }
    path_ = pattern;
    bool copied = CopyInto(name, fd);
    if (close(fd) != 0) copied = false;
    if (!copied) *error = "cannot copy the soundtrack " + name + " to " + path_ + ".";
    return copied;
  }
  const std::string& path() const { return path_; }

 private:
  static bool CopyInto(const std::string& name, int fd) {
    SYS_File_t* file = SYS_FileOpen(name.c_str(), 0);
    if (!file) return false;
    std::vector<char> block(kCopyBlock);
    int32_t read = 0;
    bool ok = true;
    while (ok && (read = SYS_FileRead(file, block.data(), kCopyBlock)) > 0) ok = writeAll(fd, block.data(), read);
    SYS_FileClose(file);
    return ok && read == 0;
  }

  std::string path_;
};

// SIGPIPE ignored while the export writes into ffmpeg: a dead reader then shows as EPIPE
// on the write instead of ending this process.
class IgnoreBrokenPipe {
 public:
  IgnoreBrokenPipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~IgnoreBrokenPipe() { sigaction(SIGPIPE, &previous_, nullptr); }
  IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
  IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;

 private:
  struct sigaction previous_ {};
};

// ffmpeg started with its standard input on a pipe that this process writes.
class FfmpegProcess {
 public:
  ~FfmpegProcess() { Finish(); }

  bool Start(const std::vector<std::string>& arguments, std::string* error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      *error = std::string("cannot make a pipe: ") + strerror(errno) + ".";
      return false;
    }
    fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);  // a larger pipe only smooths the flow
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    // The child gets the default SIGPIPE back, whatever this process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    int failed = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (failed != 0) {
      close(ends[1]);
      pid_ = -1;
      *error = "cannot start " + arguments[0] + ": " + strerror(failed) + ".";
      return false;
    }
    input_ = ends[1];
    return true;
  }

  // False once ffmpeg no longer reads (it ended or failed).
  bool Write(const uint8_t* data, size_t size) { return writeAll(input_, data, size); }

  // Closes ffmpeg's input, which ends the file, and waits for it. Its wait status, or
  // nothing when it cannot be waited for.
  std::optional<int> Finish() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (waited < 0) return std::nullopt;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

std::string DescribeExit(std::optional<int> waited) {
  if (!waited) return std::string("ffmpeg could not be waited for: ") + strerror(errno);
  int status = *waited;
  if (WIFEXITED(status)) return "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
  return "ffmpeg ended abnormally";
}

std::string Clock(double seconds) {
  auto total = static_cast<int64_t>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(total / 3600), static_cast<int>(total / 60 % 60),
             static_cast<int>(total % 60));
  else
    snprintf(text, sizeof text, "%d:%02d", static_cast<int>(total / 60), static_cast<int>(total % 60));
  return text;
}

// Progress on standard error: redrawn in place on a terminal, otherwise one line per step.
class Progress {
 public:
  Progress(int32_t total, int32_t fps) : total_(total), fps_(fps), terminal_(isatty(STDERR_FILENO) == 1) {}

  void Frame(int32_t done) {
    double elapsed = Elapsed();
    if (terminal_) {
      if (done < total_ && elapsed - lastShown_ < kTerminalRefreshSeconds) return;
      lastShown_ = elapsed;
      fprintf(stderr, "\r%s %s\033[K", Bar(done).c_str(), ProgressText(done, total_, fps_, elapsed).c_str());
      if (done == total_) fputc('\n', stderr);
    } else {
      int32_t percent = static_cast<int32_t>(100LL * done / total_);
      if (percent < nextPercent_ && done < total_) return;
      nextPercent_ = (percent / kLogPercentStep + 1) * kLogPercentStep;
      fprintf(stderr, "%s\n", ProgressText(done, total_, fps_, elapsed).c_str());
    }
    fflush(stderr);
  }
  // Ends a line left open on the terminal when the export stops early.
  void Stop() {
    if (terminal_) fputc('\n', stderr);
  }
  double Elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::string Bar(int32_t done) const {
    auto filled = static_cast<size_t>(int64_t{kBarWidth} * done / total_);
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
  }

  int32_t total_, fps_;
  bool terminal_;
  double lastShown_ = -1;
  int32_t nextPercent_ = kLogPercentStep;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The frame being drawn (the whole back buffer) as RGB rows, bottom row first.
void ReadFrame(std::vector<uint8_t>* pixels) {
  pixels->resize(static_cast<size_t>(screenWidth) * screenHeight * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels->data());
}

}  // namespace

std::string FindExecutable(const char* name, const char* searchPath) {
  std::string directories = searchPath ? searchPath : DefaultSearchPath();
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    // An empty entry would mean the current directory; an export never runs programs from there.
    if (end > start) {
      std::string candidate = directories.substr(start, end - start) + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

bool CheckVideoExport(const CaptureOptions& options, std::string* ffmpeg, std::string* error) {
  *ffmpeg = FindExecutable("ffmpeg", getenv("PATH"));
  if (ffmpeg->empty()) {
    *error = "ffmpeg not found on PATH; -video needs it (Debian: apt-get install ffmpeg).";
    return false;
  }
  namespace fs = std::filesystem;
  fs::path output(options.video);
  fs::path directory = output.has_parent_path() ? output.parent_path() : fs::path(".");
  std::error_code failed;
  if (!fs::is_directory(directory, failed)) {
    *error = "cannot write " + options.video + ": the directory " + directory.string() + " does not exist.";
    return false;
  }
  if (fs::is_directory(output, failed)) {
    *error = "cannot write " + options.video + ": it is a directory.";
    return false;
  }
  return true;
}

std::vector<std::string> FfmpegArguments(const std::string& ffmpeg, const CaptureOptions& options, int32_t frames,
                                         const std::string& soundtrack) {
  const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
  const std::string duration = Seconds(static_cast<double>(frames) / options.fps);
  // "file:" keeps a name that starts with "-" or holds a ":" from reading as an option or a protocol.
  std::vector<std::string> arguments = {
      ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
      // Input 0: the frames, bottom row first as GL reads them.
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", std::to_string(options.fps),
      "-i", "pipe:0"};
  const std::vector<std::string> picture = {"-vf", "vflip", "-c:v", "libx264", "-preset", "fast", "-crf", "18",
                                            "-pix_fmt", "yuv420p"};
  if (soundtrack.empty()) {
    arguments.insert(arguments.end(), picture.begin(), picture.end());
  } else {
    // Input 1: the soundtrack from the first exported time on.
    arguments.insert(arguments.end(), {"-ss", Seconds(static_cast<double>(CaptureFrameTime(options, 0)) / 1000.0), "-t",
                                       duration, "-i", "file:" + soundtrack, "-map", "0:v:0", "-map", "1:a:0"});
    arguments.insert(arguments.end(), picture.begin(), picture.end());
    // Silence pads the sound if the soundtrack ends before the picture.
    arguments.insert(arguments.end(), {"-af", "apad", "-c:a", "aac", "-b:a", "192k"});
  }
  arguments.insert(arguments.end(), {"-t", duration, "-movflags", "+faststart", "-f", "mp4", "file:" + options.video});
  return arguments;
}

std::string ProgressText(int32_t done, int32_t total, int32_t fps, double elapsedSeconds) {
  double speed = elapsedSeconds > 0 ? done / static_cast<double>(fps) / elapsedSeconds : 0;
  std::string left = done > 0 ? Clock((total - done) * elapsedSeconds / done) : "?";
  char text[160];
  snprintf(text, sizeof text, "video: %d/%d frames (%d%%), %.2fx real time, %s left", done, total,
           total > 0 ? static_cast<int>(100LL * done / total) : 100, speed, left.c_str());
  return text;
}

int32_t RunVideoExport(const CaptureOptions& options, const std::string& ffmpeg) {
  std::string error;
  SoundtrackFile soundtrack;
  if (!options.soundtrack.empty() && !soundtrack.Write(options.soundtrack, &error)) {
    fprintf(stderr, "video: %s\n", error.c_str());
    return 1;
  }
  const int32_t total = CaptureFrameCount(options);
  IgnoreBrokenPipe brokenPipeIsAnError;
  FfmpegProcess encoder;
  if (!encoder.Start(FfmpegArguments(ffmpeg, options, total, soundtrack.path()), &error)) {
    fprintf(stderr, "video: %s\n", error.c_str());
    return 1;
  }
  fprintf(stderr, "video: %d frames of %dx%d from %d ms to %d ms at %d fps into %s\n", total, screenWidth,
          screenHeight, options.from, options.to, options.fps, options.video.c_str());
  Progress progress(total, options.fps);
  std::vector<uint8_t> pixels;
  int32_t done = 0;
  bool piped = true;
  while (done < total && quitFlag == 0) {
    options.drawFrame(static_cast<int32_t>(CaptureFrameTime(options, done)));
    ReadFrame(&pixels);
    PresentFrame();
    piped = encoder.Write(pixels.data(), pixels.size());
    if (!piped) break;
    progress.Frame(++done);
  }
  if (done < total) progress.Stop();
  std::optional<int> status = encoder.Finish();
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    fprintf(stderr, "video: %s; %s is not complete.\n", DescribeExit(status).c_str(), options.video.c_str());
    return 1;
  }
  if (done < total) {
    fprintf(stderr, "video: stopped after %d of %d frames%s; %s holds only those.\n", done, total,
            piped ? "" : " (ffmpeg stopped reading)", options.video.c_str());
    return 1;
  }
  fprintf(stderr, "video: wrote %s in %s\n", options.video.c_str(), Clock(progress.Elapsed()).c_str());
  return 0;
}
