// checkForUpdate on the in-memory window, with the real HTTP client and XML reader talking
// to a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/memory/memory_platform.h"
#include "platform/net/curl_http_client.h"
#include "platform/net/feed_document.h"
#include "tests/update/loopback_servers.h"
#include "update/update_check.h"
#include "update/update_feed.h"

namespace {

namespace fs = std::filesystem;
using kovrel::platform::gbk;
using kovrel::platform::kMainWindowName;
using kovrel::platform::kMessageCancel;
using kovrel::platform::kMessageOk;
using kovrel::testing::HttpServer;
using kovrel::testing::ScratchFolder;

// The bytes handed to checkForUpdate as the updater's image; the tests expect exactly these bytes
// at kUpdaterPath. The literal is split after "\x7F" because a hex escape keeps taking hex digits,
// and the following 'E' would otherwise join it.
constexpr char kUpdaterImage[] =
    "\x7F"
    "ELF stand-in for the updater";
// The running program's folder; each test that uses it sets the executable path to this folder
// plus "/Kovrel", and kUpdaterPath and kStartLine both begin with it.
constexpr char kRunDirectory[] = "/opt/kovrel";

// The window side in memory, the network and the feed reader real.
struct CheckPlatform {
    // The limits go to the real CurlHttpClient only; the never-answering test passes short ones,
    // and every other test takes the default HttpLimits.
    explicit CheckPlatform(kovrel::platform::HttpLimits limits = {}) : http(limits) {}
    kovrel::platform::MemoryPlatform memory;
    kovrel::platform::CurlHttpClient http;
    kovrel::platform::PugiXmlDocument feedDocument;
    // Built from references to the members above, which are declared first and so are constructed
    // before it; moving this member above them would hand it references to objects not yet
    // constructed.
    kovrel::platform::Platform platform{memory.ui,        memory.dialogs,   memory.clipboard, memory.files,
                                        memory.processes, memory.libraries, memory.system,    http,
                                        feedDocument};
};
// Where the tests expect the updater under the run directory: in the 升级文件 folder, named update,
// written and marked executable whatever the server answers.
constexpr char kUpdaterPath[] = "/opt/kovrel/升级文件/update";

// How serve() makes the server answer: Feed writes the case's body as Kovrel.xml, NotFound leaves
// no file so the HTTP server answers with an error page, Empty writes a zero-byte Kovrel.xml, and
// NoServer points the check at a port where nothing listens.
enum class Reply { Feed, NotFound, Empty, NoServer };

// Wraps the attributes in a one-element document under the 最新版本 root. They are spliced in raw, so
// a caller must write XML escapes itself, as the Chinese notes case does with &lt;.
std::string feed(const std::string& attributes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<最新版本>\n  <版本信息 " + attributes + "/>\n</最新版本>\n";
}

// Only the version and notes vary; the download address, title and file name are fixed, and
// kStartLine expects exactly these three values.
std::string attributes(const std::string& version, const std::string& notes = "修复错误") {
    return "版本号=\"" + version + "\" 升级说明=\"" + notes +
           "\" 下载地址=\"http://127.0.0.1/p.zip\" 文件标题=\"升级包\" 文件名=\"p.zip\"";
}

// One row of the feed table: what the server sends, how the user answers the box, and what the
// check must then show and start.
struct CheckCase {
    const char* name;
    Reply reply;
    std::string body;         // the feed's bytes (UTF-8) for Reply::Feed
    int answer;               // to the "版本升级" box
    const char* message;      // expected box text (UTF-8), nullptr: no box
    const char* commandLine;  // expected updater start, nullptr: none
};

// The expected updater start: its path, 甲乙丙丁, the download address, the title, 运行, Kovrel, the
// file name and the notes, joined by single spaces in that order.
const char kStartLine[] =
    "/opt/kovrel/升级文件/update 甲乙丙丁 http://127.0.0.1/p.zip 升级包 运行 Kovrel p.zip 修复错误";

// name                 reply            body                                                                   answer         box text                                                                  updater start
const CheckCase kCheckCases[] = {
    // clang-format off
    {"newer, OK",        Reply::Feed,     feed(attributes("3.3")),                                                kMessageOk,     "发现有新版本可以更新！\r\n\r\n版本号：3.3\r\n下载说明：修复错误",          kStartLine},
    {"newer, Cancel",    Reply::Feed,     feed(attributes("3.3")),                                                kMessageCancel, "发现有新版本可以更新！\r\n\r\n版本号：3.3\r\n下载说明：修复错误",          nullptr},
    {"3.21",             Reply::Feed,     feed(attributes("3.21")),                                               kMessageCancel, "发现有新版本可以更新！\r\n\r\n版本号：3.21\r\n下载说明：修复错误",         nullptr},
    {"full-width 3.3",   Reply::Feed,     feed(attributes("３．３")),                                             kMessageCancel, "发现有新版本可以更新！\r\n\r\n版本号：３．３\r\n下载说明：修复错误",       nullptr},
    {"equal 3.2",        Reply::Feed,     feed(attributes("3.2")),                                                kMessageOk,     nullptr,                                                                   nullptr},
    {"equal 3.2000001",  Reply::Feed,     feed(attributes("3.2000001")),                                          kMessageOk,     nullptr,                                                                   nullptr},
    {"older 3.1",        Reply::Feed,     feed(attributes("3.1")),                                                kMessageOk,     nullptr,                                                                   nullptr},
    {"older 3.10",       Reply::Feed,     feed(attributes("3.10")),                                               kMessageOk,     nullptr,                                                                   nullptr},
    {"no digits",        Reply::Feed,     feed(attributes("最新版")),                                             kMessageOk,     nullptr,                                                                   nullptr},
    {"not well formed",  Reply::Feed,     "<最新版本><版本信息 版本号=\"3.3\">",                                   kMessageOk,     nullptr,                                                                   nullptr},
    {"other root",       Reply::Feed,     "<新版本><版本信息 版本号=\"3.3\"/></新版本>",                           kMessageOk,     nullptr,                                                                   nullptr},
    {"child elements",   Reply::Feed,     "<最新版本><版本信息><版本号>3.3</版本号></版本信息></最新版本>",        kMessageOk,     nullptr,                                                                   nullptr},
    {"first of two",     Reply::Feed,     "<最新版本><版本信息 版本号=\"3.1\"/><版本信息 版本号=\"3.9\"/></最新版本>", kMessageOk,  nullptr,                                                                   nullptr},
    {"zero byte cuts",   Reply::Feed,     feed(attributes("3.3")) + std::string(1, '\0') + "<garbage",            kMessageCancel, "发现有新版本可以更新！\r\n\r\n版本号：3.3\r\n下载说明：修复错误",          nullptr},
    {"zero byte inside", Reply::Feed,     "<最新版本><版本信息 版本号=\"3.3\"" + std::string(1, '\0') + "/></最新版本>", kMessageOk, nullptr,                                                                   nullptr},
    {"Chinese notes",    Reply::Feed,     feed(attributes("3.4", "新增：反汇编列表可复制；修正“&lt;”显示")),       kMessageCancel, "发现有新版本可以更新！\r\n\r\n版本号：3.4\r\n下载说明：新增：反汇编列表可复制；修正“<”显示", nullptr},
    {"error page",       Reply::NotFound, "",                                                                     kMessageOk,     nullptr,                                                                   nullptr},
    {"empty reply",      Reply::Empty,    "",                                                                     kMessageOk,     nullptr,                                                                   nullptr},
    {"no server",        Reply::NoServer, "",                                                                     kMessageOk,     nullptr,                                                                   nullptr},
    // clang-format on
};

// One HTTP server serves every case of a test: serve() rewrites Kovrel.xml in the served folder
// between cases instead of restarting the server.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<HttpServer>(root_.path());
        // ScriptServer leaves the port at 0 when the server never printed one within its 20 s
        // bound (atoi of an empty line), so nothing below could reach it.
        ASSERT_GT(server_->port(), 0) << "the loopback HTTP server did not start";
    }
    // The server address travels through the process environment; left set, it would leak into
    // later tests run in the same process.
    void TearDown() override { unsetenv(kovrel::update::kUpdateServerVariable); }

    // Removing first matters when a NotFound or NoServer case follows a Feed case: the earlier
    // file would still be served. The error_code form keeps a missing file from throwing. For
    // NoServer the server keeps running, but the variable names a closed port instead.
    void serve(const CheckCase& c) {
        std::error_code error;
        fs::remove(root_ / "Kovrel.xml", error);
        int port = server_->port();
        if (c.reply == Reply::Feed) kovrel::testing::writeFile(root_ / "Kovrel.xml", c.body);
        if (c.reply == Reply::Empty) kovrel::testing::writeFile(root_ / "Kovrel.xml", "");
        if (c.reply == Reply::NoServer) port = kovrel::testing::closedLoopbackPort();
        setenv(kovrel::update::kUpdateServerVariable, ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    }

    ScratchFolder root_;
    std::unique_ptr<HttpServer> server_;
};

