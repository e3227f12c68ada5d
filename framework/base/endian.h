// Little-endian reads and writes of fixed-width values at a byte pointer: the one set of
// helpers for every file format of the system (packs, images, scenes, projects).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

inline uint16_t SYS_ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t SYS_ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline float SYS_ReadLEFloat(const uint8_t* p) {
  const uint32_t bits = SYS_ReadLE32(p);
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

inline void SYS_WriteLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void SYS_WriteLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void SYS_WriteLEFloat(uint8_t* p, float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  SYS_WriteLE32(p, bits);
}

// Appends to a byte buffer, for writers that build a whole file in memory.
inline void SYS_AppendLE16(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 2);
  SYS_WriteLE16(out.data() + out.size() - 2, v);
}

inline void SYS_AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  SYS_WriteLE32(out.data() + out.size() - 4, v);
}

inline void SYS_AppendLEFloat(std::vector<uint8_t>& out, float value) {
  out.resize(out.size() + 4);
  SYS_WriteLEFloat(out.data() + out.size() - 4, value);
}
