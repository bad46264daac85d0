#include "platform/wx/wx_single_instance.h"

#include <wx/defs.h>
#include <wx/snglinst.h>
#include <wx/string.h>

#include <cstdlib>

namespace kovrel::platform {

WxSingleInstance::WxSingleInstance() = default;
WxSingleInstance::~WxSingleInstance() = default;

bool WxSingleInstance::acquire(const std::string& name) {
    // The lock lives in the session's runtime folder when there is one, else in the home folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const wxString folder = runtime && *runtime ? wxString::FromUTF8(runtime) : wxString();
    auto checker = std::make_unique<wxSingleInstanceChecker>();
    if (!checker->Create(wxString::FromUTF8("." + name + ".instance"), folder)) return true;
    if (checker->IsAnotherRunning()) return false;
    checker_ = std::move(checker);
    return true;
}

void WxSingleInstance::release() { checker_.reset(); }

}  // namespace kovrel::platform
