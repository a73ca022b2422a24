// The resources of resources.h as wx objects, for windows and dialogs.
#pragma once

#include <filesystem>

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/string.h>

namespace qk {

// A string by id (resources.h LoadString) as a wxString.
wxString LoadWxString(int id);

// A bitmap by id for the active language; an invalid bitmap when there is none
// or the file cannot be read.
wxBitmap LoadResourceBitmap(int id);
// A bitmap file as a wxBitmap (PNG).
wxBitmap LoadBitmapFile(const std::filesystem::path& file);

// An icon by id with every size the resources give; an empty bundle when none.
wxBitmapBundle LoadResourceIcon(int id);

}  // namespace qk
