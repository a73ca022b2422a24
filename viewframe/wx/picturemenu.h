// Menu items with pictures (the bar-line menu, a module's menus). The picture
// goes on before the item joins its menu: GTK makes a picture item only then,
// and a picture set on an item already in a menu has crashed it. Only normal
// items take a picture; GTK's picture items carry no check mark.
#pragma once

#include <wx/bitmap.h>
#include <wx/menu.h>

// Appends the item; without a valid picture it is a plain normal item.
inline wxMenuItem* QkAppendPictureItem(wxMenu& menu, int id, const wxString& text, const wxBitmap& picture,
                                       const wxString& help = wxString()) {
    auto* item = new wxMenuItem(&menu, id, text, help, wxITEM_NORMAL);
    if (picture.IsOk()) item->SetBitmap(picture);
    return menu.Append(item);
}
