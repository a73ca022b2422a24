#!/usr/bin/env python3
"""Writes the accompaniment-style MIDI files of Quintalark's own style library.

    genstyles.py OUTDIR

Every style is one format-1 MIDI file. Its first track holds the style name,
tempo, time signature and one marker per section; each further track is one
accompaniment part on the channel the style player expects:

    D2 drums  channel 9 (GM percussion)    B  bass       channel 10
    C1-C5     channels 11-15 (piano, guitar, pads, horns, ...)

(D1, channel 8, stays empty: it only plays percussion on synthesizers that can
switch that channel to drums.)

The sections follow one another: "Setup" (one bar of bank, program, volume,
pan, reverb and chorus, no notes), then IntroA, MainA, FillAA, FillAB, EndingA,
IntroB, MainB, FillBB, FillBA, EndingB and, for a style with minor sections,
their minor variants IntroAm ... EndingBm.

Pitches follow what the player's transposition tables expect:
  - main and fill sections are written in C on the "M7" chord: chord tones C E G
    B, with D and A as the only other notes; minor main and fill sections on C
    minor with C D Eb G only (every style has minor sections);
  - intros and endings are written as chord progressions in C (minor ones in C
    minor); the player moves them by the chord root only;
  - bass roots lie in C2-B2 and chords around C4-G4, so that the octave fold of
    roots from F# upwards keeps them in range. Drums are never transposed.

A section is a pattern description: its chords (one chord per bar, or several
separated by blanks, each taking an equal share of the bar), and per part a
rhythm string per bar (the list repeats when shorter than the section). In a
rhythm string each character is one grid step: a letter starts a note (X accent,
x normal, o soft, g ghost), '-' holds it one more step, '.' rests. Pitched parts
take their notes from the chord in force: chord parts voice the whole chord, bass
parts follow tokens (R root, 3 5 6 7 2 4 chord degrees, 8 octave, -5 fifth
below), arpeggio parts take voicing positions (0 1 2 3, ' for an octave up),
and line parts take note names.
"""

import os
import struct
import sys

# ---------------------------------------------------------------------------
# MIDI writing

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


class Track:
    def __init__(self):
        self.events = []  # (tick, order, serial, bytes)

    def add(self, tick, data, order=1):
        self.events.append((tick, order, len(self.events), bytes(data)))

    def meta(self, tick, kind, payload, order=1):
        payload = bytes(payload)
        self.add(tick, bytes([0xFF, kind]) + vlq(len(payload)) + payload, order)

    def note(self, tick, length, channel, key, velocity):
        assert 0 < key < 128 and 0 < velocity < 128 and length > 0, (key, velocity, length)
        self.add(tick, [0x90 | channel, key, velocity], order=2)
        self.add(tick + length, [0x80 | channel, key, 0], order=0)

    def chunk(self, end_tick):
        data = bytearray()
        last = 0
        for tick, _, _, ev in sorted(self.events):
            assert tick <= end_tick
            data += vlq(tick - last) + ev
            last = tick
        data += vlq(end_tick - last) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


# ---------------------------------------------------------------------------
# Harmony

NOTE_PC = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

QUALITY = {
    "": [0, 4, 7], "M7": [0, 4, 7, 11], "6": [0, 4, 7, 9], "69": [0, 4, 7, 9, 14],
    "M9": [0, 4, 7, 11, 14], "add9": [0, 4, 7, 14], "7": [0, 4, 7, 10],
    "9": [0, 4, 7, 10, 14], "13": [0, 4, 10, 14, 21], "7sus4": [0, 5, 7, 10],
    "sus4": [0, 5, 7], "7b9": [0, 4, 7, 10, 13], "aug": [0, 4, 8],
    "m": [0, 3, 7], "m7": [0, 3, 7, 10], "m6": [0, 3, 7, 9], "m9": [0, 3, 7, 10, 14],
    "madd9": [0, 2, 3, 7], "m7b5": [0, 3, 6, 10], "dim7": [0, 3, 6, 9], "mM7": [0, 3, 7, 11],
}


def parse_chord(symbol):
    root = NOTE_PC[symbol[0]]
    rest = symbol[1:]
    if rest[:1] == "#":
        root, rest = (root + 1) % 12, rest[1:]
    elif rest[:1] == "b":
        root, rest = (root - 1) % 12, rest[1:]
    return root, QUALITY[rest]


def note_number(name):
    """'C4' = 60, 'Eb3', 'F#2'."""
    pc = NOTE_PC[name[0]]
    rest = name[1:]
    if rest[:1] == "#":
        pc, rest = pc + 1, rest[1:]
    elif rest[:1] == "b":
        pc, rest = pc - 1, rest[1:]
    return 12 * (int(rest) + 1) + pc


def voicing(symbol, low, centre, rootless=False, size=None):
    """The chord's tones in close position, from the inversion whose mean lies
    nearest the centre, all at or above `low`."""
    root, intervals = parse_chord(symbol)
    pcs = sorted({(root + i) % 12 for i in intervals if not (rootless and i == 0 and len(intervals) > 3)})
    if size:
        pcs = pcs[:size] if len(pcs) > size else pcs
    best = None
    for rot in range(len(pcs)):
        order = pcs[rot:] + pcs[:rot]
        notes = []
        base = low
        for pc in order:
            n = base + (pc - base) % 12
            notes.append(n)
            base = n + 1
        mean = sum(notes) / len(notes)
        score = abs(mean - centre)
        if best is None or score < best[0] - 1e-9:
            best = (score, notes)
    return best[1]


