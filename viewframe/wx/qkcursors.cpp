/*
 * Keeps the cursor table in a function-local static; QkCursor uses it when set, otherwise maps
 * in-range stock ids, otherwise returns the arrow.
 */
#include "viewframe/wx/qkcursors.h"

#include <utility>

namespace {

// Set and read on the user-interface thread only.
std::function<wxCursor(int)>& Table() {
    static std::function<wxCursor(int)> table;
    return table;
}

}  // namespace

void QkSetCursorTable(std::function<wxCursor(int id)> table) { Table() = std::move(table); }

wxCursor QkCursor(int id) {
    if (Table()) return Table()(id);
    if (id > wxCURSOR_NONE && id < wxCURSOR_MAX) return wxCursor(static_cast<wxStockCursor>(id));
    return wxCursor(wxCURSOR_ARROW);
}
