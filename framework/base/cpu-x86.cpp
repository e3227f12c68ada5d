// Processor identification through CPUID on x86: vendor, family, model and stepping with
// their extended forms, the MMX/SSE/3DNow! extension flags (each switched off by its
// "disable-*" option, cfg), the clock measured with the time-stamp counter against a short
// sleep (time), and a name from a table by vendor, family and model. Other processors take
// the "no CPUID" path.
#include "framework/base/cpu.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/base/cfg.h"
#include "framework/base/log.h"
#include "framework/base/main.h"
#include "framework/base/time.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define SYS_HAVE_CPUID 1
#else
// Zero leaves out VendorId, MeasureClock and ReadIdentification, whose intrinsics exist on x86
// only, and SYS_CPUDetect goes straight to the name "unknown CPU".
#define SYS_HAVE_CPUID 0
#endif

namespace {

// Identifies the processor once per process and hands out one shared record of it. SYS_GetCPU is
// the way in and runs three steps in a fixed order: SYS_CPUDetect fills the record,
// SYS_CPUApplySwitches clears the flags the user turned off, and SYS_CPUReport logs what remains.
// The command line must therefore be stored before the first call, as options added later change
// nothing. Names are looked up by effective family and model, which SYS_CPUFamily and SYS_CPUModel
// derive from the raw fields kept in the record; the processor's own brand text serves where the
// table has no row.
struct VendorName {
  const char* cpuid;
  int32_t id;
  const char* shortName;
};

// Serves both directions, from CPUID text to id and from id to short name. VendorId compares
// exactly, so an entry needs all 12 characters, the spaces included.
const VendorName kVendors[] = {
    {"GenuineIntel", SYS_CPU_VENDOR_INTEL, "Intel"},     {"AuthenticAMD", SYS_CPU_VENDOR_AMD, "AMD"},
    {"CyrixInstead", SYS_CPU_VENDOR_CYRIX, "Cyrix"},     {"CentaurHauls", SYS_CPU_VENDOR_CENTAUR, "Centaur"},
    {"HygonGenuine", SYS_CPU_VENDOR_HYGON, "Hygon"},     {"  Shanghai  ", SYS_CPU_VENDOR_ZHAOXIN, "Zhaoxin"},
};

// One row of the model table: vendor, effective family, range of effective models.
struct ModelName {
  // Both ends of the model range are inclusive. Family and model are the effective values, so a
  // family above 15 is written as the sum, such as 0x17 for 15 + 8.
  int32_t vendor, family, modelLo, modelHi;
  const char* name;
};

constexpr int32_t I = SYS_CPU_VENDOR_INTEL, A = SYS_CPU_VENDOR_AMD;
// An effective model has at most 8 bits, four from extModel and four from model, so this upper
// bound takes in every model of a family.
constexpr int32_t kAny = 0xFFFF;

// Rows are tried in order; a family-wide row (model 0..kAny) follows the specific rows.
const ModelName kModels[] = {
    // Intel 486 and Pentium
    {I, 4, 0, 0, "i486DX-25/33"}, {I, 4, 1, 1, "i486DX-50"}, {I, 4, 2, 2, "i486SX"},
    {I, 4, 3, 3, "i486DX2"}, {I, 4, 4, 4, "i486SL"}, {I, 4, 5, 5, "i486SX2"},
    {I, 4, 7, 7, "i486DX2WB"}, {I, 4, 8, 8, "i486DX4"}, {I, 4, 9, 9, "i486DX4WB"},
    {I, 5, 0, 0, "Pentium 60/66 A-step"}, {I, 5, 1, 1, "Pentium 60/66"}, {I, 5, 2, 2, "Pentium 75-200"},
    {I, 5, 3, 3, "Pentium OverDrive for 486"}, {I, 5, 4, 4, "Pentium MMX P55C"},
    {I, 5, 7, 7, "Pentium MMX P54C"}, {I, 5, 8, 8, "Pentium MMX P55C (0.25 micron)"},
    // Intel P6 and its descendants
    {I, 6, 0x00, 0x00, "Pentium Pro A-step"}, {I, 6, 0x01, 0x01, "Pentium Pro"},
    {I, 6, 0x03, 0x03, "Pentium II Klamath"},
    {I, 6, 0x05, 0x05, "Pentium II Deschutes/Celeron Covington/Pentium II Xeon"},
    {I, 6, 0x06, 0x06, "Celeron Mendocino"}, {I, 6, 0x07, 0x07, "Pentium III Katmai/Pentium III Xeon Tanner"},
    {I, 6, 0x08, 0x08, "Pentium III Coppermine"}, {I, 6, 0x09, 0x09, "Pentium M Banias"},
    {I, 6, 0x0A, 0x0A, "Pentium III Xeon Cascades"}, {I, 6, 0x0B, 0x0B, "Pentium III Tualatin"},
    {I, 6, 0x0D, 0x0D, "Pentium M Dothan"}, {I, 6, 0x0E, 0x0E, "Core Duo Yonah"},
    {I, 6, 0x0F, 0x0F, "Core 2 Duo"}, {I, 6, 0x16, 0x16, "Core 2 Celeron Conroe-L"},
    {I, 6, 0x17, 0x17, "Core 2 Penryn"}, {I, 6, 0x1D, 0x1D, "Xeon Dunnington"},
    {I, 6, 0x1A, 0x1A, "Core i7 Nehalem"}, {I, 6, 0x1E, 0x1F, "Core i5/i7 Lynnfield"},
    {I, 6, 0x2E, 0x2E, "Xeon Nehalem-EX"}, {I, 6, 0x25, 0x25, "Core Westmere Clarkdale"},
    {I, 6, 0x2C, 0x2C, "Xeon Westmere-EP"}, {I, 6, 0x2F, 0x2F, "Xeon Westmere-EX"},
    {I, 6, 0x2A, 0x2A, "Core Sandy Bridge"}, {I, 6, 0x2D, 0x2D, "Xeon Sandy Bridge-E"},
    {I, 6, 0x3A, 0x3A, "Core Ivy Bridge"}, {I, 6, 0x3E, 0x3E, "Xeon Ivy Bridge-E"},
    {I, 6, 0x3C, 0x3C, "Core Haswell"}, {I, 6, 0x45, 0x46, "Core Haswell (mobile)"},
    {I, 6, 0x3F, 0x3F, "Xeon Haswell-E"}, {I, 6, 0x3D, 0x3D, "Core Broadwell"},
    {I, 6, 0x47, 0x47, "Core Broadwell (Iris Pro)"}, {I, 6, 0x4F, 0x4F, "Xeon Broadwell-E"},
    {I, 6, 0x56, 0x56, "Xeon D Broadwell"}, {I, 6, 0x4E, 0x4E, "Core Skylake (mobile)"},
    {I, 6, 0x5E, 0x5E, "Core Skylake"}, {I, 6, 0x55, 0x55, "Xeon Skylake-SP/Cascade Lake"},
    {I, 6, 0x8E, 0x8E, "Core Kaby Lake/Coffee Lake (mobile)"}, {I, 6, 0x9E, 0x9E, "Core Kaby Lake/Coffee Lake"},
    {I, 6, 0x66, 0x66, "Core Cannon Lake"}, {I, 6, 0xA5, 0xA6, "Core Comet Lake"},
    {I, 6, 0x7D, 0x7E, "Core Ice Lake"}, {I, 6, 0x6A, 0x6C, "Xeon Ice Lake-SP"},
    {I, 6, 0x8C, 0x8D, "Core Tiger Lake"}, {I, 6, 0xA7, 0xA7, "Core Rocket Lake"},
    {I, 6, 0x97, 0x9A, "Core Alder Lake"}, {I, 6, 0xB7, 0xB7, "Core Raptor Lake"},
    {I, 6, 0xBA, 0xBA, "Core Raptor Lake (mobile)"}, {I, 6, 0xBF, 0xBF, "Core Raptor Lake"},
    {I, 6, 0x8F, 0x8F, "Xeon Sapphire Rapids"}, {I, 6, 0xCF, 0xCF, "Xeon Emerald Rapids"},
    {I, 6, 0xAD, 0xAE, "Xeon Granite Rapids"}, {I, 6, 0xAA, 0xAC, "Core Ultra Meteor Lake"},
    {I, 6, 0xBD, 0xBD, "Core Ultra Lunar Lake"}, {I, 6, 0xC5, 0xC6, "Core Ultra Arrow Lake"},
    {I, 6, 0x1C, 0x1C, "Atom Bonnell"}, {I, 6, 0x26, 0x26, "Atom Lincroft"},
    {I, 6, 0x36, 0x36, "Atom Cedarview"}, {I, 6, 0x37, 0x37, "Atom Silvermont"},
    {I, 6, 0x4D, 0x4D, "Atom Avoton"}, {I, 6, 0x4C, 0x4C, "Atom Airmont"},
    {I, 6, 0x5C, 0x5C, "Atom Goldmont"}, {I, 6, 0x7A, 0x7A, "Atom Goldmont Plus"},
    {I, 6, 0x86, 0x86, "Atom Tremont"}, {I, 6, 0x96, 0x96, "Atom Elkhart Lake"},
    {I, 6, 0xBE, 0xBE, "Core Alder Lake-N"}, {I, 6, 0x57, 0x57, "Xeon Phi Knights Landing"},
    {I, 6, 0x85, 0x85, "Xeon Phi Knights Mill"}, {I, 6, 0, kAny, "Pentium Pro class (P6 family)"},
    // Intel NetBurst (family 15, extended family 0)
    {I, 15, 0x00, 0x01, "Pentium 4 Willamette"}, {I, 15, 0x02, 0x02, "Pentium 4 Northwood"},
    {I, 15, 0x03, 0x04, "Pentium 4 Prescott"}, {I, 15, 0x06, 0x06, "Pentium 4 Cedar Mill"},
    {I, 15, 0, kAny, "Pentium 4"},
    // AMD 486, K5, K6, K7
    {A, 4, 3, 3, "Am486DX2"}, {A, 4, 7, 7, "Am486DX2WB"}, {A, 4, 8, 8, "Am486DX4"},
    {A, 4, 9, 9, "Am486DX4WB"}, {A, 4, 0xE, 0xE, "Am5x86"}, {A, 4, 0xF, 0xF, "Am5x86WB"},
    {A, 5, 0, 0, "K5 SSA5"}, {A, 5, 1, 3, "K5"}, {A, 5, 6, 7, "K6"}, {A, 5, 8, 8, "K6-2"},
    {A, 5, 9, 9, "K6-III"}, {A, 5, 0xD, 0xD, "K6-2+/K6-III+"},
    {A, 6, 1, 1, "Athlon (0.25 micron)"}, {A, 6, 2, 2, "Athlon (0.18 micron)"},
    {A, 6, 3, 3, "Duron Spitfire"}, {A, 6, 4, 4, "Athlon Thunderbird"},
    {A, 6, 6, 6, "Athlon XP/MP Palomino"}, {A, 6, 7, 7, "Duron Morgan"},
    {A, 6, 8, 8, "Athlon XP Thoroughbred"}, {A, 6, 0xA, 0xA, "Athlon XP Barton"},
    {A, 6, 0, kAny, "Athlon"},
    // AMD K8 and later (family 15 plus extended family)
    {A, 0x0F, 0, kAny, "Athlon 64/Opteron (K8)"}, {A, 0x10, 0, kAny, "Phenom/Opteron (K10)"},
    {A, 0x11, 0, kAny, "Turion X2 Ultra Griffin"}, {A, 0x12, 0, kAny, "A-Series Llano"},
    {A, 0x14, 0, kAny, "E-Series Bobcat"}, {A, 0x15, 0x00, 0x0F, "FX Bulldozer"},
    {A, 0x15, 0x10, 0x1F, "FX/A-Series Piledriver"}, {A, 0x15, 0x30, 0x3F, "A-Series Steamroller"},
    {A, 0x15, 0x60, 0x7F, "A-Series Excavator"}, {A, 0x15, 0, kAny, "Bulldozer family"},
    {A, 0x16, 0x00, 0x0F, "Athlon/Sempron Jaguar"}, {A, 0x16, 0x30, 0x3F, "A-Series Puma"},
    {A, 0x16, 0, kAny, "Jaguar family"},
    {A, 0x17, 0x01, 0x01, "Ryzen/EPYC Zen (Summit Ridge/Naples)"}, {A, 0x17, 0x08, 0x08, "Ryzen Zen+ (Pinnacle Ridge)"},
    {A, 0x17, 0x11, 0x11, "Ryzen Raven Ridge"}, {A, 0x17, 0x18, 0x18, "Ryzen Picasso"},
    {A, 0x17, 0x31, 0x31, "EPYC Zen 2 (Rome)"}, {A, 0x17, 0x60, 0x60, "Ryzen Renoir"},
    {A, 0x17, 0x68, 0x68, "Ryzen Lucienne"}, {A, 0x17, 0x71, 0x71, "Ryzen Zen 2 (Matisse)"},
    {A, 0x17, 0x90, 0x91, "Van Gogh"}, {A, 0x17, 0xA0, 0xA0, "Ryzen Mendocino"},
    {A, 0x17, 0, kAny, "Ryzen/EPYC Zen"},
    {A, 0x19, 0x00, 0x01, "EPYC Zen 3 (Milan)"}, {A, 0x19, 0x08, 0x08, "Ryzen Threadripper Chagall"},
    {A, 0x19, 0x10, 0x11, "EPYC Zen 4 (Genoa)"}, {A, 0x19, 0x21, 0x21, "Ryzen Zen 3 (Vermeer)"},
    {A, 0x19, 0x44, 0x44, "Ryzen Rembrandt"}, {A, 0x19, 0x50, 0x50, "Ryzen Cezanne"},
    {A, 0x19, 0x61, 0x61, "Ryzen Zen 4 (Raphael)"}, {A, 0x19, 0x74, 0x75, "Ryzen Phoenix"},
    {A, 0x19, 0xA0, 0xAF, "EPYC Zen 4c (Bergamo)"}, {A, 0x19, 0, kAny, "Ryzen/EPYC Zen 3/Zen 4"},
    {A, 0x1A, 0x00, 0x1F, "EPYC Zen 5 (Turin)"}, {A, 0x1A, 0x24, 0x24, "Ryzen AI Strix Point"},
    {A, 0x1A, 0x44, 0x44, "Ryzen Zen 5 (Granite Ridge)"}, {A, 0x1A, 0, kAny, "Ryzen/EPYC Zen 5"},
    // Others
    {SYS_CPU_VENDOR_HYGON, 0x18, 0, kAny, "Dhyana"},
    {SYS_CPU_VENDOR_CYRIX, 5, 0, kAny, "6x86"}, {SYS_CPU_VENDOR_CYRIX, 6, 0, kAny, "6x86MX/MII"},
    {SYS_CPU_VENDOR_CENTAUR, 5, 4, 4, "WinChip C6"}, {SYS_CPU_VENDOR_CENTAUR, 5, 8, 8, "WinChip 2"},
    {SYS_CPU_VENDOR_CENTAUR, 6, 0, kAny, "VIA C3/C7/Nano"},
};

// An unlisted vendor is shown by its raw CPUID text. That pointer leads into the record itself, so
// it lasts no longer than cpu does.
const char* VendorShortName(const SYS_CPU_t* cpu) {
  for (const VendorName& v : kVendors)
    if (v.id == cpu->vendorId) return v.shortName;
  return cpu->vendor[0] ? cpu->vendor : "unknown";
}

std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  const size_t first = s.find_first_not_of(' ');
  // Null, empty and all-blank texts end here, so the substr below always has a first and a last
  // character to work with.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

#if SYS_HAVE_CPUID
int32_t VendorId(const char* vendor) {
  for (const VendorName& v : kVendors)
    if (strcmp(v.cpuid, vendor) == 0) return v.id;
  return SYS_CPU_VENDOR_UNKNOWN;
}

// Clock rate in MHz: time-stamp counter ticks over a short sleep, timed by the monotonic clock
// (10 ms is plenty: both readings are precise to well under a microsecond).
float MeasureClock() {
  using Clock = std::chrono::steady_clock;
  // The clock and the counter are read in the same order before and after the sleep, so the small
  // delay between the two readings largely cancels out.
  const Clock::time_point t0 = Clock::now();
  const uint64_t c0 = __rdtsc();
  SYS_Sleep(10);
  const uint64_t c1 = __rdtsc();
  // The elapsed time is measured rather than taken as 10 ms, because a sleep may last longer than
  // asked.
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  // Ticks per microsecond are MHz: 30,000,000 ticks in 10,000 microseconds give 3000. On
  // processors whose counter runs at a constant rate this is that rate, not the momentary core
  // clock.
  return us > 0 ? float(double(c1 - c0) / us) : 0.0f;
}

void ReadIdentification(SYS_CPU_t* cpu, std::string* brand) {
  unsigned maxLeaf = 0, eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Leaf 0 answers the highest basic leaf in EAX and the vendor text in EBX, EDX, ECX. That
  // register order is the reason why edx is copied before ecx below.
  __cpuid(0, maxLeaf, ebx, ecx, edx);
  memcpy(cpu->vendor, &ebx, 4);
  memcpy(cpu->vendor + 4, &edx, 4);
  memcpy(cpu->vendor + 8, &ecx, 4);
  // The 12 letters come without a terminator, and VendorId on the next line compares them as a C
  // string.
  cpu->vendor[12] = 0;
  cpu->vendorId = VendorId(cpu->vendor);
  bool hasTsc = false;
  // Without leaf 1 the family, model and feature fields keep the values SYS_CPUDetect reset them
  // to, and the clock is not measured.
  if (maxLeaf >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    // The fields are stored raw and combined later. An EAX of 0x000906EA gives stepping 0xA, model
    // 0xE, family 6, type 0, extModel 9 and extFamily 0, which SYS_CPUModel turns into model 0x9E.
    cpu->stepping = int32_t(eax & 0xF);
    cpu->model = int32_t((eax >> 4) & 0xF);
    cpu->family = int32_t((eax >> 8) & 0xF);
    cpu->type = int32_t((eax >> 12) & 0x3);
    cpu->extModel = int32_t((eax >> 16) & 0xF);
    cpu->extFamily = int32_t((eax >> 20) & 0xFF);
    // MeasureClock executes RDTSC, an invalid instruction on a processor without the counter, so
    // this bit decides whether it is called.
    hasTsc = (edx >> 4) & 1;
    cpu->mmx = (edx >> 23) & 1;
    cpu->sse = (edx >> 25) & 1;
    cpu->sse2 = (edx >> 26) & 1;
    cpu->sse3 = ecx & 1;
  }
  // Extended leaves have their own maximum, and asking for one beyond it gives meaningless
  // registers. Hence the separate checks before the flags and before the brand text.
  const unsigned maxExt = __get_cpuid_max(0x80000000, nullptr);
  if (maxExt >= 0x80000001) {
    // Bits 22, 30 and 31 are AMD's MMX extensions, 3DNow! extensions and 3DNow!; Intel keeps them 0.
    __cpuid(0x80000001, eax, ebx, ecx, edx);
    cpu->mmxExt = (edx >> 22) & 1;
    cpu->amd3dnowExt = (edx >> 30) & 1;
    cpu->amd3dnow = (edx >> 31) & 1;
  }
  // This must follow the assignment from the extended leaf, which would overwrite it. It also
  // covers processors that have SSE but leave the AMD bit at 0.
  cpu->mmxExt |= cpu->sse;  // SSE brings the integer MMX extensions with it
  if (maxExt >= 0x80000004) {
    unsigned words[12];
    // Each of the three leaves yields 16 bytes in EAX, EBX, ECX, EDX order, 48 in all.
    for (unsigned leaf = 0; leaf < 3; ++leaf)
      __cpuid(0x80000002 + leaf, words[leaf * 4], words[leaf * 4 + 1], words[leaf * 4 + 2], words[leaf * 4 + 3]);
    // The 49th byte stays zero and ends the text even if the brand fills all 48. Trimming is
    // needed because some processors pad the brand with blanks.
    char text[49] = {};
    memcpy(text, words, 48);
    *brand = Trimmed(text);
  }
  // When there is no counter, mhz keeps its reset value.
  if (hasTsc) cpu->mhz = MeasureClock();
}
#endif

// The flag and the record belong together: g_cpu is filled under g_detectOnce, and SYS_GetCPU is
// the one place that uses them.
std::once_flag g_detectOnce;
SYS_CPU_t g_cpu;

}  // namespace

