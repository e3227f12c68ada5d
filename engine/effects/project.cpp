// Effect project records: reading and writing the project file (its layout is described
// in project.h), allocating and releasing the records, loading the layer animations.
#include "engine/effects/project.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/base/endian.h"
#include "framework/base/error.h"
#include "framework/base/file.h"
#include "framework/base/mem.h"
#include "runtime/ife/ife.h"

namespace {

// Field offsets of the header, the operator record and the key record.
constexpr int32_t kPreservedOffset = kVqxStringBytes;
// The three counts, four bytes each, follow the name and the preserved values: scenes at +0, layer
// animations at +4, operators at +8.
constexpr int32_t kCountsOffset = kPreservedOffset + kVqxPreservedValues * 4;
// The key pointer slot at 40 carries nothing in the file: readOperator skips it and encodeOperator
// writes 0, because keys are found by their position in the file.
enum { kOpType = 0, kOpTarget = 4, kOpParams = 8, kOpKeyPointer = 40, kOpKeyCount = 44, kOpName = 48 };
// The ease is a single byte at 8 while the next field starts at 12, so bytes 9 to 11 are padding;
// the writer leaves them zero.
enum { kKeyStart = 0, kKeyEnd = 4, kKeyEase = 8, kKeyFrom = 12, kKeyMid = 16, kKeyTo = 20 };

int32_t readInt32(const uint8_t* p) { return static_cast<int32_t>(SYS_ReadLE32(p)); }
void writeInt32(uint8_t* p, int32_t value) { SYS_WriteLE32(p, static_cast<uint32_t>(value)); }

std::string malformed(const char* name, const std::string& why) {
  return std::string("Malformed effect project ") + name + ": " + why + ".";
}

std::string outsideLimits(const std::string& what, int32_t value) {
  return what + " is " + std::to_string(value) + ", outside 0.." + std::to_string(kVqxMaxElements);
}

// Checked before a count sizes an allocation or bounds a loop. Negative values, which a damaged
// file can hold, are refused as well as large ones.
bool countInRange(int32_t count) { return count >= 0 && count <= kVqxMaxElements; }

// The first byte is the length and the text follows without a terminator: the bytes 3, 'a', 'b',
// 'c' give "abc", whatever stands after them in the record.
ShortString readShortString(const uint8_t* p) {
  return ShortString(std::string_view(reinterpret_cast<const char*>(p) + 1, p[0]));
}

// Writes just the length byte and the text, so the caller must pass a zeroed record for the unused
// tail to have a fixed content.
void writeShortString(uint8_t* p, const ShortString& value) {
  p[0] = value.length;
  memcpy(p + 1, value.text, value.length);
}

// Reads the file's records in order, keeping the offset for the messages.
class ProjectReader {
 public:
  // Borrows the file, the name and the error record; all three must outlive the reader, and the
  // caller closes the file.
  ProjectReader(SYS_File_t* file, const char* name, EngineError* error) : file_(file), name_(name), error_(error) {}

  // Fills count bytes; false with a reason naming what the file ends in.
  bool read(uint8_t* dest, int32_t count, const std::string& what) {
    int32_t got = SYS_FileRead(file_, dest, count);
    if (got == count) {
      // The offset moves on after complete reads alone, so it marks the start of the record that
      // failed in the message below.
      offset_ += count;
      return true;
    }
    // A failed read may answer a negative count, which is taken as zero here. With 100 bytes
    // behind it and 20 of the wanted bytes read, the message names byte 120.
    return explain("the file ends at byte " + std::to_string(offset_ + (got > 0 ? got : 0)) + ", inside " + what);
  }

  // Records why the file is refused; always false.
  bool explain(const std::string& why) {
    SetEngineError(error_, name_, malformed(name_, why));
    return false;
  }

