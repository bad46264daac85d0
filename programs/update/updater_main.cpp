// The updater program: the logic in updater/ behind the platform's updater window, download,
// ZIP, process and message-box code. The download's worker thread hands each event to the
// window's thread.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/background_download.h"
#include "platform/net/zip_reader.h"
#include "platform/posix/posix_system.h"
#include "platform/posix/program_folders.h"
#include "platform/wx/wx_dialogs.h"
#include "platform/wx/wx_program.h"
#include "platform/wx/wx_updater_window.h"
#include "updater/updater.h"

namespace kovrel::updater {
namespace {

// Test-only: with this variable set, message boxes print "title: text" to standard error
// and answer OK (Cancel when the value is "cancel"), and the log box's lines are echoed
// there too, so a test can observe the updater without clicking.
constexpr char kMessagesToStderrVariable[] = "KOVREL_MESSAGES_TO_STDERR";

class UpdaterProgram final : public UpdaterHost {
public:
    UpdaterProgram()
        : window_({kWindowCaption, kColumnCaptions, kLogBoxName},
                  [this](bool canVeto) {
                      if (!updater_->onCloseRequest() && canVeto) return false;
                      download_.stop();
                      return true;
                  }),
          updater_(std::make_unique<Updater>(*this, system_.executableDirectory())) {}

    bool begin(const std::vector<std::string>& arguments) {
        if (!updater_->start(arguments)) {
            window_.close();
            return false;
        }
        window_.show();
        return true;
    }

    // UpdaterHost
    void showTitle(std::string_view title) override { window_.showTitle(title); }
    void showSize(std::string_view size) override { window_.showSize(size); }
    void showProgressBar(bool visible) override { window_.showProgressBar(visible); }
    void setProgress(int percent) override { window_.setProgress(percent); }
    void showSpeed(std::string_view speed) override { window_.showSpeed(speed); }
    void showStatus(bool visible, std::string_view text) override { window_.showStatus(visible, text); }
    void appendLog(std::string_view text) override {
        window_.appendLog(text);
        if (std::getenv(kMessagesToStderrVariable)) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
            std::fflush(stderr);
        }
    }
    int messageBox(std::string_view text, int style, std::string_view title) override {
        const std::string caption = title.empty() ? std::string(kDefaultMessageTitle) : std::string(title);
        if (const char* toStderr = std::getenv(kMessagesToStderrVariable)) {
            std::fprintf(stderr, "%s: %.*s\n", caption.c_str(), static_cast<int>(text.size()), text.data());
            std::fflush(stderr);
            return std::string_view(toStderr) == "cancel" ? platform::kMessageCancel : platform::kMessageOk;
        }
        return dialogs_.messageBox(text, style, caption);
    }
    void processPendingEvents() override { window_.processPendingEvents(); }
    bool startDownload(const std::string& url, const std::string& path) override {
        return download_.start(url, path, [this](platform::DownloadEvent event, const platform::DownloadProgress& p) {
            window_.callAfter([this, event, p] { updater_->onDownloadEvent(static_cast<int>(event), p); });
        });
    }
    void stopDownload() override { download_.stop(); }
    bool unpackZip(const std::string& archive, const std::string& folder) override {
        return platform::unpackZip(archive, folder);
    }
    bool startProgram(const std::string& path) override { return processes_.startExecutable(path); }
    bool canInstallInto(const std::string& folder, const std::string& program) override {
        if (!platform::isWritableProgramFolder(folder)) return false;
        // The converter writes the updater into the user's folder only when its own is read-only.
        return !platform::isSameFolder(folder, platform::userDataFolder()) ||
               ::access((folder + program).c_str(), X_OK) == 0;
    }
    void endProgram() override {
        download_.stop();
        window_.close();
    }

private:
    platform::PosixSystem system_;
    platform::PosixProcesses processes_{system_};
    platform::WxDialogs dialogs_{platform::WxDialogs::TextEncoding::Utf8};
    platform::WxUpdaterWindow window_;
    std::unique_ptr<Updater> updater_;
    // Declared last so it is stopped (its worker joined) before anything it reports to goes.
    platform::BackgroundDownload download_;
};

}  // namespace
}  // namespace kovrel::updater

int main(int argc, char** argv) {
    // Raw bytes, before the toolkit converts anything.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::unique_ptr<kovrel::updater::UpdaterProgram> program;
    return kovrel::platform::runWxProgram(
        argc, argv,
        [&] {
            program = std::make_unique<kovrel::updater::UpdaterProgram>();
            return program->begin(arguments);
        },
        [&] { program.reset(); });
}
