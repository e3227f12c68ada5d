// The studio's main-thread half: commands, replies, state and pictures.
#include "tools/player/studio/studio.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/effects/json.h"
#include "engine/effects/player.h"
#include "framework/base/time.h"
#include "runtime/binding.h"
#include "runtime/music.h"
#include "runtime/window.h"
#include "tools/pack/packreader.h"
#include "tools/player/session.h"
#include "tools/player/studio/messages.h"
#include "tools/player/studio/preview.h"
#include "tools/player/studio/save.h"
#include "tools/player/studio/waveform.h"
#include "tools/player/sync.h"

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kStateEvery = std::chrono::milliseconds(50);
constexpr auto kFrameEvery = std::chrono::microseconds(1000000 / 60);
constexpr auto kGrain = std::chrono::milliseconds(60);
constexpr auto kPreviewEvery = std::chrono::milliseconds(66);  // about 15 pictures a second
// Timing every operator waits for the GL after each one, which can make a frame of many
// cheap operators ten times as slow; timed frames take at most a tenth of the time.
constexpr int kUntimedPerTimed = 9;
constexpr double kMaxMs = 2147483647.0;
constexpr char kStaleEdit[] = "the edit was made on another version of the project";

// A finite number field within 0..kMaxMs.
bool readMs(const Json& message, const char* key, double* ms) {
  const auto found = message.find(key);
  if (found == message.end() || !found->is_number()) return false;
  const double value = found->get<double>();
  if (!std::isfinite(value) || value < 0 || value > kMaxMs) return false;
  *ms = value;
  return true;
}

std::string text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json idOf(const Json& message) { return message.contains("id") ? message["id"] : Json(nullptr); }

std::filesystem::path pageFolder() { return std::filesystem::path(std::string(programDirectory.view())) / "studio"; }

}  // namespace

bool Studio::Start(PlayerOptions* options, PlayerSession* session, PlayerSync* tracks, const std::string& music,
                   std::string* error) {
  options_ = options;
  session_ = session;
  tracks_ = tracks;
  music_ = music;
  publish();
  server_.SetWaveform(StudioWaveformJson(StudioWaveform(music)));
  if (!server_.Start(options->studioHost, options->studioPort, pageFolder(), error)) return false;
  printf("studio: %s\n", server_.Address().c_str());
  fflush(stdout);
  return true;
}

void Studio::Stop() { server_.Stop(); }

// The project answer as it stands now, for new requests and sockets.
void Studio::publish() {
  const SyncDriver& driver = tracks_->Driver();
  StudioProjectFacts facts;
  facts.name = std::string(session_->Project()->name.view());
  facts.pack = session_->IsPack();
  facts.path = session_->SourcePath().string();
  facts.lengthMs = session_->Length();
  facts.music = !music_.empty();
  facts.error = reloadError_;
  server_.SetProject(StudioProjectJson(*session_->Project(), {driver.Timing(), driver.Tracks()}, facts));
}

void Studio::reply(int64_t client, const Json& message) { server_.Send(client, text(message)); }

void Studio::BeforeFrame() {
  // At most kFrameEvery apart: headless or without vsync the player would draw thousands
  // of frames a second, which no page needs.
  std::this_thread::sleep_until(nextFrame_);
  nextFrame_ = std::max(nextFrame_ + kFrameEvery, Clock::now());
  for (const StudioMessage& message : server_.Take()) handle(message);
  if (server_.ProjectWanted()) publish();
  timed_ = options_->debug || Clock::now() >= nextTiming_;
  PlayerTimeOperators(timed_);
  frameStart_ = Clock::now();
  if (grain_ && Clock::now() >= grainEnd_) endGrain();
}

// The music pauses again after a scrub's grain.
void Studio::endGrain() {
  if (!grain_) return;
  grain_ = false;
  if (demoMusic) TSS_PauseMusic(demoMusic);
}

void Studio::handle(const StudioMessage& message) {
  if (message.closed) {
    previews_.erase(message.client);
    return;
  }
  const Json parsed = Json::parse(message.text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("type") || !parsed["type"].is_string()) {
    reply(message.client, {{"type", "rejected"}, {"id", nullptr}, {"error", "not a JSON object with a \"type\""}});
    return;
  }
  command(message.client, parsed);
}

