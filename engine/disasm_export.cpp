#include "decoder.h"
#include "engine_api.h"
#include "engine_options.h"
#include "formatter.h"

// bytes and record are the caller's and must be valid; nothing is read past bytes + byteCount.
extern "C" int Disasm(const unsigned char* bytes, unsigned int byteCount, unsigned int address, DisasmRecord* record,
                      int mode) {
    if (mode < DisasmModeListing) return zandrel::DecodeCommand(bytes, byteCount, address, record, mode);
    const zandrel::EngineOptions options = zandrel::gOptions;  // read once per call
    zandrel::DecodedCommand decoded;
    const int length = zandrel::DecodeCommand(bytes, byteCount, address, record, mode, &decoded);
    zandrel::FormatCommand(decoded, bytes, options, record);
    return length;
}