int32_t SYS_CPUFamily(const SYS_CPU_t* cpu) {
  // The extended family counts only when the base field is full: 0xF with extFamily 8 gives 0x17,
  // while family 6 stays 6 whatever extFamily holds.
  return cpu->family == 0xF ? cpu->family + cpu->extFamily : cpu->family;
}

int32_t SYS_CPUModel(const SYS_CPU_t* cpu) {
  const bool amdLike = cpu->vendorId == SYS_CPU_VENDOR_AMD || cpu->vendorId == SYS_CPU_VENDOR_HYGON;
  // The test uses the raw family, not the sum, and needs vendorId to be set already. AMD and Hygon
  // extend the model for family 15 only, the other vendors for family 6 too. With extModel 7 and
  // model 1, an AMD family 15 gives 0x71, but an AMD family 6 gives just 1.
  const bool extended = amdLike ? cpu->family == 0xF : (cpu->family == 0x6 || cpu->family == 0xF);
  return extended ? (cpu->extModel << 4) | cpu->model : cpu->model;
}

const char* SYS_CPUTableName(int32_t vendorId, int32_t family, int32_t model) {
  // The first matching row wins, which is why specific rows must precede the family-wide one.
  // Intel family 6 model 0x9E stops at its own row; model 0x02 has none and falls through to the
  // P6 class row. Null means that no row covers the vendor and family with this model.
  for (const ModelName& row : kModels)
    if (row.vendor == vendorId && row.family == family && model >= row.modelLo && model <= row.modelHi)
      return row.name;
  return nullptr;
}

