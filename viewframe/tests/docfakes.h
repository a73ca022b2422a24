// Fakes of the document's engine, dialogs and surroundings for the tests, and
// a song with something in every stored part.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/actions.h"
#include "model/chords.h"
#include "model/inform.h"
#include "model/measure.h"
#include "model/midifile.h"
#include "model/notes.h"
#include "model/symbols.h"
#include "model/sysmsg.h"
#include "viewframe/core/docdata.h"
#include "viewframe/core/docdialogs.h"
#include "viewframe/core/docengine.h"
#include "viewframe/core/viewsite.h"
#include "viewframe/core/doccommands.h"

namespace qk::test {

// Play data handles are plain numbers; the fake checks on every call that the
// handle is live and that the song it was made for is still there.
class FakeEngine : public IDocEngine {
public:
    CPlayData* CreatePlayData(CMidiFile* song) override {
        log.push_back("create");
        if (song == nullptr) return nullptr;
        auto* handle = reinterpret_cast<CPlayData*>(++next);
        live[handle] = song;
        return handle;
    }
    void ReleasePlayData(CPlayData* play) override {
        log.push_back("release");
        if (play == nullptr) return;
        auto it = live.find(play);
        if (it == live.end()) {
            errors.push_back("release of a play data that is not live");
            return;
        }
        // Touches the song: AddressSanitizer catches a song freed too early.
        songTracksAtRelease.push_back(it->second->GetTrackCount());
        playing.erase(play);
        live.erase(it);
    }
    int PlayDataPlay(CPlayData* play, int start) override {
        log.push_back(start ? "play" : "stop");
        if (!live.count(play)) return 0;
        if (start) return playing.insert(play).second ? 1 : 0;
        if (!playing.erase(play)) return 0;
        EndTake(play);
        return 1;
    }
    void SendSysxData(const CSystemMsgData* messages, uint32_t division) override {
        log.push_back(messages ? "sysx table" : "sysx reset");
        lastDivision = division;
        lastMessages = messages ? std::optional<CSystemMsgData>(*messages) : std::nullopt;
    }
    int GetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) override {
        *info = position;
        if (takeEndedElsewhere) EndTake(play);
        return playing.count(play) ? 1 : 0;
    }
    // As the engine does: the measure, beat and tick of `info`, with the
    // absolute tick of that point in the play data's song written back.
    int SetCurrentInfo(CPlayData* play, PlayCurrentInfo* info) override {
        auto it = live.find(play);
        if (it == live.end()) {
            errors.push_back("locate of a play data that is not live");
            return 0;
        }
        info->tick = it->second->GetMeasures()->MeasureToTick(info->measure, info->beat, info->tickInBeat);
        position = *info;
        located.push_back(*info);
        // A jump while playing ends a running take, as the engine does.
        if (playing.count(play)) EndTake(play);
        return 1;
    }
    int SaveAsMidi(CPlayData* play, const std::string& path) override {
        exported.push_back(path);
        return live.count(play) ? 1 : 0;
    }
    int EditSystemMessages(CSystemMsgData* messages) override {
        if (editMessages) return editMessages(*messages);
        return 2;
    }

    std::vector<std::string> log;
    std::vector<std::string> errors;
    std::map<CPlayData*, CMidiFile*> live;
    std::set<CPlayData*> playing;
    std::vector<int> songTracksAtRelease;
    std::vector<std::string> exported;
    std::vector<PlayCurrentInfo> located;
    uint32_t lastDivision = 0;
    std::optional<CSystemMsgData> lastMessages;
    PlayCurrentInfo position;
    std::function<int(CSystemMsgData&)> editMessages;
    uintptr_t next = 0x1000;

    // A take that runs: the recorder merges it into the play data's song
    // where playback stops or jumps; with takeEndedElsewhere the take has
    // ended on another thread and is merged at the next position query.
    std::function<void(CMidiFile&)> take;
    bool takeEndedElsewhere = false;

private:
    void EndTake(CPlayData* play) {
        auto it = live.find(play);
        if (!take || it == live.end()) return;
        auto merge = std::move(take);
        take = nullptr;
        takeEndedElsewhere = false;
        merge(*it->second);
    }
};

// A note view of one track: it edits through the model, which records and
// commits the step on the track's undo list, then commits it to the document.
struct FakeNoteView {
    int track;

