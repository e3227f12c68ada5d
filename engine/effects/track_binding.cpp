// Track names of a project's operators and uniforms, and the values they drive.
#include "engine/effects/track_binding.h"

#include <cctype>

#include "engine/effects/operators.h"
#include "framework/base/file.h"

namespace {

// The index into these names is the component number kept in the binding, so the order must match
// eye[3] and target[3]; kColours does the same for rgb[3].
constexpr const char* kAxes[] = {"x", "y", "z"};
constexpr const char* kColours[] = {"red", "green", "blue"};

// An empty string also answers true. The cast matters because isdigit is undefined for negative
// char values.
bool onlyDigits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifier starting at i (after blanks), with i moved behind it.
std::string_view word(std::string_view s, size_t* i) {
  while (*i < s.size() && std::isspace(static_cast<unsigned char>(s[*i]))) ++*i;
  const size_t start = *i;
  while (*i < s.size() && isNameChar(s[*i])) ++*i;
  // Empty when no name character follows the blanks. The index has then moved past the blanks
  // only, so a caller that loops must step on by itself.
  return s.substr(start, *i - start);
}

std::string readWhole(const std::string& name) {
  const int32_t size = SYS_FileSize(name.c_str());
  SYS_File_t* file = size > 0 ? SYS_FileOpen(name.c_str(), 0) : nullptr;
  if (!file) return {};
  std::string text(static_cast<size_t>(size), '\0');
  const int32_t got = SYS_FileRead(file, text.data(), size);
  SYS_FileClose(file);
  // A short read keeps just the bytes received, and a failed one gives an empty text, the same
  // answer as for a file that cannot be opened.
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

}  // namespace

std::string SyncOperatorLabel(const VQX_Project& project, int32_t index) {
  const VQX_Operator& op = project.operators[index];
  const std::string_view name = op.name.view();
  bool repeated = false;
  // The test is symmetric: if operators 2 and 5 share type and name, both get their index as
  // label. Giving a second operator an existing name therefore also renames the first one's
  // tracks, and keys stored under the old name no longer bind.
  for (int32_t i = 0; i < project.operatorcount && !repeated; ++i)
    repeated = i != index && project.operators[i].type == op.type && project.operators[i].name.view() == name;
  // A name of digits could equal another operator's index: operator 0 named "3" would clash with
  // an unnamed operator 3 of the same type.
  if (name.empty() || onlyDigits(name) || repeated) return std::to_string(index);
  return std::string(name);
}

std::vector<std::string> SyncShaderFloatUniforms(std::string_view source) {
  std::vector<std::string> names;
  for (size_t i = 0; i < source.size();) {
    const size_t at = i;
    const std::string_view w = word(source, &i);
    if (w.empty()) {
      // No word starts here, so the scan restarts one character further on; without this step it
      // would stay on punctuation forever.
      i = at + 1;
      continue;
    }
    if (w != "uniform" || (at > 0 && isNameChar(source[at - 1]))) continue;
    if (word(source, &i) != "float") continue;
    // One or more names up to the semicolon; arrays are not single values and are skipped.
    while (i < source.size() && source[i] != ';') {
      const std::string_view name = word(source, &i);
      while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
      // Must be looked at before the skip to the next comma or semicolon, which also passes over
      // initialisers. From "a, b[2], c = 1;" the names a and c are kept.
      const bool array = i < source.size() && source[i] == '[';
      while (i < source.size() && source[i] != ',' && source[i] != ';') ++i;
      if (i < source.size() && source[i] == ',') ++i;
      bool known = false;
      for (const std::string& n : names) known = known || n == name;
      if (!name.empty() && !array && !known) names.emplace_back(name);
    }
  }
  return names;
}

std::vector<std::string> SyncPostUniforms(int32_t program) {
  const std::string stem = "shaders/post" + std::to_string(program + 1);
  // Program numbers are 0-based and file names 1-based, so program 0 reads post1. Both shaders
  // have to exist before either is read.
  if (SYS_FileExist((stem + ".vert").c_str()) != 0 || SYS_FileExist((stem + ".frag").c_str()) != 0) return {};
  std::vector<std::string> names = SyncShaderFloatUniforms(readWhole(stem + ".vert"));
  for (const std::string& n : SyncShaderFloatUniforms(readWhole(stem + ".frag"))) {
    bool known = false;
    // A uniform declared in both shaders gets one entry, at its place in the vertex shader; two
    // entries would produce two bindings with the same track name.
    for (const std::string& m : names) known = known || m == n;
    if (!known) names.push_back(n);
  }
  return names;
}

std::vector<SyncBinding> SyncBindings(const VQX_Project& project,
                                      const std::vector<std::string> (&uniforms)[kSyncPostPrograms]) {
  std::vector<SyncBinding> out;
  for (int32_t i = 0; i < project.operatorcount; ++i) {
    const VQX_Operator& op = project.operators[i];
    const VqxOperatorInfo* info = VqxFindOperator(op.type);
    const std::string base =
        std::string(info ? info->name : "operator-" + std::to_string(op.type)) + ":" + SyncOperatorLabel(project, i);
    // The value binding must come first and an operator's bindings must stay together: SyncDriver
    // keeps just a first index and a count per operator, and Value reads the first. A draw-scene
    // operator takes 7 entries (value, 3 eye, 3 target), a clear operator 4.
    out.push_back({base, SYNC_DRIVE_VALUE, i, 0, {}});
    if (op.type == VQX_OP_DRAW_SCENE) {
      for (int32_t c = 0; c < 3; ++c) out.push_back({base + ".eye." + kAxes[c], SYNC_DRIVE_EYE, i, c, {}});
      for (int32_t c = 0; c < 3; ++c) out.push_back({base + ".target." + kAxes[c], SYNC_DRIVE_TARGET, i, c, {}});
    }
    if (op.type == VQX_OP_CLEAR)
      for (int32_t c = 0; c < 3; ++c) out.push_back({base + "." + kColours[c], SYNC_DRIVE_CLEAR, i, c, {}});
  }
  for (int32_t p = 0; p < kSyncPostPrograms; ++p)
    for (const std::string& u : uniforms[p])
      out.push_back({"post" + std::to_string(p + 1) + ":" + u, SYNC_DRIVE_UNIFORM, p, 0, u});
  return out;
}

// Builds tracks_ parallel to bindings_, so one index serves both. With a draw-scene operator
// followed by a clear operator, first_ becomes {0, 7} and count_ {7, 4}, and uniforms start at
// index 11.
void SyncDriver::Bind(const VQX_Project& project, const std::vector<SyncBinding>& bindings,
                      const SyncTrackFile& file) {
  bindings_ = bindings;
  timing_ = file.timing;
  tracks_.clear();
  first_.assign(project.operatorcount, 0);
  count_.assign(project.operatorcount, 0);
  uniformFirst_.assign(kSyncPostPrograms, 0);
  uniformCount_.assign(kSyncPostPrograms, 0);
  for (size_t b = 0; b < bindings_.size(); ++b) {
    const SyncBinding& binding = bindings_[b];
    const SyncTrack* stored = file.Find(binding.name);
    // The track is a copy, so edits through Tracks() reach the file only by Store. A binding
    // without a stored track gets an empty one, which keeps the indices aligned.
    tracks_.push_back(stored ? *stored : SyncTrack(binding.name));
    const bool uniform = binding.drive == SYNC_DRIVE_UNIFORM;
    // Owners of uniforms are program numbers and would collide with operator indices 0 and 1,
    // hence the separate tables.
    std::vector<int32_t>& first = uniform ? uniformFirst_ : first_;
    std::vector<int32_t>& count = uniform ? uniformCount_ : count_;
    if (binding.owner < 0 || binding.owner >= static_cast<int32_t>(first.size())) continue;
    if (count[binding.owner]++ == 0) first[binding.owner] = static_cast<int32_t>(b);
  }
  used_.clear();
}

// A track without keys leaves value untouched and is not recorded as used. The index is not
// checked here; callers take it from the ranges made by Bind.
bool SyncDriver::drive(int32_t track, double row, float* value) {
  const SyncTrack& t = tracks_[track];
  if (t.Empty()) return false;
  *value = t.ValueAt(row);
  used_.push_back(t.Name());
  return true;
}

bool SyncDriver::Value(int32_t op, double row, float* value) {
  // The count has to be tested too: an operator without bindings has first index 0, which would
  // select another owner's track.
  if (op < 0 || op >= static_cast<int32_t>(count_.size()) || count_[op] == 0) return false;
  return drive(first_[op], row, value);
}

// Components whose tracks are empty keep what the caller put in, so eye and target must hold the
// undriven camera before the call. With keys on ".eye.y" alone, only eye[1] changes.
void SyncDriver::Camera(int32_t op, double row, float eye[3], float target[3]) {
  if (op < 0 || op >= static_cast<int32_t>(count_.size())) return;
  for (int32_t b = first_[op]; b < first_[op] + count_[op]; ++b) {
    const SyncBinding& binding = bindings_[b];
    if (binding.drive == SYNC_DRIVE_EYE) drive(b, row, &eye[binding.component]);
    if (binding.drive == SYNC_DRIVE_TARGET) drive(b, row, &target[binding.component]);
  }
}

void SyncDriver::ClearColour(int32_t op, double row, float rgb[3]) {
  if (op < 0 || op >= static_cast<int32_t>(count_.size())) return;
  // The range also holds the operator's value track, which the drive test leaves out; rgb has to
  // be filled beforehand, as for Camera.
  for (int32_t b = first_[op]; b < first_[op] + count_[op]; ++b)
    if (bindings_[b].drive == SYNC_DRIVE_CLEAR) drive(b, row, &rgb[bindings_[b].component]);
}

std::vector<std::pair<std::string, float>> SyncDriver::Uniforms(int32_t program, double row) {
  std::vector<std::pair<std::string, float>> out;
  if (program < 0 || program >= kSyncPostPrograms) return out;
  for (int32_t b = uniformFirst_[program]; b < uniformFirst_[program] + uniformCount_[program]; ++b) {
    float v = 0;
    // Pairs carry the plain shader name, not the "post1:" track name. A uniform without keys is
    // absent from the result rather than reported as 0.
    if (drive(b, row, &v)) out.emplace_back(bindings_[b].uniform, v);
  }
  return out;
}

void SyncDriver::Store(SyncTrackFile* file) const {
  file->timing = timing_;
  for (const SyncTrack& track : tracks_) {
    // A track already in the file is overwritten even when it is now empty, so deleted keys
    // disappear there as well. Tracks of the file that are not bound stay as they are.
    if (SyncTrack* stored = file->Find(track.Name()))
      *stored = track;
    else if (!track.Empty())
      file->tracks.push_back(track);
  }
}
