// Baking: the value tracks of a project written into its ordinary keys, so a release plays
// without the track file's value tracks. Every key of an operator whose value track has keys
// is replaced by keys over the same milliseconds: constant keys where the track holds, linear
// keys elsewhere, each as long as the baked value stays within 0.5 of the track at every
// whole millisecond (key values are whole numbers, so a track whose values are not whole
// numbers is met as closely as rounding allows at the ends of each key). Camera, colour and
// uniform tracks cannot be keys and stay in the track file.
#pragma once
#include <string>

#include "engine/effects/project.h"
#include "engine/effects/track_binding.h"

// Bakes the bound value tracks into the project's keys; false with the reason (naming the
// operator and its track) when an operator would need more keys than the format holds; the
// project is unchanged then.
bool SyncBakeValues(VQX_Project* project, const SyncDriver& tracks, std::string* error);
// The largest difference between a baked key's value and the track at whole milliseconds
// of [start, end], for checks.
double SyncBakeError(const VQX_Key& key, const SyncTrack& track, const SyncTiming& timing);
