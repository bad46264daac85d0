// The single-instance guard: a lock file named after the program, held while it runs.
#pragma once

#include <memory>
#include <string>

class wxSingleInstanceChecker;

namespace kovrel::platform {

class WxSingleInstance {
public:
    WxSingleInstance();
    ~WxSingleInstance();
    // True when no other process holds the guard of that name; this one then holds it.
    bool acquire(const std::string& name);
    // Lets the guard go (the lock file is removed).
    void release();

private:
    std::unique_ptr<wxSingleInstanceChecker> checker_;
};

}  // namespace kovrel::platform
