// The importer's guard: the model-loading library reads untrusted files, and some of them
// make it abort or allocate without end. The import therefore runs in a child process
// with an address-space limit and a wall-time limit. The child tells the parent, through
// a pipe, every file and folder it makes; its standard error goes to a temporary file.
// When the child ends, the parent passes that text on; when it dies instead (a signal, the
// limits), the parent removes what it made and says why in one line, with the library's
// last words, and exit status 1.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "tools/scene/import-internal.h"

namespace {

// Sanitizer builds reserve terabytes of address space for their shadow memory, so the
// address-space limit would stop every import there; they keep the time limit only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressLimitWorks = false;
#else
constexpr bool kAddressLimitWorks = true;
#endif
#else
constexpr bool kAddressLimitWorks = true;
#endif

void limitChild(const ImportOptions& options) {
  if (options.memoryLimitMb && kAddressLimitWorks) {
    const rlim_t bytes = rlim_t(options.memoryLimitMb) << 20;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  }
  if (options.timeLimitSeconds) alarm(options.timeLimitSeconds);
}

[[noreturn]] void runChild(const ImportOptions& options, int report, FILE* errors) {
  if (errors) dup2(fileno(errors), STDERR_FILENO);
  limitChild(options);
  int status = 1;
  try {
    status = ImportInProcess(options, report);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "velmora-scene: the import of %s ran out of memory (limit %u MB)\n", options.model.c_str(),
            options.memoryLimitMb);
  } catch (const std::exception& e) {
    fprintf(stderr, "velmora-scene: the import of %s failed: %s\n", options.model.c_str(), e.what());
  }
  close(report);
  fflush(stdout);
  fflush(stderr);
  _exit(status);
}

// Every line the child wrote until it closed the pipe or ended.
std::vector<std::string> readLines(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, size_t(n));
    else if (n == 0 || errno != EINTR) break;
  }
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// What the child wrote to standard error.
std::string readAll(FILE* file) {
  std::string text;
  if (!file) return text;
  rewind(file);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// The last line of the text that is not empty, or "".
std::string lastLine(const std::string& text) {
  const size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return "";
  const size_t start = text.find_last_of('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string deathReason(const ImportOptions& options, int signal, const std::string& lastWords) {
  const std::string model = options.model;
  switch (signal) {
    case SIGALRM:
      return "the import of " + model + " took longer than " + std::to_string(options.timeLimitSeconds) +
             " s and was stopped";
    case SIGABRT:
      return "the model-loading library aborted while reading " + model +
             (lastWords.empty() ? " (a damaged or truncated file?)" : ": " + lastWords);
    case SIGKILL:
      return "the import of " + model + " was killed (out of memory?)";
    default:
      return "the import of " + model + " crashed (" + strsignal(signal) + ")";
  }
}

}  // namespace

int RunGuardedImport(const ImportOptions& options) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return ImportInProcess(options, -1);
  fflush(stdout);
  fflush(stderr);
  FILE* errors = tmpfile();
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (errors) fclose(errors);
    return ImportInProcess(options, -1);
  }
  if (child == 0) {
    close(pipeEnds[0]);
    runChild(options, pipeEnds[1], errors);
  }
  close(pipeEnds[1]);
  const std::vector<std::string> created = readLines(pipeEnds[0]);
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string said = readAll(errors);
  if (errors) fclose(errors);
  if (WIFEXITED(status)) {
    fputs(said.c_str(), stderr);
    return WEXITSTATUS(status);
  }
  std::error_code ignored;
  for (auto it = created.rbegin(); it != created.rend(); ++it) std::filesystem::remove(*it, ignored);
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  fprintf(stderr, "velmora-scene: %s\n", deathReason(options, signal, lastLine(said)).c_str());
  return 1;
}
