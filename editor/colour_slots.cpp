/*
 * Builds, at compile time, the table of the twelve editor colour slots by scanning the window
 * design's control list for the picker and label that carry each slot number. The rows are listed
 * in slot order, so a row's index is its slot minus one, and both accessors rely on that. A
 * static_assert stops the build if any slot lacks a picker or a label.
 */
#include "editor/colour_slots.h"

#include "window_design/main_window_design.h"

namespace kovrel::editor {
namespace {

// The picker and the label of a slot are the design's controls of that slot number.
constexpr ColourSlot fromDesign(int slot, std::string_view colours) {
    // When the design has no matching control, the name and caption views stay empty and the
    // colour stays zero.
    ColourSlot row{slot, {}, {}, {}, 0, colours};
    for (const design::ControlDesign& control : design::kMainWindowControls) {
        // If two controls of one kind share a slot, the later one overwrites the earlier.
        if (control.slot != slot) continue;
        if (control.kind == design::ControlKind::ColourPicker) {
            row.picker = control.name;
            row.defaultColour = control.colour;
        } else if (control.kind == design::ControlKind::Label) {
            row.label = control.name;
            row.labelCaption = control.caption;
        }
    }
    return row;
}

}  // namespace

// clang-format off
constexpr std::array<ColourSlot, kSlotCount> kColourSlotRows = {{
    //          slot  what it colours
    fromDesign(  1,   "foreground of style 7 (keyword set 1: registers)"),
    fromDesign(  2,   "foreground of style 6 (keyword set 0: instructions)"),
    fromDesign(  3,   "foreground of style 10 (keyword set 4: calls and jumps)"),
    fromDesign(  4,   "foreground of style 4 (operators)"),
    fromDesign(  5,   "foreground of style 2 (numbers)"),
    fromDesign(  6,   "background of styles 0 2 4 5 6 7 8 10 32; foreground of style 0"),
    fromDesign(  7,   "foreground of style 5 (words in no keyword set)"),
    fromDesign(  8,   "background of style 33 (line-number margin)"),
    fromDesign(  9,   "foreground of style 33 (line numbers)"),
    fromDesign( 10,   "foreground of selected text"),
    fromDesign( 11,   "background of selected text"),
    fromDesign( 12,   "caret colour"),
}};
// clang-format on

// Every slot finds its picker and its label in the design.
static_assert([] {
    // This runs during compilation, so a slot number missing from the design fails the build
    // instead of giving a blank control name.
    for (const ColourSlot& row : kColourSlotRows) {
        if (row.picker.empty() || row.label.empty()) return false;
    }
    return true;
}());

const std::array<ColourSlot, kSlotCount> kColourSlots = kColourSlotRows;

std::string_view slotPicker(int slot) {
    // For example, slot 12 reads index 11, while slot 0 or 13 gives an empty view.
    if (slot < 1 || slot > kSlotCount) return {};
    return kColourSlots[slot - 1].picker;
}

uint32_t slotDefaultColour(int slot) {
    if (slot < 1 || slot > kSlotCount) return 0;
    return kColourSlots[slot - 1].defaultColour;
}

}  // namespace kovrel::editor
