#include "tools/assets/output.h"

#include <cstdio>

namespace gen {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    *error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !ok) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace gen
