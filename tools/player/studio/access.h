// Who may talk to the studio: the random token every path starts with, the Host and Origin
// headers a request must carry, and which page files a path may name. No sockets here, so
// the rules can be checked on their own.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// 32 lower-case hex characters from 16 bytes of getrandom(2); "" when the system gives none.
std::string StudioMakeToken();
// Compares in time that depends only on the lengths, not on where the texts differ.
bool StudioSameToken(std::string_view a, std::string_view b);

// The host and port the studio listens on, and what it accepts from a browser.
struct StudioOrigin {
  std::string host;  // the listening host as given (default 127.0.0.1)
  int32_t port = 0;

  // The Host header values accepted: HOST:PORT, and localhost:PORT when HOST is 127.0.0.1.
  bool AcceptsHost(std::string_view header) const;
  // An Origin header: "http://" + an accepted Host value.
  bool AcceptsOrigin(std::string_view header) const;
};

// What a request path asks for once its "/TOKEN/" prefix is taken off; nullopt when the
// path does not start with the token.
std::optional<std::string> StudioPathAfterToken(std::string_view path, std::string_view token);

// The page file a path (after the token) names inside the folder: "" stands for index.html;
// nullopt for a name with "..", a backslash, an empty or hidden part, or one that is not a
// regular file in the folder.
std::optional<std::filesystem::path> StudioPageFile(const std::filesystem::path& folder, std::string_view path);

// The content type of a page file by its extension.
const char* StudioContentType(const std::filesystem::path& file);
