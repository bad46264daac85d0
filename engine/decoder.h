// The decoder behind Disasm: one command's bytes to a DecodedCommand and a DisasmRecord's
// analysis fields.
#pragma once

#include <cstdint>

#include "decoded_command.h"
#include "engine_api.h"

namespace zandrel {

// Decodes the command at `bytes` (at most `byteCount` bytes are read) into the analysis
// fields of record and, when given, decoded; returns its length. The listing modes
// (DisasmModeListing and above) follow their own rules for a few fields; the texts are the
// formatter's.
int DecodeCommand(const uint8_t* bytes, uint32_t byteCount, uint32_t address, DisasmRecord* record, int mode,
                  DecodedCommand* decoded = nullptr);

// DecodeCommand for 64-bit code at a 64-bit address; decoded, when given, is filled and its
// target holds the 64-bit branch or RIP-relative address (the record's fields are 32 bits).
int DecodeCommand64(const uint8_t* bytes, uint32_t byteCount, uint64_t address, DisasmRecord* record, int mode,
                    DecodedCommand* decoded);

// Index of the first InstructionTable row valid in the mode (64-bit code with code64) that
// matches a command code, or -1. Gives the same row as a scan in table order, through
// candidate lists built once per mode from the table.
int FindFirstRow(uint32_t code, bool code64);
// The same for each mode, without the choice (the decoder's calls).
int FindFirstRow(uint32_t code);
int FindFirstRow64(uint32_t code);

// As FindFirstRow among the XMM-set rows (for their mandatory 66).
int FindFirstXmmSetRow(uint32_t code, bool code64);
int FindFirstXmmSetRow(uint32_t code);
int FindFirstXmmSetRow64(uint32_t code);

// Whether FindFirstRow uses its candidate lists (false only if the table outgrew them).
bool RowIndexInUse();

// Reference forms of FindFirstRow and FindFirstXmmSetRow: the plain scan in table order,
// with the fully fixed XMM-set rows first (tests compare the two).
int ScanFirstRow(uint32_t code, bool code64 = false);
int ScanFirstXmmSetRow(uint32_t code, bool code64 = false);

// Whether a row fixes every bit of its pattern and has no operands; such a row of the XMM
// sets wins over older rows that leave some of those bits open.
bool IsFixedXmmEraRow(int row);

}  // namespace zandrel
