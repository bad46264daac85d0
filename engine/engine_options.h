// Engine-wide switches, set through VB_SetOptions, and one that stays 0 for the life of the
// library (the code is written for that value).
#pragma once

namespace zandrel {

struct EngineOptions {
    int idealSyntax = 0;
    int lowerCaseText = 0;
    int tabAfterMnemonic = 0;
    int showDefaultSegment = 0;
};

// Read by every call and shared by all threads: VB_SetOptions must not overlap the other exports.
extern EngineOptions gOptions;

// A fixed option, kept as a named constant so the code that depends on it reads plainly.
constexpr int kAlwaysShowMemorySize = 0;

}  // namespace zandrel