 private:
  SYS_File_t* file_;
  const char* name_;
  EngineError* error_;
  int64_t offset_ = 0;
};

// The index counts from zero, so the first of three keys reads "key 0 of 3".
std::string ordinal(const char* what, int32_t index, int32_t count) {
  return std::string(what) + " " + std::to_string(index) + " of " + std::to_string(count);
}

bool readPaths(ProjectReader& reader, ShortString* paths, int32_t count, const char* what) {
  uint8_t record[kVqxStringBytes];
  for (int32_t i = 0; i < count; ++i) {
    if (!reader.read(record, sizeof record, ordinal(what, i, count))) return false;
    paths[i] = readShortString(record);
  }
  return true;
}

// Fills everything of the operator except its keys, which come later in the file. The key count is
// checked here, so readKeys can allocate from it without a further test.
bool readOperator(ProjectReader& reader, VQX_Operator* op, int32_t index, int32_t count) {
  uint8_t record[kVqxOperatorBytes];
  if (!reader.read(record, sizeof record, ordinal("operator", index, count))) return false;
  op->type = readInt32(record + kOpType);
  op->target = readInt32(record + kOpTarget);
  // The parameters are copied as raw bytes, with no byte-order conversion; encodeOperator copies
  // them back the same way, so they survive a read and write unchanged.
  memcpy(op->params, record + kOpParams, kVqxParamBytes);
  op->keycount = readInt32(record + kOpKeyCount);
  op->name = readShortString(record + kOpName);
  if (!countInRange(op->keycount))
    return reader.explain(outsideLimits("the key count of operator " + std::to_string(index), op->keycount));
  return true;
}

// Expects the count that readOperator left in the operator. If a key is cut short, the allocated
// keys stay with the operator and readProject releases them through VqxFree.
bool readKeys(ProjectReader& reader, VQX_Operator* op, int32_t index) {
  int32_t count = op->keycount;
  op->keycount = 0;  // no keys until they are allocated
  // On failure VqxAllocateKeys leaves its code as the last error, which readProject looks at to
  // tell lack of memory from a malformed file.
  if (VqxAllocateKeys(op, count) != 0)
    return reader.explain("no memory for the keys of operator " + std::to_string(index));
  uint8_t record[kVqxKeyBytes];
  for (int32_t k = 0; k < count; ++k) {
    std::string what = ordinal("key", k, count) + " of operator " + std::to_string(index);
    if (!reader.read(record, sizeof record, what)) return false;
    op->keys[k] = VQX_Key{readInt32(record + kKeyStart), readInt32(record + kKeyEnd), record[kKeyEase],
                          readInt32(record + kKeyFrom),  readInt32(record + kKeyMid), readInt32(record + kKeyTo)};
  }
  return true;
}

// Reads everything after the header into records allocated for the header's counts.
bool readBody(ProjectReader& reader, VQX_Project* project) {
  if (!readPaths(reader, project->scenepaths, project->scenecount, "scene path") ||
      !readPaths(reader, project->layerpaths, project->layercount, "layer-animation path"))
    return false;
  // Two passes are needed because the file holds all operator records first and then the keys of
  // operator 0, operator 1 and so on. Reading keys inside the first loop would take operator bytes
  // for keys.
  for (int32_t i = 0; i < project->operatorcount; ++i)
    if (!readOperator(reader, &project->operators[i], i, project->operatorcount)) return false;
  for (int32_t i = 0; i < project->operatorcount; ++i)
    if (!readKeys(reader, &project->operators[i], i)) return false;
  return true;
}

// Assigns dest as the last step, after everything was read, so a failure never leaves it with half
// a project. On success the arrays pass to dest with the struct copy and must not be freed through
// the local record.
int32_t readProject(SYS_File_t* file, const char* name, VQX_Project* dest, EngineError* error) {
  ProjectReader reader(file, name, error);
  uint8_t header[kVqxHeaderBytes];
  if (!reader.read(header, sizeof header, "the header")) return errFail(SYS_ERR_INVALID);
  int32_t counts[3];
  for (int32_t i = 0; i < 3; ++i) counts[i] = readInt32(header + kCountsOffset + 4 * i);
  const char* const countNames[3] = {"the scene count", "the layer-animation count", "the operator count"};
  // All three counts are checked before any allocation, so the message can name the one at fault;
  // VqxAllocate would answer just a range error.
  for (int32_t i = 0; i < 3; ++i)
    if (!countInRange(counts[i])) {
      reader.explain(outsideLimits(countNames[i], counts[i]));
      return errFail(SYS_ERR_INVALID);
    }
  VQX_Project project;
  if (VqxAllocate(&project, counts[0], counts[1], counts[2]) != 0) {
    reader.explain("no memory for the records");
    return errFail(SYS_ERR_NO_MEMORY);
  }
  project.name = readShortString(header);
  for (int32_t i = 0; i < kVqxPreservedValues; ++i) project.preserved[i] = readInt32(header + kPreservedOffset + 4 * i);
  if (!readBody(reader, &project)) {
    // The code is picked before VqxFree runs, so releasing the records cannot change it. Anything
    // other than lack of memory, such as a short read, is reported as an invalid file.
    int32_t code = errPeekLastError() == SYS_ERR_NO_MEMORY ? SYS_ERR_NO_MEMORY : SYS_ERR_INVALID;
    VqxFree(&project);
    return errFail(code);
  }
  *dest = project;
  return 0;
}

void encodeHeader(const VQX_Project& project, uint8_t* header) {
  writeShortString(header, project.name);
  for (int32_t i = 0; i < kVqxPreservedValues; ++i) writeInt32(header + kPreservedOffset + 4 * i, project.preserved[i]);
  writeInt32(header + kCountsOffset, project.scenecount);
  writeInt32(header + kCountsOffset + 4, project.layercount);
  writeInt32(header + kCountsOffset + 8, project.operatorcount);
}

void encodeOperator(const VQX_Operator& op, uint8_t* record) {
  writeInt32(record + kOpType, op.type);
  writeInt32(record + kOpTarget, op.target);
  memcpy(record + kOpParams, op.params, kVqxParamBytes);
  // An address in memory means nothing in a file, so the slot is written as zero and equal
  // projects give equal bytes.
  writeInt32(record + kOpKeyPointer, 0);
  writeInt32(record + kOpKeyCount, op.keycount);
  writeShortString(record + kOpName, op.name);
}

void encodeKey(const VQX_Key& key, uint8_t* record) {
  writeInt32(record + kKeyStart, key.start);
  writeInt32(record + kKeyEnd, key.end);
  record[kKeyEase] = key.ease;
  writeInt32(record + kKeyFrom, key.from);
  writeInt32(record + kKeyMid, key.mid);
  writeInt32(record + kKeyTo, key.to);
}

// Why the records cannot be written as a project file; empty when they can.
std::string unwritable(const VQX_Project& project) {
  if (!countInRange(project.scenecount)) return outsideLimits("the scene count", project.scenecount);
  if (!countInRange(project.layercount)) return outsideLimits("the layer-animation count", project.layercount);
  if (!countInRange(project.operatorcount)) return outsideLimits("the operator count", project.operatorcount);
  // A null array is accepted when its count is zero, since allocateArray answers null for an empty
  // one.
  if ((project.scenecount && !project.scenepaths) || (project.layercount && !project.layerpaths) ||
      (project.operatorcount && !project.operators))
    return "a record array is missing";
  for (int32_t i = 0; i < project.operatorcount; ++i) {
    const VQX_Operator& op = project.operators[i];
    if (!countInRange(op.keycount)) return outsideLimits("the key count of operator " + std::to_string(i), op.keycount);
    if (op.keycount && !op.keys) return "the keys of operator " + std::to_string(i) + " are missing";
  }
  return {};
}

bool writeRecord(SYS_File_t* file, const uint8_t* record, int32_t size) {
  return SYS_FileWrite(file, record, size) == 0;
}

bool writePaths(SYS_File_t* file, const ShortString* paths, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t record[kVqxStringBytes] = {};
    writeShortString(record, paths[i]);
    if (!writeRecord(file, record, sizeof record)) return false;
  }
  return true;
}

