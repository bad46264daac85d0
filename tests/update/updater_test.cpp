// The updater's logic behind a recording host: arguments, event log lines, display, close
// request, the tree copy and the install step over a scratch converter folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/zip_reader.h"
#include "tests/update/loopback_servers.h"
#include "updater/tree_copy.h"
#include "updater/updater.h"

namespace {

namespace fs = std::filesystem;
using kovrel::platform::DownloadEvent;
using kovrel::platform::DownloadProgress;
using kovrel::testing::ScratchFolder;
using kovrel::updater::Updater;

// One recorded messageBox call; the defaulted == lets whole vectors of calls be compared.
struct Message {
    std::string text;
    int style;
    std::string title;
    bool operator==(const Message&) const = default;
};

// Records every host call in public fields instead of acting: startDownload and startProgram only
// note their arguments and return true, messageBox returns answer and canInstallInto returns
// installable. Only unpackZip is real, so the install tests unpack actual archives; the tests
// drive a download by writing packagePath() and calling onDownloadEvent themselves.
class RecordingHost : public kovrel::updater::UpdaterHost {
public:
    void showTitle(std::string_view t) override { title = t; }
    void showSize(std::string_view s) override { size = s; }
    void showProgressBar(bool v) override { progressVisible = v; }
    void setProgress(int p) override { progress = p; }
    void showSpeed(std::string_view s) override { speed = s; }
    void showStatus(bool v, std::string_view t) override {
        statusVisible = v;
        status = t;
    }
    void appendLog(std::string_view t) override { log += t; }
    int messageBox(std::string_view text, int style, std::string_view title) override {
        messages.push_back({std::string(text), style, std::string(title)});
        return answer;
    }
    void processPendingEvents() override { ++pendingEventRuns; }
    bool startDownload(const std::string& url, const std::string& path) override {
        downloads.push_back(url + " -> " + path);
        return true;
    }
    void stopDownload() override { ++stops; }
    bool unpackZip(const std::string& archive, const std::string& folder) override {
        return kovrel::platform::unpackZip(archive, folder);
    }
    bool startProgram(const std::string& path) override {
        started.push_back(path);
        return true;
    }
    bool canInstallInto(const std::string& folder, const std::string& program) override {
        installChecks.push_back(folder + program);
        return installable;
    }
    void endProgram() override { ++endings; }

    std::string title, size, speed, status, log;
    bool progressVisible = true, statusVisible = false, installable = true;
    // progress starts at -1 so a test can tell it was never set; answer 0 is what every messageBox
    // call returns unless a test changes it.
    int progress = -1, answer = 0, pendingEventRuns = 0, stops = 0, endings = 0;
    std::vector<Message> messages;
    std::vector<std::string> downloads, started, installChecks;
};

// Six required arguments plus two note words.
const std::vector<std::string> kGoodArguments{
    "甲乙丙丁", "http://127.0.0.1/p.zip", "升级包", "运行", "Kovrel", "p.zip", "修复", "错误"};

TEST(UpdaterArguments, NeedSixAndTheFixedWord) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool accepted;
    };
    // name                 arguments                                                          accepted
    const Case cases[] = {
        // clang-format off
        {"all eight",        kGoodArguments,                                                     true},
        {"exactly six",      {"甲乙丙丁", "http://h/p.zip", "t", "运行", "Kovrel", "p.zip"},     true},
        {"many note words",  {"甲乙丙丁", "http://h/p.zip", "t", "运行", "Kovrel", "p.zip", "一", "二", "三", "四", "五", "六"}, true},
        {"five",             {"甲乙丙丁", "http://h/p.zip", "t", "运行", "Kovrel"},               false},
        {"none",             {},                                                                 false},
        {"other word",       {"甲乙丙", "http://h/p.zip", "t", "运行", "Kovrel", "p.zip"},       false},
        {"word with space",  {"甲乙丙丁 ", "http://h/p.zip", "t", "运行", "Kovrel", "p.zip"},    false},
        {"GBK form",         {"\xBC\xD7\xD2\xD2\xB1\xFB\xB6\xA1", "h", "t", "运行", "K", "p"},    false},
        // clang-format on
    };
    // Each case gets a fresh converter folder with its 升级文件 subfolder, which the updater receives
    // as its own folder.
    for (const Case& c : cases) {
        ScratchFolder converter;
        std::string own = converter / "升级文件";
        fs::create_directory(own);
        RecordingHost host;
        Updater updater(host, own);
        // start() needs at least six arguments with the first exactly 甲乙丙丁: a trailing space or
        // any other byte string for that word fails, while extra note words do not.
        EXPECT_EQ(updater.start(c.arguments), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(host.messages.empty()) << c.name;
            EXPECT_EQ(host.log, "执行下载任务1") << c.name;
            // The download goes to own/升级文件/temp1.zip, so own /s/升级文件 gives
            // /s/升级文件/升级文件/temp1.zip, and start() creates that folder.
            EXPECT_EQ(host.downloads, std::vector<std::string>{c.arguments[1] + " -> " + own + "/升级文件/temp1.zip"})
                << c.name;
            EXPECT_TRUE(fs::is_directory(own + "/升级文件")) << c.name;
        } else {
            // A rejected start shows one box with style 16 and an empty title and creates nothing.
            EXPECT_EQ(host.messages, (std::vector<Message>{{"程序调用参数错误！", 16, ""}})) << c.name;
            EXPECT_TRUE(host.downloads.empty()) << c.name;
            EXPECT_TRUE(host.log.empty()) << c.name;
            EXPECT_FALSE(fs::exists(own + "/升级文件")) << c.name;
        }
    }
}

