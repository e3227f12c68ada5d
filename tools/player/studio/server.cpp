// The studio's server on civetweb: the checks every request passes, the routes, and the
// WebSocket clients with their locks.
#include "tools/player/studio/server.h"

#include <civetweb.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Serves the studio's page and carries messages between its sockets and the main thread.
// Civetweb's threads run request and the socket handlers; the main thread polls ProjectWanted,
// FrameWanted and Take, and answers through SetProject, SetFrame and Send. The state they share
// lies under mutex_, with two condition variables for requests that wait on the main thread. Each
// client has a lock of its own for writing, so mutex_ is not held during network writes. Start
// must succeed before Address means anything, and Stop wakes the waiting requests before it joins
// the threads.
constexpr int kForbidden = 403, kNotFound = 404, kNotAllowed = 405, kUnavailable = 503, kOk = 200;
constexpr int kFinalFrame = 0x80, kOpcodeMask = 0x0f;
constexpr size_t kMaxMessageBytes = 64u << 20;  // an edit of the largest project is far smaller
constexpr auto kFrameWait = std::chrono::seconds(5);
constexpr char kWorkerThreads[] = "12";  // every open WebSocket holds one
constexpr char kSocketTimeoutMs[] = "3600000";

// The -1 tells civetweb that a value ends at its null. Content-Length has to match the body
// exactly, because with keep-alive the browser finds the end of the answer by it.
void reply(mg_connection* conn, int status, const char* type, std::string_view body) {
  mg_response_header_start(conn, status);
  mg_response_header_add(conn, "Content-Type", type, -1);
  mg_response_header_add(conn, "Content-Length", std::to_string(body.size()).c_str(), -1);
  mg_response_header_add(conn, "Cache-Control", "no-store", -1);
  mg_response_header_add(conn, "X-Content-Type-Options", "nosniff", -1);
  mg_response_header_send(conn);
  mg_write(conn, body.data(), body.size());
}

// Written out whole: civetweb's header functions refuse a request that asks for a
// WebSocket, and a refused upgrade must still get its answer.
int refuse(mg_connection* conn, int status, std::string_view why) {
  const std::string head =
      "HTTP/1.1 " + std::to_string(status) + " " + mg_get_response_code_text(conn, status) +
      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(why.size()) +
      "\r\nConnection: close\r\n\r\n";
  mg_write(conn, head.data(), head.size());
  mg_write(conn, why.data(), why.size());
  return status;
}

// The is_open test tells a missing file from an empty one, which reads well and gives an empty
// text.
bool readFile(const fs::path& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  text->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad() && file.is_open();
}

bool isUpgrade(const mg_connection* conn) {
  const char* upgrade = mg_get_header(conn, "Upgrade");
  return upgrade && strcasecmp(upgrade, "websocket") == 0;
}

}  // namespace

// One open socket: the lock that keeps a write and the socket's close apart, and the
// pieces of a message that came in several frames.
struct StudioServer::Client {
  int64_t id = 0;
  mg_connection* conn = nullptr;
  std::mutex lock;
  bool open = true;     // under lock
  std::string partial;  // civetweb's thread only
};

bool StudioServer::Start(const std::string& host, int32_t port, const fs::path& pages, std::string* error) {
  // Each start draws a new token, so an address from an earlier run no longer works.
  token_ = StudioMakeToken();
  if (token_.empty()) {
    *error = "the studio cannot draw its random token";
    return false;
  }
  pages_ = pages;
  stopping_ = false;
  // Set before mg_start, whose threads compare the Host header with it.
  origin_.host = host;
  mg_init_library(0);
  const std::string listen = host + ":" + std::to_string(port);
  const char* options[] = {
      "listening_ports", listen.c_str(),      "num_threads", kWorkerThreads, "websocket_timeout_ms",
      kSocketTimeoutMs,  "enable_keep_alive", "yes",         nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = onRequest;
  context_ = mg_start(&callbacks, this, options);
  if (!context_) {
    *error = "the studio cannot listen on " + listen + " (in use, or not an address of this machine)";
    return false;
  }
  mg_server_port ports[1]{};
  if (mg_get_server_ports(context_, 1, ports) < 1) {
    Stop();
    *error = "the studio does not know its port";
    return false;
  }
  // Read back from civetweb, not taken from the argument, because port 0 lets the system choose
  // one.
  origin_.port = ports[0].port;
  mg_set_websocket_handler(context_, ("/" + token_ + "/ws").c_str(), onConnect, onReady, onData, onClose, this);
  return true;
}

// Can be called again or without a start, since a null context_ ends it at once.
void StudioServer::Stop() {
  if (!context_) return;
  {
    // The flag is set and the waiters woken before mg_stop, which waits for the worker threads; a
    // request in currentProject or serveFrame would otherwise hold it up for as long as 5 seconds.
    // The lock is let go first because those threads, and onClose, need it to finish.
    std::lock_guard<std::mutex> hold(mutex_);
    frameWanted_ = false;
    stopping_ = true;
  }
  frameReady_.notify_all();
  projectReady_.notify_all();
  mg_stop(context_);
  context_ = nullptr;
  mg_exit_library();
}

std::string StudioServer::Address() const {
  return "http://" + origin_.host + ":" + std::to_string(origin_.port) + "/" + token_ + "/";
}

void StudioServer::SetProject(std::string json) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    project_ = std::move(json);
    // Both flags fall together with the new text, so a woken waiter finds the fresh project and
    // the main thread is not asked again.
    projectStale_ = projectWanted_ = false;
  }
  projectReady_.notify_all();
}