void Studio::command(int64_t client, const Json& message) {
  const std::string type = message["type"];
  double ms = 0, from = 0, to = 0;
  if (type == "play" || type == "pause") endGrain();
  if (type == "play") {
    tracks_->Pause(false);
  } else if (type == "pause") {
    tracks_->Pause(true);
  } else if (type == "seek" && readMs(message, "ms", &ms)) {
    tracks_->SeekMs(ms);
  } else if (type == "scrub" && readMs(message, "ms", &ms)) {
    scrub(ms);
  } else if (type == "loop" && !message.contains("from") && !message.contains("to")) {
    options_->loop = false;
  } else if (type == "loop" && readMs(message, "from", &from) && readMs(message, "to", &to) && to > from) {
    options_->loop = true;
    options_->loopFrom = static_cast<int32_t>(from);
    options_->loopTo = static_cast<int32_t>(to);
  } else if (type == "edit") {
    edit(client, message);
  } else if (type == "save") {
    save(client, message);
  } else if (type == "preview" && message.contains("on") && message["on"].is_boolean()) {
    Preview& preview = previews_[client];
    preview.on = message["on"];
    double width = kPreviewWidth;
    readMs(message, "width", &width);
    preview.width = static_cast<int32_t>(std::clamp(width, 16.0, 4096.0));
  } else {
    reply(client,
          {{"type", "rejected"}, {"id", idOf(message)}, {"error", "unknown or malformed command \"" + type + "\""}});
  }
}

// Jumps, then lets the music play a short grain from there while the picture stays.
void Studio::scrub(double ms) {
  tracks_->Pause(true);
  tracks_->SeekMs(ms);
  if (!demoMusic || grain_) return;
  TSS_PauseMusic(demoMusic);
  grain_ = true;
  grainEnd_ = Clock::now() + kGrain;
}

void Studio::AfterFrame(double ms, double fps, double frameMs) {
  for (const auto& [client, id] : applied_) reply(client, {{"type", "applied"}, {"id", id}, {"ms", ms}});
  applied_.clear();
  sendPreviews();
  const Clock::time_point now = Clock::now();
  noteFrame(now, frameMs);
  if (now < nextState_ || server_.Clients() == 0) return;
  nextState_ = now + kStateEvery;
  StudioState state{ms, tracks_->Paused(), frameMs_, fps, std::nullopt, costs_};
  if (options_->loop) state.loop = std::make_pair(options_->loopFrom, options_->loopTo);
  server_.SendAll(StudioStateJson(state));
}

// Keeps the costs of a timed frame and the time of an untimed one (a timed frame waits for
// the GL after every operator), and when the next frame is timed.
void Studio::noteFrame(Clock::time_point now, double frameMs) {
  if (timed_) {
    costs_ = PlayerOperatorTimes();
    nextTiming_ = now + (now - frameStart_) * kUntimedPerTimed;
  }
  if (!timed_ || !untimedSeen_) frameMs_ = frameMs;
  untimedSeen_ = untimedSeen_ || !timed_;
}

void Studio::Reloaded() {
  reloadError_.clear();
  lastEdit_.reset();
  publish();
  // The reloaded answer is the project answer itself under "project".
  server_.SendAll(R"({"type":"reloaded","project":)" + server_.Project() + "}");
}

void Studio::ReloadFailed(const std::string& error) {
  reloadError_ = error;
  publish();
  server_.SendAll(text({{"type", "error"}, {"error", error}}));
}

// Applies the page's project (and tracks, when sent) before the next frame; the reply
// waits for that frame so it can name its time. The project comes whole, or as the records
// of the operators that changed since the page's previous edit ("base"), which the player
// must have applied last; else the edit is refused as stale and the page sends it whole.
void Studio::edit(int64_t client, const Json& message) {
  const Json id = idOf(message);
  StudioTracks sent;
  std::string error;
  const bool withTracks = message.contains("tracks");
  if (withTracks && !StudioReadTracks(message["tracks"], &sent, &error)) return refuse(client, id, error);
  const auto project = message.find("project");
  const auto operators = message.find("operators");
  if (project != message.end() && project->is_object()) {
    if (!session_->Apply(text(*project), &error)) return refuse(client, id, error);
  } else if (operators != message.end() && operators->is_array()) {
    if (!followsLastEdit(client, message)) {
      reply(client, {{"type", "rejected"}, {"id", id}, {"stale", true}, {"error", kStaleEdit}});
      return;
    }
    std::vector<PlayerSession::OperatorRecord> records;
    if (!readOperatorRecords(*operators, &records, &error) || !session_->ApplyOperators(records, &error))
      return refuse(client, id, error);
  } else {
    return refuse(client, id, "the edit carries neither a project object nor a list of operators");
  }
  if (withTracks)
    tracks_->Replace(*session_, sent.timing, std::move(sent.tracks));
  else
    tracks_->Load(*session_, false, &error);
  lastEdit_ = {client, id};
  server_.ProjectChanged();
  applied_.emplace_back(client, id);
}