    CNoteData* EnterNote(CQkDocumentData& doc, DocumentCommands& commands, int32_t tick, int key) {
        auto note = CNoteData::FromMidiKey(key, 100, 120);
        note->SetTick(tick);
        CNoteData* entered = doc.GetSong()->GetNoteList(track)->InsertNewNote(std::move(note));
        const bool recorded = commands.CommitEdit(
            MakeTrackStepEdit(track, tick, tick + 120),
            DocChangeHint::Range(DocChangeHint::Kind::kNotes, track, tick, tick + 120), this);
        EXPECT_TRUE(recorded);
        return entered;
    }

    void DeleteNote(CQkDocumentData& doc, DocumentCommands& commands, CNoteData* note) {
        ASSERT_TRUE(doc.GetSong()->GetNoteList(track)->DeleteNote(note));
        const int32_t tick = note->GetTick();
        EXPECT_TRUE(commands.CommitEdit(MakeTrackStepEdit(track, tick, tick + 120),
                                        DocChangeHint::Range(DocChangeHint::Kind::kNotes, track, tick, tick + 120),
                                        this));
    }
};

// What the input recorder does to a song when it merges a take: the visible
// notes of the track between `from` and `to` are marked deleted, the take's
// notes (tick, MIDI key, length) come in, and the whole is one step on the
// track's first undo list, added there without a view.
inline void MergeTake(CMidiFile& song, int track, int32_t from, int32_t to,
                      const std::vector<std::array<int32_t, 3>>& notes) {
    CNoteList* list = song.GetNoteList(track);
    list->CommitPending();
    std::vector<CNoteData*> flipped;
    list->ForEachVisibleNote([&](CNoteData* n, CNoteData*) {
        if (n->GetTick() >= from && n->GetTick() < to) flipped.push_back(n);
    });
    for (CNoteData* n : flipped) n->flags |= CNoteData::kDeleted;
    auto hint = list->GetHeadPosition();
    for (const auto& [tick, key, length] : notes) {
        auto note = CNoteData::FromMidiKey(key, 100, static_cast<uint32_t>(length));
        note->SetTick(tick);
        flipped.push_back(note.get());
        list->InsertByTickFrom(hint, std::move(note));
    }
    list->GetUndoList()->AddRecord(std::make_unique<CActionNote>(std::move(flipped)));
}

class FakeDialogs : public IDocDialogs {
public:
    using SongAction = std::function<int(CMidiFile&)>;
    int SetMeasure(CMidiFile* song) override { return Run("measure", song); }
    int SetMeasureKey(CMidiFile* song, CPlayData* play) override { return Run("key", song); }
    int SetTempo(CMidiFile* song, CPlayData* play) override { return Run("tempo", song); }
    int InsertMeasures(CMidiFile* song, CPlayData* play, int track) override {
        lastTrack = track;
        return Run("insert", song);
    }
    int DeleteMeasures(CMidiFile* song, CPlayData* play, int track) override {
        lastTrack = track;
        return Run("delete", song);
    }
    int SetMeasureEnd(CMidiFile* song, int measure) override {
        lastMeasure = measure;
        return Run("end", song);
    }
    int SetMeasureRepeat(CMidiFile* song, int measure) override {
        lastMeasure = measure;
        return Run("repeat", song);
    }
    // With gotoMeasure set, OK moves the engine there as the dialog does.
    int GotoMeasure(CQkDocumentData* document) override {
        const int result = Run("goto", document->GetSong());
        if (result == kIdOk && gotoMeasure >= 0 && document->GetEngine() != nullptr) {
            PlayCurrentInfo to;
            to.measure = gotoMeasure;
            document->GetEngine()->SetCurrentInfo(document->GetPlayData(), &to);
        }
        return result;
    }
    int MidiImport(CMidiFile* song) override { return Run("import", song); }

    int Run(const std::string& name, CMidiFile* song) {
        calls.push_back(name);
        auto it = actions.find(name);
        return it == actions.end() ? kIdCancel : it->second(*song);
    }
    std::map<std::string, SongAction> actions;
    std::vector<std::string> calls;
    int lastMeasure = -1;
    int lastTrack = -2;
    int gotoMeasure = -1;
};

// A view's site that records its edits through a commit function and does
// nothing else (no function: nothing is recorded).
class CommitSite : public IViewSite {
public:
    using CommitFn = std::function<bool(std::unique_ptr<DocEdit>, const DocChangeHint&)>;
    explicit CommitSite(CommitFn commit) : commit_(std::move(commit)) {}
    bool CommitEdit(std::unique_ptr<DocEdit> edit, const DocChangeHint& hint) override {
        return commit_ && commit_(std::move(edit), hint);
    }

private:
    CommitFn commit_;
};

