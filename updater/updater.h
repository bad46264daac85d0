// The updater program's logic: checks its arguments, downloads the package named on its
// command line, unpacks it over the converter's folder and starts the converter again.
// Texts here are in the system's encoding (UTF-8), like the arguments and paths they
// come with; the updater is a program of its own and never sees the converter's GBK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/network.h"

namespace kovrel::updater {

// Message-box style numbers and answers are the platform's.
using platform::kMessageOk;
using platform::kStyleErrorOk;
using platform::kStyleOkCancelInformation;
// The title of a box shown without one (UTF-8, like every text here).
inline constexpr std::string_view kDefaultMessageTitle = "信息：";

inline constexpr std::string_view kMagicArgument = "甲乙丙丁";
inline constexpr std::string_view kWindowCaption = "下载管理器";
inline constexpr std::string_view kLogBoxName = "编辑框1交互信息";
inline constexpr std::string_view kColumnCaptions[] = {"任务名称", "任务大小", "下载进度", "下载速度", "相关操作"};

// Names under the updater's own folder U.
inline constexpr std::string_view kDownloadFolderName = "升级文件";
inline constexpr std::string_view kUnpackFolderName = "e_update";
inline constexpr int kTaskNumber = 1;

// Logged instead of a download when the converter's folder cannot be written.
inline constexpr std::string_view kReadOnlyFolderLog =
    "程序所在的文件夹不可写入，未下载、未安装任何文件。由软件包安装的 Kovrel 请通过软件包升级。\r\n";

// The window and the system as the updater uses them.
class UpdaterHost {
public:
    virtual ~UpdaterHost() = default;
    virtual void showTitle(std::string_view title) = 0;
    virtual void showSize(std::string_view size) = 0;
    virtual void showProgressBar(bool visible) = 0;
    virtual void setProgress(int percent) = 0;
    virtual void showSpeed(std::string_view speed) = 0;
    virtual void showStatus(bool visible, std::string_view text) = 0;
    virtual void appendLog(std::string_view text) = 0;
    // 0 for OK, 1 for Cancel; the title "" means the default title.
    virtual int messageBox(std::string_view text, int style, std::string_view title) = 0;
    virtual void processPendingEvents() = 0;
    // The download reports through Updater::onDownloadEvent on the window's thread.
    virtual bool startDownload(const std::string& url, const std::string& path) = 0;
    virtual void stopDownload() = 0;
    virtual bool unpackZip(const std::string& archive, const std::string& folder) = 0;
    virtual bool startProgram(const std::string& path) = 0;
    // Whether an update may be installed into `folder`, the folder of `program`: false for
    // a folder this user cannot write or that belongs to the package manager, and for the
    // per-user folder the converter put the updater in because its own was read-only.
    virtual bool canInstallInto(const std::string& folder, const std::string& program) = 0;
    // Closes the window and ends the updater.
    virtual void endProgram() = 0;
};

class Updater {
public:
    // `ownFolder`: U, the folder that holds the updater (the converter's folder + "/升级文件").
    Updater(UpdaterHost& host, std::string ownFolder);

    // The arguments after the program's own path. With fewer than six, or a first one
    // other than "甲乙丙丁", shows "程序调用参数错误！" and returns false (the caller ends);
    // otherwise starts download task 1, unless the converter's folder cannot take the
    // update: then the log box says so and nothing is downloaded or installed.
    bool start(const std::vector<std::string>& arguments);
    // Every event of the download, on the window's thread.
    void onDownloadEvent(int event, const platform::DownloadProgress& progress);
    // True when the window may close (the download is stopped first when it runs).
    bool onCloseRequest();

    const std::string& log() const { return log_; }
    std::string packagePath() const;
    std::string unpackFolder() const;
    std::string converterFolder() const;

private:
    void append(std::string_view text);
    void install();

    UpdaterHost& host_;
    std::string ownFolder_;
    std::vector<std::string> arguments_;
    std::string log_;
    bool refused_ = false;
};

// "12.35K": bytes / 1000 rounded to two decimals, no trailing zeros.
std::string sizeText(int64_t bytes);
// "12.34KB/s": bytes per second / 1000 with two decimals.
std::string speedText(double bytesPerSecond);
// received x 100 / total rounded to a whole number, within 0..100.
int progressPercent(int64_t received, int64_t total);

}  // namespace kovrel::updater
