// Consistency of the window design table that both the real frame and the in-memory
// window are built from.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "window_design/main_window_design.h"

namespace kovrel::design {
namespace {

// findControl must return the table entry itself. With a duplicate name, a lookup would reach only
// one entry, so the later check against &c fails too.
TEST(MainWindowDesignTest, NamesAreUniqueAndParentsAreEarlierGroupBoxes) {
    std::set<std::string_view> seen;
    for (const ControlDesign& c : mainWindowControls()) {
        EXPECT_TRUE(seen.insert(c.name).second) << "name twice: " << c.name;
        EXPECT_EQ(findControl(c.name), &c) << c.name;
        if (c.parent.empty()) continue;
        const ControlDesign* group = findControl(c.parent);
        ASSERT_NE(group, nullptr) << c.name << " names a missing parent " << c.parent;
        EXPECT_EQ(group->kind, ControlKind::GroupBox) << c.name;
        // Being in `seen` means the group box comes earlier in the table. A builder that walks the
        // table in order therefore has each group box before its children.
        EXPECT_TRUE(seen.count(group->name)) << c.name << " comes before its group box";
    }
    // A name that is not in the table gives nullptr.
    EXPECT_EQ(findControl("没有这个控件"), nullptr);
}

// A child's left and top are relative to its group box. windowPosition adds the box's offset, so a
// box at left 10 with a child at left 5 puts the child at x 15.
TEST(MainWindowDesignTest, ChildrenFitInsideTheirGroupBoxes) {
    for (const ControlDesign& c : mainWindowControls()) {
        if (c.parent.empty()) continue;
        const ControlDesign* group = findControl(c.parent);
        ASSERT_NE(group, nullptr);
        EXPECT_LE(c.left + c.width, group->width) << c.name;
        EXPECT_LE(c.top + c.height, group->height) << c.name;
        const Point at = windowPosition(c);
        EXPECT_EQ(at.x, group->left + c.left) << c.name;
        EXPECT_EQ(at.y, group->top + c.top) << c.name;
    }
}

TEST(MainWindowDesignTest, VisibleControlsLieInsideTheStartUpWindow) {
    for (const ControlDesign& c : mainWindowControls()) {
        const Point at = windowPosition(c);
        // A hidden control is only required to start at or past kStartupWidth. Its size is not
        // checked.
        if (c.flags & kFlagHidden) {
            // The hidden button sits beyond the right edge, out of the user's reach.
            EXPECT_GE(at.x, kStartupWidth) << c.name;
            continue;
        }
        EXPECT_LE(at.x + c.width, kStartupWidth) << c.name;
        EXPECT_LE(at.y + c.height, kStartupHeight) << c.name;
    }
}

// Only a picker may have a colour, and it must fit in 24 bits. Every other kind has colour 0. The
// one checked control must be a radio button.
TEST(MainWindowDesignTest, EveryPickerHasAColourAndOneRadioStartsChecked) {
    int pickers = 0, checked = 0;
    for (const ControlDesign& c : mainWindowControls()) {
        if (c.kind == ControlKind::ColourPicker) {
            ++pickers;
            EXPECT_LE(c.colour, 0xFFFFFFu) << c.name;
        } else {
            EXPECT_EQ(c.colour, 0u) << c.name << " is no picker";
        }
        if (c.flags & kFlagChecked) {
            EXPECT_EQ(c.kind, ControlKind::RadioButton) << c.name;
            ++checked;
        }
    }
    EXPECT_EQ(pickers, 12);
    EXPECT_EQ(checked, 1);
}

// Separators have neither a caption nor a parent. Every other item's parent must be an earlier
// item of the same menu that opens a submenu.
TEST(MainWindowDesignTest, MenuItemsHangUnderEarlierItemsOfTheSameMenu) {
    std::set<std::pair<std::string_view, std::string_view>> seen;
    std::set<std::string_view> captions;
    for (const MenuItemDesign& item : menuItems()) {
        EXPECT_TRUE(item.menu == kAssemblyMenuName || item.menu == kListMenuName || item.menu == kMachineCodeMenuName)
            << item.caption;
        if (item.kind == MenuItemKind::Separator) {
            EXPECT_TRUE(item.caption.empty() && item.parent.empty());
            continue;
        }
        if (!item.parent.empty()) {
            // The key pairs the menu with the caption, so an item of the same name in another menu
            // does not count as the parent.
            EXPECT_TRUE(seen.count({item.menu, item.parent})) << item.caption << " under a later or missing item";
            EXPECT_TRUE(opensSubmenu(item.menu, item.parent)) << item.parent;
        }
        seen.insert({item.menu, item.caption});
        // Items are named by caption, so no two may share one.
        EXPECT_TRUE(captions.insert(item.caption).second) << "caption twice: " << item.caption;
    }
    // A caption that opens no submenu under the menu asked about gives false.
    EXPECT_FALSE(opensSubmenu(kAssemblyMenuName, "粘贴"));
    EXPECT_FALSE(opensSubmenu(kListMenuName, "转换大小写")) << "a submenu belongs to its own menu";
}

// The summed widths of the five columns must not exceed the list control's width.
TEST(MainWindowDesignTest, ListColumnsFitTheList) {
    const ControlDesign* list = findControl(kListView);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, ControlKind::ListView);
    int width = 0;
    for (const ColumnDesign& column : listColumns()) width += column.width;
    EXPECT_LE(width, list->width);
    EXPECT_EQ(listColumns().size(), 5u);
}

}  // namespace
}  // namespace kovrel::design
