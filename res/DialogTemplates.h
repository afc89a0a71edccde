// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <span>

// The program's dialog templates as plain data: what each dialog holds, where, and with which
// styles, in dialog units. The user interface turns a template into widgets; nothing here
// knows about the widget toolkit.
namespace res {

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_LOCATOR_DIALOG = 102;
constexpr int IDD_PASSWORD = 103;

constexpr int IDC_STATIC = -1;
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;
constexpr int IDC_STOP = 1000;
constexpr int IDC_SEARCH = 1001;
constexpr int IDC_LOCATION = 1003;
constexpr int IDC_LIST_LABEL = 1004;
constexpr int IDC_ANIMATE = 1005;
constexpr int IDC_LOCATION_LABEL = 1006;
constexpr int IDC_RESULTS = 1007;
constexpr int IDC_INSTRUCTIONS = 1008;
constexpr int IDC_BROWSE = 1009;
constexpr int IDC_STATUS = 1010;
// The password prompt.
constexpr int IDC_PASSWORD_PROMPT = 1020;
constexpr int IDC_PASSWORD_REASON = 1021;
constexpr int IDC_USER_LABEL = 1022;
constexpr int IDC_USER = 1023;
constexpr int IDC_PASSWORD_LABEL = 1024;
constexpr int IDC_PASSWORD = 1025;
constexpr int IDC_DOMAIN_LABEL = 1026;
constexpr int IDC_DOMAIN = 1027;
constexpr int IDC_REMEMBER = 1028;

constexpr int IDR_MAINFRAME = 128;  // the program icon
constexpr int IDR_SEARCH_CLIP = 1200;

enum class ControlKind { PushButton, DefaultPushButton, Edit, Static, ListBox, Animation, Icon, CheckBox };

enum ControlStyle : unsigned {
  kTabStop = 1u << 0,
  kGroup = 1u << 1,
  kDisabled = 1u << 2,
  kBorder = 1u << 3,
  kAutoHorizontalScroll = 1u << 4,
  kSorted = 1u << 5,
  kNotify = 1u << 6,
  kVerticalScroll = 1u << 7,
  kNoIntegralHeight = 1u << 8,
  kTransparent = 1u << 9,
  kAutoPlay = 1u << 10,
  kNoPrefix = 1u << 11,
  // An edit whose text is shown as bullets and cannot be copied out.
  kPassword = 1u << 12,
};

enum DialogStyle : unsigned {
  kVisible = 1u << 0,
  kPopup = 1u << 1,
  kCaption = 1u << 2,
  kSystemMenu = 1u << 3,
  kModalFrame = 1u << 4,
  // Its own taskbar button.
  kApplicationWindow = 1u << 5,
  // Minimise and maximise boxes in the title bar; a dialog without them asks for neither.
  kMinimizeBox = 1u << 6,
  kMaximizeBox = 1u << 7,
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  // The template text; empty when resource names where the text or picture comes from.
  const char* text;
  int x, y, width, height;
  unsigned styles;
  // String-table id of the text (statics), or the icon resource (icons); 0: none.
  int resource = 0;
};

struct DialogTemplate {
  int id;
  const char* caption;
  int width, height;
  const char* fontName;
  int pointSize;
  unsigned styles;
  std::span<const ControlTemplate> controls;
};

// Null when no template has the id.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace res
