// A document with a short melody on track 1 and a melody view over it, for
// the notes frame's tools (symbol placement, note clipboard, ruler).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "model/notes.h"
#include "model/symbols.h"
#include "notation-view/core/numberedview.h"
#include "platform/canvas/recordingcanvas.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/tests/docfakes.h"

namespace qk::gallidor::test {

class FrameFixture : public ::testing::Test {
protected:
    FrameFixture()
        : doc(&engine, qk::test::TestEnvironment()),
          commands(doc, site, &dialogs),
          viewSite(Commit()),
          view(doc, &viewSite) {
        doc.NewDocument();
        CMidiFile& song = *doc.GetSong();
        // Eight quarters: C D E F G A B C over two measures.
        const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
        for (int i = 0; i < 8; ++i) {
            auto note = CNoteData::FromMidiKey(keys[i], 100, 120);
            note->SetTick(i * 120);
            song.GetNoteList(1)->InsertNewNote(std::move(note));
        }
        song.GetNoteList(1)->GetUndoList()->RemoveAll();
        song.UpdateMeasureCount();
        view.SetClientSize(1200, 400);
        Paint();
    }

    CommitFn Commit() {
        return [this](std::unique_ptr<DocEdit> e, const DocChangeHint& h) {
            ++commits;
            return commands.CommitEdit(std::move(e), h, &view);
        };
    }
    void Paint() {
        rec.Clear();
        view.Paint(rec);
    }
    CMidiFile& Song() { return *doc.GetSong(); }
    CSymbolList& Symbols() { return *Song().GetSymbolList(1); }
    std::vector<const CSymbolData*> LiveSymbols() {
        std::vector<const CSymbolData*> out;
        for (const auto& s : Symbols())
            if (!s->IsDeleted()) out.push_back(s.get());
        return out;
    }
    // The x of a tick in the view's layout.
    int X(int32_t tick) { return view.GetMeasureWindow().TickToX(tick); }
    // The song as the document stores it (contents and symbols).
    std::vector<uint8_t> Stored() {
        std::vector<uint8_t> out = doc.StoreContents();
        const std::vector<uint8_t> symbols = doc.StoreSymbolData();
        out.insert(out.end(), symbols.begin(), symbols.end());
        return out;
    }

    qk::test::FakeEngine engine;
    qk::test::FakeDialogs dialogs;
    qk::test::FakeSite site;
    qk::CQkDocumentData doc;
    qk::DocumentCommands commands;
    qk::test::CommitSite viewSite;
    CNumberedViewLogic view;
    qk::RecordingCanvas rec;
    int commits = 0;
};

}  // namespace qk::gallidor::test
