// The studio's JSON messages, through nlohmann-json (ordered, so the project reads as
// `velmora-project dump` writes it).
#include "tools/player/studio/messages.h"

#include <cmath>
#include <set>

#include "engine/effects/json.h"
#include "engine/effects/operators.h"

using Json = nlohmann::ordered_json;

namespace {

// Turns the project, its tracks and the player's state into JSON for the page, and reads the
// page's tracks back. StudioProjectJson gathers the project answer from the project's own JSON,
// tracksJson and operatorTypes. The way back runs from StudioReadTracks through readTrack to
// readKey, and the first fault ends it with a reason built by fail. The field names written by
// tracksJson are the ones these readers look up, so a renamed field must change on both sides.
const char* kindName(VqxParamKind kind) {
  switch (kind) {
    case VQX_PARAM_COLOUR: return "colour";
    case VQX_PARAM_RECT: return "rect";
    case VQX_PARAM_BUFFERS: return "flags";
    case VQX_PARAM_FILE: return "text";
    default: return "number";
  }
}

// Lists each known operator with its parameters in the order of VqxOperators, so the page can
// learn the types from the answer itself.
Json operatorTypes() {
  Json types = Json::array();
  for (const VqxOperatorInfo& info : VqxOperators()) {
    Json params = Json::array();
    for (const VqxParam& param : info.params) params.push_back({{"name", param.name}, {"kind", kindName(param.kind)}});
    types.push_back({{"type", info.type}, {"name", info.name}, {"params", params}});
  }
  return types;
}

Json tracksJson(const StudioTracks& tracks) {
  Json list = Json::array();
  for (const SyncTrack& track : tracks.tracks) {
    Json keys = Json::array();
    for (const SyncKey& key : track.Keys())
      keys.push_back({{"row", key.row}, {"value", key.value}, {"interpolation", key.interpolation}});
    list.push_back({{"name", track.Name()}, {"keys", keys}});
  }
  return {{"rowsPerBeat", tracks.timing.rowsPerBeat}, {"beatsPerMin", tracks.timing.beatsPerMin}, {"tracks", list}};
}

// Returns false so that a reader can set the reason and leave in one statement. The nested
// prefixes add up, as in: tracks: track "a": a key is not an object.
bool fail(std::string* error, std::string why) {
  *error = "tracks: " + std::move(why);
  return false;
}

// Fills out only once every field has passed; the row and the value are required, the
// interpolation is not.
bool readKey(const nlohmann::json& key, const std::string& track, SyncKey* out, std::string* error) {
  const std::string where = "track \"" + track + "\": ";
  if (!key.is_object()) return fail(error, where + "a key is not an object");
  const auto row = key.find("row");
  const auto value = key.find("value");
  const auto interpolation = key.find("interpolation");
  // The range is checked before the conversion to uint32_t below, which would wrap a larger
  // number: 4294967296 would become row 0.
  if (row == key.end() || !row->is_number_integer() || *row < 0 || *row > int64_t{0xffffffff})
    return fail(error, where + "a key's row is not a whole number from 0 to 4294967295");
  // The limit of 3.4e38 lies just under the largest float, so a finite double such as 1e39 is
  // refused here and cannot overflow in get<float>.
  if (value == key.end() || !value->is_number() || !std::isfinite(value->get<double>()) ||
      std::fabs(value->get<double>()) > 3.4e38)
    return fail(error, where + "the key at row " + row->dump() + " has no finite value");
  // A key without an interpolation steps.
  int64_t mode = SYNC_STEP;
  if (interpolation != key.end()) {
    if (!interpolation->is_number_integer() || *interpolation < 0 || *interpolation >= SYNC_INTERPOLATIONS)
      return fail(error, where + "the key at row " + row->dump() + " has an interpolation outside 0..3");
    mode = interpolation->get<int64_t>();
  }
  *out = {row->get<uint32_t>(), value->get<float>(), static_cast<uint8_t>(mode)};
  return true;
}

bool readTrack(const nlohmann::json& track, SyncTrack* out, std::string* error) {
  // The test for the name comes before the lookup because operator[] on a const object needs a key
  // that exists.
  if (!track.is_object() || !track.contains("name") || !track["name"].is_string() ||
      track["name"].get<std::string>().empty())
    return fail(error, "a track has no name");
  const std::string name = track["name"];
  *out = SyncTrack(name);
  const auto keys = track.find("keys");
  // A track without keys is valid and stays empty.
  if (keys == track.end()) return true;
  if (!keys->is_array()) return fail(error, "track \"" + name + "\": keys is not a list");
  for (const nlohmann::json& key : *keys) {
    SyncKey read;
    if (!readKey(key, name, &read, error)) return false;
    out->SetKey(read);
  }
  return true;
}

}  // namespace