void Studio::refuse(int64_t client, const Json& id, const std::string& error) {
  reply(client, {{"type", "rejected"}, {"id", id}, {"error", error}});
}

bool Studio::followsLastEdit(int64_t client, const Json& message) const {
  const auto base = message.find("base");
  return base != message.end() && lastEdit_ && lastEdit_->first == client && lastEdit_->second == *base;
}

// [{"index": I, "record": {...}}, ...]: the operator records of a partial edit.
bool Studio::readOperatorRecords(const Json& list, std::vector<PlayerSession::OperatorRecord>* records,
                                 std::string* error) {
  for (const Json& item : list) {
    const auto index = item.is_object() ? item.find("index") : item.end();
    const auto record = item.is_object() ? item.find("record") : item.end();
    if (index == item.end() || !index->is_number_integer() || record == item.end() || !record->is_object()) {
      *error = "an operator of the edit is not {\"index\": N, \"record\": {...}}";
      return false;
    }
    const int64_t at = index->get<int64_t>();
    records->push_back({static_cast<int32_t>(std::clamp<int64_t>(at, -1, INT32_MAX)), text(*record)});
  }
  return true;
}

void Studio::save(int64_t client, const Json& message) {
  const Json id = idOf(message);
  const StudioSavePlan plan =
      StudioPlanSave(session_->Folder(), session_->IsPack() ? session_->SourcePath() : std::filesystem::path(),
                     session_->Entry(), options_->studioSave);
  std::string error;
  std::error_code failed;
  bool saved = true;
  if (!plan.unpackTo.empty() && !std::filesystem::exists(plan.unpackTo, failed)) {
    std::filesystem::create_directories(plan.unpackTo.parent_path(), failed);
    saved = unpack(plan.unpackTo, &error);
  }
  saved = saved && StudioWriteFile(plan.json, VqxToJson(*session_->Project()), &error) &&
          tracks_->SaveTracksTo(plan.tracks, &error);
  // The player's own writes are no changes to reload.
  if (options_->watch) session_->Watch();
  if (!saved) {
    reply(client, {{"type", "rejected"}, {"id", id}, {"error", error}});
    return;
  }
  reply(client, {{"type", "saved"}, {"id", id}, {"files", {plan.json.string(), plan.tracks.string()}}});
}

// The pack's every entry below the folder, so the saved project finds what it loads.
bool Studio::unpack(const std::filesystem::path& folder, std::string* error) {
  SYS_Pack* pack = SYS_FindPack(session_->Entry().c_str());  // the pack that holds the project
  if (!pack) {
    *error = session_->SourcePath().string() + " is not mounted";
    return false;
  }
  std::vector<int32_t> entries;
  for (int32_t i = 0; i < SYS_PackGetCount(pack); ++i) entries.push_back(i);
  return velmora::PackExtract(pack, entries, folder.string(), error);
}

// A picture for every page that wants one, at most kPreviewEvery apart, one read-back and
// one encoding per width; and one for api/frame.jpg when a request waits for it.
void Studio::sendPreviews() {
  const Clock::time_point now = Clock::now();
  const bool due = now >= nextPreview_;
  std::map<int32_t, std::vector<int64_t>> byWidth;
  for (const auto& [client, preview] : previews_)
    if (preview.on && due) byWidth[preview.width].push_back(client);
  const bool wanted = server_.FrameWanted();
  if (byWidth.empty() && !wanted) return;
  nextPreview_ = now + kPreviewEvery;
  const StudioPicture frame = StudioReadFrame(screenWidth, screenHeight);
  for (const auto& [width, clients] : byWidth) {
    const std::string jpeg = StudioJpeg(StudioScale(frame, width));
    for (int64_t client : clients) server_.SendPicture(client, jpeg);
    if (width == kPreviewWidth) server_.SetFrame(jpeg);
  }
  if (wanted && !byWidth.count(kPreviewWidth)) server_.SetFrame(StudioJpeg(StudioScale(frame, kPreviewWidth)));
}
