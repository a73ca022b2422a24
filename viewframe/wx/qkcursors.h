// The program's cursor table as the views reach it. The program loads its
// cursors once at start-up (its resource pictures 309-316, 347 and 348, and
// the system's arrow, cross and sizing cursors) and hands the table to the
// framework; a view asks for a cursor by its resource id, or for a system
// cursor by its wxStockCursor. Without a table (a view in a test of its own)
// the program's cursors are the arrow.
#pragma once

#include <functional>

#include <wx/cursor.h>

// The program's table: a cursor by id (the arrow for an id it does not have).
// Given by the program as it starts; an empty function takes it away again.
void QkSetCursorTable(std::function<wxCursor(int id)> table);
// A cursor of the program's table by its resource id, or a system cursor by
// its wxStockCursor (ids below 300).
wxCursor QkCursor(int id);
