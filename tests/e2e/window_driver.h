// Drives the real Kovrel program from outside: starts it in a fresh folder with its own
// runtime and data folders, finds its window with xdotool, types and clicks through the X
// server, and reads the window's state from the program's test dump (KOVREL_TEST_DUMP, see
// platform/wx/test_dump.h).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/test_display.h"
#include "tests/support/wait_for.h"
#include "window_design/main_window_design.h"

namespace kovrel::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

// Runs a command, returns its standard output.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

using testing::waitFor;

// One reading of the program's dump file.
struct WindowState {
    int number = 0;
    std::string caption;
    int width = 0, height = 0;
    std::map<std::string, std::string, std::less<>> texts;
    std::map<std::string, bool, std::less<>> checked;
    std::map<std::string, std::string, std::less<>> fonts;  // "name size"
    int rowCount = 0;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::pair<std::string, std::string>> messages;  // title, text
    std::pair<std::string, std::string> openBox;                // empty when none is open
    std::string menu;                                           // the open popup menu, if any
    int menuLevels = 0;                                         // its open levels: 1, 2 with a submenu
    std::string menuItem;                                       // its highlighted item
    std::string focus;                                          // the control with the keyboard focus

    // A control's entry by its name in window_design/control_names.h; throws like map::at
    // when the dump lacks it.
    const std::string& text(std::string_view control) const { return entry(texts, control); }
    bool isChecked(std::string_view control) const { return entry(checked, control); }
    const std::string& font(std::string_view control) const { return entry(fonts, control); }

private:
    template <class Map>
    static const typename Map::mapped_type& entry(const Map& map, std::string_view control) {
        const auto it = map.find(control);
        if (it == map.end()) throw std::out_of_range(std::string(control) + " is not in the dump");
        return it->second;
    }
};

inline std::string unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out.push_back(field[i]);
            continue;
        }
        const char c = field[++i];
        out.push_back(c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c);
    }
    return out;
}

