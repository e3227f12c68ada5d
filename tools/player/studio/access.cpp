// The studio's access rules: token, Host and Origin, page file names.
#include "tools/player/studio/access.h"

#include <sys/random.h>

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Decides which requests may reach the studio and which page file a path names.
// StudioPathAfterToken takes the token off a path by way of StudioSameToken, and StudioPageFile
// turns the rest into a file under the page folder, part by part. StudioOrigin judges the Host and
// Origin headers against its own host and port. Every check answers no by false or an empty
// optional and leaves the reply to its caller.
constexpr size_t kTokenBytes = 16;
constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::string_view kIndex = "index.html";

// Splits "a/b/c" at the slashes.
std::vector<std::string_view> parts(std::string_view path) {
  // A leading, trailing or doubled slash yields an empty part, which safePart refuses: "a//b"
  // gives "a", "" and "b".
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

// Refusing a leading dot covers ".", ".." and hidden names in one test, so no part can climb out
// of the folder.
bool safePart(std::string_view part) {
  return !part.empty() && part.front() != '.' && part.find('\\') == std::string_view::npos &&
         part.find('\0') == std::string_view::npos;
}

}  // namespace

std::string StudioMakeToken() {
  unsigned char bytes[kTokenBytes];
  size_t got = 0;
  while (got < kTokenBytes) {
    const ssize_t n = getrandom(bytes + got, kTokenBytes - got, 0);
    // getrandom may give fewer bytes than asked, so the loop resumes at got; a failure yields no
    // token at all, not a shorter one.
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool StudioSameToken(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from ending the loop at the first difference, which would let the
  // timing show how much matched.
  volatile unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool StudioOrigin::AcceptsHost(std::string_view header) const {
  const std::string port = ":" + std::to_string(this->port);
  if (header == host + port) return true;
  return host == kLoopback && header == "localhost" + port;
}

bool StudioOrigin::AcceptsOrigin(std::string_view header) const {
  constexpr std::string_view kScheme = "http://";
  return header.substr(0, kScheme.size()) == kScheme && AcceptsHost(header.substr(kScheme.size()));
}

// With the token "ab", "/ab/x" gives "x", "/ab/" gives "" and "/ab" gives nullopt.
std::optional<std::string> StudioPathAfterToken(std::string_view path, std::string_view token) {
  // "/" + token + "/": the token part is compared in constant time over its own length.
  if (path.size() < token.size() + 2 || path[0] != '/') return std::nullopt;
  const bool same = StudioSameToken(path.substr(1, token.size()), token);
  if (!same || path[token.size() + 1] != '/') return std::nullopt;
  return std::string(path.substr(token.size() + 2));
}

std::optional<fs::path> StudioPageFile(const fs::path& folder, std::string_view path) {
  if (path.empty()) path = kIndex;
  fs::path file = folder;
  for (std::string_view part : parts(path)) {
    if (!safePart(part)) return std::nullopt;
    file /= std::string(part);
  }
  std::error_code failed;
  // symlink_status does not follow a link, so a link as the last part is refused even when it
  // points to a regular file.
  if (!fs::is_regular_file(fs::symlink_status(file, failed))) return std::nullopt;
  return file;
}

const char* StudioContentType(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".woff2") return "font/woff2";
  return "application/octet-stream";
}
