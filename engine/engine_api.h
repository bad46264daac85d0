/* Public C interface of the zandrel_od engine library: five exports, the opt-in entries
   (the assembler with options, the decoded command as a structure, and the listing and
   assembler with a mode and 64-bit addresses), and the fixed-layout records that cross the
   library boundary. */
#ifndef ZANDREL_ENGINE_API_H
#define ZANDREL_ENGINE_API_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ZANDREL_EXPORT __declspec(dllexport)
#else
#define ZANDREL_EXPORT __attribute__((visibility("default")))
#endif

/* Result of one Disasm call; 824 bytes, 32-bit integers, fields in this order. */
typedef struct DisasmRecord {
    unsigned int address;
    char hexDump[256];
    char commandText[256];
    char commentText[256];
    int commandType;
    int memorySizeCode;
    int prefixCount;
    int addressRegisterScale;
    unsigned int jumpTarget;
    unsigned int switchTableAddress;
    int memoryDisplacement;
    int immediateValue;
    int hasZeroConstant;
    int fixupPosition;
    int fixupBytes;
    int errorCode;
    unsigned int warningFlags;
} DisasmRecord;

/* Result of one Assemble call; 48 bytes. */
typedef struct AsmModel {
    unsigned char codeBytes[16];
    unsigned char maskBytes[16];
    int codeLength;
    int jumpSize;
    int jumpOffset;
    int jumpPosition;
} AsmModel;

/* DisasmError: DisasmRecord.errorCode */
enum {
    ErrNone = 0,
    ErrUnknownCommand = 1,
    ErrCrossesEnd = 2,
    ErrBadSegment = 3,
    ErrRegisterMisuse = 4,
    ErrMemoryNotAllowed = 5,
    ErrInternal = 6
};

/* Disasm's mode, compared as a signed int: each band starts at its constant. */
enum {
    DisasmModeLength = 0,   /* 0 or less: the length and address */
    DisasmModeAnalysis = 1, /* 1 or 2: every field but the three texts */
    DisasmModeListing = 3   /* 3 or more: hexDump, commandText and commentText too */
};

/* Assemble's constSize bits; 0 gives full-size displacements and immediates. */
enum {
    ConstSizeLong = 0,
    ConstSizeShortDisplacement = 1, /* one-byte displacement where the value fits */
    ConstSizeShortImmediate = 2     /* one-byte sign-extended immediate where the row allows it */
};

/* VB_SetOptions arguments: any non-zero value counts as on. */
enum { OptionOff = 0, OptionOn = 1 };

/* DisasmWarning: DisasmRecord.warningFlags */
enum {
    WarnFar = 0x01,
    WarnSegWrite = 0x02,
    WarnPrivileged = 0x04,
    WarnIo = 0x08,
    WarnShift = 0x10,
    WarnExtraPrefix = 0x20,
    WarnLock = 0x40,
    WarnStack = 0x80,
    WarnHazardOldOs = 0x1000,
    WarnHazard = 0x2000
};

/* AssembleWith options; Assemble is AssembleWith with none. */
enum {
    /* Address 0 is a place like any other: the jump field is filled and range-tested there
       too, instead of being left to the caller. */
    AsmAnyAddress = 0x01,
    /* A name without its size letter (PUSHA, PUSHF, IRET, LOOP, LOOPE) is the 32-bit form,
       as in NASM; the W names stay the 16-bit forms. */
    AsmBareNames32 = 0x02,
    /* The shortest encoding the line allows, over every row that fits and with one-byte
       displacements and immediates wherever they fit (attempt and constSize play no part);
       of equal lengths the first row's. */
    AsmShortest = 0x04,
    /* The 16-bit forms the listing writes behind 66 are taken too: CALL AX, JMP WORD PTR [..],
       CALL FAR DWORD PTR [..] and LDS DX,[..] (also LES, LFS, LGS, LSS). */
    AsmWordForms = 0x08
};

/* ZandrelOperand.type */
enum {
    ZOperandNone = 0,
    ZOperandRegister = 1,  /* registerClass, registerNumber, size */
    ZOperandMemory = 2,    /* segment, base, index, scale, displacement, size */
    ZOperandImmediate = 3, /* value, size */
    ZOperandJump = 4,      /* value: the target address */
    ZOperandFarJump = 5,   /* selector:value */
    ZOperandOne = 6        /* the constant 1 of the shift commands (value 1) */
};

