#pragma once

// The button layout window's list entries and panel pages, shared by its parts.

namespace corvanta {

constexpr int kDisabledEntry = -1;  // "Button Disabled" in the type lists
constexpr int kPanelHint = 0;       // pages of the two panels
constexpr int kPanelControls = 1;
constexpr int kPanelNotice = 2;

}  // namespace corvanta
