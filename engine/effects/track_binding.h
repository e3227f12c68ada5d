// Which sync tracks drive a project, and their values for one frame.
//
// Every operator has a track named TYPE:LABEL, TYPE being the operator type's name in the
// project's text form ("clear", "draw-scene", ...) and LABEL the operator's name, or its
// index in the project when the name is empty, only digits, or shared with another
// operator of the same type. While a key of the operator is active and the track has keys,
// the operator's value V comes from the track at the exact fractional row instead of from
// the key's from/mid/to. Besides V:
//   draw-scene:LABEL.eye.x .eye.y .eye.z .target.x .target.y .target.z  the camera, per
//                                         component, while that track has keys
//   clear:LABEL.red .green .blue          the clear colour, 0..255 like the parameter bytes
//   post1:NAME, post2:NAME                every `uniform float NAME` of the post-effect
//                                         programs' shaders, set before each pass
// The documented order, in which a link asks an editor for the tracks: operators in file
// order, each with its value track and then its extra tracks, then the uniforms of post1
// and of post2 in the order the shaders declare them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/effects/project.h"
#include "engine/effects/track_file.h"
#include "engine/effects/tracks.h"

enum SyncDrive : uint8_t {
  SYNC_DRIVE_VALUE,
  SYNC_DRIVE_EYE,     // component 0..2
  SYNC_DRIVE_TARGET,  // component 0..2
  SYNC_DRIVE_CLEAR,   // component 0..2: red, green, blue
  SYNC_DRIVE_UNIFORM,
};

enum { kSyncPostPrograms = 2 };

struct SyncBinding {
  std::string name;
  SyncDrive drive;
  int32_t owner;  // the operator index, or the post-effect program (0, 1) for a uniform
  int32_t component;
  std::string uniform;
};

// The label of an operator in its track names.
std::string SyncOperatorLabel(const VQX_Project& project, int32_t index);
// The names of the `uniform float` variables a shader declares, in order, each once.
std::vector<std::string> SyncShaderFloatUniforms(std::string_view source);
// Every bindable track of the project in the documented order; uniforms[i] are the float
// uniforms of post-effect program i.
std::vector<SyncBinding> SyncBindings(const VQX_Project& project,
                                      const std::vector<std::string> (&uniforms)[kSyncPostPrograms]);
// The float uniforms of "shaders/postN.vert" and ".frag" through the framework's files
// (empty when either is missing, as the player then has no program).
std::vector<std::string> SyncPostUniforms(int32_t program);

// The tracks bound to one project and the grid they run on; answers the driven values of
// a frame and records which tracks drove something since the last BeginFrame.
class SyncDriver {
 public:
  // Binds the project's tracks, taking the keys of tracks of the same name from the file.
  void Bind(const VQX_Project& project, const std::vector<SyncBinding>& bindings, const SyncTrackFile& file);
  void BeginFrame() { used_.clear(); }

  const std::vector<SyncBinding>& Bindings() const { return bindings_; }
  std::vector<SyncTrack>& Tracks() { return tracks_; }
  const std::vector<SyncTrack>& Tracks() const { return tracks_; }
  SyncTiming& Timing() { return timing_; }
  const SyncTiming& Timing() const { return timing_; }

  // The operator's value at the row when its value track has keys.
  bool Value(int32_t op, double row, float* value);
  // Replaces the components of the camera whose tracks have keys.
  void Camera(int32_t op, double row, float eye[3], float target[3]);
  // Replaces the colour components (0..255) whose tracks have keys.
  void ClearColour(int32_t op, double row, float rgb[3]);
  // The uniforms of the program whose tracks have keys, with their values.
  std::vector<std::pair<std::string, float>> Uniforms(int32_t program, double row);

  // Names of the tracks that drove a value since BeginFrame, in the order they were used.
  const std::vector<std::string>& Used() const { return used_; }
  // Copies the keys of every bound track into the file (tracks the file lacks are added
  // when they have keys) and the grid.
  void Store(SyncTrackFile* file) const;

 private:
  bool drive(int32_t track, double row, float* value);

  std::vector<SyncBinding> bindings_;
  std::vector<SyncTrack> tracks_;
  SyncTiming timing_;
  // Per operator: first binding index (its value track) and the number of its bindings.
  std::vector<int32_t> first_, count_;
  std::vector<int32_t> uniformFirst_ = std::vector<int32_t>(kSyncPostPrograms, 0);
  std::vector<int32_t> uniformCount_ = std::vector<int32_t>(kSyncPostPrograms, 0);
  std::vector<std::string> used_;
};