// The table expects 3.3, 3.21 and the full-width ３．３ to raise the box, while 3.2, 3.2000001, 3.1,
// 3.10 and a version without digits do not. A NUL after a whole document is expected to cut off
// what follows, but a NUL inside the element spoils the feed.
TEST_F(UpdateCheck, FollowsTheFeed) {
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.name);
        serve(c);
        // A fresh platform per case, so recorded messages, sleeps, writes and started programs
        // hold only this case's calls.
        CheckPlatform check;
        auto& memory = check.memory;
        auto& platform = check.platform;
        memory.system.setExecutablePath(std::string(kRunDirectory) + "/Kovrel");
        // The scripted answer is used only when a box appears; cases without a box list
        // kMessageOk, and it is never read.
        memory.dialogs.scriptAnswers({c.answer});
        std::vector<std::string> captionsAtBox, captionsAtSleep;
        // The caption is recorded at the moment each box or sleep happens, so the checks below can
        // tell which caption the user saw at that point.
        memory.dialogs.onMessage([&] { captionsAtBox.push_back(memory.ui.text(kMainWindowName)); });
        memory.system.onSleep([&] { captionsAtSleep.push_back(memory.ui.text(kMainWindowName)); });

        kovrel::update::checkForUpdate(platform, kUpdaterImage);

        // The updater is always put in place first.
        EXPECT_EQ(memory.files.files().count(kUpdaterPath) ? memory.files.files().at(kUpdaterPath) : "", kUpdaterImage);
        // Expected after every case, including those where the server is never reached: the
        // updater is written before the feed is fetched.
        EXPECT_TRUE(memory.files.isExecutable(kUpdaterPath));

        // A zero-byte reply is expected to count as an unreached server, the same as a closed
        // port, with one 3000 ms timed message. An error page instead takes the path of a feed
        // with nothing newer.
        bool noServer = c.reply == Reply::NoServer || c.reply == Reply::Empty;
        if (noServer) {
            ASSERT_EQ(memory.dialogs.timedMessages().size(), 1u);
            EXPECT_EQ(memory.dialogs.timedMessages()[0],
                      (kovrel::platform::TimedMessageRecord{gbk("未接通升级服务器"), gbk("提示信息"), 3000}));
        } else {
            EXPECT_TRUE(memory.dialogs.timedMessages().empty());
        }

        // When a box is expected, no sleep must come before it, and the window must still show the
        // checking caption when it opens.
        if (c.message) {
            ASSERT_EQ(memory.dialogs.messages().size(), 1u);
            EXPECT_EQ(memory.dialogs.messages()[0],
                      (kovrel::platform::MessageRecord{gbk(c.message), 65, gbk("版本升级")}));
            EXPECT_EQ(captionsAtBox, std::vector<std::string>{gbk("检测升级中...")});
            EXPECT_TRUE(captionsAtSleep.empty());
        } else {
            EXPECT_TRUE(memory.dialogs.messages().empty());
            // A reached server with nothing newer: the no-update caption is shown and repainted,
            // then the thread sleeps once for 3000 ms with that caption still up.
            if (!noServer) {
                EXPECT_EQ(memory.system.sleeps(), std::vector<int>{3000});
                EXPECT_EQ(captionsAtSleep, std::vector<std::string>{gbk("未检测到新版本")});
                // Shown on the screen before the thread sleeps.
                EXPECT_EQ(memory.ui.refreshedCaptions().back(), gbk("未检测到新版本"));
            }
        }

        // Accepting the box must start exactly one updater and end the program with code 0. Every
        // other outcome starts nothing, does not end, and puts the version caption back.
        if (c.commandLine) {
            EXPECT_EQ(memory.processes.startedPrograms(), std::vector<std::string>{c.commandLine});
            EXPECT_EQ(memory.system.endings(), std::vector<int>{0});
        } else {
            EXPECT_TRUE(memory.processes.startedPrograms().empty());
            EXPECT_FALSE(memory.system.ended());
            EXPECT_EQ(memory.ui.text(kMainWindowName), kovrel::update::versionCaption());
        }
    }
}

