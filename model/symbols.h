// Notation symbols of a track.
//
// This header holds what the song needs to own one symbol list per track; the
// symbol fields and the list's editing operations are added with the symbols.
#pragma once

#include <list>
#include <memory>

// One notation symbol (not a timed item of the tick-ordered lists).
class CSymbolData {
public:
    virtual ~CSymbolData() = default;
};

// The symbols of one track; the list owns them.
class CSymbolList {
public:
    CSymbolList() = default;
    CSymbolList(const CSymbolList&) = delete;
    CSymbolList& operator=(const CSymbolList&) = delete;

    bool IsEmpty() const { return symbols_.empty(); }

protected:
    std::list<std::unique_ptr<CSymbolData>> symbols_;
};