TEST(UpdaterArguments, StartRemovesAnOldPackage) {
    ScratchFolder converter;
    std::string own = converter / "升级文件";
    // A temp1.zip left by an earlier run must be gone after start(), so the new download does not
    // begin beside old bytes.
    kovrel::testing::writeFile(own + "/升级文件/temp1.zip", "left over");
    RecordingHost host;
    Updater updater(host, own);
    ASSERT_TRUE(updater.start(kGoodArguments));
    EXPECT_FALSE(fs::exists(own + "/升级文件/temp1.zip"));
}

// A folder the update cannot go into: the log says so, and nothing is fetched, written or
// started; the window closes without asking.
TEST(UpdaterArguments, ReadOnlyConverterFolderTakesNoUpdate) {
    ScratchFolder converter;
    std::string own = converter / "升级文件";
    RecordingHost host;
    host.installable = false;
    Updater updater(host, own);
    ASSERT_TRUE(updater.start(kGoodArguments));
    // Checked once, for the program named by the fifth argument under own/.., recorded as folder
    // and program joined.
    EXPECT_EQ(host.installChecks, std::vector<std::string>{own + "/../Kovrel"});
    EXPECT_EQ(host.log, kovrel::updater::kReadOnlyFolderLog);
    EXPECT_TRUE(host.downloads.empty());
    // own was never created here, and start() must not create it when the install check fails.
    EXPECT_FALSE(fs::exists(own));
    // With no download started, the close request closes at once without a question.
    EXPECT_TRUE(updater.onCloseRequest());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.started.empty());
}

TEST(UpdaterEvents, AppendTheirLogLines) {
    struct Case {
        int event;
        const char* line;
    };
    // event                                            log line
    const Case cases[] = {
        // clang-format off
        {static_cast<int>(DownloadEvent::TransferStarted),       " #传送常量.下载上传开始\r\n"},
        {static_cast<int>(DownloadEvent::DataReceived),          " #传送常量.收到数据\r\n"},
        {static_cast<int>(DownloadEvent::ThreadContinues),       " #传送常量.下载线程继续下载\r\n"},
        {static_cast<int>(DownloadEvent::ThreadEndedNormally),   " #传送常量.线程正常结束\r\n"},
        {static_cast<int>(DownloadEvent::ThreadEndedAbnormally), " #传送常量.线程异常结束\r\n"},
        {static_cast<int>(DownloadEvent::SameNameFileExists),    " #传送常量.存在同名文件\r\n"},
        {static_cast<int>(DownloadEvent::DownloadRange),         " #传送常量.下载数据范围\r\n"},
        {0,                                                      "未知消息 0\r\n"},
        {42,                                                     "未知消息 42\r\n"},
        {-7,                                                     "未知消息 -7\r\n"},
        // clang-format on
    };
    // Every case starts from a fresh Updater whose log already holds the start line, so each
    // event's line is checked alone.
    for (const Case& c : cases) {
        ScratchFolder converter;
        RecordingHost host;
        Updater updater(host, converter / "升级文件");
        ASSERT_TRUE(updater.start(kGoodArguments));
        // Codes outside the known set, including 0 and negatives, log 未知消息 and the number; none of
        // these events ends the program.
        updater.onDownloadEvent(c.event, DownloadProgress{10, 100, 1000.0});
        EXPECT_EQ(host.log, std::string("执行下载任务1") + c.line) << "event " << c.event;
        // updater.log() keeps the same text that was sent to the host.
        EXPECT_EQ(updater.log(), host.log) << "event " << c.event;
        EXPECT_EQ(host.endings, 0) << "event " << c.event;
    }
}

