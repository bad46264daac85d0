// The single-instance guard across processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/init.h>

#include <cstdlib>
#include <filesystem>

#include "platform/wx/wx_single_instance.h"

namespace kovrel::platform {
namespace {

namespace fs = std::filesystem;

TEST(WxSingleInstance, GuardIsHeldPerName) {
    wxInitializer toolkit;
    // Before any guard is made, XDG_RUNTIME_DIR is pointed at this fresh temporary folder, which
    // is removed at the end.
    char pattern[] = "/tmp/kovrel-instance-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    WxSingleInstance guard;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child takes the guard, reports the result through the pipe, and then waits in pause()
    // until it is killed. This keeps the guard held while the parent checks.
    const pid_t holder = ::fork();
    if (holder == 0) {
        WxSingleInstance other;
        const char held = other.acquire("Kovrel") ? '1' : '0';
        (void)::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    // This read blocks until the child has tried to acquire the guard.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, '1');
    EXPECT_FALSE(guard.acquire("Kovrel")) << "the other process holds it";
    EXPECT_TRUE(guard.acquire("Kovrel-copy")) << "another file name is another guard";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The holder was killed without calling release(), so the guard must still come free.
    WxSingleInstance later;
    EXPECT_TRUE(later.acquire("Kovrel")) << "a guard left by a dead process is free again";
    later.release();
    guard.release();
    fs::remove_all(root);
}

}  // namespace
}  // namespace kovrel::platform
