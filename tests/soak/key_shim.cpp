// Preloaded into the velmora executable (LD_PRELOAD) to play the show unattended:
// it wraps SDL_PollEvent and, once the main loop runs, adds the debug seek keys
// drawn from a seeded generator. A pass ends when the show time reaches the
// restart time; Home then starts the next pass, and after the last pass the show
// runs to its end. At the start of the main loop and at the end of every pass it
// prints the tracked allocator's live blocks, read through the executable's own
// symbol table, so that a test can see whether they grow.
//
// Settings (environment):
//   VELMORA_SOAK_SEED      generator seed (default 1)
//   VELMORA_SOAK_PASSES    passes through the show (default 3)
//   VELMORA_SOAK_EVERY_MS  mean wall-clock time between two keys (default 2000)
//   VELMORA_SOAK_FORWARD   percent of keys that jump forward (default 50)
//   VELMORA_SOAK_RESTART   show time in ms that ends a pass (default 165000; the show ends at 175000,
//                          and on a busy machine one frame can take several seconds)
//
// Output lines on standard error, all starting with "soak: ":
//   soak: loaded, live blocks N (B bytes), resident R MB
//   soak: pass P ended at T ms after S s, K keys, live blocks N (B bytes), resident R MB
//   soak: done, P passes, K keys
#include <SDL.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>

namespace {

// ---- symbols of the executable ----------------------------------------------------------

uintptr_t LoadBias() {
  uintptr_t bias = 0;
  // The first object reported is the executable itself.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        *static_cast<uintptr_t*>(out) = info->dlpi_addr;
        return 1;
      },
      &bias);
  return bias;
}

// Addresses of the named symbols in the executable's symbol table (.symtab, which a
// build that is not stripped keeps); null where a name is missing.
class ExecutableSymbols {
 public:
  ExecutableSymbols() {
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr))) {
      void* map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        image_ = static_cast<const uint8_t*>(map);
        size_ = static_cast<size_t>(info.st_size);
      }
    }
    close(fd);
  }
  ~ExecutableSymbols() {
    if (image_) munmap(const_cast<uint8_t*>(image_), size_);
  }

  void* Find(const char* name) const {
    const Elf64_Shdr* symtab = Section(SHT_SYMTAB);
    if (!symtab || symtab->sh_link >= Header()->e_shnum) return nullptr;
    const Elf64_Shdr* strtab = SectionAt(symtab->sh_link);
    if (!Inside(symtab->sh_offset, symtab->sh_size) || !Inside(strtab->sh_offset, strtab->sh_size)) return nullptr;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image_ + symtab->sh_offset);
    const char* names = reinterpret_cast<const char*>(image_ + strtab->sh_offset);
    for (size_t i = 0; i < symtab->sh_size / sizeof(Elf64_Sym); ++i) {
      const Elf64_Sym& symbol = symbols[i];
      if (symbol.st_name >= strtab->sh_size || symbol.st_value == 0) continue;
      if (strncmp(names + symbol.st_name, name, strtab->sh_size - symbol.st_name) == 0)
        return reinterpret_cast<void*>(LoadBias() + symbol.st_value);
    }
    return nullptr;
  }

 private:
  const Elf64_Ehdr* Header() const { return reinterpret_cast<const Elf64_Ehdr*>(image_); }
  bool Inside(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  const Elf64_Shdr* SectionAt(size_t index) const {
    return reinterpret_cast<const Elf64_Shdr*>(image_ + Header()->e_shoff) + index;
  }
  const Elf64_Shdr* Section(uint32_t type) const {
    if (!image_ || memcmp(Header()->e_ident, ELFMAG, SELFMAG) != 0 || Header()->e_ident[EI_CLASS] != ELFCLASS64)
      return nullptr;
    if (!Inside(Header()->e_shoff, uint64_t{Header()->e_shnum} * sizeof(Elf64_Shdr))) return nullptr;
    for (size_t i = 0; i < Header()->e_shnum; ++i)
      if (SectionAt(i)->sh_type == type) return SectionAt(i);
    return nullptr;
  }

  const uint8_t* image_ = nullptr;
  size_t size_ = 0;
};

// ---- settings and the key generator -----------------------------------------------------

long Setting(const char* name, long fallback) {
  const char* text = getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  return *end == '\0' && value >= 0 ? value : fallback;
}

// The generator's raw output is fixed by the standard, so a seed gives the same keys
// everywhere; the ranges are taken by plain modulo for the same reason.
class KeyGenerator {
 public:
  KeyGenerator(uint32_t seed, uint32_t forwardPercent, uint32_t meanMs)
      : random_(seed), forwardPercent_(forwardPercent), meanMs_(meanMs ? meanMs : 1) {}

  SDL_Scancode NextKey() {
    const bool forward = random_() % 100 < forwardPercent_;
    const bool big = random_() % 3 == 0;  // one jump in three is the 5 s one
    if (forward) return big ? SDL_SCANCODE_PAGEDOWN : SDL_SCANCODE_RIGHT;
    return big ? SDL_SCANCODE_PAGEUP : SDL_SCANCODE_LEFT;
  }
  // Wall-clock pause before the next key: uniform between half and one and a half means.
  uint32_t NextPauseMs() { return meanMs_ / 2 + random_() % (meanMs_ + 1); }

 private:
  std::mt19937 random_;
  uint32_t forwardPercent_;
  uint32_t meanMs_;
};

// ---- the soak driver --------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
constexpr int32_t kQuietBeforeEndMs = 9000;  // no random jumps this close to a pass's end