inline WindowState parseDump(const std::string& content) {
    WindowState state;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        size_t at = 0;
        for (;;) {
            const size_t tab = line.find('\t', at);
            f.push_back(unescape(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        const std::string& kind = f[0];
        if (kind == "dump" && f.size() > 1) state.number = std::atoi(f[1].c_str());
        else if (kind == "window" && f.size() > 3) {
            state.caption = f[1];
            state.width = std::atoi(f[2].c_str());
            state.height = std::atoi(f[3].c_str());
        } else if (kind == "text" && f.size() > 2) state.texts[f[1]] = f[2];
        else if (kind == "checked" && f.size() > 2) state.checked[f[1]] = f[2] == "1";
        else if (kind == "font" && f.size() > 3) state.fonts[f[1]] = f[2] + " " + f[3];
        else if (kind == "rows" && f.size() > 2) state.rowCount = std::atoi(f[2].c_str());
        else if (kind == "row" && f.size() > 1) state.rows.emplace_back(f.begin() + 2, f.end());
        else if (kind == "message" && f.size() > 2) state.messages.emplace_back(f[1], f[2]);
        else if (kind == "open" && f.size() > 2) state.openBox = {f[1], f[2]};
        else if (kind == "focus" && f.size() > 1) state.focus = f[1];
        else if (kind == "menu" && f.size() > 2) {
            state.menu = f[1];
            state.menuLevels = std::atoi(f[2].c_str());
            if (f.size() > 3) state.menuItem = f[3];
        }
    }
    return state;
}

// The clipboard's text once it is `expected`, or as it is when the wait ends.
inline std::string clipboardOnceItIs(const std::string& expected) {
    std::string clipboard;
    waitFor([&] {
        clipboard = run("timeout 5 xclip -selection clipboard -o 2>/dev/null");
        return clipboard == expected;
    });
    return clipboard;
}

// Sends the close request a window manager sends for the close box.
inline bool requestClose(unsigned long window) {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
    XFlush(x);
    XCloseDisplay(x);
    return sent;
}

// A started Kovrel in its own folders: app/ (the executable), run/ (the working folder),
// data/ (XDG_DATA_HOME, the per-user system folder), xdg/ (XDG_RUNTIME_DIR, the
// single-instance lock) and tmp/ (TMPDIR).
class KovrelProcess {
public:
    // `root` is shared by the instances that must see each other (second start).
    // `environment` overrides the variables set here, after they are set.
    KovrelProcess(const fs::path& root, const fs::path& executable, const std::string& dumpName = "dump",
                  const std::map<std::string, std::string>& environment = {})
        : root_(root), dump_(root / dumpName) {
        for (const char* dir : {"app", "run", "data", "xdg", "tmp"}) fs::create_directories(root / dir);
        const fs::path copy = root / "app" / executable.filename();
        if (!fs::exists(copy)) fs::copy_file(executable, copy);
        fs::remove(dump_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::chdir((root / "run").c_str());
            ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (root / "xdg").c_str(), 1);
            ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
            ::setenv("KOVREL_TEST_DUMP", dump_.c_str(), 1);
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            const int null = ::open("/dev/null", O_RDWR);
            const int log = ::open((root / (dumpName + ".stderr")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null, 1);
            ::dup2(log >= 0 ? log : null, 2);
            ::execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~KovrelProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    bool running() {
        if (exited_) return false;
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }
    bool waitExit(std::chrono::milliseconds timeout = 10s) {
        return waitFor([this] { return !running(); }, timeout);
    }
    int exitCode() const { return exitCode_; }

    // For failure messages: whether it runs, and its last dump.
    std::string describe() {
        std::string out = running() ? "running" : "ended with " + std::to_string(exitCode_);
        std::ifstream in(dump_);
        std::stringstream content;
        content << in.rdbuf();
        std::ifstream err(dump_.string() + ".stderr");
        std::stringstream errors;
        errors << err.rdbuf();
        return out + "; dump:\n" + content.str() + "\nstandard error:\n" + errors.str();
    }

    // The visible top-level window whose title starts with `titlePrefix` (a regular expression).
    unsigned long findWindow(const std::string& titleRegex, std::chrono::milliseconds timeout = 10s) {
        unsigned long window = 0;
        waitFor(
            [&] {
                const std::string out = run("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " --name " +
                                            shellQuote(titleRegex) + " 2>/dev/null");
                window = std::strtoul(out.c_str(), nullptr, 10);
                return window != 0 || !running();
            },
            timeout);
        return window;
    }

    // Asks for a dump and waits until a newer one than the last seen is written.
    WindowState state() {
        const int before = last_.number;
        ::kill(pid_, SIGUSR1);
        waitFor([&] {
            std::ifstream in(dump_);
            std::stringstream content;
            content << in.rdbuf();
            WindowState read = parseDump(content.str());
            if (read.number <= before) return false;
            last_ = std::move(read);
            return true;
        });
        return last_;
    }
    // Waits until the dump satisfies `done`.
    bool waitState(const std::function<bool(const WindowState&)>& done, std::chrono::milliseconds timeout = 15s) {
        return waitFor([&] { return done(state()); }, timeout);
    }

    // Moves the pointer to the centre of a control of the design and clicks it.
    void click(unsigned long window, std::string_view control) {
        const design::ControlDesign* c = design::findControl(control);
        if (!c) return;
        const design::Point at = design::windowPosition(*c);
        focus(window);
        run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(at.x + c->width / 2) + " " +
            std::to_string(at.y + c->height / 2) + " click 1");
    }
    // Types into a control after clicking into it; synthetic events to a window are ignored
    // by GTK, so the keys go to the focused window.
    void type(unsigned long window, std::string_view control, const std::string& text) {
        click(window, control);
        waitState([&](const WindowState& s) { return s.focus == control; }, 3s);
        run("xdotool type --delay 15 " + shellQuote(text));
    }
    // Types the text into an edit box until the box holds exactly it: under load the first
    // keys can arrive before the box has the focus.
    bool enter(unsigned long window, std::string_view control, const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            type(window, control, text);
            const std::string name(control);
            if (waitState([&](const WindowState& s) { return s.texts.count(name) && s.texts.at(name) == text; }, 3s))
                return true;
            click(window, control);
            run("xdotool key ctrl+a BackSpace");
        }
        return false;
    }
    void focus(unsigned long window) { run("xdotool windowfocus --sync " + std::to_string(window) + " 2>/dev/null"); }
    // Right-clicks at a point of the window, then walks the popup menu with the keyboard: Down
    // or Up, by the item's place in the menu's design, until each caption of `path` is
    // highlighted, Right into a submenu, Return on the last. Every key waits for the dump to
    // show the previous one's effect; a key whose effect comes late is corrected by the next.
    bool chooseMenuItem(unsigned long window, int x, int y, const std::vector<std::string>& path) {
        if (!openMenu(window, x, y)) return false;
        const std::string menu = last_.menu;
        for (size_t level = 0; level < path.size(); ++level) {
            const int open = static_cast<int>(level) + 1;
            const std::vector<std::string> items = menuLevelItems(menu, level == 0 ? "" : path[level - 1]);
            const auto place = [&](const std::string& caption) {
                for (size_t i = 0; i < items.size(); ++i) {
                    if (items[i] == caption) return static_cast<int>(i);
                }
                return -1;
            };
            const int target = place(path[level]);
            if (target < 0) return false;
            const auto there = [&](const WindowState& s) { return s.menuLevels == open && s.menuItem == path[level]; };
            for (int presses = 0; presses < 3 * static_cast<int>(items.size()) && !there(state()); ++presses) {
                if (last_.menuLevels != open) return false;
                const std::string before = last_.menuItem;
                const int at = place(before);
                run(at >= 0 && at > target ? "xdotool key Up" : "xdotool key Down");
                waitState([&](const WindowState& s) { return s.menuItem != before; }, 3s);
            }
            if (!there(last_)) return false;
            const bool chosen = level + 1 == path.size();
            run(chosen ? "xdotool key Return" : "xdotool key Right");
            if (!waitState([&](const WindowState& s) { return s.menuLevels == (chosen ? 0 : open + 1); }, 5s))
                return false;
        }
        return true;
    }
    void key(unsigned long window, const std::string& keys) {
        focus(window);
        run("xdotool key " + keys);
    }
    std::string geometry(unsigned long window) {
        const std::string out = run("xdotool getwindowgeometry " + std::to_string(window));
        const size_t at = out.find("Geometry: ");
        if (at == std::string::npos) return {};
        return out.substr(at + 10, out.find('\n', at) - at - 10);
    }

private:
    // Right-clicks until a menu is open: a click that reaches the display while it still hands
    // the pointer back from the last menu is lost, and nothing opens then.
    bool openMenu(unsigned long window, int x, int y) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            focus(window);
            run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                std::to_string(y) + " click 3");
            if (waitState([](const WindowState& s) { return s.menuLevels == 1; }, 5s)) return true;
            if (last_.menuLevels != 0) return false;
        }
        return false;
    }
    // The captions of one level of a menu (its top items, or a submenu's), in order, without
    // separators, which the keys pass over.
    static std::vector<std::string> menuLevelItems(std::string_view menu, std::string_view parent) {
        std::vector<std::string> items;
        for (const design::MenuItemDesign& item : design::menuItems()) {
            if (item.menu == menu && item.parent == parent && item.kind != design::MenuItemKind::Separator)
                items.emplace_back(item.caption);
        }
        return items;
    }

    fs::path root_;
    fs::path dump_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    WindowState last_;
};

