/*
 * Decides what a key does in a list or grid, and where a moving key puts the current index.
 * command only classifies the key and its modifiers. A caller that gets Move or Extend then asks
 * target with the view's count, columns and page rows. Neither keeps any state.
 */
#include "common/listcursor.h"

#include <algorithm>

namespace {

// These are exactly the keys target answers for; command sends them to Move or Extend.
bool moving(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

ListCursor::Command ListCursor::command(int key, int modifiers) {
    // The keypad flag only says where the key sits.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    const bool ctrlOnly = mods == Qt::ControlModifier;
    if (moving(key)) {
        // Ctrl+Home and Ctrl+End are the document-wide forms; Alt+Up belongs to the page.
        const auto plain = mods & ~Qt::ControlModifier;
        // Control is dropped for these keys, so Ctrl+Down moves like Down and Ctrl+Shift+End
        // extends. Alt or Meta in any mix gives None.
        if (plain == Qt::NoModifier) return Move;
        if (plain == Qt::ShiftModifier) return Extend;
        return None;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mods == Qt::NoModifier ? Open : None;
    case Qt::Key_Space:
        // Ctrl+Space toggles as well; Shift+Space does nothing.
        return mods == Qt::NoModifier || ctrlOnly ? Toggle : None;
    case Qt::Key_Menu:
        return mods == Qt::NoModifier ? Menu : None;
    case Qt::Key_F10:
        return mods == Qt::ShiftModifier ? Menu : None;
    case Qt::Key_A:
        return ctrlOnly ? SelectAll : None;
    default:
        return None;
    }
}

int ListCursor::target(int key, int current, int count, int columns, int pageRows) {
    if (count <= 0) return -1;
    columns = std::max(1, columns);
    if (columns == 1 && (key == Qt::Key_Left || key == Qt::Key_Right)) return -1;
    if (current < 0 || current >= count) return 0;
    const int last = count - 1;
    const int page = std::max(1, pageRows) * columns;
    switch (key) {
    case Qt::Key_Left:
        return std::max(0, current - 1);
    case Qt::Key_Right:
        return std::min(last, current + 1);
    case Qt::Key_Up:
        return current >= columns ? current - columns : current;
    case Qt::Key_Down:
        // Into a shorter last row: its last item.
        if (current + columns <= last) return current + columns;
        // With 7 items in 3 columns (last 6, in row 2), Down from 4 or 5 goes to 6, and from 6 it
        // stays.
        return current / columns < last / columns ? last : current;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return last;
    case Qt::Key_PageUp:
        // Near the top it keeps the column in the first row: 3 columns and 2 page rows make a page
        // of 6, so from 4 it goes to 1.
        return current - page >= 0 ? current - page : current % columns;
    case Qt::Key_PageDown: {
        if (current + page <= last) return current + page;
        // The same column in the last row, or the last item when that row is short of it.
        const int lastRowStart = last - last % columns;
        return std::min(last, lastRowStart + current % columns);
    }
    default:
        return -1;
    }
}
