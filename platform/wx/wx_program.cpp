#include "platform/wx/wx_program.h"

#include <wx/app.h>

#include <utility>

namespace kovrel::platform {
namespace {

class WxProgram final : public wxApp {
public:
    WxProgram(std::function<bool()> start, std::function<void()> finish)
        : start_(std::move(start)), finish_(std::move(finish)) {}

    bool OnInit() override { return start_(); }
    int OnExit() override {
        if (finish_) finish_();
        return wxApp::OnExit();
    }

private:
    std::function<bool()> start_;
    std::function<void()> finish_;
};

}  // namespace

int runWxProgram(int argc, char** argv, std::function<bool()> start, std::function<void()> finish) {
    // The toolkit takes ownership of the instance and deletes it when its loop ends.
    wxApp::SetInstance(new WxProgram(std::move(start), std::move(finish)));
    return wxEntry(argc, argv);
}

}  // namespace kovrel::platform
