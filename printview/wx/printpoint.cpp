// The print point (kind 2): the frame point of the print-layout view with one
// frame object, which gives the program its main template (".qkn" files open
// in the print layout), the view's menus and toolbar, the module's command
// ids, and the library's exports.
#include <cstdio>
#include <iterator>
#include <memory>

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/msgdlg.h>

#include "platform/embed/wx/embedwait.h"
#include "platform/settings.h"
#include "platform/ui/commandids.h"
#include "platform/ui/resources.h"
#include "platform/ui/wxresources.h"
#include "printview/objects/textobjects.h"
#include "printview/orvedal.h"
#include "printview/wx/staffprnview.h"
#include "viewframe/core/framelogic.h"
#include "viewframe/core/moduleloader.h"
#include "viewframe/wx/docmenu.h"
#include "viewframe/wx/qkframe.h"

namespace {

using namespace orvedal;

// String ids of the menus' titles.
constexpr int kStrPageMenu = 140;
// Loaded in CreateMenuBar under the module's resource scope, so the ids refer to this module's
// strings.
constexpr int kStrLayoutMenu = 141;
constexpr int kStrItemMenu = 142;

wxString Text(int id) { return QkText(id); }
wxString CommandName(int id) { return QkCommandName(id); }
// Maps an id without the module's scope, to the wx id the shared handlers and TryBefore expect.
int Shared(int id) { return qk::CommandToWx(id); }

// The program's Play command, and the pictures of its button: the base
// picture, and the next one while the song plays.
constexpr int kPlayCommand = 33344;
// Shares its value with kPlayCommand; it is the picture column of the Play entry in the toolbar
// registration, and SetPlayButton switches between it and kPlayingPicture.
constexpr int kPlayPicture = 33344;
constexpr int kPlayingPicture = 33345;

// The frame object of the print view: it maps the toolbar's ids, keeps the main toolbar for the
// Play button, and builds the menu bar.
class CPrintFrameObject : public CMidiFrameObject {
public:
    using CMidiFrameObject::CMidiFrameObject;

    wxAuiToolBar* AddToolBar(int toolbarId) override {
        wxAuiToolBar* bar = CMidiFrameObject::AddToolBar(toolbarId);
        // Print, print preview and Play stay the shared commands.
        ApplyToolIds(bar, toolbarId,
                     [](int c) { return c == 57607 || c == 57609 || c == kPlayCommand ? Shared(c) : WxId(c); });
        // Only the main toolbar is kept, since only it carries the Play button.
        if (toolbarId == kToolBar)
            toolBar_ = bar;
        return bar;
    }
    void DestroyBars() override {
        // Cleared before the base class destroys the bars, so SetPlayButton never touches a
        // destroyed toolbar.
        toolBar_ = nullptr;
        CMidiFrameObject::DestroyBars();
    }
    // The play button shows whether the song plays.
    void SetPlayButton(int state) override {
        // Any nonzero state counts as playing. Nothing is reloaded when the state is unchanged,
        // and nothing is recorded while no toolbar exists.
        if (!toolBar_ || (state != 0) == playing_)
            return;
        playing_ = state != 0;
        qk::ResourceScope scope(kOrvedalModule);
        const wxBitmap picture = qk::LoadResourceBitmap(playing_ ? kPlayingPicture : kPlayPicture);
        // A picture that fails to load leaves the button as it was.
        if (!picture.IsOk())
            return;
        // The tool is found by the shared id, because AddToolBar mapped Play to Shared.
        toolBar_->SetToolBitmap(Shared(kPlayCommand), picture);
        toolBar_->Refresh(false);
    }
    bool IsPlayButtonShown() const { return playing_; }

