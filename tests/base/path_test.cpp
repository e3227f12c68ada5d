/*
 * Checks how standard folders are resolved from environment variables, how directory chains are
 * created and how file patterns are listed. Small helpers turn the C results into strings and
 * vectors and release the originals, so the tests compare plain values. Environment variables, the
 * home base name and the current directory belong to the whole process, so a test that changes one
 * of them restores it before it ends.
 */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "framework/base/path.h"
#include "tests/support/files_fixture.h"

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
 public:
  using Values = std::vector<std::pair<const char*, const char*>>;
  // The listed variables are saved and removed first, so values from the machine running the tests
  // cannot affect the result. Variables outside this list are not restored, so a case that sets a
  // new one must add it here.
  explicit Environment(const Values& values) {
    for (const char* name : {"HOME", "HOMEDRIVE", "HOMEPATH", "USERPROFILE", "XDG_DESKTOP_DIR", "TMPDIR", "TEMP"}) {
      const char* old = getenv(name);
      // An unset variable is kept apart from an empty one, because the destructor must remove the
      // first and restore the second.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

std::string PathOf(int32_t kind, const char* name) {
  char* path = SYS_PathGet(kind, name);
  // A null result becomes "<null>", so it can be compared as text without building a string from a
  // null pointer.
  if (!path) return "<null>";
  std::string copy = path;
  SYS_MemFree(&path);
  return copy;
}

std::string ProgramDirectory() { return fs::canonical("/proc/self/exe").parent_path().string(); }

// The same entries in name order, for checks that do not depend on the listing order.
std::vector<std::string> Sorted(std::vector<std::string> entries) {
  // The vector arrives by value, so sorting does not disturb the caller's list.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// What the system itself lists for a directory, in its order, without "." and "..".
std::vector<std::string> SystemListing(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  // A folder that cannot be opened gives an empty list, so callers should check the size before
  // relying on it.
  if (!dir) return names;
  while (const dirent* entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names.push_back(directory + "/" + entry->d_name);
  closedir(dir);
  return names;
}

std::vector<std::string> Glob(const char* pattern) {
  SYS_Glob_t* listing = nullptr;
  EXPECT_EQ(SYS_Glob(pattern, &listing), 0);
  std::vector<std::string> entries;
  // A missing listing returns "<null>", which keeps it apart from a valid listing without entries.
  if (!listing) return {"<null>"};
  for (int32_t i = 0; i < listing->count; ++i) entries.emplace_back(listing->entries[i]);
  EXPECT_EQ(SYS_GlobFree(&listing), 0);
  EXPECT_EQ(listing, nullptr);
  return entries;
}

using Paths = FilesTest;

struct KindCase {
  Environment::Values environment;
  int32_t kind;
  const char* name;
  std::string expected;  // "@" stands for the program directory
};

TEST_F(Paths, KindsFollowTheEnvironment) {
  // The cases also fix the order of precedence. HOMEDRIVE "C:" wins over HOMEPATH and gives
  // "C:/n". HOMEPATH alone has its backslashes turned into slashes. A HOME that is just "\" falls
  // back to the program folder, even with USERPROFILE set. TMPDIR comes before TEMP, and "/tmp" is
  // the last resort.
  const std::vector<KindCase> cases = {
      {{{"HOME", "/home/tester"}}, SYS_PATH_HOME, "notes.txt", "/home/tester/notes.txt"},
      {{{"HOME", "/home/tester"}}, SYS_PATH_HOME, "", "/home/tester/"},
      {{{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\x"}}, SYS_PATH_HOME, "n", "C:/n"},
      {{{"HOMEPATH", "\\Users\\x"}}, SYS_PATH_HOME, "n", "/Users/x/n"},
      {{{"HOME", "\\"}, {"USERPROFILE", "/ignored"}}, SYS_PATH_HOME, "n", "@/n"},
      {{}, SYS_PATH_HOME, "n", "@/n"},
      {{{"HOME", "/home/tester"}}, SYS_PATH_CONFIG, "demo.cfg", "/home/tester/.tarnwick/config/demo.cfg"},
      {{{"HOME", "/home/tester"}}, SYS_PATH_DESKTOP, "shot.png", "/home/tester/Desktop/shot.png"},
      {{{"HOME", "/home/tester"}, {"XDG_DESKTOP_DIR", "/srv/desk"}}, SYS_PATH_DESKTOP, "a", "/srv/desk/a"},
      {{{"TMPDIR", "/scratch"}, {"TEMP", "/other"}}, SYS_PATH_TEMP, "t.bin", "/scratch/t.bin"},
      {{{"TEMP", "/other"}}, SYS_PATH_TEMP, "t.bin", "/other/t.bin"},
      {{}, SYS_PATH_TEMP, "t.bin", "/tmp/t.bin"},
      {{}, SYS_PATH_PROGRAM, "velmora.dat", "@/velmora.dat"},
      {{}, SYS_PATH_PROGRAM, "", "@/"},
      {{}, SYS_PATH_PROGRAM, "sub\\file.txt", "@/sub/file.txt"},
  };
  for (const KindCase& c : cases) {
    // Created inside the loop, so one case's variables are gone before the next case sets its own.
    Environment environment(c.environment);
    std::string expected = c.expected;
    if (expected[0] == '@') expected = ProgramDirectory() + expected.substr(1);
    EXPECT_EQ(PathOf(c.kind, c.name), expected) << "kind " << c.kind << " name '" << c.name << "'";
  }
}

TEST_F(Paths, HomeBaseNameCanBeReplaced) {
  Environment environment(Environment::Values{{"HOME", "/h"}});
  SYS_PathSetHomeBase(".velmora");
  EXPECT_EQ(PathOf(SYS_PATH_CONFIG, "x"), "/h/.velmora/config/x");
  // The base name outlives this test. Other tests expect ".tarnwick" in the config path, so it has
  // to be put back.
  SYS_PathSetHomeBase(".tarnwick");
}

TEST_F(Paths, NoPathAndUnknownKinds) {
  EXPECT_EQ(PathOf(SYS_PATH_NONE, "x"), "<null>");
  // Asking for no path is a valid request: the result is null but the error stays 0, unlike the
  // unknown kinds below.
  EXPECT_EQ(errGetLastError(), 0);
  for (int32_t kind : {-1, 6, 1000}) {
    EXPECT_EQ(PathOf(kind, "x"), "<null>");
    EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  }
}

TEST_F(Paths, MkDirCreatesTheWholeChain) {
  EXPECT_EQ(SYS_MkDir("one/two/three"), 0);
  EXPECT_TRUE(fs::is_directory("one/two/three"));
  EXPECT_EQ(SYS_MkDir("one/two/three"), 1);  // exists
  // Backslashes separate folders too, and a trailing one adds no extra level.
  EXPECT_EQ(SYS_MkDir("one\\two\\four\\"), 0);
  EXPECT_TRUE(fs::is_directory("one/two/four"));
  EXPECT_EQ(SYS_MkDir((dir() / "abs/deep").c_str()), 0);
  EXPECT_TRUE(fs::is_directory("abs/deep"));
  WriteFile("file", std::string("x"));
  // A regular file in the chain blocks creation. The result 1 is also given for an existing
  // folder, an empty name and null, so it does not tell these apart.
  EXPECT_EQ(SYS_MkDir("file/sub"), 1);
  EXPECT_EQ(SYS_MkDir(""), 1);
  EXPECT_EQ(SYS_MkDir(nullptr), 1);
}

TEST_F(Paths, GlobListsMatchesWithTheirFolder) {
  for (const char* name : {"d/b.txt", "d/a.txt", "d/ab.txt", "d/c.png", "d/.hidden", "d/x[1].txt"})
    WriteFile(name, std::string("x"));
  fs::create_directory("d/sub");
  fs::create_directory("empty");

  // A star also matches hidden files and subfolders, while "." and ".." are left out. Results are
  // sorted because the listing order depends on the file system.
  EXPECT_EQ(Sorted(Glob("d/*")), (std::vector<std::string>{"d/.hidden", "d/a.txt", "d/ab.txt", "d/b.txt", "d/c.png",
                                                   "d/sub", "d/x[1].txt"}));
  EXPECT_EQ(Sorted(Glob("d/*.txt")), (std::vector<std::string>{"d/a.txt", "d/ab.txt", "d/b.txt", "d/x[1].txt"}));
  EXPECT_EQ(Sorted(Glob("d\\?.txt")), (std::vector<std::string>{"d/a.txt", "d/b.txt"}));
  // Brackets are ordinary characters here. As a character set, the pattern would look for "x1.txt"
  // and find nothing.
  EXPECT_EQ(Sorted(Glob("d/x[1].txt")), (std::vector<std::string>{"d/x[1].txt"}));
  // "*.*" also matches names without a dot, such as "sub".
  EXPECT_EQ(Glob("d/*.*"), Glob("d/*"));  // the same listing in the same order
  EXPECT_EQ(Sorted(Glob("d/a*t*t")), (std::vector<std::string>{"d/a.txt", "d/ab.txt"}));
  EXPECT_EQ(Glob("empty/*"), std::vector<std::string>{});
  EXPECT_EQ(Glob("empty/.*"), std::vector<std::string>{});  // only "." and ".." match
  // A missing folder is not an error: the call succeeds with an empty listing.
  EXPECT_EQ(Glob("missing/*"), std::vector<std::string>{});
  EXPECT_EQ(Glob(""), std::vector<std::string>{});
  // A pattern without a folder lists bare names from the current directory, which is set back
  // right after this check.
  fs::current_path("d");
  EXPECT_EQ(Sorted(Glob("a*")), (std::vector<std::string>{"a.txt", "ab.txt"}));
  fs::current_path(dir());
  EXPECT_EQ(Glob((dir() / "d" / "c*").c_str()), std::vector<std::string>{(dir() / "d" / "c.png").string()});
}

// A listing keeps the order the system reports its entries in.
TEST_F(Paths, GlobKeepsTheSystemsOrder) {
  // 7 and 24 share no factor, so the numbers 0 to 23 each occur once but in mixed order: 0, 7, 14,
  // 21, 4 and so on. A listing sorted by name or by creation could then differ from the system's
  // order.
  for (int i = 0; i < 24; ++i) WriteFile("o/f" + std::to_string(i * 7 % 24) + ".txt", std::string("x"));
  const std::vector<std::string> system = SystemListing("o");
  // Without this check, two empty lists would compare equal and the test would prove nothing.
  ASSERT_EQ(system.size(), 24u);
  EXPECT_EQ(Glob("o/*"), system);
}

TEST_F(Paths, GlobArgumentsAreChecked) {
  SYS_Glob_t* listing = nullptr;
  EXPECT_EQ(SYS_Glob(nullptr, &listing), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_Glob("*", nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  EXPECT_EQ(SYS_GlobFree(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
  // The pointer still holds null because both calls above failed, so there is no listing to
  // release, and this is refused just like a null address.
  EXPECT_EQ(SYS_GlobFree(&listing), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_INVALID);
}

}  // namespace