/* ZandrelOperand.registerClass */
enum {
    ZRegNone = 0,
    ZRegGeneral = 1, /* by size: AL.., AX.., EAX.. */
    ZRegSegment = 2, /* ES CS SS DS FS GS */
    ZRegFpu = 3,
    ZRegMmx = 4,
    ZRegXmm = 5,
    ZRegControl = 6,
    ZRegDebug = 7,
    ZRegYmm = 8
};

/* The code's bitness, for DisasmCommand, DisasmEx and AssembleEx. */
enum { ZandrelMode32 = 32, ZandrelMode64 = 64 };

/* ZandrelOperand register numbers beyond a class's plain 0-15. General byte registers are
   0-3 AL CL DL BL, 4-7 AH CH DH BH, 8-15 R8B-R15B, and these for the four that REX names. */
enum {
    ZRegisterSpl = 16,
    ZRegisterBpl = 17,
    ZRegisterSil = 18,
    ZRegisterDil = 19,
    ZRegisterAlIndex = 16, /* memory index: XLAT's AL */
    ZRegisterRip = 32,     /* memory base: RIP-relative, value holds the address reached */
    ZRegisterVsibXmm = 64, /* memory index of a gather: 64 + n is XMMn */
    ZRegisterVsibYmm = 80  /* memory index of a gather: 80 + n is YMMn */
};

/* One written operand of a decoded command; 64 bytes. */
typedef struct ZandrelOperand {
    int type;
    int registerClass;
    int registerNumber;       /* -1 none */
    int size;                 /* bytes of the register, memory or immediate; 0 unknown */
    int segment;              /* memory: segment code it is read through; -1 none */
    int base;                 /* memory: general register number at addressSize, ZRegisterRip, -1 none */
    int index;                /* memory: as base; 16 names AL (XLAT's [EBX+AL]) */
    int scale;                /* memory: 1, 2, 4 or 8 with an index, else 0 */
    int kind;                 /* the instruction table's operand kind */
    int fieldOffset;          /* where its displacement, immediate, jump offset or far pointer starts
                           in the command's bytes; 0 with none */
    long long displacement;   /* memory: sign-extended at the address size */
    unsigned long long value; /* immediate (as the operand size extends it), jump target, far offset;
                                 memory: the address a RIP-relative operand reaches */
    unsigned int selector;    /* far jump */
    int fieldSize;            /* bytes of that field; 0 with none */
} ZandrelOperand;

/* Result of one DisasmEx call: Disasm's record with room for 64-bit addresses, targets and
   displacements, and the error's text; 912 bytes. */
typedef struct ZandrelListing {
    unsigned long long address;
    unsigned long long jumpTarget; /* branch target, or the address a RIP-relative operand reaches; 0 none */
    long long memoryDisplacement;  /* sign-extended */
    unsigned long long immediateValue;
    int length;
    int mode; /* ZandrelMode32 or ZandrelMode64 */
    int commandType;
    int memorySizeCode;
    int prefixCount;
    int addressRegisterScale;
    int hasZeroConstant;
    int fixupPosition;
    int fixupBytes;
    int errorCode; /* DisasmError */
    unsigned int warningFlags;
    int ripRelative; /* 1 when jumpTarget is a RIP-relative operand's address */
    char hexDump[256];
    char commandText[256];
    char commentText[256];
    char errorText[64]; /* the error's message, "" with none */
} ZandrelListing;

/* Result of one DisasmCommand call; 344 bytes. Room for 64-bit addresses and four operands. */
typedef struct ZandrelCommand {
    unsigned long long address;
    int length;
    int errorCode;             /* DisasmError */
    unsigned int warningFlags; /* DisasmWarning */
    int commandType;
    int prefixCount;
    int operandSize;   /* bytes */
    int addressSize;   /* bytes */
    int segmentPrefix; /* segment code, -1 none */
    int lockPrefix;    /* 0 or 1 */
    int repPrefix;     /* 0, 0xF2 or 0xF3 */
    int operandCount;  /* written operands in operands */
    char mnemonic[32]; /* as the listing names it, upper case; "" when unknown */
    int reserved;
    ZandrelOperand operands[4];
} ZandrelCommand;

