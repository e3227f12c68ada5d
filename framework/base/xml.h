// A minimal callback-driven XML tag scanner for the framework's small documents:
// elements, double-quoted attributes, empty-element tags and text between tags.
#pragma once
#include <cstdint>

struct SYS_XML_t;

typedef void (*SYS_XMLStart_t)(SYS_XML_t* xml, const char* name, int32_t count, char** names, char** values);
typedef void (*SYS_XMLText_t)(SYS_XML_t* xml, const char* name, int32_t count, char** names, char** values,
                              const char* text);
typedef void (*SYS_XMLEnd_t)(SYS_XML_t* xml, const char* name);

enum { SYS_XML_MEMORY = 0, SYS_XML_FILE = 1 };

SYS_XML_t* SYS_XMLOpen(int32_t kind, const char* source);
int32_t SYS_XMLSetCB(SYS_XML_t* xml, SYS_XMLStart_t start, SYS_XMLText_t text, SYS_XMLEnd_t end, void* user);
int32_t SYS_XMLParse(SYS_XML_t* xml);
int32_t SYS_XMLClose(SYS_XML_t* xml);
void* SYS_XMLGetUser(const SYS_XML_t* xml);
void SYS_XMLSetUser(SYS_XML_t* xml, void* user);