// Starts Kovrel and waits for its main window. Now and then the toolkit fails to start under
// the test display (GTK reports it on standard error and the process ends before any window);
// that start alone is repeated, at most twice, saying so on standard error with the failed
// run's output, which also stays beside the dump as <dump>.stderr.failed<n>.
inline std::unique_ptr<KovrelProcess> startKovrel(const fs::path& root, const fs::path& executable,
                                                  unsigned long& window, const std::string& dumpName = "dump",
                                                  const std::map<std::string, std::string>& environment = {}) {
    static constexpr const char* kToolkitStartFailures[] = {"Unable to initialize GTK+", "cannot open display",
                                                            "Gdk-ERROR", "Gtk-CRITICAL"};
    for (int attempt = 1;; ++attempt) {
        auto process = std::make_unique<KovrelProcess>(root, executable, dumpName, environment);
        window = process->findWindow("^Kovrel", 20s);
        if (window != 0 || process->running() || attempt == 3) return process;
        const fs::path errors = root / (dumpName + ".stderr");
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        const std::string output = text.str();
        const char* failure = nullptr;
        for (const char* known : kToolkitStartFailures) {
            if (output.find(known) != std::string::npos) failure = known;
        }
        if (!failure) return process;
        const fs::path kept = root / (dumpName + ".stderr.failed" + std::to_string(attempt));
        fs::copy_file(errors, kept, fs::copy_options::overwrite_existing);
        std::fprintf(
            stderr,
            "startKovrel: start %d ended with %d before its window (\"%s\"); starting again. Its output (%s):\n%s\n",
            attempt, process->exitCode(), failure, kept.c_str(), output.c_str());
    }
}

}  // namespace kovrel::e2e
