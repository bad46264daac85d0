// The whole update, from outside: the real Kovrel under a display asks a loopback server,
// the user accepts in "版本升级", Kovrel ends, its updater downloads the package, installs it
// over Kovrel's folder and starts the new Kovrel (here a stand-in script that records it ran).
#include <gtest/gtest.h>

#ifdef KOVREL_PROGRAM

#include <cstdlib>

#include "tests/e2e/window_driver.h"
#include "tests/update/loopback_servers.h"
#include "window_design/control_names.h"

namespace {

namespace fs = std::filesystem;
using kovrel::e2e::KovrelProcess;
using kovrel::e2e::WindowState;

// Shell script that appends the word new to ran.txt in the folder holding it; the package installs
// it as Kovrel, so a single line new in app/ran.txt shows that the installed program, not the old
// one, was started.
constexpr char kNewConverter[] = "#!/bin/sh\necho new >> \"$(dirname \"$0\")/ran.txt\"\n";

class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kovrel::testing::ensureDisplay()) << "no display";
        fs::create_directory(scratch_ / "server");
        server_ = std::make_unique<kovrel::testing::HttpServer>(scratch_ / "server");
        ASSERT_GT(server_->port(), 0);
        // Set before start() so the Kovrel process started later can inherit it; the overwrite
        // flag 1 replaces any value already in the environment, and TearDown removes it so later
        // tests in this process do not see this server's port.
        setenv("KOVREL_UPDATE_SERVER", ("127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
    }
    void TearDown() override { unsetenv("KOVREL_UPDATE_SERVER"); }

    void serveFeed(const std::string& version) {
        // The feed offers the given version with the notes 修复错误 and a download address on this
        // server, so serveFeed("3.3") leads to a box quoting 版本号：3.3 and 下载说明：修复错误; the cancel
        // test shows the running Kovrel reports 3.2.
        kovrel::testing::writeFile(scratch_ / "server/Kovrel.xml",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<最新版本><版本信息 版本号=\"" +
                                       version + "\" 升级说明=\"修复错误\" 下载地址=\"" + server_->url("/p.zip") +
                                       "\" 文件标题=\"升级包\" 文件名=\"p.zip\"/></最新版本>\n");
    }
    // Starts Kovrel from root_ (its program in root_/app) and waits for its window.
    void start() {
        // window_ is an out-parameter of startKovrel and 0 fails the test with the process
        // description; a fatal ASSERT here only leaves this void helper, so callers wrap start()
        // in ASSERT_NO_FATAL_FAILURE.
        kovrel_ = kovrel::e2e::startKovrel(root_, KOVREL_PROGRAM, window_);
        ASSERT_NE(window_, 0u) << kovrel_->describe();
    }
    // Chooses "检测升级"; false when the "版本升级" box never opened.
    bool openUpdateBox(KovrelProcess& kovrel, unsigned long window) {
        chooseCheckForUpdate(kovrel, window);
        return kovrel.waitState([](const WindowState& s) { return s.openBox.first == "版本升级"; },
                                std::chrono::seconds(8));
    }
    // Right-click in the assembly box, then "升级" > "检测升级" with the keyboard.
    void chooseCheckForUpdate(KovrelProcess& kovrel, unsigned long window) {
        const kovrel::design::ControlDesign* box = kovrel::design::findControl(kovrel::design::kAssemblyBox);
        ASSERT_NE(box, nullptr);
        // The click lands at the centre of the assembly box, its window position plus half its
        // size: a box at (10, 20) sized 200 by 100 is clicked at (110, 70).
        const kovrel::design::Point at = kovrel::design::windowPosition(*box);
        kovrel.chooseMenuItem(window, at.x + box->width / 2, at.y + box->height / 2,
                              {"升级", std::string(kovrel::design::kItemCheckUpdate)});
    }

    kovrel::testing::ScratchFolder scratch_;
    std::unique_ptr<kovrel::testing::HttpServer> server_;
    // Initialised from scratch_, so scratch_ must stay declared above it, since members are
    // initialised in declaration order.
    const fs::path root_ = scratch_ / "kovrel";
    unsigned long window_ = 0;
    // Declared last so it is destroyed first, before the server and the scratch folder it uses.
    std::unique_ptr<KovrelProcess> kovrel_;
};

TEST_F(UpdateFlow, AcceptedUpdateReplacesAndRestartsKovrel) {
    serveFeed("3.3");
    ASSERT_TRUE(kovrel::testing::makeZip(scratch_ / "server/p.zip",
                                         {{"exec", "Kovrel", kNewConverter}, {"file", "docs/说明.txt", "notes"}}));
    const fs::path app = root_ / "app";
    ASSERT_NO_FATAL_FAILURE(start());
    KovrelProcess& kovrel = *kovrel_;
    const unsigned long window = window_;

    ASSERT_TRUE(openUpdateBox(kovrel, window));
    EXPECT_EQ(kovrel.state().openBox.second, "发现有新版本可以更新！\r\n\r\n版本号：3.3\r\n下载说明：修复错误");
    EXPECT_EQ(kovrel.state().caption, "检测升级中...");
    EXPECT_TRUE(fs::exists(app / "升级文件/update"));
    // Return accepts the box; after that Kovrel must end by itself within 30 seconds with exit
    // code 0.
    kovrel.key(window, "Return");

    ASSERT_TRUE(kovrel.waitExit(std::chrono::seconds(30)));
    EXPECT_EQ(kovrel.exitCode(), 0);
    // The script runs in a process the test does not own, so this polls up to 60 seconds for
    // ran.txt to hold a complete line before reading it.
    ASSERT_TRUE(kovrel::e2e::waitFor([&] { return kovrel::testing::holdsWholeLine(app / "ran.txt"); },
                                     std::chrono::seconds(60)));
    EXPECT_EQ(kovrel::testing::readFile(app / "ran.txt"), "new\n");
    EXPECT_EQ(kovrel::testing::readFile(app / "docs/说明.txt"), "notes");
    EXPECT_FALSE(fs::exists(app / "升级文件/升级文件/temp1.zip"));
    EXPECT_FALSE(fs::exists(app / "升级文件/e_update"));
}

TEST_F(UpdateFlow, CancelKeepsKovrelRunningUnchanged) {
    serveFeed("3.3");
    ASSERT_NO_FATAL_FAILURE(start());
    KovrelProcess& kovrel = *kovrel_;
    const unsigned long window = window_;
    ASSERT_TRUE(openUpdateBox(kovrel, window));
    kovrel.key(window, "Escape");
    // Escape closes the box without updating: the caption returns to Kovrel, 50 spaces and
    // 版本号：3.2, and Kovrel keeps running with no ran.txt written.
    ASSERT_TRUE(kovrel.waitState([](const WindowState& s) {
        return s.openBox.first.empty() && s.caption == "Kovrel" + std::string(50, ' ') + "版本号：3.2";
    }));
    EXPECT_TRUE(kovrel.running());
    EXPECT_FALSE(fs::exists(root_ / "app/ran.txt"));
}

}  // namespace

#endif  // KOVREL_PROGRAM
