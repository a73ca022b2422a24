// The surroundings of the piano roll's panes in the tests: edits commit
// through the document's commands as the wx view does (each commit's result
// kept), the patch dialog answers with what the test set.
#pragma once

#include <string>
#include <vector>

#include "pianoroll/core/lanepane.h"
#include "pianoroll/core/pianoroll.h"
#include "viewframe/core/doccommands.h"
#include "viewframe/core/viewsite.h"

namespace qk::piano::test {

class LaneTestSite : public IViewSite {
public:
    explicit LaneTestSite(DocumentCommands& commands) : commands_(commands) {}
    bool CommitEdit(std::unique_ptr<DocEdit> edit, const DocChangeHint& hint) override {
        committed.push_back(commands_.CommitEdit(std::move(edit), hint, this));
        return committed.back();
    }
    bool AskPatch(int track, int& program, int& lsb, int& msb) override {
        asked.push_back({track, program, lsb, msb});
        if (!choose)
            return false;
        program = chosen[0];
        lsb = chosen[1];
        msb = chosen[2];
        return true;
    }
    std::string PatchName(uint32_t patch) override { return "P" + std::to_string(patch); }

    std::vector<bool> committed;
    std::vector<std::vector<int>> asked;
    bool choose = true;
    int chosen[3] = {40, 0, 0};

private:
    DocumentCommands& commands_;
};

}  // namespace qk::piano::test
