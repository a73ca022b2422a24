/*
 * Paints the empty client area by tiling one resource bitmap from the top-left, and keeps a
 * process-wide table of cursors keyed by resource id or stock cursor id. LoadCursorTable fills the
 * table once and hands ProgramCursor to the views through QkSetCursorTable, so the views see the
 * table only after it has run. ProgramCursor falls back to the arrow for any id missing from the
 * table.
 */
#include "app/clientarea.h"

#include <map>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "app/core/clientarea.h"
#include "platform/ui/resources.h"
#include "platform/ui/wxresources.h"
#include "viewframe/wx/qkcursors.h"

namespace {

constexpr int kTileBitmap = 135;

// A function-local static, so the map exists before its first use from any caller.
std::map<int, wxCursor>& Cursors() {
    static std::map<int, wxCursor> cursors;
    return cursors;
}

}  // namespace

CClientBackground::CClientBackground(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    tile_ = qk::LoadResourceBitmap(kTileBitmap);
    Bind(wxEVT_PAINT, &CClientBackground::OnPaint, this);
    // Repaints the whole area on each size change without erasing, since the paint handler covers
    // every pixel itself.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh(false);
        e.Skip();
    });
}

void CClientBackground::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (!tile_.IsOk()) {
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE)));
        dc.Clear();
        return;
    }
    for (const qk::app::TilePoint& p : qk::app::TileOrigins(size.x, size.y, tile_.GetWidth(), tile_.GetHeight()))
        dc.DrawBitmap(tile_, p.x, p.y);
}

void LoadCursorTable() {
    auto& cursors = Cursors();
    // The stock cursors are always added, so after one call the table is never empty and later
    // calls return here.
    if (!cursors.empty())
        return;
    for (const qk::app::CursorPicture& c : qk::app::ProgramCursorPictures()) {
        const std::filesystem::path file = qk::FindBitmapFile(c.id);
        wxImage image;
        // A picture that cannot be found or read is left out, and its id then gets the arrow.
        if (file.empty() || !image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG))
            continue;
        image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, c.hotX);
        image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, c.hotY);
        cursors.emplace(c.id, wxCursor(image));
    }
    for (wxStockCursor stock : {wxCURSOR_ARROW, wxCURSOR_CROSS, wxCURSOR_SIZEWE, wxCURSOR_SIZENS})
        cursors.emplace(static_cast<int>(stock), wxCursor(stock));
    // The views take their cursors from this table.
    QkSetCursorTable([](int id) { return ProgramCursor(id); });
}

const wxCursor& ProgramCursor(int id) {
    static const wxCursor arrow(wxCURSOR_ARROW);
    const auto& cursors = Cursors();
    const auto it = cursors.find(id);
    return it != cursors.end() ? it->second : arrow;
}
