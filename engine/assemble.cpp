// The Assemble, AssembleWith and AssembleEx exports: argument checks, then the command search and encoder.
#include "command_search.h"
#include "engine_api.h"

extern "C" ZANDREL_EXPORT int AssembleWith(const char* text, unsigned int address, AsmModel* model, int attempt,
                                           int constSize, char* errorText, int options) {
    // The length is cleared before the argument checks, so a caller's model reads as empty even
    // when the call is refused.
    if (model != nullptr) model->codeLength = 0;
    zandrel::AsmStatus status;
    // With a null errorText, the error cannot be reported, and the caller sees only the 0.
    if (text == nullptr || model == nullptr || errorText == nullptr) {
        status.error = zandrel::AsmError::BadArguments;
        if (errorText != nullptr) zandrel::WriteAsmMessage(status, errorText);
        return 0;
    }
    // errorText is the caller's 256-character buffer; messages stay far below that.
    const int result = zandrel::AssembleLine(text, address, model, attempt, constSize, status, nullptr, options);
    // A positive result is the code length. An empty line gives 0 with no error, and a failure
    // gives the negated scan position.
    if (result > 0) {
        errorText[0] = '\0';
    } else {
        // This covers the empty-line return of 0, which leaves the length untouched.
        model->codeLength = 0;
        zandrel::WriteAsmMessage(status, errorText);
    }
    return result;
}

extern "C" ZANDREL_EXPORT int Assemble(const char* text, unsigned int address, AsmModel* model, int attempt,
                                       int constSize, char* errorText) {
    return AssembleWith(text, address, model, attempt, constSize, errorText, 0);
}

extern "C" ZANDREL_EXPORT int AssembleEx(const char* text, unsigned long long address, int mode, AsmModel* model,
                                         int attempt, int constSize, char* errorText, int options) {
    // A 32-bit mode with an address above 0xFFFFFFFF falls through and is refused by the mode
    // check below as BadArguments.
    if (mode == ZandrelMode32 && address <= 0xFFFFFFFFull)
        return AssembleWith(text, unsigned(address), model, attempt, constSize, errorText, options);
    if (model != nullptr) model->codeLength = 0;
    zandrel::AsmStatus status;
    if (mode != ZandrelMode64 || text == nullptr || model == nullptr || errorText == nullptr) {
        status.error = zandrel::AsmError::BadArguments;
        if (errorText != nullptr) zandrel::WriteAsmMessage(status, errorText);
        return 0;
    }
    // The full 64-bit address is passed here, not the truncated one used on the 32-bit path.
    const int result =
        zandrel::AssembleLineIn(ZandrelMode64, text, address, model, attempt, constSize, status, nullptr, options);
    if (result > 0) {
        errorText[0] = '\0';
    } else {
        model->codeLength = 0;
        zandrel::WriteAsmMessage(status, errorText);
    }
    return result;
}
