// The assembler's errors by name, with the one table of their texts.
#pragma once

#include <cstdint>

namespace zandrel {

// X(name, text): the texts Assemble writes, each once.
#define ZANDREL_ASM_ERRORS(X)                                                              \
    X(None, "")                                                                            \
    X(TooLongIdentifier, "Too long identifier")                                            \
    X(UnknownIdentifier, "Unknown identifier")                                             \
    X(FpuIndex, "FPU registers have indexes 0 to 7")                                       \
    X(CloseParen, "Closing parenthesis expected")                                          \
    X(IntegerExpected, "Integer number expected")                                          \
    X(HexDigits, "Hexadecimal digits after 0x... expected")                                \
    X(MixedHex, "Please don't mix 0xXXXX and XXXXh forms")                                 \
    X(NotDecimal, "Not a decimal number")                                                  \
    X(BadExponent, "Invalid exponent")                                                     \
    X(UnterminatedChar, "Unterminated character constant")                                 \
    X(EmptyChar, "Empty character constant")                                               \
    X(Syntax, "Syntax error")                                                              \
    X(ConstantTooBig, "Constant does not fit into operand")                                \
    X(BadModifiers, "Invalid combination of jump address modifiers")                       \
    X(AddressExpected, "Integer address expected")                                         \
    X(FloatNotAllowed, "Floating-point numbers are not allowed in command")                \
    X(UnrecognizedOperand, "Unrecognized operand")                                         \
    X(TwoBrackets, "Only one opening bracket allowed")                                     \
    X(DuplicatedSize, "Duplicated size modifier")                                          \
    X(DuplicatedSegment, "Duplicated segment register")                                    \
    X(ColonExpected, "Semicolon expected")                                                 \
    X(NeedBrackets, "Address expression requires brackets")                                \
    X(SubtractRegister, "Unable to subtract register")                                     \
    X(TooManyRegisters, "Too many registers")                                              \
    X(Address16Bit, "Sorry, 16-bit addressing is not supported")                           \
    X(UndefinedScale, "Undefined scale is not allowed")                                    \
    X(InvalidScale, "Invalid scale")                                                       \
    X(OneScaled, "Only one register may be scaled")                                        \
    X(InvalidAddress, "Invalid address")                                                   \
    X(ModifierNotAllowed, "Jump address modifier is not allowed")                          \
    X(DuplicatedRep, "Duplicated REP prefix")                                              \
    X(DuplicatedLock, "Duplicated LOCK prefix")                                            \
    X(MnemonicExpected, "Command mnemonic expected")                                       \
    X(ExtraInput, "Extra input after operand")                                             \
    X(UnrecognizedCommand, "Unrecognized command")                                         \
    X(TooFewOperands, "Too few operands")                                                  \
    X(TooManyOperands, "Too many operands")                                                \
    X(OperandsNotSupported, "Command does not support given operands")                     \
    X(InvalidJumpModifier, "Invalid jump size modifier")                                   \
    X(WrongOperandCount, "Wrong number of operands")                                       \
    X(BadOperandSize, "Bad operand size")                                                  \
    X(DifferentSizes, "Different size of operands")                                        \
    X(InvalidSegment, "Invalid segment register")                                          \
    X(ConstantOutOfRange, "Constant out of expected range")                                \
    X(InvalidIndexing, "Invalid indexing mode")                                            \
    X(SpecifyOperandSize, "Please specify operand size")                                   \
    X(UnablePopCs, "Unable to POP CS")                                                     \
    X(JumpOutOfRange, "Relative jump out of range, use ") /* + command + " LONG form" */   \
    X(JumpOutOfReach, "Relative jump out of range")       /* a jump without a long form */ \
    X(Internal, "Internal Assembler error")                                                \
    X(BadArguments, "Internal VARNOKE error")                                              \
    X(Register64Only, "Name exists only in 64-bit code")                                   \
    X(Command64Only, "Command exists only in 64-bit code")                                 \
    X(NotIn64, "Command does not exist in 64-bit code")                                    \
    X(HighByteWithRex, "AH, BH, CH, DH cannot be combined with a REX prefix")              \
    X(Wide64Constant, "Constant does not fit into 32 bits sign-extended")                  \
    X(MixedAddressSizes, "Mixed address sizes")                                            \
    X(RipWithRegister, "RIP cannot be combined with other registers")                      \
    X(RipOutOfRange, "RIP-relative target out of range")                                   \
    X(AddressOutOfRange, "Address does not fit into 32 bits sign-extended")                \
    X(OperandSize64, "Operand size not available in 64-bit code")                          \
    X(Address16In64, "16-bit addressing does not exist in 64-bit code")                    \
    X(YmmNotAllowed, "YMM register where only XMM fits")                                   \
    X(YmmNeeded, "XMM register where only YMM fits")                                       \
    X(MixedVectorSizes, "XMM and YMM registers cannot be mixed here")                      \
    X(VexWithLock, "LOCK cannot be combined with a VEX command")

// The enumerators are expanded from the same ZANDREL_ASM_ERRORS list as the text table in
// asm_error.cpp, in the same order, so an error's numeric value is the index of its text. None is
// 0, the default of AsmStatus::error, and its text is empty. Inserting an entry inside the list
// shifts the values of every entry after it, so any stored numbers would then name different
// errors.
enum class AsmError : uint8_t {
// Each X(name, text) expands here to just "name,", dropping the text. The helper macro is
// undefined right after use, so the same name can serve as a different expansion elsewhere.
#define ZANDREL_ASM_ERROR_NAME(name, text) name,
    // The list is expanded once and its order becomes the enumerator order. The uint8_t base
    // allows up to 256 entries, well above the length of the list.
    ZANDREL_ASM_ERRORS(ZANDREL_ASM_ERROR_NAME)
#undef ZANDREL_ASM_ERROR_NAME
};

// Longest message Assemble ever writes, without the terminating zero.
constexpr int kMaxAsmMessage = 64;
// "REPNE " is 6 characters, plus 16 letters and the terminating zero make 23 bytes, so the array
// has one byte to spare. WriteAsmMessage copies the name only up to its zero, so a filled name
// must stay zero-terminated within these 24 bytes.
constexpr int kMaxCommandName = 24;  // "REPNE " + 16 letters + zero

// Why one line was refused; the command name only completes the jump-range message.
struct AsmStatus {
    // None means the line was accepted. WriteAsmMessage then writes an empty string, because
    // None's text is "".
    AsmError error = AsmError::None;
    // Because the array is zero-filled, a command never written copies as nothing. The jump-range
    // message then reads "Relative jump out of range, use " followed directly by " LONG form". The
    // command is read only for JumpOutOfRange.
    char command[kMaxCommandName] = {};
};

// The fixed text of an error (for JumpOutOfRange its head).
const char* AsmErrorText(AsmError error);

// The whole message, at most kMaxAsmMessage characters and a zero, into out.
void WriteAsmMessage(const AsmStatus& status, char* out);

}  // namespace zandrel
