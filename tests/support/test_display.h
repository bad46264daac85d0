// The display the window tests run on: $DISPLAY when set, else a private Xvfb started by
// scripts/lib/private_display.sh, the one helper that starts every display. It lives until
// the test program ends.
#pragma once

#include <signal.h>
#include <stdio.h>

#include <cstdlib>
#include <string>

namespace kovrel::testing {

class TestDisplay {
public:
    TestDisplay() {
        if (const char* current = std::getenv("DISPLAY"); current && *current) {
            name_ = current;
            return;
        }
        const std::string command = std::string("bash -c 'pids=(); source ") + KOVREL_SOURCE_DIR +
                                    "/scripts/lib/private_display.sh && start_private_display 1280x1024x24 && "
                                    "echo \"$DISPLAY ${pids[0]}\"'";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char line[128] = {};
            if (std::fgets(line, sizeof line, pipe)) {
                char display[64] = {};
                long pid = 0;
                if (std::sscanf(line, "%63s %ld", display, &pid) == 2) {
                    name_ = display;
                    server_ = static_cast<pid_t>(pid);
                }
            }
            ::pclose(pipe);
        }
        if (!name_.empty()) ::setenv("DISPLAY", name_.c_str(), 1);
    }
    ~TestDisplay() {
        if (server_ > 0) ::kill(server_, SIGTERM);
    }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    // Empty when no display could be had.
    const std::string& name() const { return name_; }

private:
    std::string name_;
    pid_t server_ = -1;
};

// Makes sure DISPLAY names a display; false when none could be had.
inline bool ensureDisplay() {
    static TestDisplay display;
    return !display.name().empty();
}

}  // namespace kovrel::testing
