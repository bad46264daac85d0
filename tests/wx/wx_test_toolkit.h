// The toolkit started once for a test program of real windows, on a private display when
// there is none (tests/support/test_display.h). Header-only; the program links wxWidgets itself.
#pragma once

#include <wx/app.h>
#include <wx/init.h>

#include "tests/support/test_display.h"

namespace kovrel::testing {

// For a suite's SetUpTestSuite; false when there is no display or the toolkit did not start.
inline bool startToolkit(char* programName) {
    if (!ensureDisplay()) return false;
    static int argc = 1;
    static char* argv[] = {programName, nullptr};
    wxApp::SetInstance(new wxApp);
    return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
}

// For TearDownTestSuite, after a start that succeeded.
inline void endToolkit() { wxEntryCleanup(); }

}  // namespace kovrel::testing
