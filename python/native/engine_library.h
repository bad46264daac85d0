// The engine library zandrel_od.so, loaded once when the module is imported: from the
// installed layout beside the module's own folder (<prefix>/lib/kovrel), from the build tree
// (build/bin), or from /usr/lib/kovrel.
#pragma once

#include <string>

#include "engine/engine_api.h"

namespace kovrel::python {

struct Engine {
    VB_SetOptionsFn setOptions = nullptr;
    AssembleWithFn assembleWith = nullptr;
    AssembleExFn assembleEx = nullptr;
    DisasmExFn disasmEx = nullptr;
    DisasmCommandFn disasmCommand = nullptr;
    std::string path;    // the file loaded
    bool has64 = false;  // the library decodes 64-bit code
};

// Loads the library and sets its listing options as kovrel-cli does; false with `error` (every
// place tried and why each failed) when none loads.
bool loadEngine(std::string& error);
// The loaded engine; only after loadEngine succeeded.
const Engine& engine();

}  // namespace kovrel::python
