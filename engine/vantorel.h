// Vantorel, the playback and accompaniment engine: its plain exports.
//
// These 35 functions are all that the library exports (plain C names, no
// decoration). BOOL results are 0 or 1. "While playing" means while any play
// data plays. All of them are called on the user-interface thread; only
// ZnOpenDriver may also be called from another thread.
//
// The engine keeps its settings under the key "Tavrin --- Quintalark
// Applications", section "Quintalark", and reads them at its first use: the
// program installs its settings provider before it calls any of these. The
// engine ends when the program's wx application cleans up (or when the library
// is unloaded), writing back its settings then; the program takes its settings
// provider back only after that.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/accompstate.h"      // AccompState: 25 bytes, taken by value
#include "engine/playcurrentinfo.h"  // PlayCurrentInfo: five 32-bit integers

#define ZN_API extern "C" __attribute__((visibility("default")))

class CMidiFile;
class CPlayData;       // opaque: made by ZnPlayCreateData, freed by ZnPlayReleaseData
class CSystemMsgData;

// --- chords and styles ----------------------------------------------------------
// Name of chord type 0-31 ("M7", "Maj", "6", ...); null outside.
ZN_API const char* ZnGetCodeName(int type);
// Number of chord types: 32.
ZN_API int ZnGetCodeNumber();
// Name of directory entry `entry` of style 1..N; null for anything else.
ZN_API const char* ZnGetSectionName(int style, int entry);
// The sections a style offers (0 for an unknown style).
ZN_API int ZnGetSectionNumber(int style);
// Name of style 1..N; "None" for 0 and out of range.
ZN_API const char* ZnGetStyleName(int style);
// Number of styles + 1 (entry 0 is "None").
ZN_API int ZnGetStyleNumber();
// Bit c set when a track after the first of the entry's image holds a note on channel c.
ZN_API uint32_t ZnGetStyleTrackFlag(int style, int entry);
// Default tempo of a style in BPM (120 for an unknown style).
ZN_API int ZnGetTempo(int style);
// Loads the style library from an open file (read from its start), or with
// null from the style file of the settings ("StyleResFileName"); on success
// every output port and the input are opened. 0 while playing or on failure
// (the user is told why); the styles in force are then kept.
ZN_API int ZnLoadStyleData(std::FILE* file);
// Opens and loads a style file; on success it becomes the style file of the
// settings. 0 while playing or on failure.
ZN_API int ZnSetStyleFile(const char* path);
// Selects chord root, chord type, section and style (bytes 0-3) on both style
// players; the style's minor-sections flag.
ZN_API uint8_t ZnSetChordData(AccompState state);
// Mutes (or not) accompaniment part 4-11 on both players; the part's previous
// mute on the secondary player when there is one, else on the main player.
ZN_API int ZnPlaySetChordMute(int part, int mute);
// A section image (Standard MIDI File) into slot 0-20 of the main player for
// preview; 0 while playing or for an image that is not a format-1 file.
ZN_API int ZnSetStyleData(const uint8_t* image, uint32_t length, int slot);
// As ZnSetStyleData, then plays the image's channel messages at once.
ZN_API int ZnSendSectData(const uint8_t* image, uint32_t length, int slot);
// Fills the 30 part-map bytes of a slot of the main player with `value`.
ZN_API void ZnSetSectData(int slot, uint8_t value);

// --- devices ------------------------------------------------------------------
// With `query`: the close-when-inactive setting. Otherwise nothing (0) unless
// that setting is on; then `open` 0 closes every port and the input, 1 opens
// them and sends the XG System On message to every port; the result is 1.
ZN_API int ZnOpenDriver(int open, int query);
// One short message at once to the port of routing entry track - 1; track 1
// goes out on channel 0, track 2 on channel 1, other tracks are ignored.
ZN_API void ZnMidiDataOut(int track, uint32_t status, uint8_t data1, uint8_t data2);
// With a nonzero division every port is reset (its stream started at that
// division and stopped); then every message of the table with the auto-send
// flag and data goes to every port. A null table only resets.
ZN_API void ZnPlaySendSysxData(const CSystemMsgData* messages, uint32_t division);
// The level of channel 0-15 (velocity of its latest note), then reset to 0.
ZN_API int ZnGetMidiVolume(int channel);

// --- playback -----------------------------------------------------------------
// A play data for a song (not owned); null for a null song.
ZN_API CPlayData* ZnPlayCreateData(CMidiFile* song);
// Frees a play data (one that plays is stopped first); null is ignored.
ZN_API void ZnPlayReleaseData(CPlayData* play);
// Starts (start 1) or stops (0) playback; mode is the style mode (callers pass 1).
ZN_API int ZnPlayDataPlay(CPlayData* play, int start, uint32_t mode);
// The play position: while playing the first four fields and 1; stopped, all
// five and 0.
ZN_API int ZnPlayGetCurrentInfo(CPlayData* play, PlayCurrentInfo* info);
// Locates to measure, beat and tick of `info`; writes back the absolute tick and
// the tempo there. 0 for a null play data.
ZN_API int ZnPlaySetCurrentInfo(CPlayData* play, PlayCurrentInfo* info);
// The solo track (-1 none).
ZN_API void ZnPlaySetSolo(CPlayData* play, int track);
// Melody mute of melody 0 or 1 (song track melody + 1).
ZN_API void ZnPlaySetMelodyMute(int melody, int mute);
// Metronome on or off; returns the value given.
ZN_API int ZnPlaySetBeatTicksOn(int on);
// The recorder's track: 0 melody 1, 1 melody 2, -1 none.
ZN_API void ZnPlaySetRecordTrack(int track);
// Arms or disarms recording.
ZN_API void ZnSetRecordFlag(int arm);
// Saves the song with its accompaniment as a Standard MIDI File. Nothing is
// written while playing (0). A file that cannot be written is reported to the
// user (0), and an existing file at the path stays as it was. 1 when written.
ZN_API int ZnSaveAsMidi(CPlayData* play, const char* path);

// --- dialogs (modal, with the engine's own resources) --------------------------
// Output and input devices (937); nothing while playing.
ZN_API void ZnSetMidiDriver();
// Style resource file (938); nothing while playing.
ZN_API void ZnPlaySetStyleData();
// The document's system-exclusive messages (939), edited in place; 1 when the
// table was changed, else 2; 2 while playing.
ZN_API int ZnPlaySetSystemMsg(CSystemMsgData* messages);
// Routing of tracks and accompaniment parts to output ports (942); nothing
// while playing.
ZN_API void ZnPlaySetTrackDriver();
// Metronome velocities (943); also while playing.
ZN_API void ZnPlaySetBeatTicks();