    // The shared document menu with the page menu after File and the layout
    // menu after Edit.
    wxMenuBar* CreateMenuBar() override {
        // The scope makes CommandName, Text and QkAppendMelodyItems read this module's resources.
        qk::ResourceScope scope(kOrvedalModule);
        auto* page = new wxMenu;
        page->Append(WxId(kPrevPage), CommandName(kPrevPage) + "\tCtrl+PgUp");
        page->Append(WxId(kNextPage), CommandName(kNextPage) + "\tCtrl+PgDn");
        page->AppendSeparator();
        // The print entries take shared ids, the ones TryBefore tests.
        page->Append(Shared(57606), CommandName(57606));
        page->Append(Shared(57607), CommandName(57607) + "\tCtrl+P");
        page->Append(Shared(57609), CommandName(57609));
        page->Append(WxId(kExportPdf), CommandName(kExportPdf) + "\tCtrl+E");
        auto* layout = new wxMenu;
        layout->Append(WxId(kEnlargeLines), CommandName(kEnlargeLines));
        layout->Append(WxId(kReduceLines), CommandName(kReduceLines));
        layout->Append(WxId(kEnlargeFont), CommandName(kEnlargeFont));
        layout->Append(WxId(kReduceFont), CommandName(kReduceFont));
        layout->AppendSeparator();
        layout->Append(WxId(kPageSide), CommandName(kPageSide));
        layout->Append(WxId(kPageNumber), CommandName(kPageNumber));
        layout->Append(WxId(kNotePrint), CommandName(kNotePrint));
        layout->Append(WxId(kScoreColour), CommandName(kScoreColour));
        layout->Append(WxId(kSongTextFont), CommandName(kSongTextFont));
        layout->AppendSeparator();
        // The melody entries get their ids through WxId, so kSelectMelody gets the shared mapping
        // and the other melody commands get module ids.
        QkAppendMelodyItems(layout, WxId);
        auto* item = new wxMenu;
        // Cut, copy and paste carry shared ids, answered by the non-module branch of the frame's
        // handlers.
        item->Append(Shared(57635), CommandName(57635) + "\tCtrl+X");
        item->Append(Shared(57634), CommandName(57634) + "\tCtrl+C");
        item->Append(Shared(57637), CommandName(57637) + "\tCtrl+V");
        item->AppendSeparator();
        item->Append(WxId(kTitleObject), CommandName(kTitleObject));
        item->Append(WxId(kKeyObject), CommandName(kKeyObject));
        item->Append(WxId(kTextObject), CommandName(kTextObject));
        // Insert new object is shared as well, unlike the other item commands above it.
        item->Append(Shared(kInsertNewObject), CommandName(kInsertNewObject));
        item->AppendSeparator();
        // Check items, so the Check calls in OnUpdateCommand show where the selected item is
        // placed.
        item->AppendCheckItem(WxId(kApplyCurrentPage), CommandName(kApplyCurrentPage));
        item->AppendCheckItem(WxId(kApplyAllPages), CommandName(kApplyAllPages));
        item->AppendSeparator();
        for (int order : {kOrderForward, kOrderBackward, kOrderFront, kOrderGoBack})
            item->Append(WxId(order), CommandName(order));
        item->AppendSeparator();
        item->Append(WxId(kImportItem), CommandName(kImportItem));
        item->Append(WxId(kExportItem), CommandName(kExportItem));
        // Each tuple gives a menu, its title and its place next to the shared menus.
        return QkBuildDocumentMenuBar({{page, Text(kStrPageMenu), QkMenuPlace::AfterFile},
                                       {item, Text(kStrItemMenu), QkMenuPlace::AfterEdit},
                                       {layout, Text(kStrLayoutMenu), QkMenuPlace::AfterEdit}});
    }

private:
    wxAuiToolBar* toolBar_ = nullptr;
    bool playing_ = false;
};

// The print point: it registers the toolbars and holds the one frame object.
class CQkPrintFrame : public CQkMidiViewFrame {
public:
    CQkPrintFrame() : CQkMidiViewFrame(kToolBar) {
        // Each entry gives the command, the picture and the text ids; zeros with Separator make
        // gaps between groups.
        RegisterQkToolBar(kOrvedalModule, kToolBar,
                          {{kPrevPage, kPrevPage, kPrevPage},
                           {kNextPage, kNextPage, kNextPage},
                           {0, 0, 0, QkToolButton::Separator},
                           {57607, 57607, 57607},
                           {57609, 57609, 57609},
                           {kExportPdf, kExportPdf, kExportPdf},
                           {0, 0, 0, QkToolButton::Separator},
                           {kPlayCommand, kPlayPicture, kPlayCommand}});
        RegisterQkToolBar(kOrvedalModule, CMidiFrameObject::kTrackToolBar, QkTrackToolButtons());
        // The frame object ties the view class CStaffPrnView to the child frame CPrintFrame, under
        // this module's resources.
        auto object = std::make_unique<CPrintFrameObject>(kResourceId, kOrvedalModule, nullptr,
                                                          wxCLASSINFO(CStaffPrnView), wxCLASSINFO(CPrintFrame));
        AddFrameObject(std::move(object));
    }
    int GetFrameFlag() override { return qk::frame::kKindPrint; }
    wxDocTemplate* AddDocTemplate(wxClassInfo* docClass) override {
        // The main template: the one the file dialogs offer.
        wxDocTemplate* t = CQkMidiViewFrame::AddDocTemplate(docClass);
        // The visible flag makes this the template that the file dialogs offer.
        if (t)
            t->SetFlags(wxTEMPLATE_VISIBLE);
        return t;
    }
    wxDocument* OpenDocument(const wxString& path, wxDocTemplate* tmpl, int flag) override {
        CFrameObject* o = GetFrameObject(0);
        // Documents open through the first frame object; the result is null when there is none.
        // Any nonzero flag becomes true.
        return o ? o->OpenDocumentFile(path, tmpl, flag != 0) : nullptr;
    }
};

// Created on the first call to GetQkPrintPoint and destroyed by QkPrintPointShutdown.
std::unique_ptr<CQkPrintFrame> g_point;
// The shared text-item block and the text servers, for as long as the point;
// the calls wait with the program's windows painting.
std::unique_ptr<qk::WxEmbedWait> g_serverWait;
std::unique_ptr<qk::TextObjectService> g_textObjects;

}  // namespace