TEST(UpdaterEvents, ShowSizeProgressSpeedAndStatus) {
    ScratchFolder converter;
    RecordingHost host;
    Updater updater(host, converter / "升级文件");
    ASSERT_TRUE(updater.start(kGoodArguments));
    // The window title is the third argument.
    EXPECT_EQ(host.title, "升级包");

    updater.onDownloadEvent(static_cast<int>(DownloadEvent::TransferStarted), DownloadProgress{0, 123456, 0.0});
    // 123456 bytes / 1000 = 123.456, shown to two decimals as 123.46K; the start event hides the
    // bar and shows the status 下载开始.
    EXPECT_EQ(host.size, "123.46K");
    EXPECT_FALSE(host.progressVisible);
    EXPECT_TRUE(host.statusVisible);
    EXPECT_EQ(host.status, "下载开始");

    updater.onDownloadEvent(static_cast<int>(DownloadEvent::DataReceived), DownloadProgress{41152, 123456, 2345.6});
    EXPECT_TRUE(host.progressVisible);
    EXPECT_FALSE(host.statusVisible);
    // 41152 of 123456 is 33.3 %, shown as 33; 2345.6 bytes/s / 1000 = 2.3456, shown as 2.35KB/s;
    // the data event hides the status and shows the bar.
    EXPECT_EQ(host.progress, 33);
    EXPECT_EQ(host.speed, "2.35KB/s");
}

TEST(UpdaterTexts, FormatSizesSpeedsAndPercentages) {
    struct SizeCase {
        int64_t bytes;
        const char* text;
    };
    // bytes      text
    const SizeCase sizes[] = {
        // clang-format off
        {0,          "0K"},
        {1000,       "1K"},
        {1500,       "1.5K"},
        {1234,       "1.23K"},
        {1235,       "1.24K"},
        {999999,     "1000K"},
        {5,          "0.01K"},
        // clang-format on
    };
    // Sizes are bytes / 1000 rounded to two decimals with trailing zeros dropped: 1500 gives 1.5K,
    // 1000 gives 1K, 5 gives 0.01K and 999999 rounds up to 1000K.
    for (const SizeCase& c : sizes) EXPECT_EQ(kovrel::updater::sizeText(c.bytes), c.text) << c.bytes;

    struct SpeedCase {
        double bytesPerSecond;
        const char* text;
    };
    // bytes/s     text
    const SpeedCase speeds[] = {
        // clang-format off
        {0.0,        "0.00KB/s"},
        {1500.0,     "1.50KB/s"},
        {2345.6,     "2.35KB/s"},
        {1e6,        "1000.00KB/s"},
        // clang-format on
    };
    // Speeds are bytes per second / 1000, always with two decimals, so 1e6 gives 1000.00KB/s.
    for (const SpeedCase& c : speeds)
        EXPECT_EQ(kovrel::updater::speedText(c.bytesPerSecond), c.text) << c.bytesPerSecond;

    struct PercentCase {
        int64_t received, total;
        int percent;
    };
    // received   total     percent
    const PercentCase percents[] = {
        // clang-format off
        {0,          100,      0},
        {1,          3,        33},
        {2,          3,        67},
        {100,        100,      100},
        {5,          0,        0},
        {5,          -1,       0},
        {200,        100,      100},
        // clang-format on
    };
    // Percentages round to nearest (2 of 3 gives 67), a total of zero or below gives 0, and
    // receiving more than the total stays at 100.
    for (const PercentCase& c : percents)
        EXPECT_EQ(kovrel::updater::progressPercent(c.received, c.total), c.percent) << c.received << "/" << c.total;
}