class Soak {
 public:
  Soak()
      : keys_(static_cast<uint32_t>(Setting("VELMORA_SOAK_SEED", 1)),
              static_cast<uint32_t>(Setting("VELMORA_SOAK_FORWARD", 50)),
              static_cast<uint32_t>(Setting("VELMORA_SOAK_EVERY_MS", 2000))),
        passes_(Setting("VELMORA_SOAK_PASSES", 3)),
        restartMs_(static_cast<int32_t>(Setting("VELMORA_SOAK_RESTART", 165000))) {
    ExecutableSymbols symbols;
    demoTime_ = static_cast<const int32_t*>(symbols.Find("demoTime"));
    loadingSteps_ = static_cast<const int32_t*>(symbols.Find("loadingSteps"));
    loadStepCount_ = reinterpret_cast<int32_t (*)()>(symbols.Find("_Z13LoadStepCountv"));
    memCount_ = reinterpret_cast<int32_t (*)(uint32_t*)>(symbols.Find("_Z12SYS_MemCountPj"));
    if (!demoTime_ || !loadingSteps_ || !loadStepCount_ || !memCount_)
      fprintf(stderr, "soak: the executable's symbols are missing; no keys will be sent\n");
  }

  ~Soak() {
    if (started_) fprintf(stderr, "soak: done, %d passes, %ld keys\n", passesDone_, totalKeys_);
  }

  // Called once per batch of window messages; may queue events to deliver.
  void OnBatchEnd(std::deque<SDL_Event>& queue) {
    FinishFrame();
    if (!demoTime_ || !InMainLoop()) return;
    const int32_t time = *demoTime_;
    if (!started_) {
      if (time <= 0) return;  // the first frame has not read the timer yet
      Start();
    }
    if (waitingForRestart_) {
      if (time >= restartMs_) return;  // Home not acted on yet
      waitingForRestart_ = false;
      passStart_ = Clock::now();
    }
    if (passesDone_ >= passes_) return;  // the last pass runs on to the show's end
    if (time >= restartMs_) {
      EndPass(time);
      if (passesDone_ < passes_) {
        Press(SDL_SCANCODE_HOME, queue);
        waitingForRestart_ = true;
      }
      return;
    }
    if (time > restartMs_ - kQuietBeforeEndMs || Clock::now() < nextKey_) return;
    Press(keys_.NextKey(), queue);
    ++passKeys_;
    ++totalKeys_;
    nextKey_ = Clock::now() + std::chrono::milliseconds(keys_.NextPauseMs());
  }

 private:
  bool InMainLoop() const { return *loadingSteps_ >= loadStepCount_(); }

  // A display's swap waits for the frame to be drawn; the offscreen one does not, and the
  // software rasterizer then queues frame after frame (gigabytes within seconds) and
  // later stalls for many seconds while it catches up. Finishing each frame here keeps
  // the run paced like one on a screen.
  void FinishFrame() {
    static const auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (finish && SDL_GL_GetCurrentContext()) finish();
  }

  static long ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
      if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
      fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
  }

  void Start() {
    started_ = true;
    passStart_ = Clock::now();
    nextKey_ = passStart_ + std::chrono::milliseconds(keys_.NextPauseMs());
    uint32_t bytes = 0;
    const int32_t blocks = memCount_(&bytes);
    fprintf(stderr, "soak: loaded, live blocks %d (%u bytes), resident %ld MB\n", blocks, bytes, ResidentMegabytes());
  }

  void EndPass(int32_t time) {
    ++passesDone_;
    uint32_t bytes = 0;
    const int32_t blocks = memCount_(&bytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - passStart_).count();
    fprintf(stderr, "soak: pass %d ended at %d ms after %.1f s, %ld keys, live blocks %d (%u bytes), resident %ld MB\n",
            passesDone_, time, seconds, passKeys_, blocks, bytes, ResidentMegabytes());
    passKeys_ = 0;
  }

  // A press and its release in the same batch: the demo acts on the key once.
  void Press(SDL_Scancode key, std::deque<SDL_Event>& queue) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) return;
    SDL_Event event{};
    event.key.windowID = SDL_GetWindowID(window);
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    event.key.timestamp = SDL_GetTicks();
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    queue.push_back(event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    queue.push_back(event);
  }

  KeyGenerator keys_;
  const long passes_;
  const int32_t restartMs_;
  const int32_t* demoTime_ = nullptr;
  const int32_t* loadingSteps_ = nullptr;
  int32_t (*loadStepCount_)() = nullptr;
  int32_t (*memCount_)(uint32_t*) = nullptr;
  bool started_ = false;
  bool waitingForRestart_ = false;
  int passesDone_ = 0;
  long passKeys_ = 0;
  long totalKeys_ = 0;
  Clock::time_point passStart_{};
  Clock::time_point nextKey_{};
};

Soak& TheSoak() {
  static Soak soak;
  return soak;
}

std::deque<SDL_Event> queued;
bool batchDelivered = false;  // the queued keys of this batch have gone out

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* event) {
  using PollEvent = int (*)(SDL_Event*);
  static const auto real = reinterpret_cast<PollEvent>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  if (!event) return real(event);
  if (!queued.empty()) {
    *event = queued.front();
    queued.pop_front();
    return 1;
  }
  if (real(event)) return 1;
  // The real queue is empty: the batch ends here, once our own keys have gone out.
  if (batchDelivered) {
    batchDelivered = false;
    return 0;
  }
  TheSoak().OnBatchEnd(queued);
  if (queued.empty()) return 0;
  batchDelivered = true;
  *event = queued.front();
  queued.pop_front();
  return 1;
}
