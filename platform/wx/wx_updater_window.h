// The updater's window: a task row (title, size, progress bar, speed, status) over a log box.
// Texts are UTF-8. Calls after the window is gone do nothing.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace kovrel::platform {

struct UpdaterWindowTexts {
    std::string_view caption;
    std::span<const std::string_view> columnCaptions;  // the task row's five headings
    std::string_view logBoxName;
};

class WxUpdaterWindow {
public:
    // `onClose(canVeto)` decides on a close request: true lets the window go.
    WxUpdaterWindow(const UpdaterWindowTexts& texts, std::function<bool(bool canVeto)> onClose);
    ~WxUpdaterWindow();

    void showTitle(std::string_view title);
    void showSize(std::string_view size);
    void showProgressBar(bool visible);
    void setProgress(int percent);
    void showSpeed(std::string_view speed);
    void showStatus(bool visible, std::string_view text);
    void appendLog(std::string_view text);
    void processPendingEvents();
    // Runs `work` on the window's thread; dropped when the window is gone by then.
    void callAfter(std::function<void()> work);
    void show();
    void close();

private:
    class Frame;
    struct Handle;  // follows the frame, which the toolkit deletes
    std::unique_ptr<Handle> handle_;
    Frame* frame() const;
};

}  // namespace kovrel::platform
