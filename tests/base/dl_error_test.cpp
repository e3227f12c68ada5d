/*
 * Checks three parts of the base library: the last-error state, the table of exported symbols, and
 * the module loader. The error state is shared by the whole process and is reset by reading it, so
 * each expected code is read once, right after the call that should have set it. The loader tests
 * open and close libraries by name and compare handles and error codes. Two of them also turn on
 * the loader's debug lines and search the log after the run has ended.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "framework/base/dl.h"
#include "framework/base/log.h"
#include "tests/support/base_run.h"

namespace {

// The callback is a plain function without user data, so it leaves its findings in these globals.
// The count is reset by the test that uses it.
int32_t callbackCode = 0;
std::string callbackText;
int callbackCalls = 0;
void RecordError(int32_t code, const char* text) {
  ++callbackCalls;
  callbackCode = code;
  callbackText = text;
}

TEST(ErrorState, GetReturnsThenResets) {
  errSetLastError(42);
  EXPECT_EQ(errGetLastError(), 42);
  EXPECT_EQ(errGetLastError(), 0);
}

// The callback runs only when an error comes with a text, so code 11 with null and
// errSetLastError(3) change just the stored code.
TEST(ErrorState, CallbackOnlyForErrorsWithText) {
  callbackCalls = 0;
  errSetCallback(RecordError);
  errSetLastErrorEx(11, nullptr);
  EXPECT_EQ(callbackCalls, 0);
  EXPECT_EQ(errGetLastError(), 11);
  errSetLastErrorEx(1, "cfg.xml");
  EXPECT_EQ(callbackCalls, 1);
  EXPECT_EQ(callbackCode, 1);
  EXPECT_EQ(callbackText, "cfg.xml");
  errSetLastError(3);
  EXPECT_EQ(callbackCalls, 1);
  errSetCallback(nullptr);
  errSetLastErrorEx(2, "ignored");
  EXPECT_EQ(callbackCalls, 1);
  // Code 2 was never read, so it is cleared here and cannot show up in a later test.
  errClear();
}

// Calling through the address found must act on the same error state: it returns 77 and resets it,
// so the direct call then gives 0. The search is case sensitive.
TEST(Symbols, LookupFindsBaseFunctionsByExactName) {
  using GetError = int32_t (*)();
  auto get = reinterpret_cast<GetError>(SYS_BaseLookup("errGetLastError"));
  ASSERT_NE(get, nullptr);
  errSetLastError(77);
  EXPECT_EQ(get(), 77);
  EXPECT_EQ(errGetLastError(), 0);
  EXPECT_EQ(SYS_BaseLookup("errgetlasterror"), nullptr);
  EXPECT_EQ(SYS_BaseLookup("SYS_BaseInit"), nullptr);
  EXPECT_EQ(SYS_BaseLookup(nullptr), nullptr);
  int rows = 0;
  // A row with a null name ends the table. The count is fixed at 98, so the last row has index 97,
  // and both numbers must change when a symbol is added.
  for (const SYS_Symbol_t* row = SYS_BaseSymbols; row->name; ++row, ++rows) EXPECT_NE(row->address, nullptr) << row->name;
  EXPECT_EQ(rows, 98);
  EXPECT_STREQ(SYS_BaseSymbols[0].name, "SYS_DbgSetFlag");
  EXPECT_STREQ(SYS_BaseSymbols[97].name, "SYS_XMLParse");
}

TEST(ModuleLoader, SystemLibraryByPlainNameAfterModuleAttempt) {
  TempDir dir;
  BaseRun run({"-v", "-debug-dl"});
  // A plain name is first tried as Modules/<name>-w32.so and then as given, as the log lines below
  // show. The second open is answered from the list with the same handle.
  void* first = SYS_DlOpen("libz.so.1");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(SYS_DlGetProc(first, "crc32"), nullptr);
  void* second = SYS_DlOpen("libz.so.1");
  EXPECT_EQ(second, first);
  bool listed = false;
  for (SYS_Module_t* module = SYS_DlGetList(); module; module = module->next)
    listed |= strcmp(module->name, "libz.so.1") == 0 && module->handle == first;
  EXPECT_TRUE(listed);
  EXPECT_EQ(SYS_DlClose(first), 0);
  run.Done();
  std::string log = ReadText("debug.log");
  EXPECT_NE(log.find("] Load lib: Modules/libz.so.1-w32.so\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] failed,  try libz.so.1.\n"), std::string::npos);
  EXPECT_NE(log.find("] preloaded module: libz.so.1\n"), std::string::npos);
  EXPECT_NE(log.find("] release: libz.so.1\n"), std::string::npos);
}

TEST(ModuleLoader, PreloadedBaseModuleIsAnsweredFromTheList) {
  // This handle stands for the running program itself. SYS_BaseInit lists it as "Base", so opening
  // that name loads no file.
  void* self = dlopen(nullptr, RTLD_NOW);
  std::vector<char*> argv{const_cast<char*>("prog")};
  SYS_BaseInit(self, 1, argv.data(), nullptr);
  EXPECT_EQ(SYS_DlOpen("Base"), self);
  SYS_BaseDone();
}

// The codes tell the failures apart: 10 for a null argument, 200 for a library not found, and 202
// for a null handle.
TEST(ModuleLoader, ErrorsAndMissingLibrary) {
  TempDir dir;
  BaseRun run({"-v", "-debug-dl"});
  EXPECT_EQ(SYS_DlOpen(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), 10);
  EXPECT_EQ(SYS_DlOpen("no-such-library"), nullptr);
  EXPECT_EQ(errGetLastError(), 200);
  // A name that already has the folder and the ending is not given them a second time.
  EXPECT_EQ(SYS_DlOpen("Modules/absent-w32.so"), nullptr);
  EXPECT_EQ(errGetLastError(), 200);
  EXPECT_EQ(SYS_DlGetProc(nullptr, "x"), nullptr);
  EXPECT_EQ(errGetLastError(), 202);
  EXPECT_EQ(SYS_DlClose(nullptr), -1);
  EXPECT_EQ(errGetLastError(), 202);
  EXPECT_EQ(SYS_DlAddLib(nullptr, "x"), -1);
  EXPECT_EQ(errGetLastError(), 10);
  run.Done();
  std::string log = ReadText("debug.log");
  EXPECT_NE(log.find("] Load lib: Modules/absent-w32.so\n"), std::string::npos) << "no second prefix";
  EXPECT_NE(log.find("lib (no-such-library) not found.\n"), std::string::npos);
}

}  // namespace

namespace {

TEST(ModuleLoader, ModuleInitReceivesTheBaseLookup) {
  auto previous = std::filesystem::current_path();
  // The loader looks for Modules/ relative to the current folder, so the test moves there and goes
  // back at the end.
  std::filesystem::current_path(TEST_MODULE_ROOT);
  {
    BaseRun run({});
    // The loader clears the error state after the module's init, so the module's trace
    // is checked by calling its init once more with the base lookup.
    void* module = SYS_DlOpen("testmod");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(errGetLastError(), 0) << "the error state is cleared after the module's init";
    auto init = reinterpret_cast<int32_t (*)(void* (*)(const char*))>(SYS_DlGetProc(module, "dllInit"));
    ASSERT_NE(init, nullptr);
    // The error state was 0 before this call, so 4242 can only come from the module, working
    // through the lookup it was given.
    init(SYS_BaseLookup);
    EXPECT_EQ(errGetLastError(), 4242);
    EXPECT_EQ(SYS_DlClose(module), 0);
  }
  std::filesystem::current_path(previous);
}

}  // namespace

namespace {

// Two opens share one handle, but the first close already releases it. The second finds no entry
// and fails with 203 instead of closing the library twice.
TEST(ModuleLoader, ASecondCloseOfASharedHandleReleasesNothing) {
  BaseRun run({});
  void* first = SYS_DlOpen("libz.so.1");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(SYS_DlOpen("libz.so.1"), first);
  EXPECT_EQ(SYS_DlClose(first), 0);
  EXPECT_EQ(SYS_DlClose(first), -1);
  EXPECT_EQ(errGetLastError(), 203);
  void* again = SYS_DlOpen("libz.so.1");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SYS_DlClose(again), 0) << "a reopened library can be closed again";
}

}  // namespace
