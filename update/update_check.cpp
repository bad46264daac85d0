/*
 * Checks the update server for a newer version. It first shows a checking caption and puts the
 * updater next to the program. It then fetches the feed over HTTP, repainting the window while it
 * waits, and reads the version and notes out of the feed document. If the user accepts a newer
 * version, the updater is started and the program ends. In every other path the caption goes back
 * to versionCaption().
 */
#include "update/update_check.h"

#include <string>

#include "platform/encoding.h"
#include "update/update_feed.h"

namespace kovrel::update {
namespace {

using platform::gbk;

constexpr int kServerMessageMilliseconds = 3000;
constexpr int kNoNewVersionMilliseconds = 3000;

// Puts the updater in place; an existing one is never replaced. Failures are ignored.
// `runDirectory`: the program's folder, or the per-user folder when that is read-only.
void writeUpdater(platform::Platform& p, const std::string& runDirectory, std::string_view updaterImage) {
    char separator = p.system.pathSeparator();
    std::string folder = runDirectory + separator + std::string(kUpdaterFolderName);
    std::string file = folder + separator + std::string(kUpdaterFileName);
    // If the folder exists but the file does not, only the file is written. A missing folder is
    // created first, and then the file is written into it.
    if (p.files.exists(folder)) {
        if (p.files.exists(file)) return;
    } else {
        p.files.createDirectory(folder);
    }
    p.files.write(file, updaterImage);
    // Marks the file as executable so it can later be started as a program.
    p.files.setExecutable(file);
}

// Both names go through gbk() because the feed document is loaded as GBK text, as done further
// down in checkForUpdate.
std::string feedAttribute(platform::Platform& p, std::string_view name) {
    return p.feedDocument.attribute(gbk(kFeedElementPath), gbk(name));
}

}  // namespace

void checkForUpdate(platform::Platform& p, std::string_view updaterImage) {
    p.ui.setText(platform::kMainWindowName, gbk("检测升级中..."));
    const std::string runDirectory = p.system.companionDirectory();
    writeUpdater(p, runDirectory, updaterImage);

    // The window stays painted while the server keeps us waiting.
    std::optional<std::string> reply = p.http.get(feedUrl(updateServer()), [&p] { p.ui.refreshDisplay(); });
    // A failed request and an empty reply get the same message and caption.
    if (!reply || reply->empty()) {
        p.dialogs.timedMessageBox(gbk("未接通升级服务器"), gbk("提示信息"), kServerMessageMilliseconds);
        p.ui.setText(platform::kMainWindowName, versionCaption());
        return;
    }

    std::string_view bytes = *reply;
    // Keeps only the bytes before the first NUL. For example, "abc\0xyz" is cut to "abc", and a
    // reply with no NUL stays whole.
    bytes = bytes.substr(0, bytes.find('\0'));
    p.feedDocument.load(platform::utf8ToGbk(bytes));

    std::string versionText = feedAttribute(p, kVersionAttribute);
    if (isNewerVersion(readVersionNumber(versionText))) {
        std::string text = gbk("发现有新版本可以更新！\r\n\r\n版本号：") + versionText + gbk("\r\n下载说明：") +
                           feedAttribute(p, kNotesAttribute);
        // Only OK starts the updater. Cancel falls through to restoring the version caption below.
        if (p.dialogs.messageBox(text, platform::kStyleOkCancelInformation, gbk("版本升级")) == platform::kMessageOk) {
            std::string commandLine = updaterCommandLine(p.feedDocument, runDirectory, p.system.pathSeparator());
            p.processes.startProgram(commandLine);
            p.system.endProgram(0);
            return;
        }
    } else {
        p.ui.setText(platform::kMainWindowName, gbk("未检测到新版本"));
        p.ui.refreshDisplay();
        // The refresh before the sleep paints the caption, so it stays visible for the 3 seconds
        // the thread is blocked.
        p.system.sleep(kNoNewVersionMilliseconds);
    }
    p.ui.setText(platform::kMainWindowName, versionCaption());
    p.ui.processPendingEvents();
}

}  // namespace kovrel::update
