// The logic of the print-track dialog (18000, "SetPrintTrack"): one row per
// track 1 .. track count - 1, selected when the track prints; OK with no row
// selected shows string 62500 and keeps the dialog open.
#pragma once

#include <array>
#include <string>
#include <vector>

class CMidiFile;

inline constexpr int IDD_PRINT_TRACK = 18000;
inline constexpr int IDC_PRINT_TRACK_LIST = 18000;
inline constexpr int IDS_SELECT_PRINT_TRACK = 62500;

class CPrintTrackPresenter {
public:
    CPrintTrackPresenter(const CMidiFile& song, const std::array<int, 100>& printFlags);

    // Row texts (UTF-8 track names, "Track n" when a track has none) and the
    // rows selected at the start.
    const std::vector<std::string>& Rows() const { return rows_; }
    std::vector<int> InitialSelection() const;

    // OK with these rows selected: false (nothing changed) when none is;
    // otherwise every flag is cleared and each selected row's track set.
    bool Apply(const std::vector<int>& selectedRows, std::array<int, 100>& printFlags) const;

private:
    std::vector<std::string> rows_;
    std::array<int, 100> flags_;
};