std::string StudioServer::Project() {
  std::lock_guard<std::mutex> hold(mutex_);
  return project_;
}

// Only marks the text as out of date. It is built anew when a request or a new socket needs it, so
// ten edits in a row with no reader cost no rebuild.
void StudioServer::ProjectChanged() {
  std::lock_guard<std::mutex> hold(mutex_);
  projectStale_ = true;
}

bool StudioServer::ProjectWanted() {
  std::lock_guard<std::mutex> hold(mutex_);
  return projectWanted_;
}

// The project answer, set anew first when it no longer holds; the last one when the main
// thread does not answer in time.
std::string StudioServer::currentProject(std::unique_lock<std::mutex>& hold) {
  if (projectStale_) {
    projectWanted_ = true;
    // The wait releases mutex_, which SetProject needs to deliver the text; the caller must come
    // in with the lock held and has it again on return.
    projectReady_.wait_for(hold, kFrameWait, [&] { return !projectStale_ || stopping_; });
  }
  return project_;
}

void StudioServer::SetWaveform(std::string json) {
  std::lock_guard<std::mutex> hold(mutex_);
  waveform_ = std::move(json);
}

void StudioServer::SetFrame(std::string jpeg) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    frame_ = std::move(jpeg);
    frameWanted_ = false;
    // The count, not the picture, tells a waiter that a frame has come, so even one identical to
    // the last ends the wait.
    ++frames_;
  }
  frameReady_.notify_all();
}

bool StudioServer::FrameWanted() {
  std::lock_guard<std::mutex> hold(mutex_);
  return frameWanted_;
}

// Swapping hands over the whole inbox in order of arrival and keeps the lock short.
std::vector<StudioMessage> StudioServer::Take() {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<StudioMessage> taken;
  taken.swap(inbox_);
  return taken;
}

// An id of 0 picks every client. The shared pointers are copied out so that the writes happen
// without mutex_ and a client that closes meanwhile stays alive.
std::vector<std::shared_ptr<StudioServer::Client>> StudioServer::clients(int64_t id) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::shared_ptr<Client>> found;
  for (const auto& [key, client] : clients_)
    if (id == 0 || key == id) found.push_back(client);
  return found;
}

size_t StudioServer::Clients() {
  std::lock_guard<std::mutex> hold(mutex_);
  return clients_.size();
}

void StudioServer::write(const std::shared_ptr<Client>& client, int opcode, std::string_view data) {
  std::lock_guard<std::mutex> hold(client->lock);
  // onClose clears open under this same lock, so conn is not used once the close has gone through.
  if (!client->open) return;
  mg_lock_connection(client->conn);
  mg_websocket_write(client->conn, opcode, data.data(), data.size());
  mg_unlock_connection(client->conn);
}

void StudioServer::Send(int64_t client, std::string_view text) {
  for (const auto& c : clients(client)) write(c, MG_WEBSOCKET_OPCODE_TEXT, text);
}

void StudioServer::SendPicture(int64_t client, std::string_view jpeg) {
  for (const auto& c : clients(client)) write(c, MG_WEBSOCKET_OPCODE_BINARY, jpeg);
}

void StudioServer::SendAll(std::string_view text) { Send(0, text); }

int StudioServer::onRequest(mg_connection* conn) {
  return static_cast<StudioServer*>(mg_get_request_info(conn)->user_data)->request(conn);
}