ZANDREL_EXPORT void VB_SetOptions(int idealSyntax, int lowerCaseText, int tabAfterMnemonic, int showDefaultSegment);
ZANDREL_EXPORT int Disasm(const unsigned char* bytes, unsigned int byteCount, unsigned int address,
                          DisasmRecord* record, int mode);
ZANDREL_EXPORT int Assemble(const char* text, unsigned int address, AsmModel* model, int attempt, int constSize,
                            char* errorText);
ZANDREL_EXPORT int AssembleWith(const char* text, unsigned int address, AsmModel* model, int attempt, int constSize,
                                char* errorText, int options);
/* Decodes one command into command and returns its length, as Disasm in mode 1 does; the
   options play no part. mode is ZandrelMode32 or ZandrelMode64; any other gives 0 and
   errorCode ErrInternal. Nothing is read past bytes + byteCount. */
ZANDREL_EXPORT int DisasmCommand(const unsigned char* bytes, unsigned int byteCount, unsigned long long address,
                                 int mode, ZandrelCommand* command);
/* Disasm in either mode at a 64-bit address: detail is Disasm's mode (the same bands), mode
   ZandrelMode32 or ZandrelMode64. In 32-bit mode the texts and fields are Disasm's. Any
   other mode, or an address past 4 GiB in 32-bit mode, gives 0 and ErrInternal. */
ZANDREL_EXPORT int DisasmEx(const unsigned char* bytes, unsigned int byteCount, unsigned long long address, int mode,
                            int detail, ZandrelListing* listing);
/* AssembleWith in either mode at a 64-bit address; errorText as Assemble's (256 bytes). In
   32-bit mode it is AssembleWith exactly. */
ZANDREL_EXPORT int AssembleEx(const char* text, unsigned long long address, int mode, AsmModel* model, int attempt,
                              int constSize, char* errorText, int options);
ZANDREL_EXPORT unsigned int Disassembleback(const unsigned char* block, unsigned int blockBase, unsigned int blockSize,
                                            unsigned int address, int count);
ZANDREL_EXPORT unsigned int Disassembleforward(const unsigned char* block, unsigned int blockBase,
                                               unsigned int blockSize, unsigned int address, int count);

/* Function pointer types for callers that load the library at run time. */
typedef void (*VB_SetOptionsFn)(int, int, int, int);
typedef int (*DisasmFn)(const unsigned char*, unsigned int, unsigned int, DisasmRecord*, int);
typedef int (*AssembleFn)(const char*, unsigned int, AsmModel*, int, int, char*);
typedef int (*AssembleWithFn)(const char*, unsigned int, AsmModel*, int, int, char*, int);
typedef int (*DisasmCommandFn)(const unsigned char*, unsigned int, unsigned long long, int, ZandrelCommand*);
typedef int (*DisasmExFn)(const unsigned char*, unsigned int, unsigned long long, int, int, ZandrelListing*);
typedef int (*AssembleExFn)(const char*, unsigned long long, int, AsmModel*, int, int, char*, int);
typedef unsigned int (*WalkFn)(const unsigned char*, unsigned int, unsigned int, unsigned int, int);

#ifdef __cplusplus
}

#include <cstddef>
static_assert(sizeof(DisasmRecord) == 824, "DisasmRecord must be 824 bytes");
static_assert(offsetof(DisasmRecord, commandType) == 772, "DisasmRecord layout");
static_assert(offsetof(DisasmRecord, warningFlags) == 820, "DisasmRecord layout");
static_assert(sizeof(AsmModel) == 48, "AsmModel must be 48 bytes");
static_assert(offsetof(AsmModel, codeLength) == 32, "AsmModel layout");
static_assert(sizeof(ZandrelOperand) == 64, "ZandrelOperand must be 64 bytes");
static_assert(offsetof(ZandrelOperand, displacement) == 40, "ZandrelOperand layout");
static_assert(sizeof(ZandrelCommand) == 344, "ZandrelCommand must be 344 bytes");
static_assert(offsetof(ZandrelCommand, mnemonic) == 52, "ZandrelCommand layout");
static_assert(offsetof(ZandrelCommand, operands) == 88, "ZandrelCommand layout");
static_assert(sizeof(ZandrelListing) == 912, "ZandrelListing must be 912 bytes");
static_assert(offsetof(ZandrelListing, hexDump) == 80, "ZandrelListing layout");
static_assert(offsetof(ZandrelListing, errorText) == 848, "ZandrelListing layout");
#endif

#endif
