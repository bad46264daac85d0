/*
 * Turns assembler error codes into message text. The text table is expanded from the same list as
 * the enum, so entry n holds the text of error n. The writer copies that text, and for the
 * jump-range error also the command name and a suffix, capped at kMaxAsmMessage characters.
 */
#include "asm_error.h"

namespace zandrel {
namespace {

constexpr const char* kAsmErrorTexts[] = {
#define ZANDREL_ASM_ERROR_TEXT(name, text) text,
    ZANDREL_ASM_ERRORS(ZANDREL_ASM_ERROR_TEXT)
#undef ZANDREL_ASM_ERROR_TEXT
};
constexpr int kAsmErrorCount = sizeof(kAsmErrorTexts) / sizeof(kAsmErrorTexts[0]);

constexpr int longestText() {
    int longest = 0;
    for (const char* text : kAsmErrorTexts) {
        int n = 0;
        while (text[n] != '\0') ++n;
        longest = n > longest ? n : longest;
    }
    return longest;
}
// The jump message adds the command name and " LONG form" to its head; that may be cut.
static_assert(longestText() <= kMaxAsmMessage);

}  // namespace

const char* AsmErrorText(AsmError error) {
    const int n = int(error);
    // A value past the table falls back to the Internal text.
    return n < kAsmErrorCount ? kAsmErrorTexts[n] : kAsmErrorTexts[int(AsmError::Internal)];
}

void WriteAsmMessage(const AsmStatus& status, char* out) {
    char* const end = out + kMaxAsmMessage;
    auto put = [&](const char* text) {
        // This stops at end, and the zero after it lands at most on end, so out needs
        // kMaxAsmMessage + 1 bytes.
        for (; *text != '\0' && out < end; ++text) *out++ = *text;
    };
    put(AsmErrorText(status.error));
    if (status.error == AsmError::JumpOutOfRange) {
        put(status.command);
        put(" LONG form");
    }
    *out = '\0';
}

}  // namespace zandrel