// Answers 1 for a name from the table and 0 for a composed one. vendorId and the raw family and
// model fields must be filled first. Both paths use snprintf, so a long name is cut to fit
// cpu->name.
int32_t SYS_CPUSetName(SYS_CPU_t* cpu, const char* brand) {
  const char* known = SYS_CPUTableName(cpu->vendorId, SYS_CPUFamily(cpu), SYS_CPUModel(cpu));
  if (known) {
    snprintf(cpu->name, sizeof(cpu->name), "%s", known);
    return 1;
  }
  const std::string detail = brand && *brand ? " (" + Trimmed(brand) + ")" : "";
  // An Intel processor with family 15 and extFamily 4 has no row and becomes "unknown Intel 19.
  // Generation CPU", followed by the brand in brackets if there is one.
  snprintf(cpu->name, sizeof(cpu->name), "unknown %s %d. Generation CPU%s", VendorShortName(cpu),
           SYS_CPUFamily(cpu), detail.c_str());
  return 0;
}

void SYS_CPUDetect(SYS_CPU_t* cpu) {
  *cpu = SYS_CPU_t{};
#if SYS_HAVE_CPUID
  // A maximum of 0 means that the CPUID instruction is unavailable, which happens on old 32-bit
  // processors; the __cpuid calls in ReadIdentification must not run then.
  if (__get_cpuid_max(0, nullptr) != 0) {
    cpu->cpuid = 1;
    std::string brand;
    ReadIdentification(cpu, &brand);
    SYS_CPUSetName(cpu, brand.c_str());
    return;
  }
#endif
  snprintf(cpu->name, sizeof(cpu->name), "unknown CPU");
}

