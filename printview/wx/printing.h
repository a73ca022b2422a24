// Printing the print-layout view's pages: the print dialog and print preview
// of the desktop (through wxPrintout), and the page set-up. The song is laid
// out again for the printer's own page (its size and resolution), so the
// printer prints what it lays out; when that gives another page count than
// the view's, the preview says so.
#pragma once

#include <wx/string.h>

#include "printview/core/staffprnlogic.h"

class wxWindow;

namespace orvedal {

// The printable page of the print settings in force: their paper (A4 until
// the page set-up chose another) at 600 dots per inch.
PageDevice CurrentPrinterPage();
// The page set-up dialog; true when the user chose a paper.
bool RunPageSetup(wxWindow* parent);
// The preview's line when the printer's page count differs from the view's
// (empty when they agree).
wxString PrinterPagesNote(int screenPages, int printerPages);
// Prints the pages through the print dialog, or shows them in the preview.
void PrintPages(StaffPrnLogic& logic, const wxString& title, bool preview, wxWindow* parent);

}  // namespace orvedal
