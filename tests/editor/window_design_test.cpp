// The editor's slot table and names against the window design the frame is built from.
#include <gtest/gtest.h>

#include <string_view>

#include "window_design/main_window_design.h"
#include "editor/code_editor.h"
#include "editor/colour_slots.h"

namespace kovrel::editor {
namespace {

using design::findControl;

// Checks every entry of kColourSlots against the design: its picker must be a colour picker
// created with the slot's default colour and placed in the group box the assertion names, and its
// label must carry the slot's caption.
TEST(WindowDesign, EverySlotHasItsPickerAndLabel) {
    for (const ColourSlot& slot : kColourSlots) {
        const design::ControlDesign* picker = findControl(slot.picker);
        // ASSERT rather than EXPECT, so a missing picker ends the test before the lines below
        // dereference the null pointer.
        ASSERT_NE(picker, nullptr) << "slot " << slot.slot << " picker " << slot.picker;
        EXPECT_EQ(picker->kind, design::ControlKind::ColourPicker) << slot.picker;
        EXPECT_EQ(picker->colour, slot.defaultColour) << slot.picker << ": created with another colour";
        EXPECT_EQ(picker->parent, "分组框1") << slot.picker;

        const design::ControlDesign* label = findControl(slot.label);
        ASSERT_NE(label, nullptr) << "slot " << slot.slot << " label " << slot.label;
        EXPECT_EQ(label->kind, design::ControlKind::Label) << slot.label;
        EXPECT_EQ(label->caption, slot.labelCaption) << slot.label;
        // A label sits right above its picker.
        EXPECT_EQ(label->left, picker->left) << slot.label;
        EXPECT_LT(label->top, picker->top) << slot.label;
        // Allows a gap of 1 to 14: a picker at top 40 passes with its label's top anywhere from 26
        // to 39.
        EXPECT_LE(picker->top - label->top, 14) << slot.label;
    }
}

TEST(WindowDesign, EditorChooserAndFontButton) {
    struct Case {
        std::string_view name;
        design::ControlKind kind;
    };
    // To check another control, add one row with its design name and expected kind.
    const Case cases[] = {
        // clang-format off
        // name              kind
        {design::kCodeEditor,    design::ControlKind::CodeEditor },
        {design::kFontChooser,   design::ControlKind::FontChooser},
        {design::kFontButton,    design::ControlKind::Button     },
        // clang-format on
    };
    for (const Case& c : cases) {
        const design::ControlDesign* control = findControl(c.name);
        // Stops the test at a missing control before the kind check dereferences null.
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->kind, c.kind) << c.name;
    }
}

}  // namespace
}  // namespace kovrel::editor
