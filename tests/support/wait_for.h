// Waiting for a state, the one way tests wait: never for a fixed time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kovrel::testing {

// Asks `done` every 50 ms until it answers true or `timeout` has passed; its last answer.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

}  // namespace kovrel::testing