TEST(UpdaterClose, AsksOnlyWhileTheDownloadRuns) {
    struct Case {
        const char* name;
        bool started;
        bool finished;
        int answer;
        bool closes;
        bool asked;
        bool stopped;
    };
    // name                 started finished answer closes asked  stopped
    const Case cases[] = {
        // clang-format off
        {"empty log",        false,  false,   0,     true,  false, false},
        {"running, OK",      true,   false,   0,     false, true,  false},
        {"running, Cancel",  true,   false,   1,     true,  true,  true},
        {"finished",         true,   true,    0,     true,  false, false},
        // clang-format on
    };
    for (const Case& c : cases) {
        ScratchFolder converter;
        RecordingHost host;
        // Here answer 0 keeps the window and 1 closes it, as the closes column shows for the
        // running cases.
        host.answer = c.answer;
        Updater updater(host, converter / "升级文件");
        if (c.started) {
            ASSERT_TRUE(updater.start(kGoodArguments));
        }
        // After TransferFinished the download no longer counts as running, so closing needs no
        // question.
        if (c.finished) updater.onDownloadEvent(static_cast<int>(DownloadEvent::TransferFinished), DownloadProgress{});
        // Clearing leaves only boxes shown by the close request in the count below.
        host.messages.clear();
        EXPECT_EQ(updater.onCloseRequest(), c.closes) << c.name;
        EXPECT_EQ(host.messages.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) {
            // The question uses style 65 and title 提示信息; Cancel also stops the download exactly
            // once.
            EXPECT_EQ(host.messages[0], (Message{"请等待下载完成...", 65, "提示信息"})) << c.name;
        }
        EXPECT_EQ(host.stops, c.stopped ? 1 : 0) << c.name;
    }
}

TEST(TreeCopy, ReplacesFilesRecreatesFoldersSkipsDotFolders) {
    ScratchFolder scratch;
    std::string source = scratch / "source";
    std::string target = scratch / "target";
    kovrel::testing::writeFile(source + "/Kovrel", "new program");
    kovrel::testing::writeFile(source + "/.profile", "dot file");
    kovrel::testing::writeFile(source + "/lib/a/b.so", "b");
    kovrel::testing::writeFile(source + "/.svn/entries", "svn");
    kovrel::testing::writeFile(source + "/lib/.cache/c", "c");
    fs::create_directories(source + "/empty");
    kovrel::testing::writeFile(target + "/Kovrel", "old program");
    // data.dsn exists only in the target and must survive, since the copy adds and replaces
    // without removing target-only files.
    kovrel::testing::writeFile(target + "/data.dsn", "kept");
    int folders = 0;
    // The callback runs once per folder entered: source, lib, lib/a and empty give 4, while the
    // skipped dot folders .svn and lib/.cache are not counted.
    kovrel::updater::copyFolderTree(source, target, [&] { ++folders; });

    struct Expect {
        const char* path;
        const char* content;  // nullptr: absent; "/" : a folder
    };
    // path               content
    const Expect expect[] = {
        // clang-format off
        {"Kovrel",          "new program"},
        {".profile",        "dot file"},
        {"data.dsn",        "kept"},
        {"lib/a/b.so",      "b"},
        {"empty",           "/"},
        {".svn",            nullptr},
        {"lib/.cache",      nullptr},
        // clang-format on
    };
    for (const Expect& e : expect) {
        std::string path = target + "/" + e.path;
        if (!e.content) EXPECT_FALSE(fs::exists(path)) << e.path;
        else if (std::string(e.content) == "/") EXPECT_TRUE(fs::is_directory(path)) << e.path;
        else EXPECT_EQ(kovrel::testing::readFile(path), e.content) << e.path;
    }
    EXPECT_EQ(folders, 4);  // source, lib, lib/a, empty
}

TEST(TreeCopy, NeverWritesThroughLinks) {
    ScratchFolder scratch;
    std::string source = scratch / "source";
    std::string target = scratch / "target";
    kovrel::testing::writeFile(source + "/conf.txt", "new");
    kovrel::testing::writeFile(source + "/plugins/p.so", "p");
    kovrel::testing::writeFile(scratch / "outside/conf.txt", "outside");
    fs::create_directories(target);
    // The target holds a file link and a folder link into outside, and the source holds a folder
    // link; nullptr is passed as the folder callback.
    fs::create_symlink(scratch / "outside/conf.txt", target + "/conf.txt");
    fs::create_symlink(scratch / "outside", target + "/plugins");
    fs::create_symlink(scratch / "outside", source + "/linked");
    kovrel::updater::copyFolderTree(source, target, nullptr);
    // The linked conf.txt becomes a plain file while its link target keeps its text, the folder
    // link is not followed for p.so, and the source link is not copied.
    EXPECT_FALSE(fs::is_symlink(target + "/conf.txt"));
    EXPECT_EQ(kovrel::testing::readFile(target + "/conf.txt"), "new");
    EXPECT_EQ(kovrel::testing::readFile(scratch / "outside/conf.txt"), "outside");
    EXPECT_FALSE(fs::exists(scratch / "outside/p.so"));
    EXPECT_FALSE(fs::exists(target + "/linked"));
}