// Writes in the order readBody reads: header, scene paths, layer paths, all operators, then all
// keys grouped by operator. A change of order here needs the same change there. Each record starts
// zeroed so that padding and string tails are defined.
bool writeProject(SYS_File_t* file, const VQX_Project& project) {
  uint8_t header[kVqxHeaderBytes] = {};
  encodeHeader(project, header);
  if (!writeRecord(file, header, sizeof header) || !writePaths(file, project.scenepaths, project.scenecount) ||
      !writePaths(file, project.layerpaths, project.layercount))
    return false;
  for (int32_t i = 0; i < project.operatorcount; ++i) {
    uint8_t record[kVqxOperatorBytes] = {};
    encodeOperator(project.operators[i], record);
    if (!writeRecord(file, record, sizeof record)) return false;
  }
  for (int32_t i = 0; i < project.operatorcount; ++i) {
    const VQX_Operator& op = project.operators[i];
    for (int32_t k = 0; k < op.keycount; ++k) {
      uint8_t record[kVqxKeyBytes] = {};
      encodeKey(op.keys[k], record);
      if (!writeRecord(file, record, sizeof record)) return false;
    }
  }
  return true;
}

// Answers null both for a count of zero and for failed memory, so callers must test the count
// together with the pointer. The arrays are released with SYS_MemFree and no destructor calls, so
// T must not rely on its destructor.
template <typename T>
T* allocateArray(int32_t count, const char* purpose) {
  if (count == 0) return nullptr;
  auto* items = static_cast<T*>(SYS_MemGet(static_cast<int64_t>(count) * sizeof(T), purpose));
  // The records must start in their default state: VqxAllocateKeys frees the old key pointer of an
  // operator, and VqxFree walks operators whose keys were never read.
  if (items) std::uninitialized_value_construct_n(items, count);
  return items;
}

}  // namespace

