/*
 * Shows an updater task row (five headed cells) above a read-only log box in a frame that the
 * toolkit owns and deletes. WxUpdaterWindow keeps only a weak reference to that frame, so each
 * call first asks frame() and does nothing once the frame has been destroyed, whether by close()
 * or by an accepted close request. Close requests from the user or the system go through the
 * onClose callback, while close() destroys the frame without asking it.
 */
#include "platform/wx/wx_updater_window.h"

#include <wx/wx.h>
#include <wx/weakref.h>

#include <initializer_list>
#include <utility>

namespace kovrel::platform {
namespace {

wxString fromUtf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

class WxUpdaterWindow::Frame final : public wxFrame {
public:
    Frame(const UpdaterWindowTexts& texts, std::function<bool(bool)> onClose)
        : wxFrame(nullptr, wxID_ANY, fromUtf8(texts.caption), wxDefaultPosition, wxSize(560, 300)),
          onClose_(std::move(onClose)) {
        auto* panel = new wxPanel(this);
        // Five columns with 12 pixels between columns and 6 between rows: five headings fill the
        // first row, and the five cells added next form the second.
        auto* grid = new wxFlexGridSizer(5, wxSize(12, 6));
        for (std::string_view caption : texts.columnCaptions)
            grid->Add(new wxStaticText(panel, wxID_ANY, fromUtf8(caption)));
        title = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(140, -1));
        size = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(80, -1));
        // A range of 100 lets setProgress pass the percentage straight through as the gauge's
        // value.
        progress = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxSize(120, 16));
        speed = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(90, -1));
        status = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(80, -1));
        for (wxWindow* cell : std::initializer_list<wxWindow*>{title, size, progress, speed, status})
            grid->Add(cell, 0, wxALIGN_CENTER_VERTICAL);
        log = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY,
                             wxDefaultValidator, fromUtf8(texts.logBoxName));
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(grid, 0, wxALL, 8);
        column->Add(log, 1, wxEXPAND | wxALL, 8);
        panel->SetSizer(column);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            // onClose_ is asked even when the request cannot be vetoed, but then its answer is
            // ignored and the frame is destroyed anyway; only a vetoable request that onClose_
            // refuses keeps the window.
            if (onClose_(event.CanVeto()) || !event.CanVeto()) {
                Destroy();
            } else {
                event.Veto();
            }
        });
    }

    wxStaticText* title;
    wxStaticText* size;
    wxGauge* progress;
    wxStaticText* speed;
    wxStaticText* status;
    wxTextCtrl* log;

private:
    std::function<bool(bool)> onClose_;
};

struct WxUpdaterWindow::Handle {
    // wxWeakRef resets itself to null when the toolkit destroys the frame, so frame() then returns
    // nullptr.
    wxWeakRef<Frame> frame;
};

WxUpdaterWindow::WxUpdaterWindow(const UpdaterWindowTexts& texts, std::function<bool(bool canVeto)> onClose)
    : handle_(std::make_unique<Handle>()) {
    handle_->frame = new Frame(texts, std::move(onClose));
}

WxUpdaterWindow::~WxUpdaterWindow() = default;

WxUpdaterWindow::Frame* WxUpdaterWindow::frame() const { return handle_->frame.get(); }

void WxUpdaterWindow::showTitle(std::string_view title) {
    if (Frame* f = frame()) f->title->SetLabel(fromUtf8(title));
}
void WxUpdaterWindow::showSize(std::string_view size) {
    if (Frame* f = frame()) f->size->SetLabel(fromUtf8(size));
}
void WxUpdaterWindow::showProgressBar(bool visible) {
    if (Frame* f = frame()) f->progress->Show(visible);
}
void WxUpdaterWindow::setProgress(int percent) {
    if (Frame* f = frame()) f->progress->SetValue(percent);
}
void WxUpdaterWindow::showSpeed(std::string_view speed) {
    if (Frame* f = frame()) f->speed->SetLabel(fromUtf8(speed));
}
void WxUpdaterWindow::showStatus(bool visible, std::string_view text) {
    if (Frame* f = frame()) {
        f->status->SetLabel(fromUtf8(text));
        f->status->Show(visible);
    }
}
void WxUpdaterWindow::appendLog(std::string_view text) {
    if (Frame* f = frame()) f->log->AppendText(fromUtf8(text));
}
// Runs pending events on the application object rather than the frame, so it still works after the
// frame is gone.
void WxUpdaterWindow::processPendingEvents() { wxTheApp->Yield(true); }
void WxUpdaterWindow::callAfter(std::function<void()> work) {
    // If the frame is already gone, the work is never queued.
    if (Frame* f = frame()) f->CallAfter(std::move(work));
}
void WxUpdaterWindow::show() {
    if (Frame* f = frame()) {
        f->Centre();
        f->Show();
    }
}
void WxUpdaterWindow::close() {
    // Destroys the frame without calling onClose_, so nothing can veto this close.
    if (Frame* f = frame()) f->Destroy();
}

}  // namespace kovrel::platform