TEST(UpdaterInstall, UnpacksCopiesCleansUpAndStartsTheConverter) {
    ScratchFolder converter;
    std::string own = converter / "升级文件";
    fs::create_directory(own);
    kovrel::testing::writeFile(converter / "Kovrel", "old program");
    kovrel::testing::writeFile(converter / "data.dsn", "scheme");
    RecordingHost host;
    Updater updater(host, own);
    ASSERT_TRUE(updater.start(kGoodArguments));
    // The package is written at packagePath(), where the download would put it, with a dot folder
    // and an entry climbing two levels up.
    ASSERT_TRUE(kovrel::testing::makeZip(updater.packagePath(),
                                         // clang-format off
                                         {{"file", "Kovrel", "new program"},
                                          {"file", "docs/说明.txt", "notes"},
                                          {"file", ".git/HEAD", "ref"},
                                          // clang-format on
                                          {"file", "../../escaped.txt", "E"}}));
    // TransferFinished alone triggers the whole install: unpack, copy over own/.., cleanup and
    // start of the converter.
    updater.onDownloadEvent(static_cast<int>(DownloadEvent::TransferFinished), DownloadProgress{});

    EXPECT_EQ(kovrel::testing::readFile(converter / "Kovrel"), "new program");
    EXPECT_EQ(kovrel::testing::readFile(converter / "data.dsn"), "scheme");
    EXPECT_EQ(kovrel::testing::readFile(converter / "docs/说明.txt"), "notes");
    EXPECT_FALSE(fs::exists(converter / ".git"));
    // The entry climbing with ../.. is not written beside the converter folder.
    EXPECT_FALSE(fs::exists(fs::path(converter.path()).parent_path() / "escaped.txt"));
    // Package and unpack folder are removed, the download folder stays for the next run, the
    // converter is started from own/.. and the updater ends once.
    EXPECT_FALSE(fs::exists(updater.packagePath()));
    EXPECT_FALSE(fs::exists(updater.unpackFolder()));
    EXPECT_TRUE(fs::is_directory(own + "/升级文件"));
    EXPECT_EQ(host.started, std::vector<std::string>{own + "/../Kovrel"});
    EXPECT_EQ(host.endings, 1);
    // Afterwards the status reads 下载结束 if shown at all, the speed is blank and pending events were
    // processed at least once.
    EXPECT_FALSE(host.statusVisible && host.status != "下载结束");
    EXPECT_EQ(host.status, "下载结束");
    EXPECT_EQ(host.speed, "");
    EXPECT_GE(host.pendingEventRuns, 1);
}

TEST(UpdaterInstall, AFailedDownloadInstallsNothingAndKeepsTheWindow) {
    ScratchFolder converter;
    std::string own = converter / "升级文件";
    fs::create_directory(own);
    kovrel::testing::writeFile(converter / "Kovrel", "old program");
    RecordingHost host;
    host.answer = 1;  // Cancel in the close confirmation
    Updater updater(host, own);
    ASSERT_TRUE(updater.start(kGoodArguments));
    ASSERT_TRUE(kovrel::testing::makeZip(updater.packagePath(), {{"file", "Kovrel", "new program"}}));
    updater.onDownloadEvent(static_cast<int>(DownloadEvent::TransferStarted), DownloadProgress{0, 5000, 0.0});
    // An abnormal thread end installs and starts nothing, and the window stays since endProgram is
    // not called.
    updater.onDownloadEvent(static_cast<int>(DownloadEvent::ThreadEndedAbnormally), DownloadProgress{});
    EXPECT_EQ(kovrel::testing::readFile(converter / "Kovrel"), "old program");
    EXPECT_FALSE(fs::exists(updater.unpackFolder()));
    EXPECT_TRUE(host.started.empty());
    EXPECT_EQ(host.endings, 0);
    // The download still counts as running, so closing asks; answer 1 (Cancel) closes and stops
    // the download once.
    EXPECT_TRUE(updater.onCloseRequest());
    EXPECT_EQ(host.messages, (std::vector<Message>{{"请等待下载完成...", 65, "提示信息"}}));
    EXPECT_EQ(host.stops, 1);
}