std::string StudioProjectJson(const VQX_Project& project, const StudioTracks& tracks, const StudioProjectFacts& facts) {
  Json answer = {{"name", facts.name},
                 {"source", facts.pack ? "pack" : "folder"},
                 {"path", facts.path},
                 {"project", Json::parse(VqxToJson(project))},
                 {"tracks", tracksJson(tracks)},
                 {"operatorTypes", operatorTypes()},
                 {"lengthMs", facts.lengthMs},
                 {"music", facts.music},
                 {"error", facts.error.empty() ? Json(nullptr) : Json(facts.error)}};
  // The replace handler puts U+FFFD for bytes that are not UTF-8, as a path or a file name may
  // hold; the default handler would throw.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gathers everything in a local copy and moves it to the caller's tracks at the end, so a failed
// read leaves those as they were. A missing rowsPerBeat or beatsPerMin keeps the default of
// SyncTiming, and a missing list means no tracks.
bool StudioReadTracks(const nlohmann::json& json, StudioTracks* tracks, std::string* error) {
  if (!json.is_object()) return fail(error, "not an object");
  StudioTracks read;
  const auto rows = json.find("rowsPerBeat");
  const auto bpm = json.find("beatsPerMin");
  if (rows != json.end()) {
    if (!rows->is_number_integer() || *rows < 1 || *rows > INT32_MAX)
      return fail(error, "rowsPerBeat is not a whole number of at least 1");
    read.timing.rowsPerBeat = rows->get<int32_t>();
  }
  if (bpm != json.end()) {
    // Written as not greater than 0 so that a NaN, which fails every comparison, is refused as
    // well.
    if (!bpm->is_number() || !(bpm->get<double>() > 0) || !std::isfinite(bpm->get<double>()))
      return fail(error, "beatsPerMin is not a positive number");
    read.timing.beatsPerMin = bpm->get<double>();
  }
  const auto list = json.find("tracks");
  if (list != json.end() && !list->is_array()) return fail(error, "tracks is not a list");
  std::set<std::string> names;
  // Both branches yield a value, so the loop runs over a temporary that lives until it ends; a
  // missing list becomes an empty array.
  for (const nlohmann::json& track : list != json.end() ? *list : nlohmann::json::array()) {
    SyncTrack one;
    if (!readTrack(track, &one, error)) return false;
    // insert reports false in second when the name is already there, which catches a repeated name
    // anywhere in the list.
    if (!names.insert(one.Name()).second) return fail(error, "two tracks are named \"" + one.Name() + "\"");
    read.tracks.push_back(std::move(one));
  }
  *tracks = std::move(read);
  return true;
}

std::string StudioStateJson(const StudioState& state) {
  Json costs = Json::array();
  for (const PlayerOperatorTime& cost : state.costs) costs.push_back({{"index", cost.index}, {"ms", cost.ms}});
  // Without a loop the field is still sent, as null, so the message has the same fields each time.
  Json loop = state.loop ? Json{{"from", state.loop->first}, {"to", state.loop->second}} : Json(nullptr);
  Json message = {{"type", "state"},  {"ms", state.ms}, {"paused", state.paused}, {"frameMs", state.frameMs},
                  {"fps", state.fps}, {"loop", loop},   {"costs", costs}};
  return message.dump();
}