// Every request, WebSocket upgrades included, passes here first: the token, the Host and
// the Origin; then the routes. Answers 0 only for the WebSocket, which civetweb takes on.
int StudioServer::request(mg_connection* conn) {
  const mg_request_info* info = mg_get_request_info(conn);
  const char* host = mg_get_header(conn, "Host");
  const char* origin = mg_get_header(conn, "Origin");
  // A null URI becomes an empty text, which cannot hold the token and is refused below.
  const std::string_view uri = info->local_uri_raw ? info->local_uri_raw : "";
  const std::optional<std::string> path = StudioPathAfterToken(uri, token_);
  // Host must be there, but Origin is checked only when sent, as browsers leave it out of plain
  // page loads. Every failure gets the same answer, which does not tell which check it was.
  if (!path || !host || !origin_.AcceptsHost(host) || (origin && !origin_.AcceptsOrigin(origin)))
    return refuse(conn, kForbidden, "forbidden");
  if (*path == "ws" && isUpgrade(conn)) return 0;
  if (strcmp(info->request_method, "GET") != 0) return refuse(conn, kNotAllowed, "only GET");
  if (*path == "api/project" || *path == "api/waveform") {
    std::string body;
    {
      // The lock covers only the copy of the text; the reply goes out after it, so a slow browser
      // does not hold up the main thread.
      std::unique_lock<std::mutex> hold(mutex_);
      body = *path == "api/project" ? currentProject(hold) : waveform_;
    }
    reply(conn, kOk, "application/json", body);
    return kOk;
  }
  if (*path == "api/frame.jpg") {
    serveFrame(conn);
    return kOk;
  }
  const std::optional<fs::path> file = StudioPageFile(pages_, *path);
  std::string body;
  // A name the rules refuse and a file that is not there get the same answer.
  if (!file || !readFile(*file, &body)) return refuse(conn, kNotFound, "not found");
  reply(conn, kOk, StudioContentType(*file), body);
  return kOk;
}

// A picture of the next frame the main thread draws; the last one when none comes in time.
void StudioServer::serveFrame(mg_connection* conn) {
  std::unique_lock<std::mutex> hold(mutex_);
  // Read under the lock before asking: with 7 frames seen, the SetFrame that makes it 8 ends the
  // wait. Several requests can share one picture, since notify_all wakes them all. After a timeout
  // frameWanted_ stays set until the next SetFrame.
  const uint64_t seen = frames_;
  frameWanted_ = true;
  frameReady_.wait_for(hold, kFrameWait, [&] { return frames_ != seen || stopping_; });
  const std::string jpeg = frame_;
  hold.unlock();
  if (jpeg.empty())
    refuse(conn, kUnavailable, "no frame yet");
  else
    reply(conn, kOk, "image/jpeg", jpeg);
}

// Zero accepts the socket; request has already checked its token, Host and Origin.
int StudioServer::onConnect(const mg_connection*, void*) { return 0; }

void StudioServer::onReady(mg_connection* conn, void* self) {
  auto* server = static_cast<StudioServer*>(self);
  auto client = std::make_shared<Client>();
  client->conn = conn;
  std::string hello;
  {
    std::unique_lock<std::mutex> hold(server->mutex_);
    hello = R"({"type":"hello","project":)" + server->currentProject(hold) + "}";
    client->id = server->nextClient_++;
    server->clients_[client->id] = client;
  }
  // The connection holds a bare pointer; the shared pointer in clients_ keeps the client alive
  // until onClose takes it out.
  mg_set_user_connection_data(conn, client.get());
  server->write(client, MG_WEBSOCKET_OPCODE_TEXT, hello);
}

// Gathers the frames of one message in partial and posts it once the final bit is set: "ab"
// without the bit, then "cd" with it, arrive as "abcd". Returning 1 keeps the socket open and 0
// closes it.
int StudioServer::onData(mg_connection* conn, int flags, char* data, size_t size, void* self) {
  auto* server = static_cast<StudioServer*>(self);
  auto* client = static_cast<Client*>(mg_get_user_connection_data(conn));
  const int opcode = flags & kOpcodeMask;
  if (!client || opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
  // Other frames, binary ones among them, are passed over without closing the socket.
  if (opcode != MG_WEBSOCKET_OPCODE_TEXT && opcode != MG_WEBSOCKET_OPCODE_CONTINUATION) return 1;
  if (client->partial.size() + size > kMaxMessageBytes) return 0;  // closes the socket
  client->partial.append(data, size);
  if (!(flags & kFinalFrame)) return 1;
  std::lock_guard<std::mutex> hold(server->mutex_);
  server->inbox_.push_back({client->id, std::move(client->partial), false});
  // A moved-from string may hold anything, so it is cleared before the next message is added to
  // it.
  client->partial.clear();
  return 1;
}

void StudioServer::onClose(const mg_connection* conn, void* self) {
  auto* server = static_cast<StudioServer*>(self);
  auto* client = static_cast<Client*>(mg_get_user_connection_data(conn));
  if (!client) return;
  std::shared_ptr<Client> held;
  {
    std::lock_guard<std::mutex> hold(server->mutex_);
    auto found = server->clients_.find(client->id);
    if (found == server->clients_.end()) return;
    // Keeps the client alive past the erase, since its lock is still needed below; hold is
    // destroyed before held, so the mutex is unlocked while it exists.
    held = found->second;
    server->clients_.erase(found);
    // Posted to the same inbox, so the main thread learns of the close after the client's earlier
    // messages.
    server->inbox_.push_back({client->id, "", true});
  }
  // Waits for a write under way to end. mutex_ is already free by then, so a slow write does not
  // stall the other clients.
  std::lock_guard<std::mutex> hold(held->lock);
  held->open = false;
}
