// Processor identification through CPUID: vendor, family, model and stepping,
// instruction-set extensions (each can be switched off on the command line) and clock.
#pragma once
#include <cstdint>

struct SYS_CPU_t {
  int32_t cpuid;        // 1 when the CPUID instruction exists
  int32_t vendorId;     // SYS_CPU_VENDOR_*
  int32_t type;
  int32_t family;       // base family (4 bits)
  int32_t extFamily;
  int32_t model;        // base model (4 bits)
  int32_t extModel;
  int32_t stepping;
  int32_t mmx;
  int32_t mmxExt;
  int32_t sse;
  int32_t sse2;
  int32_t sse3;
  int32_t amd3dnow;
  int32_t amd3dnowExt;
  float mhz;
  char name[256];
  char vendor[16];      // the 12 vendor characters of CPUID, terminated
};

enum {
  SYS_CPU_VENDOR_UNKNOWN = 0,
  SYS_CPU_VENDOR_INTEL = 1,
  SYS_CPU_VENDOR_AMD = 2,
  SYS_CPU_VENDOR_CYRIX = 3,
  SYS_CPU_VENDOR_CENTAUR = 4,
  SYS_CPU_VENDOR_HYGON = 5,
  SYS_CPU_VENDOR_ZHAOXIN = 6,
};

// The processor record, detected (and reported at "debug-cpu" verbosity) on first use.
SYS_CPU_t* SYS_GetCPU();

// Detection steps, for the framework's own use and tests.
// Fills a record from CPUID and the clock measurement, without switches or report.
void SYS_CPUDetect(SYS_CPU_t* cpu);
// Clears every extension flag whose "disable-*" switch is given.
void SYS_CPUApplySwitches(SYS_CPU_t* cpu);
// Effective family and model (base plus extended forms, as the vendor defines them).
int32_t SYS_CPUFamily(const SYS_CPU_t* cpu);
int32_t SYS_CPUModel(const SYS_CPU_t* cpu);
// Name from the model table, or null when the table does not know the processor.
const char* SYS_CPUTableName(int32_t vendorId, int32_t family, int32_t model);
// Fills cpu->name from the table or the "unknown ..." form; answers 1 when the table knew it.
int32_t SYS_CPUSetName(SYS_CPU_t* cpu, const char* brand);
// Writes the "[cpu]" report.
void SYS_CPUReport(const SYS_CPU_t* cpu);
