// Printing the print-layout view's pages: the print dialog and print preview
// of the desktop (through wxPrintout), and the page set-up. Every page is
// drawn from the view's layout, scaled to the printer's page, so the printer
// prints the pages the view shows.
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
// Prints the pages through the print dialog, or shows them in the preview.
void PrintPages(StaffPrnLogic& logic, const wxString& title, bool preview, wxWindow* parent);

}  // namespace orvedal
