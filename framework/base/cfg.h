// The command-line option store and configuration files of declared variables.
#pragma once
#include <cstdint>

enum { SYS_CFG_FLAG = 0, SYS_CFG_TEXT = 1, SYS_CFG_INT = 2, SYS_CFG_FLOAT = 3, SYS_CFG_FUNC = 4 };

typedef void (*SYS_CfgFunc_t)(const char* value);

struct SYS_CFG_t {
  const char* name;  // null ends the table
  void* target;
  int32_t type;
  int32_t* save;     // null: always saved; else saved while *save != 0
};

// True when a command-line argument is written as a switch: "-name", or "/name" where
// the argument names no existing file or folder and holds no further "/" or "\\" (a
// path is never a switch, whatever it begins with).
bool SYS_CfgIsSwitch(const char* arg);
// Typed query of a command-line option written after "-" or "/" (case-insensitive).
// Absent: 0. Flag: 1. Text: the next argument's address. Int/float: its value.
// A missing value gives error 10 and -1.
intptr_t SYS_CfgGet(const char* name, int32_t type);
void SYS_CfgAdd(const char* text);
int32_t SYS_CfgLoad(const char* path, SYS_CFG_t* table);
int32_t SYS_CfgSave(const char* path, SYS_CFG_t* table);
void SYS_CfgDone();
// Text value of an option, or null when absent or without value.
const char* SYS_CfgGetText(const char* name);
// The index-th stored argument (0 is the program path), or null.
const char* SYS_CfgArg(int32_t index);