def bass_note(token, symbol):
    root, intervals = parse_chord(symbol)
    base = 36 + root  # roots in C2-B2
    def degree(d):
        wanted = {"3": (3, 4, 5), "5": (7, 6, 8), "6": (9,), "7": (11, 10, 9), "2": (2, 14), "4": (5,)}[d]
        for w in wanted:
            if w in intervals or (w + 12) in intervals:
                return w
        return {"3": 4, "5": 7, "6": 9, "7": 11, "2": 2, "4": 5}[d]
    if token == "R":
        return base
    if token == "8":
        return base + 12
    if token == "-5":
        return base - 12 + degree("5")
    if token in ("3", "5", "6", "7", "2", "4"):
        return base + degree(token)
    return note_number(token)


VELOCITY = {"X": 112, "x": 92, "o": 70, "g": 44}


def hits(rhythm):
    """(step, length, velocity letter) of each note a rhythm string starts."""
    out = []
    for i, c in enumerate(rhythm):
        if c in VELOCITY:
            n = 1
            while i + n < len(rhythm) and rhythm[i + n] == "-":
                n += 1
            out.append((i, n, c))
    return out


# ---------------------------------------------------------------------------
# Styles

GM_DRUMS = {
    "bd": 36, "ss": 37, "sd": 38, "cp": 39, "t4": 41, "hh": 42, "t3": 43, "ph": 44, "t2": 45,
    "oh": 46, "t1": 48, "cr": 49, "th": 50, "rd": 51, "rb": 53, "tb": 54, "sp": 55,
    "cb": 56, "cg": 63, "cgl": 64, "cab": 69, "sh": 70, "cl": 75,
}
# Drums lighter than the kick and snare.
DRUM_SCALE = {"hh": 0.72, "ph": 0.7, "oh": 0.75, "rd": 0.8, "sh": 0.6, "cab": 0.6, "tb": 0.6, "cl": 0.8}


class Part:
    def __init__(self, name, channel, program, volume, pan=64, reverb=40, chorus=0, bank=0,
                 kind="chord", low=60, centre=66, rootless=False, gate=0.85, scale=1.0):
        self.name, self.channel, self.program, self.volume = name, channel, program, volume
        self.pan, self.reverb, self.chorus, self.bank = pan, reverb, chorus, bank
        self.kind, self.low, self.centre, self.rootless = kind, low, centre, rootless
        self.gate, self.scale = gate, scale


class Section:
    def __init__(self, name, bars, chords, parts):
        self.name, self.bars, self.parts = name, bars, parts
        self.chords = [c.split() for c in chords]
        assert len(self.chords) == bars, name


class Style:
    def __init__(self, file, name, tempo, beats, unit, tpq, grid, parts, sections):
        self.file, self.name, self.tempo = file, name, tempo
        self.beats, self.unit, self.tpq, self.grid = beats, unit, tpq, grid
        self.parts, self.sections = parts, sections
        self.bar = tpq * 4 * beats // unit
        assert self.bar % grid == 0
        self.step = self.bar // grid


def humanise(velocity, bar, step):
    return max(1, min(127, velocity + ((bar * 7 + step * 5) % 5) - 2))


