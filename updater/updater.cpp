/*
 * Drives a download-and-install run through a host that owns the window, the downloader and the
 * process calls. start() checks the arguments and whether installing is allowed, then starts the
 * package download. Download events arrive through onDownloadEvent(), which logs each one and
 * updates the size, speed and progress shown. On TransferFinished it calls install(), which
 * unpacks, copies, cleans up, starts the program and ends this one. onCloseRequest() reads the
 * shared log_ and refused_ to decide whether the window may close.
 */
#include "updater/updater.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "updater/tree_copy.h"

namespace kovrel::updater {
namespace {

using platform::DownloadEvent;

// event                                   log line
struct EventText {
    // An event missing from kEventTexts is logged as unknown and changes nothing else.
    DownloadEvent event;
    std::string_view log;
};
constexpr EventText kEventTexts[] = {
    // clang-format off
    {DownloadEvent::TransferStarted,       " #传送常量.下载上传开始\r\n"},
    {DownloadEvent::DataReceived,          " #传送常量.收到数据\r\n"},
    {DownloadEvent::TransferFinished,      " #传送常量.下载上传结束\r\n"},
    {DownloadEvent::ThreadContinues,       " #传送常量.下载线程继续下载\r\n"},
    {DownloadEvent::ThreadEndedNormally,   " #传送常量.线程正常结束\r\n"},
    {DownloadEvent::ThreadEndedAbnormally, " #传送常量.线程异常结束\r\n"},
    {DownloadEvent::SameNameFileExists,    " #传送常量.存在同名文件\r\n"},
    {DownloadEvent::DownloadRange,         " #传送常量.下载数据范围\r\n"},
    // clang-format on
};

// Argument positions (after the program's own path, counted from 1).
constexpr size_t kMinimumArguments = 6;
// Positions count from 1, so a value sits at arguments_[position - 1]. Here arguments_[0] is the
// magic argument and the address is arguments_[1].
constexpr size_t kAddressArgument = 2;
constexpr size_t kProgramArgument = 5;

// Shortest text of a number already rounded to two decimals.
std::string twoDecimals(double value, bool keepZeros) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    // Only zeros after the point are stripped, because the loop stops at the '.' at the latest.
    // For example, "12.50" becomes "12.5" and "3.00" becomes "3"; with keepZeros, "3.00" stays as
    // it is.
    if (!keepZeros && out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    return out;
}

// Errors are caught in error_code and dropped, so a missing path is not a failure.
void removePath(const std::string& path, bool whole) {
    std::error_code error;
    if (whole) std::filesystem::remove_all(path, error);
    else std::filesystem::remove(path, error);
}

}  // namespace

// Uses a decimal K. For example, 1234567 bytes gives 1234.567, and rounding at two decimals gives
// 1234.57, so the text is "1234.57K". 2000 bytes gives "2K".
std::string sizeText(int64_t bytes) { return twoDecimals(std::round(bytes / 1000.0 * 100.0) / 100.0, false) + "K"; }

// Trailing zeros are kept here, so 1500 bytes per second shows as "1.50KB/s".
std::string speedText(double bytesPerSecond) { return twoDecimals(bytesPerSecond / 1000.0, true) + "KB/s"; }

// For example, 1 of 3 bytes gives 33.33, which rounds to 33. A total of zero or less gives 0. A
// received count outside 0..total is clamped to 0 or 100.
int progressPercent(int64_t received, int64_t total) {
    if (total <= 0) return 0;
    double percent = std::round(static_cast<double>(received) * 100.0 / static_cast<double>(total));
    return percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
}

// Trailing slashes are trimmed, but a lone "/" is kept, so joining paths with "/" leaves a single
// separator.
Updater::Updater(UpdaterHost& host, std::string ownFolder) : host_(host), ownFolder_(std::move(ownFolder)) {
    while (ownFolder_.size() > 1 && ownFolder_.back() == '/') ownFolder_.pop_back();
}

std::string Updater::packagePath() const {
    return ownFolder_ + "/" + std::string(kDownloadFolderName) + "/temp" + std::to_string(kTaskNumber) + ".zip";
}

std::string Updater::unpackFolder() const { return ownFolder_ + "/" + std::string(kUnpackFolderName); }

// Ends in a slash, so install() appends the program name directly.
std::string Updater::converterFolder() const { return ownFolder_ + "/../"; }

// log_ keeps everything ever appended, and onCloseRequest() searches it.
void Updater::append(std::string_view text) {
    log_ += text;
    host_.appendLog(text);
}

bool Updater::start(const std::vector<std::string>& arguments) {
    // The size check comes first, so no argument is indexed when there are fewer than six.
    if (arguments.size() < kMinimumArguments || arguments[0] != kMagicArgument) {
        host_.messageBox("程序调用参数错误！", kStyleErrorOk, "");
        return false;
    }
    arguments_ = arguments;
    host_.showTitle(arguments_[2]);
    // When refused, nothing is downloaded. Since refused_ is set, a later close request succeeds
    // at once.
    if (!host_.canInstallInto(converterFolder(), arguments_[kProgramArgument - 1])) {
        refused_ = true;
        append(kReadOnlyFolderLog);
        return true;
    }
    append("执行下载任务" + std::to_string(kTaskNumber));
    std::error_code error;
    std::filesystem::create_directory(ownFolder_ + "/" + std::string(kDownloadFolderName), error);
    // Removes a package from an earlier run so the download writes a fresh file.
    removePath(packagePath(), false);
    host_.startDownload(arguments_[kAddressArgument - 1], packagePath());
    return true;
}

void Updater::onDownloadEvent(int event, const platform::DownloadProgress& progress) {
    const EventText* known = nullptr;
    // The loop does not break, so the last matching row wins. Each event appears in one row only.
    for (const EventText& row : kEventTexts)
        if (static_cast<int>(row.event) == event) known = &row;
    if (!known) {
        append("未知消息 " + std::to_string(event) + "\r\n");
        return;
    }
    append(known->log);
    switch (known->event) {
        case DownloadEvent::TransferStarted:
            host_.showTitle(arguments_.size() > 2 ? arguments_[2] : std::string());
            // A negative total means the size is unknown, so the size is shown empty.
            host_.showSize(progress.total >= 0 ? sizeText(progress.total) : std::string());
            host_.showProgressBar(false);
            host_.showStatus(true, "下载开始");
            break;
        case DownloadEvent::DataReceived:
            host_.showStatus(false, "");
            host_.showProgressBar(true);
            host_.setProgress(progressPercent(progress.received, progress.total));
            host_.showSpeed(speedText(progress.bytesPerSecond));
            break;
        case DownloadEvent::TransferFinished:
            host_.showProgressBar(false);
            host_.showStatus(true, "下载结束");
            host_.showSpeed("");
            // Installing runs inside this event handler and ends the program there.
            install();
            break;
        default: break;
    }
}

void Updater::install() {
    // Left over from an interrupted run, its files would be installed with the new ones.
    removePath(unpackFolder(), true);
    std::error_code error;
    std::filesystem::create_directory(unpackFolder(), error);
    // An archive that does not unpack whole installs nothing, never a part of the package.
    if (host_.unpackZip(packagePath(), unpackFolder()))
        copyFolderTree(unpackFolder(), converterFolder(), [this] { host_.processPendingEvents(); });
    // The package and the unpack folder are removed, and the program is started, whether or not
    // unpacking succeeded.
    removePath(packagePath(), false);
    removePath(unpackFolder(), true);
    host_.startProgram(converterFolder() + arguments_[kProgramArgument - 1]);
    host_.endProgram();
}

bool Updater::onCloseRequest() {
    // Closing is allowed at once in three cases: after a refusal, before anything was logged, or
    // once TransferFinished's log line is in log_. Otherwise OK keeps the window open, and Cancel
    // stops the download and lets it close.
    if (refused_ || log_.empty() || log_.find("下载上传结束") != std::string::npos) return true;
    if (host_.messageBox("请等待下载完成...", kStyleOkCancelInformation, "提示信息") == kMessageOk) return false;
    host_.stopDownload();
    return true;
}

}  // namespace kovrel::updater