class FakeSite : public IDocumentSite {
public:
    void UpdateViews(const DocChangeHint& hint, const void* sender) override {
        hints.push_back(hint);
        senders.push_back(sender);
    }
    int ActiveViewTrack() const override { return activeTrack; }
    void InvalidateActiveView() override { ++invalidated; }
    void SetModified(bool m) override { modified = m; }
    bool IsModified() const override { return modified; }
    std::string AskMidiExportPath() override { return exportPath; }

    std::vector<DocChangeHint> hints;
    std::vector<const void*> senders;
    int activeTrack = -1;
    int invalidated = 0;
    bool modified = false;
    std::string exportPath;
};

inline DocumentEnvironment TestEnvironment() {
    DocumentEnvironment env;
    env.userName = "composer";
    env.year = 2026;
    env.month = 12;
    env.day = 13;
    env.guiFont.height = -13;
    env.guiFont.weight = 400;
    env.guiFont.SetFaceName("DejaVu Sans");
    env.punctuation = ",.;";
    return env;
}

// A new document with its commands over the fakes, and two note views, of
// tracks 1 and 2.
struct DocumentWithViews {
    DocumentWithViews() : doc(&engine, TestEnvironment()), commands(doc, site, &dialogs) { doc.NewDocument(); }

    FakeEngine engine;
    FakeDialogs dialogs;
    FakeSite site;
    CQkDocumentData doc;
    DocumentCommands commands;
    FakeNoteView viewA{1};
    FakeNoteView viewB{2};
};

// Something in every part the document stores.
inline void FillDocument(CQkDocumentData& doc) {
    CMidiFile& song = *doc.GetSong();
    song.GetMeasures()->SetMeasureCount(12);
    song.GetMeasures()->SetTimeSignature(4, 3, 4);
    song.GetMeasures()->SetKeySignature(8, 2);
    for (int i = 0; i < 8; ++i) {
        auto note = CNoteData::FromMidiKey(60 + i, 100, 120);
        note->SetTick(i * 120);
        song.GetNoteList(1)->InsertNewNote(std::move(note));
    }
    song.SetLyric(1, "la li lu le lo la li lu\r\nsecond verse here");
    song.GetChordArray()->SetValueAt(ChordValue::kRoot, 480, 7);
    song.GetChordArray()->SetValueAt(ChordValue::kChordType, 480, 1);
    song.GetChordArray()->SetValueAt(ChordValue::kStyleNumber, 0, 2);
    song.GetInformList()->Append(std::make_unique<CInformation>(2, 3));
    song.GetInformList()->Append(std::make_unique<CInformation>(4, 4));
    song.GetTempoList()->SetTempo(960, 96);
    auto symbol = std::make_unique<CSymbolData>();
    symbol->startTick = 120;
    symbol->endTick = 360;
    symbol->type = 2;
    symbol->value1 = 5;
    symbol->text = "cresc.";
    song.GetSymbolList(1)->AddTail(std::move(symbol));
    doc.GetSystemMessages()->SetMessage(3, "GM On", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);
    DocInfoRecord& info = doc.GetDocInfo();
    info.title = "Round Trip";
    info.description = "every field";
    info.text1 = "first text";
    info.text2 = "second text";
    info.colour1 = 0x123456;
    info.colour2 = 0x654321;
    info.values = {11, 22, 0, 0};
    for (int s = 0; s < DocInfoRecord::kStyleCount; ++s) {
        info.styleColour[s] = 0x10 + s;
        info.styleShown[s] = s % 2;
        info.stylePlacement[s] = 100 + s;
        info.styles[s].height = -20 - s;
        info.styles[s].weight = 700;
        info.styles[s].italic = 1;
        info.styles[s].SetFaceName("Face " + std::to_string(s));
    }
    PageLayout& layout = doc.GetLayout();
    layout.margins = {11, 12, 13, 14};
    layout.insets = {1.5, 2.5, 3.5, 4.5};
    layout.firstPageInsetTop = 33.25;
    layout.staffFactor = 0.75f;
    layout.rowSplit = 42.0f;
    layout.noteColour = 0x0000FF;
}

}  // namespace qk::test
