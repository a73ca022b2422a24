// A test hook: with QK_TEXT_REPORT naming a file, the program keeps in that
// file what it shows, so that tests of the running program can read every
// text on the screen and find where to click.
//
// The file is rewritten (whole, by renaming) whenever what is shown changes:
//     modal <open modal dialogs>
//     modified <open documents with changes not saved>
//     command <wx id> <program id or -1> <running|done> <count of commands>
//     <kind>\t<x>\t<y>\t<w>\t<h>\t<enabled 0/1>\t<text>[\t<command>]
// one line per text of every shown top-level window, of the modal dialogs
// (message boxes and file dialogs too) and of the open menus, with its place
// on the screen where it has one (else 0 0 0 0); a menu item's line ends with
// its command's program id (-1 when it has none). Kinds: title, name (the
// title of a window without a caption, which shows nowhere), label, tip,
// item, page, selected (the page shown), tool, status, column, cell, menu (a
// menu bar's title), menuitem, message, button, value. Tabs and line ends in
// a text are written \t and \n.
// "<file>.seen" gathers every such line once, with the title of its window
// in front ("<window title>\t<line>"), over the whole run.
//
// A command is "done" once the program is back in its main loop with no
// modal dialog and no event waiting.
#pragma once

namespace qk::app {

// Starts the report when the environment asks for it; nothing otherwise.
void StartTextReport();
// Ends it (before the application's windows and loop go).
void StopTextReport();

}  // namespace qk::app
