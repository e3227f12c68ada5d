// The studio's HTTP and WebSocket server (civetweb): every path under "/TOKEN/", checked
// for its token, Host and Origin before anything else; the page's files, the project, the
// waveform and the last preview picture over HTTP; JSON messages and JPEG pictures over
// the WebSocket "/TOKEN/ws".
//
// civetweb answers on its own threads. They never touch the player: what they serve was
// set by the main thread (under a lock), and what a page sends is queued for the main
// thread, which takes it once per frame and answers from there.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tools/player/studio/access.h"

struct mg_connection;
struct mg_context;

// A text message from a page, or the news that its socket closed.
struct StudioMessage {
  int64_t client = 0;
  std::string text;
  bool closed = false;
};

class StudioServer {
 public:
  StudioServer() = default;
  StudioServer(const StudioServer&) = delete;
  StudioServer& operator=(const StudioServer&) = delete;
  ~StudioServer() { Stop(); }

  // Listens on the host and port (0: any free port) and serves the page's files from the
  // folder. False with the reason.
  bool Start(const std::string& host, int32_t port, const std::filesystem::path& pages, std::string* error);
  void Stop();
  // "http://HOST:PORT/TOKEN/".
  std::string Address() const;

  // What the handlers serve: the api/project answer (also sent as "hello"), api/waveform,
  // and the last preview picture (api/frame.jpg).
  void SetProject(std::string json);
  std::string Project();
  // The project answer no longer holds: a request or a new page waits until the main
  // thread, asked through ProjectWanted, sets it anew. Edits come many a second while a
  // key is dragged, and a large project's answer takes longer to build than a frame.
  void ProjectChanged();
  bool ProjectWanted();
  void SetWaveform(std::string json);
  void SetFrame(std::string jpeg);
  // Whether a request for api/frame.jpg waits for the next picture.
  bool FrameWanted();

  // The messages that came since the last call, in order.
  std::vector<StudioMessage> Take();
  // Sends a text or a binary frame to one page, or text to every page; a page whose
  // socket closed is skipped.
  void Send(int64_t client, std::string_view text);
  void SendPicture(int64_t client, std::string_view jpeg);
  void SendAll(std::string_view text);
  size_t Clients();

 private:
  struct Client;

  static int onRequest(mg_connection* conn);
  static int onConnect(const mg_connection* conn, void* self);
  static void onReady(mg_connection* conn, void* self);
  static int onData(mg_connection* conn, int flags, char* data, size_t size, void* self);
  static void onClose(const mg_connection* conn, void* self);

  int request(mg_connection* conn);
  void serveFrame(mg_connection* conn);
  std::string currentProject(std::unique_lock<std::mutex>& hold);
  void write(const std::shared_ptr<Client>& client, int opcode, std::string_view data);
  std::vector<std::shared_ptr<Client>> clients(int64_t id);

  mg_context* context_ = nullptr;
  StudioOrigin origin_;
  std::string token_;
  std::filesystem::path pages_;

  std::mutex mutex_;  // guards everything below
  std::condition_variable frameReady_, projectReady_;
  std::string project_, waveform_, frame_;
  bool frameWanted_ = false;
  bool projectStale_ = false, projectWanted_ = false;
  uint64_t frames_ = 0;  // pictures set so far
  bool stopping_ = false;
  std::vector<StudioMessage> inbox_;
  std::map<int64_t, std::shared_ptr<Client>> clients_;
  int64_t nextClient_ = 1;
};