// The real client, watched: counts the waits during which the listener below holds a
// connection that nobody answers (it sits in the accept queue).
class WatchedHttp : public kovrel::platform::HttpClient {
public:
    // Wraps the real client so the check's requests still reach the network, while each wait is
    // also counted.
    WatchedHttp(kovrel::platform::HttpClient& real, int listener) : real_(real), listener_(listener) {}
    std::optional<std::string> get(const std::string& url, const std::function<void()>& whileWaiting) override {
        // A listening socket polls readable when a completed connection sits in its accept queue,
        // so each wait that sees POLLIN happened while the server held the connection. The
        // caller's callback is still run, so painting goes on as without the wrapper.
        return real_.get(url, [&] {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 0) == 1) ++waitsWhileHeld;
            whileWaiting();
        });
    }
    // Waits that saw the unaccepted connection; it is read after checkForUpdate returns.
    int waitsWhileHeld = 0;

private:
    kovrel::platform::HttpClient& real_;
    int listener_;
};

// A server that takes the connection but never answers: the check gives up at the time limit
// (it ends at all only through the limit) and keeps the window painted while it is held.
TEST_F(UpdateCheck, AServerThatNeverAnswersEndsAtTheLimitWithTheWindowPainted) {
    constexpr kovrel::platform::HttpLimits kShortLimits{500, 1000};
    // Listening without ever accepting: the kernel completes the handshake, nobody answers.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system choose a free one; getsockname below reads the chosen port
    // back for the environment variable.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The listener is never accepted from: the kernel completes the handshake and queues the
    // connection, and no byte is ever sent back.
    ASSERT_EQ(listen(listener, 8), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    setenv(kovrel::update::kUpdateServerVariable, ("127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str(), 1);
    CheckPlatform check(kShortLimits);
    WatchedHttp watched(check.http, listener);
    auto& memory = check.memory;
    // A second Platform like the one in CheckPlatform but with the watched client, so every
    // request of the check passes through WatchedHttp.
    kovrel::platform::Platform platform{memory.ui,     memory.dialogs,   memory.clipboard,
                                        memory.files,  memory.processes, memory.libraries,
                                        memory.system, watched,          check.feedDocument};
    memory.system.setExecutablePath(std::string(kRunDirectory) + "/Kovrel");
    kovrel::update::checkForUpdate(platform, kUpdaterImage);
    pollfd held{listener, POLLIN, 0};
    // Still queued after the check returned, which shows the client connected and gave up on its
    // own rather than being refused.
    EXPECT_EQ(poll(&held, 1, 0), 1) << "the connection was made and never answered";
    close(listener);

    ASSERT_EQ(memory.dialogs.timedMessages().size(), 1u);
    EXPECT_EQ(memory.dialogs.timedMessages()[0].text, gbk("未接通升级服务器"));
    // Painted while the server held the connection, under the check's own caption.
    EXPECT_GT(watched.waitsWhileHeld, 0);
    const std::vector<std::string>& painted = memory.ui.refreshedCaptions();
    // At least one repaint per held wait is expected, and all of them must show the checking
    // caption, nothing else.
    EXPECT_GE(painted.size(), size_t(watched.waitsWhileHeld));
    EXPECT_EQ(std::count(painted.begin(), painted.end(), gbk("检测升级中...")),
              static_cast<std::ptrdiff_t>(painted.size()));
    // After the limit the check is expected to put the version caption back.
    EXPECT_EQ(memory.ui.text(kMainWindowName), kovrel::update::versionCaption());
}

TEST_F(UpdateCheck, KeepsAnExistingUpdater) {
    struct Case {
        const char* name;
        bool folder;
        bool file;
        bool written;
    };
    // name                folder  file    written
    const Case cases[] = {
        // clang-format off
        {"nothing there",   false,  false,  true},
        {"folder only",     true,   false,  true},
        {"folder and file", true,   true,   false},
        // clang-format on
    };
    // Served once for all cases, since the environment variable stays set across iterations. The
    // closed port makes each check fail fast, so only the updater file matters here.
    serve({"no server", Reply::NoServer, "", kMessageOk, nullptr, nullptr});
    for (const Case& c : cases) {
        CheckPlatform check;
        auto& memory = check.memory;
        auto& platform = check.platform;
        memory.system.setExecutablePath(std::string(kRunDirectory) + "/Kovrel");
        if (c.folder) memory.files.createDirectory("/opt/kovrel/升级文件");
        if (c.file) memory.files.put(kUpdaterPath, "older updater");
        kovrel::update::checkForUpdate(platform, kUpdaterImage);
        // The updater is expected to be written only when the file is missing. An existing one is
        // kept even though its bytes differ, and the folder exists afterwards in each case.
        EXPECT_EQ(memory.files.files().at(kUpdaterPath), c.written ? kUpdaterImage : "older updater") << c.name;
        EXPECT_TRUE(memory.files.directories().count("/opt/kovrel/升级文件")) << c.name;
    }
}

// An installed copy cannot write beside itself: the updater goes to the user's folder and is
// started from there, and nothing is written into the program's folder.
TEST_F(UpdateCheck, ReadOnlyProgramFolderPutsTheUpdaterInTheUsersFolder) {
    serve({"newer", Reply::Feed, feed(attributes("3.3")), kMessageOk, nullptr, nullptr});
    CheckPlatform check;
    auto& memory = check.memory;
    memory.system.setExecutablePath("/usr/lib/kovrel/Kovrel");
    memory.system.setSystemDirectory("/home/user/.local/share/kovrel");
    memory.system.setExecutableFolderWritable(false);
    // Every path under /usr/ refuses writes, so the single expected entry in the write log shows
    // nothing was tried in the program's folder.
    memory.files.makeReadOnly("/usr/");
    kovrel::update::checkForUpdate(check.platform, kUpdaterImage);
    EXPECT_EQ(memory.files.writeLog(), std::vector<std::string>{"/home/user/.local/share/kovrel/升级文件/update"});
    EXPECT_EQ(memory.processes.startedPrograms(),
              std::vector<std::string>{"/home/user/.local/share/kovrel/升级文件/update 甲乙丙丁 http://127.0.0.1/p.zip "
                                       "升级包 运行 Kovrel p.zip 修复错误"});
}

TEST_F(UpdateCheck, StartsTheUpdaterWithTheFeedsWordsUnquoted) {
    struct Case {
        const char* name;
        const char* attributes;  // inside <版本信息 ...>
        const char* executable;  // the running converter
        const char* commandLine;
    };
    // Spaces in the attributes and in the run directory are passed on unquoted: the updater
    // sees more words. The program to restart is always named Kovrel, whatever the running
    // executable is called.
    // name                 attributes                                                                                          executable                      command line
    const Case cases[] = {
        // clang-format off
        {"spaces",           R"(版本号="9" 升级说明="一 二" 下载地址="http://127.0.0.1/a b.zip" 文件标题="新 版" 文件名="p.zip")",  "/home/a user/kovrel/Kovrel",   "/home/a user/kovrel/升级文件/update 甲乙丙丁 http://127.0.0.1/a b.zip 新 版 运行 Kovrel p.zip 一 二"},
        {"renamed program",  R"(版本号="9" 升级说明="n" 下载地址="http://h/p.zip" 文件标题="t" 文件名="p.zip")",                  "/opt/kovrel/kovrel-copy",      "/opt/kovrel/升级文件/update 甲乙丙丁 http://h/p.zip t 运行 Kovrel p.zip n"},
        {"empty attributes", R"(版本号="9")",                                                                                     "/opt/kovrel/Kovrel",           "/opt/kovrel/升级文件/update 甲乙丙丁   运行 Kovrel  "},
        {"not in GBK",       R"(版本号="9" 升级说明="€🙂" 下载地址="http://h/p.zip" 文件标题="t" 文件名="p.zip")",                 "/opt/kovrel/Kovrel",           "/opt/kovrel/升级文件/update 甲乙丙丁 http://h/p.zip t 运行 Kovrel p.zip €?"},
        // clang-format on
    };
    // Each case serves its own feed. With only a version given, the empty title, file name and
    // notes leave runs of spaces. Notes that are not wholly GBK are expected to arrive as €? on
    // the command line.
    for (const Case& c : cases) {
        serve({c.name, Reply::Feed, feed(c.attributes), kMessageOk, nullptr, nullptr});
        CheckPlatform check;
        auto& memory = check.memory;
        auto& platform = check.platform;
        memory.system.setExecutablePath(c.executable);
        kovrel::update::checkForUpdate(platform, kUpdaterImage);
        EXPECT_EQ(memory.processes.startedPrograms(), std::vector<std::string>{c.commandLine}) << c.name;
        EXPECT_EQ(memory.system.endings(), std::vector<int>{0}) << c.name;
    }
}

}  // namespace