// Only the backslash separates folders: "art\logo.ife" gives "logo.ife", a path without one comes
// back whole, and one that ends in a backslash gives an empty name. The result points into the
// path's own text, so the path must outlive it.
std::string_view VqxPathName(const ShortString& path) {
  std::string_view text = path.view();
  size_t slash = text.rfind('\\');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// Overwrites dest without releasing what it held, so a project in use needs VqxFree first. After
// any failure dest is an empty project.
int32_t VqxAllocate(VQX_Project* dest, int32_t scenecount, int32_t layercount, int32_t operatorcount) {
  errClear();
  *dest = VQX_Project{};
  if (!countInRange(scenecount) || !countInRange(layercount) || !countInRange(operatorcount))
    return errFail(SYS_ERR_RANGE);
  VQX_Project project{};
  project.scenecount = scenecount;
  project.layercount = layercount;
  project.operatorcount = operatorcount;
  project.scenepaths = allocateArray<ShortString>(scenecount, "VqxAllocate: scene paths");
  project.layerpaths = allocateArray<ShortString>(layercount, "VqxAllocate: layer paths");
  project.operators = allocateArray<VQX_Operator>(operatorcount, "VqxAllocate: operators");
  if ((scenecount && !project.scenepaths) || (layercount && !project.layerpaths) ||
      (operatorcount && !project.operators)) {
    // Some of the three arrays may exist already; VqxFree copes with the null ones. The error is
    // set afterwards, so it is the last one the caller sees.
    VqxFree(&project);
    return errFail(SYS_ERR_NO_MEMORY);
  }
  *dest = project;
  return 0;
}

// Replaces the operator's keys. A count out of range is refused before the old keys are freed and
// leaves them as they were; failed memory leaves the operator with no keys and a count of zero.
int32_t VqxAllocateKeys(VQX_Operator* op, int32_t keycount) {
  errClear();
  if (!countInRange(keycount)) return errFail(SYS_ERR_RANGE);
  SYS_MemFree(&op->keys);
  op->keycount = 0;
  op->keys = allocateArray<VQX_Key>(keycount, "VqxAllocateKeys: keys");
  if (keycount && !op->keys) return errFail(SYS_ERR_NO_MEMORY);
  op->keycount = keycount;
  return 0;
}

// Copies the name, preserved values, paths, operators and keys; loaded layers and pictures are not
// copied and stay empty in dest. Source and dest must be different projects, because VqxAllocate
// resets dest before anything is copied.
int32_t VqxCopyRecords(const VQX_Project& source, VQX_Project* dest) {
  if (VqxAllocate(dest, source.scenecount, source.layercount, source.operatorcount) != 0) return -1;
  dest->name = source.name;
  std::copy_n(source.preserved, kVqxPreservedValues, dest->preserved);
  std::copy_n(source.scenepaths, source.scenecount, dest->scenepaths);
  std::copy_n(source.layerpaths, source.layercount, dest->layerpaths);
  for (int32_t i = 0; i < source.operatorcount; ++i) {
    const VQX_Operator& from = source.operators[i];
    VQX_Operator& to = dest->operators[i];
    to = from;
    // The struct copy made this pointer refer to the source's keys. It must be cleared before
    // VqxAllocateKeys, which frees the keys it finds and would otherwise release those of the
    // source.
    to.keys = nullptr;
    to.keycount = 0;
    if (VqxAllocateKeys(&to, from.keycount) != 0) {
      VqxFree(dest);
      return errFail(SYS_ERR_NO_MEMORY);
    }
    std::copy_n(from.keys, from.keycount, to.keys);
  }
  return 0;
}

// Accepts null and partly filled projects, and the reset at the end makes a second call harmless.
void VqxFree(VQX_Project* project) {
  if (!project) return;
  // The keys hang on the operator records, and the animations on the layer array, so both loops
  // must run before the arrays themselves are freed.
  for (int32_t i = 0; project->operators && i < project->operatorcount; ++i) SYS_MemFree(&project->operators[i].keys);
  for (int32_t i = 0; project->layers && i < project->layercount; ++i) IfeFree(&project->layers[i]);
  SYS_MemFree(&project->operators);
  SYS_MemFree(&project->scenepaths);
  SYS_MemFree(&project->layerpaths);
  SYS_MemFree(&project->layers);
  SYS_MemFree(&project->pictures);
  *project = VQX_Project{};
}

int32_t VqxRead(const char* path, VQX_Project* dest, EngineError* error) {
  errClear();
  *dest = VQX_Project{};
  // Zero from SYS_FileExist means the file is there.
  if (SYS_FileExist(path) != 0) {
    SetEngineError(error, path, std::string("Effect project ") + path + " not found.");
    return errFail(SYS_ERR_NOT_FOUND);
  }
  SYS_File_t* file = SYS_FileOpen(path, 0);
  if (!file) {
    SetEngineError(error, path, std::string("Effect project ") + path + " cannot be opened.");
    return errFail(SYS_ERR_OPEN);
  }
  int32_t result = readProject(file, path, dest, error);
  // Taken before the file is closed, so that closing cannot replace the code of a failed read.
  int32_t code = errPeekLastError();
  SYS_FileClose(file);
  if (result != 0) return errFail(code);
  errClear();
  return 0;
}

int32_t VqxWrite(const char* path, const VQX_Project& project, EngineError* error) {
  errClear();
  // Checked before the file is opened for writing, so a refused project leaves a file already at
  // this path untouched.
  if (std::string why = unwritable(project); !why.empty()) {
    SetEngineError(error, path, std::string("Effect project ") + path + " not written: " + why + ".");
    return errFail(SYS_ERR_INVALID);
  }
  SYS_File_t* file = SYS_FileOpen(path, SYS_FILE_WRITE);
  if (!file) {
    SetEngineError(error, path, std::string("Effect project ") + path + " cannot be created.");
    return errFail(SYS_ERR_CREATE);
  }
  bool written = writeProject(file, project);
  // The file is closed even after a failed write, and a failing close counts as a failed write
  // too. The incomplete file stays on disk.
  bool closed = SYS_FileClose(file) == 0;
  if (!written || !closed) {
    SetEngineError(error, path, std::string("Effect project ") + path + " could not be written completely.");
    return errFail(SYS_ERR_CREATE);
  }
  return 0;
}

// Reports failure through the error record and -1, without setting an error code itself. The
// record is assigned directly, so error must not be null.
int32_t VqxLoadLayers(VQX_Project* project, const IfeTextures& textures, EngineError* error) {
  if (project->layercount == 0) return 0;
  SYS_MemFree(&project->layers);
  project->layers = allocateArray<ife_interface>(project->layercount, "VqxLoadLayers: layer animations");
  if (!project->layers) {
    *error = EngineError{"", "No memory for the layer animations of the effect project.", ""};
    return -1;
  }
  for (int32_t i = 0; i < project->layercount; ++i) {
    IfeLoadingStep();
    // The folder stored in the project is dropped and the file is looked for under data:
    // "C:\work\intro.ife" becomes "data\intro.ife". Two paths with the same file name therefore
    // load the same file.
    std::string name = "data\\" + std::string(VqxPathName(project->layerpaths[i]));
    std::string why;
    if (IfeLoadChecked(&project->layers[i], ShortString(name), ShortString("textures"), textures, &why) != 0) {
      // Loading is all or nothing: when entry 2 fails, entries 0 and 1 are released with the same
      // textures they were loaded with. Freeing the array then clears the pointer, so VqxFree
      // finds no layers to walk.
      for (int32_t loaded = 0; loaded < i; ++loaded) IfeRelease(&project->layers[loaded], textures);
      SYS_MemFree(&project->layers);
      *error = EngineError{name, why, ""};
      return -1;
    }
  }
  return 0;
}
