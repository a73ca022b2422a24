/*
 * Turns resources looked up by id into wx objects: strings converted from UTF-8, PNG files loaded
 * as bitmaps, and an icon's size files gathered into one bundle.
 */
#include "platform/ui/wxresources.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/vector.h>

#include "platform/ui/resources.h"
#include "platform/ui/uitext.h"

namespace qk {

wxString LoadWxString(int id) { return Wx(LoadString(id)); }

wxBitmap LoadBitmapFile(const std::filesystem::path& file) {
    if (file.empty())
        return wxBitmap();
    // The PNG handler is registered on first need, so loading works even where the image handlers
    // were never all initialised.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // Silences wx's logging while it is in scope, so an unreadable file only gives an invalid
    // bitmap.
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(wxString(file.string()), wxBITMAP_TYPE_PNG))
        return wxBitmap();
    return wxBitmap(image);
}

wxBitmap LoadResourceBitmap(int id) { return LoadBitmapFile(FindBitmapFile(id)); }

wxBitmapBundle LoadResourceIcon(int id) {
    wxVector<wxBitmap> bitmaps;
    for (const auto& file : FindIconFiles(id)) {
        wxBitmap b = LoadBitmapFile(file);
        // Files that fail to load are skipped; the bundle is empty only when none loaded.
        if (b.IsOk())
            bitmaps.push_back(b);
    }
    if (bitmaps.empty())
        return wxBitmapBundle();
    return wxBitmapBundle::FromBitmaps(bitmaps);
}

}  // namespace qk
