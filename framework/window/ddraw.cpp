// Graphics adapter probe over the kernel's DRM devices in sysfs: every "cardN" entry is an
// adapter; its device's uevent names the driver and the PCI id, and drivers that report
// video memory (amdgpu, for one) give mem_info_vram_total and mem_info_vram_used in bytes.
#include "framework/window/ddraw.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/mem.h"

namespace {

std::string sysRoot = "/sys/class/drm";

struct Adapter {
  int index;
  std::string driver;  // from the uevent's DRIVER=
  std::string pciId;   // from the uevent's PCI_ID=, "VVVV:DDDD"
  std::string path;    // the card's device directory
};

bool IsCardName(const std::string& name) {
  if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return false;
  return std::all_of(name.begin() + 4, name.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string UeventValue(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return {};
}

std::vector<Adapter> ListAdapters() {
  std::vector<Adapter> adapters;
  DIR* dir = opendir(sysRoot.c_str());
  if (!dir) return adapters;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsCardName(name)) continue;
    Adapter adapter;
    adapter.index = std::atoi(name.c_str() + 4);
    adapter.path = sysRoot + "/" + name + "/device";
    adapter.driver = UeventValue(adapter.path + "/uevent", "DRIVER");
    adapter.pciId = UeventValue(adapter.path + "/uevent", "PCI_ID");
    adapters.push_back(adapter);
  }
  closedir(dir);
  std::sort(adapters.begin(), adapters.end(),
            [](const Adapter& a, const Adapter& b) { return a.index < b.index; });
  return adapters;
}

const char* VendorName(const std::string& pciId) {
  const std::string vendor = pciId.substr(0, pciId.find(':'));
  static const struct {
    const char* id;
    const char* name;
  } vendors[] = {{"1002", "AMD"},    {"10DE", "NVIDIA"}, {"8086", "Intel"}, {"1AF4", "Virtio"},
                 {"15AD", "VMware"}, {"1234", "QEMU"},   {"80EE", "VirtualBox"}};
  for (const auto& entry : vendors) {
    if (strcasecmp(vendor.c_str(), entry.id) == 0) return entry.name;
  }
  return nullptr;
}

// "AMD [1002:73BF]" from the PCI id; the driver name alone when there is none.
std::string Description(const Adapter& adapter) {
  if (adapter.pciId.empty()) return adapter.driver.empty() ? std::string("Unknown") : adapter.driver;
  const char* vendor = VendorName(adapter.pciId);
  return (vendor ? std::string(vendor) + " " : std::string()) + "[" + adapter.pciId + "]";
}

// A byte count read from a sysfs file; false when absent or not a number.
bool ReadBytes(const std::string& file, unsigned long long* bytes) {
  std::ifstream in(file);
  return static_cast<bool>(in >> *bytes);
}

}  // namespace

void ddSetSysRoot(const char* path) { sysRoot = path ? path : "/sys/class/drm"; }

int32_t ddInit() {
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][ddraw]", "probe: %s ...\n", sysRoot.c_str());
  DIR* dir = opendir(sysRoot.c_str());
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][ddraw]", "%s\n", dir ? "...loaded." : "...failed.");
  if (dir) closedir(dir);
  // The probe itself always works; a host that lists no device reports "Unknown" and 0 MB.
  return 0;
}

int32_t ddDone() { return 0; }

int32_t ddCheckVideoMemory() {
  for (const Adapter& adapter : ListAdapters()) {
    unsigned long long total = 0, used = 0;
    if (!ReadBytes(adapter.path + "/mem_info_vram_total", &total) || total == 0) continue;
    if (!ReadBytes(adapter.path + "/mem_info_vram_used", &used) || used > total) used = 0;
    SYS_LOG(SYS_LOG_VERBOSE, "[wm][ddraw]", "Total video memory: %d MB\n", static_cast<int32_t>(total >> 20));
    SYS_LOG(SYS_LOG_VERBOSE, "[wm][ddraw]", "Free video memory: %d MB\n", static_cast<int32_t>((total - used) >> 20));
    return static_cast<int32_t>(total >> 20);
  }
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][ddraw]", "video memory unknown.\n");
  return 0;
}

char* ddGetDriverName() {
  const std::vector<Adapter> adapters = ListAdapters();
  SYS_LOG(SYS_LOG_VERBOSE, "[wm][ddraw]", "adapters: %d\n", static_cast<int32_t>(adapters.size()));
  for (const Adapter& adapter : adapters) {
    SYS_LOG(SYS_LOG_VERBOSE, "[wm][ddraw]", " - %d: %s (%s)\n", adapter.index, Description(adapter).c_str(),
            adapter.driver.empty() ? "unknown" : adapter.driver.c_str());
  }
  if (adapters.empty()) return SYS_StrDup("Unknown");
  return SYS_StrDup(Description(adapters.front()).c_str());
}
