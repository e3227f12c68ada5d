// The text form of effect projects (JSON, through nlohmann-json): what `velmora-project
// dump` writes and `build` reads, and what the player accepts in place of a project file.
//
//   {
//     "name": "intro",                         project name
//     "preserved": [0, 0, 0, 0],               the four values the file carries
//     "scenes": ["C:\\scenes\\room"],          scene paths (the name after the last "\" is used)
//     "layers": ["title.ife"],                 layer-animation paths
//     "operators": [
//       {"type": 1001, "type_name": "draw-scene", "target": 0, "name": "room",
//        "params": {"particles": 1, "shadows": 0},
//        "keys": [{"start": 0, "end": 5000, "ease": 0, "from": 0, "mid": 2500, "to": 5000}]}
//     ]
//   }
//
// An operator gives its type by number ("type"), by name ("type_name") or both. Types of
// the operator table have "params" by name (see operators.h: colours as [r, g, b],
// rectangles as {"x", "y", "width", "height"}, buffer flags as {"colour", "depth", "accum",
// "stencil"}, every other parameter as one number), and "unused_bytes" ({"offset": value})
// for non-zero bytes outside their layout; any other type has "raw", its 32 parameter bytes.
// Every field may be left out and reads as 0, empty or none, except an operator's type, a
// key's start and end (the end not before the start), and a key's mid, which reads as the
// middle of its from and to. Strings hold 8-bit characters (U+0000 to U+00FF), at most 255.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/effects/project.h"

// The project as JSON text, ending with a line break.
std::string VqxToJson(const VQX_Project& project);
// Builds records from JSON text. On an error answers -1 with SYS_ERR_INVALID (or
// SYS_ERR_NO_MEMORY), dest empty, and (when error is given) file NAME and what
// "NAME:LINE: field PATH: reason"; else 0, and (when given) the line of each operator's
// record in operatorLines, so that later findings can name it.
int32_t VqxFromJson(std::string_view text, const char* name, VQX_Project* dest, EngineError* error,
                    std::vector<int32_t>* operatorLines = nullptr);
// Builds one operator's record from its JSON text, the record at index of a project: the
// same rules as VqxFromJson, with fields named "operators[INDEX]...". On an error answers
// -1 as VqxFromJson does, with dest empty; else 0, and dest owns its keys.
int32_t VqxOperatorFromJson(std::string_view text, const char* name, int32_t index, VQX_Operator* dest,
                            EngineError* error);

// Reads a JSON project through the framework's files; errors as VqxFromJson, or a reason
// naming the file when it cannot be read.
int32_t VqxReadJson(const char* path, VQX_Project* dest, EngineError* error);
// As VqxReadJson, with the line of each operator's record in operatorLines (when given).
int32_t VqxReadJsonLines(const char* path, VQX_Project* dest, EngineError* error, std::vector<int32_t>* operatorLines);
// Writes VqxToJson's text to the file; -1 with the reason in error (when given) when it
// cannot be written.
int32_t VqxWriteJson(const char* path, const VQX_Project& project, EngineError* error);