TEST(UpdaterInstall, InstallsThePackageWholeOrNotAtAll) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* damaged;  // stored bytes changed in the package; nullptr: intact
        bool stale;           // an unpack folder left over from an interrupted run
        bool installed;
        const char* program;  // started after the install, under the converter's folder
    };
    // Thirteen arguments still keep the program name in fifth place, so Kovrel is started as in
    // the other cases.
    const std::vector<std::string> manyWords{
        "甲乙丙丁", "http://h/p.zip", "t", "运行", "Kovrel", "p.zip", "一", "二", "三", "四", "五", "六", "七"};
    // name                   arguments        damaged         stale  installed program
    const Case cases[] = {
        // clang-format off
        {"intact",             kGoodArguments,  nullptr,        false, true,     "Kovrel"},
        {"many note words",    manyWords,       nullptr,        false, true,     "Kovrel"},
        {"damaged entry",      kGoodArguments,  "NEW-NOTES-1",  false, false,    "Kovrel"},
        {"stale unpack folder", kGoodArguments, nullptr,        true,  true,     "Kovrel"},
        // clang-format on
    };
    for (const Case& c : cases) {
        ScratchFolder converter;
        std::string own = converter / "升级文件";
        fs::create_directory(own);
        kovrel::testing::writeFile(converter / "Kovrel", "old program");
        kovrel::testing::writeFile(converter / "notes.txt", "old notes");
        RecordingHost host;
        Updater updater(host, own);
        ASSERT_TRUE(updater.start(c.arguments)) << c.name;
        ASSERT_TRUE(kovrel::testing::makeZip(
            updater.packagePath(), {{"file", "Kovrel", "new program"}, {"stored", "notes.txt", "NEW-NOTES-1"}}))
            << c.name;
        // The damaged text is notes.txt's content, so only that entry is spoiled; neither file may
        // change then, although the Kovrel entry is intact.
        if (c.damaged) {
            ASSERT_TRUE(kovrel::testing::damageFile(updater.packagePath(), c.damaged)) << c.name;
        }
        // Leftover content in the unpack folder must not reach the converter folder, and is
        // removed along with it.
        if (c.stale) kovrel::testing::writeFile(updater.unpackFolder() + "/stale.txt", "stale");
        updater.onDownloadEvent(static_cast<int>(DownloadEvent::TransferFinished), DownloadProgress{});

        EXPECT_EQ(kovrel::testing::readFile(converter / "Kovrel"), c.installed ? "new program" : "old program")
            << c.name;
        EXPECT_EQ(kovrel::testing::readFile(converter / "notes.txt"), c.installed ? "NEW-NOTES-1" : "old notes")
            << c.name;
        EXPECT_FALSE(fs::exists(converter / "stale.txt")) << c.name;
        EXPECT_FALSE(fs::exists(updater.packagePath())) << c.name;
        EXPECT_FALSE(fs::exists(updater.unpackFolder())) << c.name;
        // Installed or not, the converter is started from own/.. and the updater ends exactly
        // once.
        EXPECT_EQ(host.started, std::vector<std::string>{own + "/../" + c.program}) << c.name;
        EXPECT_EQ(host.endings, 1) << c.name;
    }
}

TEST(UpdaterInstall, APackageThatIsNotAnArchiveStillRestartsTheConverter) {
    ScratchFolder converter;
    std::string own = converter / "升级文件";
    kovrel::testing::writeFile(converter / "Kovrel", "old program");
    RecordingHost host;
    Updater updater(host, own);
    ASSERT_TRUE(updater.start(kGoodArguments));
    // A text page where the archive should be: nothing is installed, both temporary places are
    // removed and the converter still starts.
    kovrel::testing::writeFile(updater.packagePath(), "<html>not found</html>");
    updater.onDownloadEvent(static_cast<int>(DownloadEvent::TransferFinished), DownloadProgress{});
    EXPECT_EQ(kovrel::testing::readFile(converter / "Kovrel"), "old program");
    EXPECT_FALSE(fs::exists(updater.packagePath()));
    EXPECT_FALSE(fs::exists(updater.unpackFolder()));
    EXPECT_EQ(host.started, std::vector<std::string>{own + "/../Kovrel"});
}

}  // namespace
