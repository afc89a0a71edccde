// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/DialogTemplates.h"

#include <array>

#include "res/StringTable.h"

namespace res {
namespace {

constexpr std::array<ControlTemplate, 4> kAboutControls = {{
    {IDC_STATIC, ControlKind::Icon, "", 11, 17, 20, 20, 0, IDR_MAINFRAME},
    {IDC_STATIC, ControlKind::Static, "Tollvane Version 1.0", 40, 10, 119, 8, kNoPrefix | kGroup},
    {IDC_STATIC, ControlKind::Static, "Finds the Quenlith server location", 40, 25, 119, 8, kGroup},
    {IDC_OK, ControlKind::DefaultPushButton, "OK", 178, 7, 50, 14, kGroup | kTabStop},
}};

constexpr std::array<ControlTemplate, 12> kLocatorControls = {{
    {IDC_SEARCH, ControlKind::PushButton, "Search", 253, 49, 50, 14, kTabStop},
    {IDC_LOCATION, ControlKind::Edit, "", 18, 143, 225, 16, kBorder | kAutoHorizontalScroll | kTabStop},
    {IDC_BROWSE, ControlKind::PushButton, "Browse", 253, 144, 50, 14, kTabStop},
    {IDC_OK, ControlKind::DefaultPushButton, "OK", 195, 178, 50, 14, kTabStop},
    {IDC_CANCEL, ControlKind::PushButton, "Cancel", 253, 178, 50, 14, kTabStop},
    {IDC_LIST_LABEL, ControlKind::Static, "The current server location is:", 18, 35, 288, 10, kGroup},
    {IDC_LOCATION_LABEL, ControlKind::Static, "Server name and share point:", 18, 128, 280, 12, kGroup},
    {IDC_RESULTS, ControlKind::ListBox, "", 18, 49, 225, 62,
     kSorted | kNotify | kBorder | kVerticalScroll | kNoIntegralHeight | kTabStop},
    {IDC_STATUS, ControlKind::Static, "", 18, 164, 287, 11, kGroup},
    {IDC_STOP, ControlKind::PushButton, "Stop", 253, 68, 50, 14, kDisabled | kTabStop},
    {IDC_ANIMATE, ControlKind::Animation, "Animate1", 258, 87, 41, 31, kTransparent | kAutoPlay | kTabStop},
    {IDC_INSTRUCTIONS, ControlKind::Static, "", 18, 7, 278, 27, kGroup, IDS_IDLE},
}};

// Labels stand before their fields, so that each field follows its label in the tab order and the
// label's mnemonic reaches it.
constexpr std::array<ControlTemplate, 11> kPasswordControls = {{
    {IDC_PASSWORD_PROMPT, ControlKind::Static, "", 7, 7, 216, 18, kGroup},
    {IDC_PASSWORD_REASON, ControlKind::Static, "", 7, 27, 216, 10, kGroup},
    {IDC_USER_LABEL, ControlKind::Static, "&User name:", 7, 43, 60, 8, kGroup},
    {IDC_USER, ControlKind::Edit, "", 70, 41, 153, 13, kBorder | kAutoHorizontalScroll | kTabStop},
    {IDC_PASSWORD_LABEL, ControlKind::Static, "&Password:", 7, 60, 60, 8, kGroup},
    {IDC_PASSWORD, ControlKind::Edit, "", 70, 58, 153, 13,
     kBorder | kAutoHorizontalScroll | kTabStop | kPassword},
    {IDC_DOMAIN_LABEL, ControlKind::Static, "&Domain:", 7, 77, 60, 8, kGroup},
    {IDC_DOMAIN, ControlKind::Edit, "", 70, 75, 153, 13, kBorder | kAutoHorizontalScroll | kTabStop},
    {IDC_REMEMBER, ControlKind::CheckBox, "&Remember in the keyring", 70, 93, 153, 10, kTabStop},
    {IDC_OK, ControlKind::DefaultPushButton, "OK", 119, 110, 50, 14, kTabStop},
    {IDC_CANCEL, ControlKind::PushButton, "Cancel", 173, 110, 50, 14, kTabStop},
}};

constexpr std::array<DialogTemplate, 3> kTemplates = {{
    {IDD_ABOUTBOX, "About Tollvane", 235, 55, "MS Sans Serif", 8,
     kPopup | kCaption | kSystemMenu | kModalFrame, kAboutControls},
    {IDD_LOCATOR_DIALOG, "Tollvane", 320, 200, "MS Sans Serif", 8,
     kVisible | kPopup | kCaption | kSystemMenu | kModalFrame | kApplicationWindow, kLocatorControls},
    {IDD_PASSWORD, "Password Needed", 230, 131, "MS Sans Serif", 8, kPopup | kCaption | kModalFrame,
     kPasswordControls},
}};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate& dialog : kTemplates)
    if (dialog.id == id) return &dialog;
  return nullptr;
}

}  // namespace res
