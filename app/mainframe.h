// The main frame: the outlook bar of views on the left, the main toolbar, the
// status bar, the play/mix panel's slot at the bottom and the notebook of child
// frames in the centre. It receives the program's private messages (open a
// view for a track, follow a link, driver retries), opens and closes the MIDI
// driver as the program gains and loses the focus (one worker, in order), and
// refuses to close while the song plays.
#pragma once

#include <array>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <map>

#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/core/startup.h"
#include "viewframe/core/transportkeys.h"
#include "engine/playcurrentinfo.h"
#include "platform/midi/soundfontcache.h"
#include "platform/ui/qkmessage.h"
#include "viewframe/wx/qkhost.h"

class COutBarCtrl;
class CRootMenu;
class CClientBackground;
class CPlayMix;
class CQkFrame;
class CQuintalarkDoc;
class wxStaticText;

// A second start asks the first to come to the front.
inline constexpr unsigned kWmRaiseMainWindow = qk::WM_USER + 300;
// The worker has loaded the styles and opened the devices (wParam: 1 when the
// styles loaded).
inline constexpr unsigned kWmDevicesReady = qk::WM_USER + 301;

// Registers the ids of the program's own commands and of the document (the
// shared part of the command-id table); again is harmless.
void RegisterMainFrameCommandIds();

// Opens and closes the driver on its own thread, one request after another;
// only the latest wish counts when requests pile up.
class DriverWorker {
public:
    DriverWorker();
    ~DriverWorker();
    void Request(bool open);
    // The start-up load of the styles, which opens every port and the input
    // (the built-in synthesizer loads its soundfont then); `done` runs on the
    // worker with the load's success flag.
    void LoadStyles(std::function<void(bool)> done);
    // Waits until every request so far has run (play before the devices are
    // open, tests, the end of the program).
    void Drain();

private:
    void Run();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<bool> wanted_;
    std::function<void(bool)> load_;
    bool busy_ = false;
    bool stop_ = false;
    // The decoded copy of a compressed soundfont, built after the start-up
    // load; the built-in synthesizer plays from it from its next opening on.
    qk::midi::SoundFontCacheBuilder soundFontCache_;
    std::thread thread_;
};

class CMainFrame : public CQkHostFrame {
public:
    explicit CMainFrame(wxDocManager* manager);
    ~CMainFrame() override;

    bool IsBusy() const override;
    // The song stays open while the main frame lives, also with every view
    // closed; New, Open and the end of the program close it.
    bool KeepsDocument(wxDocument* doc) const override;
    // The song: the first open composer document.
    CQuintalarkDoc* GetSongDocument() const;
    COutBarCtrl* GetOutBar() const { return outBar_; }
    wxWindow* GetPlayMixSlot() const { return playMix_; }
    // The play/mix panel (null when it could not be made).
    CPlayMix* GetPlayMix() const { return playMixPanel_; }
    void OnDocumentOpened(wxDocument* doc);
    // A module turned off while the program runs: its outlook items go.
    void ForgetPoint(CQkFrame* point);
    // Shows a position in the play/mix slot's display.
    void ShowPosition(const PlayCurrentInfo& info, bool playing);
    // The start-up load of the styles and devices, on the driver worker once
    // the window has painted; again does nothing.
    void StartDevices();
    // Starts that load when it has not started, and waits until it is over.
    void WaitForDevices();
    wxString GetPositionText() const;
    // The chord pickers (hidden while no chord is being edited).
    CRootMenu* GetRootMenu() const { return rootMenu_.get(); }
    // The tiled picture shown in the notebook's place while no view is open.
    CClientBackground* GetBackground() const { return background_; }
    // The chord pickers at the mouse for the edit, after the event that asked.
    void EditChord(const qk::ChordEdit& edit) override;
    void OpenChordPickers(const qk::ChordEdit& edit);
    // Writes the chord chosen in the pickers at its tick, one undo step.
    void WriteChosenChord(const qk::ChordEdit& edit);

    // The status bar's CAP, NUM and SCRL fields from the keyboard's lock
    // keys (also every quarter of a second, by a timer).
    void UpdateKeyIndicators();
    // Where the indicators read Caps Lock, Num Lock and Scroll Lock (the
    // display's keyboard unless a test gives another).
    using LockKeySource = std::function<std::array<bool, 3>()>;
    void SetLockKeySource(LockKeySource source);
    // The private messages (also called directly by tests).
    long HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam, const std::string& text);
    // Space and Enter drive the transport while a MIDI view is active.
    void OnCharHook(wxKeyEvent& e);
    void OnKeyReleased(wxKeyEvent& e);
    // The status prompt of a command: its string from the active view's module,
    // the program's or the framework's resources (first line).
    wxString CommandPrompt(int wxId) const;
    // Help and links, confined to the application folder.
    void NavigateLink(const std::string& link);
    // A page in the HTML view, else in the desktop's browser, else a message
    // naming the page; false when nothing could show it.
    bool ShowPage(const std::filesystem::path& page);
    // The song search; the chosen song's location in the library.
    std::optional<std::string> RunSongSearch();

protected:
    void OnChildActivated(CQkChildWnd* child) override;

private:
    struct ItemRecord {
        CQkFrame* point;
        int index;
    };
    void BuildMenuBar();
    void BuildToolBar();
    void BuildOutBar();
    void OnQkMessage(qk::QkMessageEvent& e);
    void OnMenuHighlight(wxMenuEvent& e);
    void OnCommand(wxCommandEvent& e);
    void OnUpdateCommand(wxUpdateUIEvent& e);
    void OnActivateApp(wxActivateEvent& e);
    CQkChildWnd* OpenTrackView(const qk::app::ViewRequest& request, int track);
    CQkFrame* PointFor(qk::app::PointSlot slot) const;
    void ShowBackground();

    COutBarCtrl* outBar_ = nullptr;
    wxWeakRef<CRootMenu> rootMenu_;  // a child window: gone with the frame
    CClientBackground* background_ = nullptr;
    wxWindow* playMix_ = nullptr;
    CPlayMix* playMixPanel_ = nullptr;
    wxStaticText* position_ = nullptr;
    std::vector<ItemRecord> records_;
    int currentFolder_ = 0;
    int currentRecord_ = -1;
    bool smallIcons_ = false;
    bool beatTicks_ = false;
    void DevicesReady(bool stylesLoaded);
    DriverWorker driver_;
    bool devicesStarted_ = false;
    wxMenuBar* mainMenu_ = nullptr;
    std::map<CFrameObject*, wxMenuBar*> viewMenus_;  // not attached ones are ours to delete
    qk::TransportKeyState keys_;
    // Looks at the lock keys itself (its ticks are no events that a view or
    // the song could take on their way through the frame).
    class LockKeyTimer : public wxTimer {
    public:
        explicit LockKeyTimer(CMainFrame* frame) : frame_(frame) {}
        void Notify() override { frame_->UpdateKeyIndicators(); }

    private:
        CMainFrame* frame_;
    };
    LockKeyTimer lockKeyTimer_;
    LockKeySource lockKeys_;
};
