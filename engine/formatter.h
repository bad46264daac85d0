// The listing's texts of one decoded command: hex dump, command text and comment.
#pragma once

#include <cstdint>

#include "decoded_command.h"
#include "engine_api.h"
#include "engine_options.h"

namespace zandrel {

// Writes hexDump, commandText and commentText of record from decoded, whose bytes start
// at bytes. The options are the caller's copy: nothing else is read.
void FormatCommand(const DecodedCommand& decoded, const uint8_t* bytes, const EngineOptions& options,
                   DisasmRecord* record);

// The same into other buffers of 256 characters, with the record's warningFlags and commandType.
struct ListingTexts {
    char* hexDump;
    char* commandText;
    char* commentText;
    unsigned warningFlags;
    uint8_t commandType;
};
void FormatCommand(const DecodedCommand& decoded, const uint8_t* bytes, const EngineOptions& options,
                   const ListingTexts& out);

}  // namespace zandrel