// Flags are cleared here and never set, so an option cannot claim an extension the processor
// lacks. Each option affects its own flag alone: "disable-sse" leaves sse2 and mmxExt as they were
// detected.
void SYS_CPUApplySwitches(SYS_CPU_t* cpu) {
  const struct {
    const char* option;
    int32_t SYS_CPU_t::*flag;
  } switches[] = {
      {"disable-mmx", &SYS_CPU_t::mmx},         {"disable-mmxext", &SYS_CPU_t::mmxExt},
      {"disable-sse", &SYS_CPU_t::sse},         {"disable-sse2", &SYS_CPU_t::sse2},
      {"disable-sse3", &SYS_CPU_t::sse3},       {"disable-3dnow", &SYS_CPU_t::amd3dnow},
      {"disable-3dnowext", &SYS_CPU_t::amd3dnowExt},
  };
  // SYS_CfgGet answers 1 for a present flag, 0 for an absent one and -1 on error; the comparison
  // with 0 ignores the error too.
  for (const auto& s : switches)
    if (SYS_CfgGet(s.option, SYS_CFG_FLAG) > 0) cpu->*s.flag = 0;
}

void SYS_CPUReport(const SYS_CPU_t* cpu) {
  const int32_t level = SYS_VERBOSE(sys_dbg.cpu);
  if (!cpu->cpuid) {
    SYS_LOG(level, "[cpu]", "This processor dosent have CPUID instruction.\n");
    return;
  }
  // The lookup is repeated because the record does not say whether its name came from the table.
  // The raw fields logged here are what a new table row can be worked out from, by way of
  // SYS_CPUFamily and SYS_CPUModel.
  if (!SYS_CPUTableName(cpu->vendorId, SYS_CPUFamily(cpu), SYS_CPUModel(cpu))) {
    SYS_LOG(level, "[cpu]", "unknown %s CPU:\n", VendorShortName(cpu));
    SYS_LOG(level, "[cpu]", "family %d (ext: %d), model %d (ext: %d), stepping %d\n", cpu->family,
            cpu->extFamily, cpu->model, cpu->extModel, cpu->stepping);
  }
  SYS_LOG(level, "[cpu]", "--- CPU\n");
  SYS_LOG(level, "[cpu]", "Vendor:   %s\n", cpu->vendor);
  SYS_LOG(level, "[cpu]", "Type:     %d\n", cpu->type);
  SYS_LOG(level, "[cpu]", "Family:   %d (ext: %d)\n", cpu->family, cpu->extFamily);
  SYS_LOG(level, "[cpu]", "Model:    %d (ext: %d)\n", cpu->model, cpu->extModel);
  SYS_LOG(level, "[cpu]", "Stepping: %d\n", cpu->stepping);
  SYS_LOG(level, "[cpu]", "%s %.2f MHz\n", cpu->name, double(cpu->mhz));
  // The list shows the flags as they stand in the record, so an extension that was switched off is
  // missing from it although the processor has it.
  std::string extensions;
  if (cpu->mmx) extensions += "[mmx] ";
  if (cpu->mmxExt) extensions += "[mmx2] ";
  if (cpu->sse) extensions += "[sse] ";
  if (cpu->sse2) extensions += "[sse2] ";
  if (cpu->sse3) extensions += "[sse3] ";
  if (cpu->amd3dnow) extensions += "[3dnow] ";
  if (cpu->amd3dnowExt) extensions += "[3dnowext]";
  if (extensions.empty()) extensions = "instruction set extensions not found.";
  SYS_LOG(level, "[cpu]", "%s\n", extensions.c_str());
}

SYS_CPU_t* SYS_GetCPU() {
  errClear();
  // Threads that arrive during the first call wait until all three steps are done, so none sees a
  // half-filled record. The first call takes at least the length of the clock measurement when the
  // processor has a counter.
  std::call_once(g_detectOnce, [] {
    SYS_CPUDetect(&g_cpu);
    SYS_CPUApplySwitches(&g_cpu);
    SYS_CPUReport(&g_cpu);
  });
  // Cleared again because the option queries and the logging inside the block may leave an error
  // behind that is not the caller's concern.
  errClear();
  // The record is static: the caller must not free it, and a change made through the pointer is
  // seen by all users.
  return &g_cpu;
}
