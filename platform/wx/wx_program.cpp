#include "platform/wx/wx_program.h"

#include <malloc.h>
#include <wx/app.h>

#include <utility>

namespace kovrel::platform {
namespace {

constexpr int kOwnMappingBytes = 4 << 20;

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
    // Large texts (listings of megabytes) come and go; a fixed threshold keeps each one in its
    // own mapping, given back whole when freed, instead of in the heap, where freed megabytes
    // stay with the process.
    ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    // The toolkit takes ownership of the instance and deletes it when its loop ends.
    wxApp::SetInstance(new WxProgram(std::move(start), std::move(finish)));
    return wxEntry(argc, argv);
}

}  // namespace kovrel::platform