// Creates the service, its wait and the block check on the first call, then returns the same
// service on every later call.
qk::TextObjectService& OrvedalTextObjects() {
    if (!g_textObjects) {
        g_textObjects = std::make_unique<qk::TextObjectService>(
            qk::ServerRegistry(qk::ExecutableFolder(), qk::SettingsFolder()));
        // The top window is looked up each time a wait runs, not once here.
        g_serverWait = std::make_unique<qk::WxEmbedWait>([] { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; });
        // The service keeps a raw pointer to the wait, so the wait must outlive it;
        // QkPrintPointShutdown destroys the service first.
        g_textObjects->SetWait(g_serverWait.get());
        // Said once; the calls that need the block say it again.
        if (!g_textObjects->HasBlock() && wxTheApp) {
            const wxString text = wxString::FromUTF8(qk::MessageText(g_textObjects->BlockError()));
            std::fprintf(stderr, "quintalark: %s\n", g_textObjects->BlockError().English().c_str());
            // The box is shown later through CallAfter, outside the caller's current work; stderr
            // gets the English text straight away.
            wxTheApp->CallAfter([text] { wxMessageBox(text, wxTheApp->GetAppDisplayName(), wxOK | wxICON_WARNING); });
        }
    }
    return *g_textObjects;
}

CQkFrame* GetQkPrintPoint() {
    if (!g_point)
        g_point = std::make_unique<CQkPrintFrame>();
    return g_point.get();
}

const qk::ModuleCommandTable* GetQkPrintPointCommandIds() {
    // Pairs each module command with its resource name; being static, the array and table outlive
    // every caller that holds the returned pointer.
    static const qk::ModuleCommandId ids[] = {
        {kTitleObject, "ID_ITEM_TITLE"},      {kKeyObject, "ID_ITEM_KEY"},
        {kPageNumber, "ID_INSERT_PAGENUMBER"}, {kTextObject, "ID_ITEM_TEXT"},
        {kNotePrint, "ID_SETUP_FONTNOTE"},    {kPageSide, "ID_PAGE_SIDE"},
        {kNextPage, "ID_PAGE_NEXT"},          {kPrevPage, "ID_PAGE_PREV"},
        {kEnlargeLines, "ID_STAFF_ENLARGE"},  {kReduceLines, "ID_STAFF_REDUCE"},
        {kSongTextFont, "ID_SONGTEXT_FONT"},  {kExportPdf, "ID_EXPORT_PDF"},
        {kScoreColour, "ID_STAFF_COLOR"},
        {kSelectMelody, "ID_SELECT_MELODY"},  {kMelody1, "ID_PRINT_MELODY1"},
        {kMelody2, "ID_PRINT_MELODY2"},       {kMelodyTwoTracks, "ID_PRINT_MELODY_TWO_TRACKS"},
        {kMelodyOneTrack, "ID_PRINT_MELODY_ONE_TRACK"},
        {kOrderBackward, "ID_ITEM_ORDER_BACKWARD"}, {kOrderFront, "ID_ITEM_ORDER_FRONT"},
        {kOrderForward, "ID_ITEM_ORDER_FORWARD"},   {kOrderGoBack, "ID_ITEM_ORDER_GOBACK"},
        {kEnlargeFont, "ID_STAFF_FONT_ENLARGE"},    {kReduceFont, "ID_STAFF_FONT_REDUCE"},
        {kApplyCurrentPage, "ID_ITEM_CURRENT_PAGE"}, {kApplyAllPages, "ID_ITEM_ALL_PAGES"},
        {kExportItem, "ID_ITEM_EXPORT"},           {kImportItem, "ID_ITEM_INPORT"},
    };
    static const qk::ModuleCommandTable table{kOrvedalModule, ids, std::size(ids)};
    return &table;
}

void QkPrintPointShutdown() {
    // The point goes first, then the service, then the wait the service points to.
    g_point.reset();
    g_textObjects.reset();
    g_serverWait.reset();
}
