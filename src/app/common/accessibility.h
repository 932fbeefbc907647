#pragma once

// What Qt 6.4 leaves out of the accessibility of Qt Quick controls, filled in once for every
// screen. Call before the first window is shown.
//
// - The accessible "Press" action does nothing on Qt Quick buttons, and menu items and list
//   items made of buttons do not offer it at all; here every button, menu item and delegate
//   gets one that clicks it, as a screen reader's "activate" would.
// - A password field is announced without its name: Qt blanks the name of every field it
//   marks as a password. The field keeps its password role (Qt reads that from the echo mode)
//   and gets its name back.
// - Qt hands a screen reader the typed text of a password field; every text field here shows
//   it only what the field displays (the mask of a password).
// - A menu or sheet is announced by the `title` of the popup (a Menu's own, a property of
//   that name on other popups).
void installAccessibilityFixes();
