/*
 * Reads the design tables: finds a control by name, adds group-box origins to get window
 * positions, and tells whether a menu item opens a submenu.
 */
#include "window_design/main_window_design.h"

namespace kovrel::design {

const ControlDesign* findControl(std::string_view name) {
    for (const ControlDesign& control : kMainWindowControls) {
        if (control.name == name) return &control;
    }
    return nullptr;
}

Point windowPosition(const ControlDesign& control) {
    Point at{control.left, control.top};
    if (control.parent.empty()) return at;
    // An unknown parent leaves the own place as is; for example 标签1 (7,16) in 分组框1 (267,12) gives
    // (274,28).
    if (const ControlDesign* group = findControl(control.parent)) {
        const Point origin = windowPosition(*group);
        at.x += origin.x;
        at.y += origin.y;
    }
    return at;
}

bool opensSubmenu(std::string_view menu, std::string_view caption) {
    for (const MenuItemDesign& item : kMenuItems) {
        if (item.menu == menu && item.parent == caption) return true;
    }
    return false;
}

}  // namespace kovrel::design