def render_part(style, part, spec, start, section, track):
    """Writes one part of one section into its track."""
    if part.kind == "drums":
        for instrument, bars in spec.items():
            key = GM_DRUMS[instrument]
            for b in range(section.bars):
                rhythm = bars[b % len(bars)]
                assert len(rhythm) in (0, style.grid), (section.name, instrument, rhythm)
                for step, _, v in hits(rhythm):
                    tick = start + b * style.bar + step * style.step
                    vel = humanise(int(VELOCITY[v] * DRUM_SCALE.get(instrument, 1.0)), b, step)
                    track.note(tick, max(1, style.step // 2), part.channel, key, vel)
        return
    rhythms, tokens = spec if isinstance(spec, tuple) else (spec, None)
    for b in range(section.bars):
        rhythm = rhythms[b % len(rhythms)]
        assert len(rhythm) in (0, style.grid), (section.name, part.name, rhythm)
        bar_tokens = tokens[b % len(tokens)].split() if tokens else []
        chords = section.chords[b]
        for n, (step, length, v) in enumerate(hits(rhythm)):
            chord = chords[min(len(chords) - 1, step * len(chords) // style.grid)]
            tick = start + b * style.bar + step * style.step
            ticks = length * style.step
            duration = max(1, int(ticks * part.gate))
            vel = humanise(int(VELOCITY[v] * part.scale), b, step)
            if part.kind == "chord":
                notes = voicing(chord, part.low, part.centre, part.rootless)
            elif part.kind == "bass":
                notes = [bass_note(bar_tokens[n % len(bar_tokens)], chord)]
            elif part.kind == "arp":
                chord_notes = voicing(chord, part.low, part.centre, part.rootless)
                tok = bar_tokens[n % len(bar_tokens)]
                up = tok.count("'")
                notes = [chord_notes[int(tok.strip("'")) % len(chord_notes)] + 12 * up]
            else:  # line
                notes = [note_number(bar_tokens[n % len(bar_tokens)])]
            for key in notes:
                track.note(tick, duration, part.channel, key, vel)


# Bass tokens of major main and fill sections that the minor tables don't
# expect (a major sixth or seventh) become chord tones of C minor.
MINOR_BASS = {"6": "5", "7": "8"}


def minor_sections(sections, progressions, chord="Cm"):
    """The minor variants of a style's sections: main and fill sections keep
    their rhythms on the C minor chord `chord`; intros and endings keep their
    rhythms over the minor progressions given by section name (one entry a
    bar, as for Section)."""
    out = []
    for s in sections:
        kind = s.name[:4]
        spec = {}
        for part, value in s.parts.items():
            if kind in ("Main", "Fill") and isinstance(value, tuple) and part == "Bass":
                rhythms, tokens = value
                value = (rhythms, [" ".join(MINOR_BASS.get(x, x) for x in bar.split()) for bar in tokens])
            spec[part] = value
        if kind in ("Main", "Fill"):
            chords = [" ".join(chord for _ in bar) for bar in s.chords]
        else:
            chords = progressions[s.name]
        out.append(Section(s.name + "m", s.bars, chords, spec))
    return out


SECTION_ORDER = ["Setup", "IntroA", "MainA", "FillAA", "FillAB", "EndingA", "IntroB", "MainB",
                 "FillBB", "FillBA", "EndingB", "IntroAm", "MainAm", "FillAAm", "FillABm", "EndingAm",
                 "IntroBm", "MainBm", "FillBBm", "FillBAm", "EndingBm"]


def write_style(style, folder):
    conductor = Track()
    conductor.meta(0, 0x03, style.name.encode("ascii"))
    conductor.meta(0, 0x51, struct.pack(">I", 60000000 // style.tempo)[1:])
    exponent = {2: 1, 4: 2, 8: 3}[style.unit]
    conductor.meta(0, 0x58, [style.beats, exponent, 24, 8])
    conductor.meta(0, 0x59, [0, 0])
    tracks = [Track() for _ in style.parts]
    for t, part in zip(tracks, style.parts):
        t.meta(0, 0x03, part.name.encode("ascii"))

    by_name = {s.name: s for s in style.sections}
    tick = 0
    for name in SECTION_ORDER:
        if name == "Setup":
            conductor.meta(tick, 0x06, b"Setup")
            for t, part in zip(tracks, style.parts):
                ch = part.channel
                # Drum parts send no bank select: on the drum channel a bank 0
                # would make XG devices play a melodic instrument. Their
                # program change chooses the kit.
                bank = [] if part.kind == "drums" else [[0xB0 | ch, 0, part.bank], [0xB0 | ch, 32, 0]]
                for data in bank + [[0xC0 | ch, part.program],
                                    [0xB0 | ch, 7, part.volume], [0xB0 | ch, 10, part.pan],
                                    [0xB0 | ch, 91, part.reverb], [0xB0 | ch, 93, part.chorus]]:
                    t.add(tick, data)
            tick += style.bar
            continue
        section = by_name.get(name)
        if section is None:
            continue
        conductor.meta(tick, 0x06, name.encode("ascii"))
        for t, part in zip(tracks, style.parts):
            spec = section.parts.get(part.name)
            if spec:
                render_part(style, part, spec, tick, section, t)
        tick += section.bars * style.bar

    data = b"MThd" + struct.pack(">IHHH", 6, 1, 1 + len(tracks), style.tpq)
    data += conductor.chunk(tick)
    for t in tracks:
        data += t.chunk(tick)
    with open(os.path.join(folder, style.file + ".mid"), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------
# 8-beat pop, 4/4, sixteenth grid

def pop_8beat():
    parts = [
        Part("Drums", 9, 0, 100, kind="drums", reverb=30),
        Part("Bass", 10, 33, 104, kind="bass", reverb=10, gate=0.9),
        Part("Piano", 11, 0, 84, pan=58, low=58, centre=66, gate=0.7, scale=0.9),
        Part("Guitar", 12, 27, 72, pan=38, reverb=45, chorus=30, low=60, centre=71, gate=0.45, scale=0.85),
        Part("Strings", 13, 48, 66, pan=86, reverb=70, low=60, centre=74, gate=0.97, scale=0.7),
    ]
    C = "CM7"
    groove_a = {"hh": ["X.x.x.x.X.x.x.x."], "sd": ["....X.......X..."],
                "bd": ["X.....x.X.......", "X.....x.X.x....."]}
    groove_b = {"hh": ["xoxoxoxoxoxoxo..", "xoxoxoxoxoxoxoxo"], "oh": ["..............x.", ""],
                "sd": ["....X.......X...", "....X.....g.X..."],
                "bd": ["X.....x.X.x.....", "X.....x.X.....x."]}
    bass_a = (["X-.x..x-X-.x..x-"], ["R R R 5 5 8", "R R R 5 3 5"])
    bass_b = (["x-x-x-x-x-x-x-x-"], ["R R 8 R 5 5 8 5", "R R 8 R 5 5 3 5"])
    piano_a = ["x-o-x-o-x-o-x-o-"]
    piano_b = ["X--x--x-..x-X-x-"]
    sections = [
        Section("IntroA", 4, ["C", "Am7", "Dm7", "G7sus4 G7"], {
            "Drums": {"hh": ["x.x.x.x.x.x.x.x."], "ss": ["....x.......x...", "....x.......x...",
                      "....x.......x...", "....x...x.x.x.x."], "bd": ["X.......X......."]},
            "Bass": (["X-------x-------", "X-------x-------", "X-------x-------", "X-------x-------"],
                     ["R 5"]),
            "Piano": ["x-------o---o---", "x-------o---o---", "x-------o---o---", "x-------x-------"],
            "Strings": ["o---------------"]}),
        Section("MainA", 2, [C, C], {
            "Drums": groove_a, "Bass": bass_a, "Piano": piano_a,
            "Guitar": ["....x.......x..."], "Strings": ["o---------------"]}),
        Section("FillAA", 1, [C], {
            "Drums": {"hh": ["x.x.x.x.x.x....."], "sd": ["....X.......XoXX"], "bd": ["X.....x.X......."]},
            "Bass": (["X-.x..x-X-.x..x-"], ["R R R 5 5 7"]), "Piano": ["x-o-x-o-x-o-X---"],
            "Guitar": ["....x.......x..."], "Strings": ["o---------------"]}),
        Section("FillAB", 1, [C], {
            "Drums": {"hh": ["x.x.x.x........."], "sd": ["....X...XXX....."], "th": ["...........XX..."],
                      "t3": ["..............XX"], "bd": ["X.....x.X......."]},
            "Bass": (["X-.x..x-X-------"], ["R R R 5"]), "Piano": ["x-o-x-o-X-------"],
            "Guitar": ["....x..........."], "Strings": ["x---------------"]}),
        Section("EndingA", 2, ["F G7", "C"], {
            "Drums": {"hh": ["x.x.x.x.x.x.x.x.", ""], "sd": ["....X.......XoXX", ""],
                      "bd": ["X.....x.X.......", "X..............."], "cr": ["", "X..............."]},
            "Bass": (["X-.x..x-X-.x..x-", "X---------------"], ["R R R R R 5", "R"]),
            "Piano": ["x-o-x-o-x-o-x-o-", "X--------------."],
            "Strings": ["o-------o-------", "x--------------."]}),
        Section("IntroB", 4, ["F", "G", "Em7 Am7", "Dm7 G7"], {
            "Drums": {"hh": ["xoxoxoxoxoxoxo..", "xoxoxoxoxoxoxo..", "xoxoxoxoxoxoxo..", "xoxoxoxo........"],
                      "oh": ["..............x.", "..............x.", "..............x.", ""],
                      "sd": ["....X.......X...", "....X.......X...", "....X.......X...", "....X...XoXoXXXX"],
                      "bd": ["X.....x.X.x.....", "X.....x.X.....x.", "X.....x.X.x.....", "X.....x.X......."],
                      "cr": ["X...............", "", "", ""]},
            "Bass": (["x-x-x-x-x-x-x-x-"], ["R R 8 R 5 5 8 5"]),
            "Piano": piano_b, "Guitar": ["x.ox.ox.x.ox.o.o"], "Strings": ["x-------x-------"]}),
        Section("MainB", 4, [C, C, C, C], {
            "Drums": dict(groove_b, cr=["X...............", "", "", ""]),
            "Bass": bass_b, "Piano": piano_b,
            "Guitar": ["x.ox.ox.x.ox.o.o"], "Strings": ["x-------x-------", "x---------------"]}),
        Section("FillBB", 1, [C], {
            "Drums": {"hh": ["xoxoxoxoxoxo...."], "sd": ["....X.......XoXX"], "t3": ["..............X."],
                      "bd": ["X.....x.X.x....."]},
            "Bass": bass_b, "Piano": ["X--x--x-..x-X---"], "Guitar": ["x.ox.ox.x.ox...."],
            "Strings": ["x-------x-------"]}),
        Section("FillBA", 1, [C], {
            "Drums": {"hh": ["xoxoxoxo........"], "sd": ["....X..........."], "th": ["........XX......"],
                      "t2": ["..........XX...."], "t3": ["............XX.."], "t4": ["..............XX"],
                      "bd": ["X.....x.X......."]},
            "Bass": (["x-x-x-x-X-------"], ["R R 8 R 5"]), "Piano": ["X--x--x-X-------"],
            "Strings": ["x---------------"]}),
        Section("EndingB", 4, ["F G", "Em7 Am7", "Dm7 G7", "C"], {
            "Drums": {"hh": ["xoxoxoxoxoxoxo..", "xoxoxoxoxoxoxo..", "xoxoxoxo........", ""],
                      "sd": ["....X.......X...", "....X.......X...", "....X...XoXoXXXX", ""],
                      "bd": ["X.....x.X.x.....", "X.....x.X.....x.", "X.....x.X.......", "X..............."],
                      "cr": ["X...............", "", "", "X..............."]},
            "Bass": (["x-x-x-x-x-x-x-x-", "x-x-x-x-x-x-x-x-", "x-x-x-x-x-x-x-x-", "X---------------"],
                     ["R R 8 R R R 8 R", "R R 8 R R R 8 R", "R R 8 R R R 8 R", "R"]),
            "Piano": [piano_b[0], piano_b[0], piano_b[0], "X--------------."],
            "Guitar": ["x.ox.ox.x.ox.o.o", "x.ox.ox.x.ox.o.o", "x.ox.ox.x.ox.o.o", "X..............."],
            "Strings": ["x-------x-------", "x-------x-------", "x-------x-------", "x--------------."]}),
    ]
    sections += minor_sections(sections, {
        "IntroA": ["Cm", "AbM7", "Fm7", "G7sus4 G7"], "EndingA": ["Fm G7", "Cm"],
        "IntroB": ["Cm", "Ab Bb", "Gm7 Cm7", "Fm7 G7"], "EndingB": ["Ab Bb", "Gm7 Cm7", "Fm7 G7", "Cm"]})
    return Style("01_Pop8Beat", "8Beat Pop", 108, 4, 4, 480, 16, parts, sections)


# ---------------------------------------------------------------------------
# Swing, 4/4, triplet-eighth grid (three steps a beat)

def swing():
    parts = [
        Part("Drums", 9, 32, 96, kind="drums", reverb=35),
        Part("Bass", 10, 32, 108, kind="bass", reverb=15, gate=0.92),
        Part("Piano", 11, 0, 82, pan=52, reverb=45, low=60, centre=68, rootless=True, gate=0.75, scale=0.85),
        Part("Guitar", 12, 26, 64, pan=34, reverb=35, low=52, centre=60, gate=0.45, scale=0.7),
        Part("Saxes", 13, 66, 70, pan=84, reverb=60, low=60, centre=68, rootless=True, gate=0.95, scale=0.7),
        Part("Brass", 14, 61, 74, pan=94, reverb=55, low=64, centre=72, rootless=True, gate=0.5),
    ]
    C = "CM7"
    ride = ["x..X.xx..X.x"]
    groove_a = {"rd": ride, "ph": ["...x.....x.."], "bd": ["g..g..g..g.."],
                "sd": ["..........g.", ".....g......"]}
    groove_b = {"rd": ["X..X.xX..X.x"], "ph": ["...x.....x.."], "bd": ["o..g..g..g..", "g..g..o....."],
                "sd": ["........o..o", ".....g....o."]}
    walk_a = (["x--x--x--x--"], ["R 3 5 6", "8 6 5 3"])
    walk_b = (["x--x--x--x--"], ["R 3 5 6", "8 6 5 3", "R 5 8 5", "R 6 5 3"])
    comp_a = ["x-...o......", ".....x-...o."]
    comp_b = ["x-...x......", "...x-....x-.", "x-...x......", "......x-...o"]
    sections = [
        Section("IntroA", 4, ["Em7 A7", "Dm7 G7", "Em7 A7", "Dm7 G7"], {
            "Drums": {"rd": ride, "ph": ["...x.....x.."], "bd": ["g..g..g..g.."],
                      "sd": ["", "", "", "......o.oo.o"]},
            "Bass": (["x--x--x--x--"], ["R 5 R 5"]),
            "Piano": ["x-...o......", ".....x-.x-..", "x-...o......", ".....x-.x-.."],
            "Guitar": ["x..x..x..x.."]}),
        Section("MainA", 2, [C, C], {
            "Drums": groove_a, "Bass": walk_a, "Piano": comp_a, "Guitar": ["x..x..x..x.."]}),
        Section("FillAA", 1, [C], {
            "Drums": {"rd": ["x..X.x......"], "ph": ["...x........"], "bd": ["g..g..g..g.."],
                      "sd": ["......x.xo.x"]},
            "Bass": (["x--x--x--x--"], ["R 3 5 7"]), "Piano": ["x-...o...x-."],
            "Guitar": ["x..x..x..x.."]}),
        Section("FillAB", 1, [C], {
            "Drums": {"rd": ["x..X.x......"], "ph": ["...x........"], "bd": ["g..g..o....."],
                      "sd": ["......x.xx.x"], "th": ["........X..."], "t3": ["...........X"]},
            "Bass": (["x--x--x--x--"], ["R 5 6 7"]), "Piano": ["x-...x....X-"],
            "Guitar": ["x..x..x..x.."], "Brass": ["..........X-"]}),
        Section("EndingA", 2, ["Dm7 G7", "C6"], {
            "Drums": {"rd": [ride[0], "X..........."], "ph": ["...x.....x..", ""],
                      "bd": ["g..g..g..g..", "X..........."], "sd": ["......o.oo.o", ""],
                      "cr": ["", "X..........."]},
            "Bass": (["x--x--x--x--", "X-----------"], ["R 5 R 5", "R"]),
            "Piano": [".....x-.x-..", "X----------."], "Guitar": ["x..x..x..x..", "x..........."]}),
        Section("IntroB", 4, ["CM7 Am7", "Dm7 G7", "Em7 A7", "Dm7 G7"], {
            "Drums": {"rd": ["X..X.xX..X.x"], "ph": ["...x.....x.."], "bd": ["o..g..g..g.."],
                      "sd": ["........o..o", ".....g....o.", "........o..o", "......X.XX.X"],
                      "cr": ["X...........", "", "", ""]},
            "Bass": (["x--x--x--x--"], ["R 5 R 5"]),
            "Piano": comp_b, "Guitar": ["x..x..x..x.."],
            "Saxes": ["x-----x-----"], "Brass": ["", ".....X-.....", "", ".....X-..X-."]}),
        Section("MainB", 4, [C, C, C, C], {
            "Drums": dict(groove_b, cr=["X...........", "", "", ""]),
            "Bass": walk_b, "Piano": comp_b, "Guitar": ["x..x..x..x.."],
            "Saxes": ["x-----------", "x-----x-----"],
            "Brass": ["", ".....X-.....", "", "........X-.."]}),
        Section("FillBB", 1, [C], {
            "Drums": {"rd": ["X..X.x......"], "ph": ["...x........"], "bd": ["o..g..o....."],
                      "sd": ["......X.XX.X"]},
            "Bass": (["x--x--x--x--"], ["R 5 6 7"]), "Piano": ["x-...x....X-"], "Guitar": ["x..x..x..x.."],
            "Saxes": ["x-----------"], "Brass": ["......X-.X-."]}),
        Section("FillBA", 1, [C], {
            "Drums": {"rd": ["X..X.x......"], "ph": ["...x........"], "bd": ["o..g........"],
                      "sd": ["......x.x..."], "th": ["........X..."], "t3": ["..........XX"]},
            "Bass": (["x--x--x--x--"], ["8 6 5 3"]), "Piano": ["x-...x......"], "Guitar": ["x..x..x..x.."],
            "Saxes": ["x-----------"]}),
        Section("EndingB", 4, ["Em7 A7", "Dm7 G7", "CM7 A7", "C6"], {
            "Drums": {"rd": ["X..X.xX..X.x", "X..X.xX..X.x", "X..X.xX..X.x", "X..........."],
                      "ph": ["...x.....x..", "...x.....x..", "...x.....x..", ""],
                      "bd": ["o..g..g..g..", "g..g..g..g..", "o..g..o.....", "X..........."],
                      "sd": ["........o..o", ".....g....o.", "......X.XX.X", ""],
                      "cr": ["", "", "", "X..........."]},
            "Bass": (["x--x--x--x--", "x--x--x--x--", "x--x--x--x--", "X-----------"],
                     ["R 5 R 5", "R 5 R 5", "R 5 R 5", "R"]),
            "Piano": [comp_b[0], comp_b[1], comp_b[3], "X----------."],
            "Guitar": ["x..x..x..x..", "x..x..x..x..", "x..x..x..x..", "x..........."],
            "Saxes": ["x-----x-----", "x-----x-----", "x-----x-----", "X----------."],
            "Brass": ["", ".....X-.....", "......X-.X-.", "X----------."]}),
    ]
    sections += minor_sections(sections, {
        "IntroA": ["Cm6 Dm7b5", "Dm7b5 G7b9", "Cm6 Dm7b5", "Dm7b5 G7b9"], "EndingA": ["Dm7b5 G7b9", "Cm6"],
        "IntroB": ["Cm6 Am7b5", "Dm7b5 G7", "Cm7 F7", "Dm7b5 G7b9"],
        "EndingB": ["Cm7 F7", "Dm7b5 G7", "Cm6 Ab7", "Cm6"]}, chord="Cmadd9")
    return Style("02_Swing", "Swing", 132, 4, 4, 120, 12, parts, sections)


# ---------------------------------------------------------------------------
# Waltz, 3/4, sixteenth grid (four steps a beat)

def waltz():
    parts = [
        Part("Drums", 9, 40, 88, kind="drums", reverb=40),
        Part("Bass", 10, 32, 104, kind="bass", reverb=20, gate=0.8),
        Part("Piano", 11, 0, 80, pan=56, reverb=50, low=60, centre=66, gate=0.55, scale=0.85),
        Part("Guitar", 12, 24, 70, pan=40, reverb=50, kind="arp", low=52, centre=62, gate=0.9, scale=0.8),
        Part("Strings", 13, 49, 68, pan=84, reverb=75, low=60, centre=74, gate=0.97, scale=0.7),
        Part("Accordion", 14, 21, 62, pan=92, reverb=50, low=64, centre=71, gate=0.5, scale=0.75),
    ]
    C = "CM7"
    pah = ["....x---x---"]
    sections = [
        Section("IntroA", 4, ["C", "Am", "Dm7", "G7"], {
            "Drums": {"bd": ["X..........."], "ss": ["....o...o...", "....o...o...", "....o...o...",
                      "....o...o.oo"]},
            "Bass": (["X-------...."], ["R"]), "Piano": pah, "Strings": ["o-----------"]}),
        Section("MainA", 2, [C, C], {
            "Drums": {"bd": ["X..........."], "hh": ["....x...x..."], "ss": ["....o...o..."]},
            "Bass": (["X-------x---"], ["R 5", "R -5"]), "Piano": pah, "Strings": ["o-----------"]}),
        Section("FillAA", 1, [C], {
            "Drums": {"bd": ["X..........."], "hh": ["....x......."], "sd": ["........x.oo"]},
            "Bass": (["X---x---x---"], ["R 3 5"]), "Piano": ["....x---x..."], "Strings": ["o-----------"]}),
        Section("FillAB", 1, [C], {
            "Drums": {"bd": ["X..........."], "sd": ["....x.o.x.xx"], "t3": ["..........X."]},
            "Bass": (["X---x---x---"], ["R 5 7"]), "Piano": ["....x---x---"], "Strings": ["x-----------"]}),
        Section("EndingA", 2, ["G7", "C"], {
            "Drums": {"bd": ["X...........", "X..........."], "ss": ["....o...o.oo", ""],
                      "cr": ["", "X..........."]},
            "Bass": (["X---x---x---", "X----------."], ["R 5 R", "R"]),
            "Piano": ["....x---x---", "X----------."], "Strings": ["o-----------", "x----------."]}),
        Section("IntroB", 4, ["F", "G7", "C", "G7"], {
            "Drums": {"bd": ["X.......o..."], "hh": ["x.o.x.o.x.o."], "sd": ["", "", "", "........x.xx"],
                      "cr": ["X...........", "", "", ""]},
            "Bass": (["X-------x---"], ["R 5"]), "Piano": pah,
            "Guitar": (["x-x-x-x-x-x-"], ["0 1 2 3 2 1"]), "Strings": ["x-----------"],
            "Accordion": ["....x---x---"]}),
        Section("MainB", 4, [C, C, C, C], {
            "Drums": {"bd": ["X.......o..."], "hh": ["x.o.x.o.x.o."], "ss": ["....o...o..."],
                      "cr": ["X...........", "", "", ""]},
            "Bass": (["X-------x---"], ["R 5", "R -5", "R 3", "R 5"]), "Piano": pah,
            "Guitar": (["x-x-x-x-x-x-"], ["0 1 2 3 2 1", "0 2 3 1' 3 2"]),
            "Strings": ["x-----------", "x-----x-----"], "Accordion": ["....x---x---"]}),
        Section("FillBB", 1, [C], {
            "Drums": {"bd": ["X..........."], "hh": ["x.o.x.o....."], "sd": ["........xoxx"]},
            "Bass": (["X---x---x---"], ["R 3 5"]), "Piano": pah,
            "Guitar": (["x-x-x-x-x-x-"], ["0 1 2 3 2 1"]), "Strings": ["x-----------"],
            "Accordion": ["....x---x---"]}),
        Section("FillBA", 1, [C], {
            "Drums": {"bd": ["X..........."], "sd": ["....x.x.x..."], "th": ["..........X."],
                      "t3": ["...........X"]},
            "Bass": (["X---x---x---"], ["8 6 5"]), "Piano": ["....x---x---"],
            "Guitar": (["x-x-x-x-x-x-"], ["3 2 1 0 1 2"]), "Strings": ["x-----------"]}),
        Section("EndingB", 4, ["Dm7", "G7", "C", "C"], {
            "Drums": {"bd": ["X.......o...", "X.......o...", "X...........", "X..........."],
                      "hh": ["x.o.x.o.x.o.", "x.o.x.o.x.o.", "x.o.x.o.x.o.", ""],
                      "sd": ["", "........x.xx", "", ""], "cr": ["", "", "X...........", "X..........."]},
            "Bass": (["X-------x---", "X-------x---", "X-------x---", "X----------."],
                     ["R 5", "R 5", "R 5", "R"]),
            "Piano": [pah[0], pah[0], pah[0], "X----------."],
            "Guitar": (["x-x-x-x-x-x-", "x-x-x-x-x-x-", "x-x-x-x-x-x-", "x-----------"],
                       ["0 1 2 3 2 1", "0 1 2 3 2 1", "0 1 2 3 2 1", "0"]),
            "Strings": ["x-----------", "x-----------", "x-----------", "x----------."],
            "Accordion": ["....x---x---", "....x---x---", "....x---x---", "X----------."]}),
    ]
    sections += minor_sections(sections, {
        "IntroA": ["Cm", "Ab", "Fm", "G7"], "EndingA": ["G7", "Cm"],
        "IntroB": ["Cm", "Fm", "Cm", "G7"], "EndingB": ["Fm", "G7", "Cm", "Cm"]})
    return Style("03_Waltz", "Waltz", 100, 3, 4, 96, 12, parts, sections)


# ---------------------------------------------------------------------------
# Bossa nova, 4/4, sixteenth grid, with minor sections

def bossa():
    parts = [
        Part("Drums", 9, 0, 90, kind="drums", reverb=30),
        Part("Bass", 10, 32, 104, kind="bass", reverb=15, gate=0.85),
        Part("E.Piano", 11, 4, 74, pan=50, reverb=55, chorus=40, low=60, centre=70, rootless=True,
             gate=0.95, scale=0.7),
        Part("Nylon Gtr", 12, 24, 84, pan=40, reverb=45, low=52, centre=62, rootless=True, gate=0.6,
             scale=0.85),
        Part("Strings", 13, 49, 62, pan=88, reverb=80, low=60, centre=74, gate=0.97, scale=0.65),
    ]
    rim = ["X..x..x...x..x..", "..x..x...x..x..."]
    kick = ["X..oX..oX..oX..o"]
    shaker = ["xoooxoooxoooxooo"]
    guitar = ["x..x..x...x..x..", "..x..x...x..x..."]
    bass = (["X-----x-X-----x-"], ["R 5 5 R"])

    def groove(extra=None):
        g = {"ss": rim, "bd": kick, "sh": shaker}
        if extra:
            g.update(extra)
        return g

    def major_and_minor(minor):
        C = "Cmadd9" if minor else "CM9"
        m = "m" if minor else ""
        if minor:
            intro_a, intro_b = ["Cm9", "Fm7", "Dm7b5", "G7b9"], ["Cm", "Ab", "Dm7b5", "G7"]
            ending_a, ending_b = ["Dm7b5 G7", "Cm9"], ["Fm7", "Dm7b5 G7", "Cm9", "Cm9"]
        else:
            intro_a, intro_b = ["CM7", "Am7", "Dm7", "G7"], ["FM7", "Em7 A7", "Dm7", "G7sus4 G7"]
            ending_a, ending_b = ["Dm7 G7", "CM9"], ["FM7", "Em7 A7", "Dm7 G7", "C69"]
        return [
            Section("IntroA" + m, 4, intro_a, {
                "Drums": {"ss": rim, "sh": shaker, "bd": ["X.......X......."]},
                "Bass": bass, "Nylon Gtr": guitar, "Strings": ["o---------------"]}),
            Section("MainA" + m, 2, [C, C], {
                "Drums": groove(), "Bass": bass, "Nylon Gtr": guitar}),
            Section("FillAA" + m, 1, [C], {
                "Drums": {"ss": ["X..x..x...x....."], "bd": kick, "sh": shaker, "sd": ["............o.xx"]},
                "Bass": bass, "Nylon Gtr": ["x..x..x...x..x.."]}),
            Section("FillAB" + m, 1, [C], {
                "Drums": {"ss": ["X..x..x........."], "bd": ["X..oX..oX......."], "sh": ["xoooxoooxooo...."],
                          "cgl": [".........x.x...."], "cg": ["............x.xx"]},
                "Bass": (["X-----x-X-------"], ["R 5 5"]), "Nylon Gtr": ["x..x..x...x-----"],
                "Strings": ["........x-------"]}),
            Section("EndingA" + m, 2, ending_a, {
                "Drums": {"ss": [rim[0], "X..............."], "bd": [kick[0], "X..............."],
                          "sh": [shaker[0], ""]},
                "Bass": (["X-----x-X-----x-", "X--------------."], ["R 5 R 5", "R"]),
                "Nylon Gtr": [guitar[0], "X--------------."],
                "E.Piano": ["x-------x-------", "x--------------."],
                "Strings": ["o---------------", "o--------------."]}),
            Section("IntroB" + m, 4, intro_b, {
                "Drums": groove({"hh": ["x.x.x.x.x.x.x.x."], "cr": ["X...............", "", "", ""]}),
                "Bass": bass, "Nylon Gtr": guitar, "E.Piano": ["x-------x-------"],
                "Strings": ["x---------------"]}),
            Section("MainB" + m, 4, [C, C, C, C], {
                "Drums": groove({"hh": ["x.x.x.x.x.x.x.x."], "cgl": ["......x.......x.", "..x.......x....."]}),
                "Bass": bass, "Nylon Gtr": guitar,
                "E.Piano": ["x---------------", ".......x--------"],
                "Strings": ["o---------------", "o---------------", "o-------o-------", "o---------------"]}),
            Section("FillBB" + m, 1, [C], {
                "Drums": {"ss": ["X..x..x........."], "bd": kick, "hh": ["x.x.x.x.x.x....."],
                          "cg": ["..........x.x.xx"]},
                "Bass": bass, "Nylon Gtr": guitar, "E.Piano": ["x---------------"],
                "Strings": ["o---------------"]}),
            Section("FillBA" + m, 1, [C], {
                "Drums": {"ss": ["X..x..x...x....."], "bd": ["X..oX..oX..o...."], "sh": shaker,
                          "sd": ["............x.xx"]},
                "Bass": bass, "Nylon Gtr": guitar, "E.Piano": ["x-------........"]}),
            Section("EndingB" + m, 4, ending_b, {
                "Drums": {"ss": [rim[0], rim[1], rim[0], "X..............."],
                          "bd": [kick[0], kick[0], kick[0], "X..............."],
                          "hh": ["x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.....", ""],
                          "cg": ["", "", "............x.xx", ""], "cr": ["", "", "", "X..............."]},
                "Bass": (["X-----x-X-----x-", "X-----x-X-----x-", "X-----x-X-----x-", "X--------------."],
                         ["R 5 5 R", "R 5 R 5", "R 5 R 5", "R"]),
                "Nylon Gtr": [guitar[0], guitar[1], guitar[0], "X--------------."],
                "E.Piano": ["x-------x-------", "x-------x-------", "x-------x-------", "x--------------."],
                "Strings": ["x---------------", "x-------x-------", "x-------x-------", "x--------------."]}),
        ]

    sections = major_and_minor(False) + major_and_minor(True)
    return Style("04_BossaNova", "Bossa Nova", 132, 4, 4, 240, 16, parts, sections)


STYLES = [pop_8beat, swing, waltz, bossa]

def check_main_pitches(style):
    """Main and fill sections keep to the notes the transposition tables expect."""
    allowed_major = {0, 2, 4, 7, 9, 11}
    allowed_minor = {0, 2, 3, 7}
    for s in style.sections:
        if s.name[:4] not in ("Main", "Fill"):
            continue
        allowed = allowed_minor if s.name.endswith("m") else allowed_major
        for bar in s.chords:
            for chord in bar:
                root, intervals = parse_chord(chord)
                pcs = {(root + i) % 12 for i in intervals}
                assert pcs <= allowed, (style.name, s.name, chord)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: genstyles.py OUTDIR")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for make in STYLES:
        style = make()
        check_main_pitches(style)
        write_style(style, folder)


if __name__ == "__main__":
    main()
