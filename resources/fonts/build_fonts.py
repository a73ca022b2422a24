#!/usr/bin/env python3
"""Builds the two music fonts of the suite, "ZelnorMus" and "ZelnorSym".

Music symbols come from the LilyPond Emmentaler font (SIL Open Font License),
digits and letters from DejaVu Sans and DejaVu Serif (Bitstream Vera licence,
DejaVu changes public domain). The result is a pair of TrueType fonts with new
names, distributed under the OFL with the notices of both sources (see
LICENSE.txt beside this script).

Character codes. The drawing code selects the fonts in the symbol character
set, where byte b of a text is looked up as U+F000+b; the same glyphs are also
reachable at their plain code U+00xx. In "ZelnorMus" the plain printable ASCII
range and the Latin-1 letters are a text font, because the engine draws texts
(the key header "1=", tonic letters, numbers, the user's own texts) with the
font in the ANSI character set; music-only codes at 0x80 and above carry the
music glyph at the plain code too. "ZelnorSym" is a pure symbol font: both
codes of every byte give the same glyph.

Vertical design (font units, 1000 per em, y up, baseline 0). See README.md for
the full contract that the drawing code relies on.
  - cell: ascent 455, descent 1145 (a text cell 1.6 em high); the cell centre
    lies 345 units below the baseline.
  - digits and letters stand on the baseline, digits 500 units high.
  - the music axis lies 250 units above the baseline (the middle of a digit):
    note heads, accidentals, clefs, bar lines and the extension dash are built
    around it; one staff space is 250 units, so a five-line staff centred on
    the axis spans 225 below to 775 above the baseline.
  - palette symbols, span segments and grace-note glyphs, which the engine
    draws centred on a point through the text's extent, are centred on the
    cell centre.
"""

import argparse
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import DecomposingRecordingPen, RecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.misc.timeTools import timestampFromString
from fontTools.ttLib import TTFont

UPM = 1000
ASCENT = 455
DESCENT = 1145
CELL_CENTRE = (ASCENT - DESCENT) // 2      # -345
AXIS = 250
SPACE = 250
DIGIT_HEIGHT = 500
MUSIC_BLANK = 60                           # advance of the symbol blank 0x20
HEAD_OFFSET = 67                           # head centre right of the advance centre
HEAD_WIDTH = 326
STEM = 32
THIN_BAR = 45
THICK_BAR = 140
BAR_GAP = 75

VERSION = "Version 1.000"
COPYRIGHT = ("Music symbols derived from the Emmentaler font, Copyright (c) 1996-2017 "
             "The LilyPond authors (lilypond.org), with Reserved Font Names "
             "\"Emmentaler\" and \"Feta\". Digits and letters derived from DejaVu "
             "fonts, Copyright (c) 2003 by Bitstream, Inc.; DejaVu changes are in "
             "public domain.")
LICENSE = ("This Font Software is licensed under the SIL Open Font License, "
           "Version 1.1. The notices of the Bitstream Vera fonts apply to the "
           "glyphs derived from DejaVu. See the licence file shipped beside the "
           "font files.")
LICENSE_URL = "https://openfontlicense.org"


# --------------------------------------------------------------------------
# Outline sources


class Sources:
    def __init__(self, emmentaler, dejavu_sans, dejavu_serif):
        self.emm = TTFont(emmentaler)
        self.emm_glyphs = self.emm.getGlyphSet()
        self.sans = TTFont(dejavu_sans)
        self.sans_glyphs = self.sans.getGlyphSet()
        self.sans_cmap = self.sans.getBestCmap()
        self.sans_scale = DIGIT_HEIGHT / 1493.0       # DejaVu digit height -> 500
        self.serif = TTFont(dejavu_serif)
        self.serif_glyphs = self.serif.getGlyphSet()
        self.serif_cmap = self.serif.getBestCmap()
        self.serif_scale = self.sans_scale

    def emm_width(self, name):
        return self.emm_glyphs[name].width

    def sans_name(self, ch):
        return self.sans_cmap[ord(ch)]


class Shape:
    """A glyph under construction: outlines recorded in final coordinates
    (TrueType contour direction) plus an advance width."""

    def __init__(self, src):
        self.src = src
        self.rec = RecordingPen()
        self.advance = 0

    # -- pieces -----------------------------------------------------------
    def emm(self, name, dx=0, dy=0, sx=1.0, sy=None, skew=0.0):
        sy = sx if sy is None else sy
        if name not in self.src.emm_glyphs:
            raise SystemExit("Emmentaler has no glyph %r" % name)
        pen = TransformPen(ReverseContourPen(self.rec), (sx, 0, skew * sy, sy, dx, dy))
        self.src.emm_glyphs[name].draw(pen)
        return self

    def text(self, chars, dx=0, dy=0, scale=1.0, serif=False, skew=0.0, tracking=0):
        """Letters of DejaVu Sans (or Serif), on the baseline at dx; returns the
        advance used."""
        glyphs = self.src.serif_glyphs if serif else self.src.sans_glyphs
        cmap = self.src.serif_cmap if serif else self.src.sans_cmap
        s = (self.src.serif_scale if serif else self.src.sans_scale) * scale
        x = dx
        for ch in chars:
            name = cmap[ord(ch)]
            flat = DecomposingRecordingPen(glyphs)
            glyphs[name].draw(flat)
            flat.replay(TransformPen(self.rec, (s, 0, skew * s, s, x, dy)))
            x += glyphs[name].width * s + tracking
        return x - dx

    def rect(self, x0, y0, x1, y1):
        # clockwise in a y-up system: the TrueType direction of an outer contour
        p = self.rec
        p.moveTo((x0, y0))
        p.lineTo((x0, y1))
        p.lineTo((x1, y1))
        p.lineTo((x1, y0))
        p.closePath()
        return self

    def poly(self, pts):
        """A filled polygon; the points are reordered to run clockwise."""
        area = 0.0
        for i in range(len(pts)):
            x0, y0 = pts[i]
            x1, y1 = pts[(i + 1) % len(pts)]
            area += x0 * y1 - x1 * y0
        if area > 0:                       # counter-clockwise: reverse
            pts = list(reversed(pts))
        p = self.rec
        p.moveTo(pts[0])
        for pt in pts[1:]:
            p.lineTo(pt)
        p.closePath()
        return self

    def line(self, x0, y0, x1, y1, width):
        """A straight stroke of the given width between two points."""
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy) or 1.0
        ox, oy = -dy / n * width / 2, dx / n * width / 2
        return self.poly([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)])

    def circle(self, cx, cy, r):
        k = 0.5522847498 * r
        p = self.rec
        # clockwise (y up): top -> right -> bottom -> left
        p.moveTo((cx, cy + r))
        p.curveTo((cx + k, cy + r), (cx + r, cy + k), (cx + r, cy))
        p.curveTo((cx + r, cy - k), (cx + k, cy - r), (cx, cy - r))
        p.curveTo((cx - k, cy - r), (cx - r, cy - k), (cx - r, cy))
        p.curveTo((cx - r, cy + k), (cx - k, cy + r), (cx, cy + r))
        p.closePath()
        return self

    # -- geometry ---------------------------------------------------------
    def bounds(self):
        bp = BoundsPen(None)
        self.rec.replay(bp)
        return bp.bounds

    def shifted(self, dx, dy):
        out = Shape(self.src)
        self.rec.replay(TransformPen(out.rec, (1, 0, 0, 1, dx, dy)))
        out.advance = self.advance
        return out

    def centred(self, sidebearing=40, advance=None, cy=None):
        """Centres the ink horizontally in its advance (ink width plus two side
        bearings, or the given advance); with cy, also moves the ink's vertical
        centre there."""
        b = self.bounds()
        if b is None:
            self.advance = advance or 0
            return self
        x0, y0, x1, y1 = b
        adv = advance if advance is not None else round(x1 - x0 + 2 * sidebearing)
        dx = (adv - (x1 - x0)) / 2 - x0
        dy = 0 if cy is None else cy - (y0 + y1) / 2
        out = self.shifted(dx, dy)
        out.advance = adv
        return out

    def tt_glyph(self):
        pen = TTGlyphPen(None)
        cu = Cu2QuPen(pen, max_err=1.0)
        self.rec.replay(RoundingPen(cu))
        return pen.glyph()


class RoundingPen:
    """Rounds coordinates to whole font units on the way to a pen."""

    def __init__(self, out):
        self.out = out

    @staticmethod
    def _r(pt):
        return (round(pt[0]), round(pt[1]))

    def moveTo(self, pt):
        self.out.moveTo(self._r(pt))

    def lineTo(self, pt):
        self.out.lineTo(self._r(pt))

    def curveTo(self, *pts):
        self.out.curveTo(*[self._r(p) for p in pts])

    def qCurveTo(self, *pts):
        self.out.qCurveTo(*[None if p is None else self._r(p) for p in pts])

    def closePath(self):
        self.out.closePath()

    def endPath(self):
        self.out.endPath()

    def addComponent(self, name, transform):
        raise SystemExit("components are decomposed before this point")


# --------------------------------------------------------------------------
# Glyph designs shared by both fonts


def blank(src, advance=MUSIC_BLANK):
    s = Shape(src)
    s.advance = advance
    return s


def around_cell_centre(shape, sidebearing=40):
    """A palette symbol: ink centred horizontally and on the cell centre."""
    return shape.centred(sidebearing=sidebearing, cy=CELL_CENTRE)


def emm_symbol(src, name, scale=1.0, sidebearing=40):
    return around_cell_centre(Shape(src).emm(name, sx=scale), sidebearing)


def dynamic(src, letters, sidebearing=40):
    """A dynamic mark spelt with Emmentaler's dynamic letters."""
    s = Shape(src)
    x = 0
    for ch in letters:
        name = {"p": "p", "m": "m", "f": "f", "s": "s", "z": "z", "r": "r", "n": "n"}[ch]
        s.emm(name, dx=x)
        x += src.emm_width(name) - 15
    return around_cell_centre(s, sidebearing)


def italic_word(src, word):
    s = Shape(src)
    s.text(word, serif=True, scale=0.9, skew=0.21)
    return around_cell_centre(s)


def trill_start(src):
    """Span start: "tr" followed by the first wave."""
    s = Shape(src).emm("scripts.trill")
    b = s.bounds()
    s.emm("scripts.trill_element", dx=b[2] + 30, dy=(b[1] + b[3]) / 2 - 100)
    out = s.centred(sidebearing=10, cy=CELL_CENTRE)
    return out


def trill_segment(src):
    """Span continuation: one period of the wavy line, drawn so that
    repetitions join."""
    s = Shape(src).emm("scripts.trill_element", dx=0, dy=CELL_CENTRE - 100)
    s.advance = 250
    return s


def percent_repeat(src):
    s = Shape(src)
    s.line(-170, -170, 170, 170, 90)
    s.circle(-130, 110, 50)
    s.circle(130, -110, 50)
    return around_cell_centre(s)


# --------------------------------------------------------------------------
# ZelnorMus: notes, accidentals, clefs, bar lines, numbered-notation glyphs


def head_glyph(src, head, stem=None, flag=None, stem_len=875):
    """A note head centred HEAD_OFFSET right of the advance centre, with an
    optional stem (up: at the head's right edge; down: at its left edge) and
    flag at the stem's end."""
    s = Shape(src)
    hw = src.emm_width(head)
    s.emm(head, dx=-hw / 2, dy=AXIS)
    if stem == "up":
        x1 = hw / 2
        s.rect(x1 - STEM, AXIS + 40, x1, AXIS + stem_len)
        if flag:
            s.emm(flag, dx=x1 - STEM, dy=AXIS + stem_len)
    elif stem == "down":
        x0 = -hw / 2
        s.rect(x0, AXIS - stem_len, x0 + STEM, AXIS - 40)
        if flag:
            s.emm(flag, dx=x0, dy=AXIS - stem_len)
    adv = HEAD_WIDTH + 2 * HEAD_OFFSET
    out = s.shifted(adv / 2 + HEAD_OFFSET, 0)
    out.advance = round(adv)
    return out


def accidental(src, name, scale=0.85, raise_by=0):
    s = Shape(src).emm(name, sx=scale, dy=AXIS + raise_by)
    return s.centred(sidebearing=30)


def grace_accidental(src, name):
    # small accidentals for grace notes, a little above the grace digit's middle
    s = Shape(src).emm(name, sx=0.55)
    return s.centred(sidebearing=15, cy=CELL_CENTRE + 90)


def grace_digit(src, ch):
    s = Shape(src)
    s.text(ch, scale=0.6)
    return s.centred(sidebearing=20, cy=CELL_CENTRE)


def bar_glyph(src, pieces, sidebearing=20):
    """Bar lines over the staff (axis +- 2 spaces). pieces: "thin", "thick",
    "dots" and "gap" from left to right."""
    s = Shape(src)
    top, bottom = AXIS + 2 * SPACE, AXIS - 2 * SPACE
    x = 0
    for p in pieces:
        if p == "thin":
            s.rect(x, bottom, x + THIN_BAR, top)
            x += THIN_BAR
        elif p == "thick":
            s.rect(x, bottom, x + THICK_BAR, top)
            x += THICK_BAR
        elif p == "dots":
            r = 56
            s.circle(x + r, AXIS + SPACE / 2, r)
            s.circle(x + r, AXIS - SPACE / 2, r)
            x += 2 * r
        elif p == "gap":
            x += BAR_GAP
    return s.centred(sidebearing=sidebearing)


def repeat_dots(src):
    s = Shape(src)
    r = 56
    s.circle(0, AXIS + SPACE / 2, r)
    s.circle(0, AXIS - SPACE / 2, r)
    return s.centred(advance=HEAD_WIDTH)


def clef(src, name, line_offset):
    s = Shape(src).emm(name, dy=AXIS + line_offset * SPACE)
    return s.centred(sidebearing=60)


def dot_glyph(src):
    s = Shape(src).circle(0, AXIS + SPACE // 2, 50)
    return s.centred(advance=200)


def extension_dash(src):
    s = Shape(src).rect(-150, AXIS - 25, 150, AXIS + 25)
    return s.centred(advance=436)


def x_head(src):
    s = Shape(src).emm("noteheads.s2cross", sx=1.45)
    return s.centred(sidebearing=40, cy=AXIS)


def time_signature_bar(src):
    s = Shape(src)
    s.text("/", scale=1.05)
    return s.centred(sidebearing=30)


def text_glyph(src, ch, serif=False):
    s = Shape(src)
    adv = s.text(ch, serif=serif)
    s.advance = round(adv)
    return s


def mus_designs(src):
    d = {}

    def put(code, name, shape):
        d[code] = (name, shape)

    put(0x20, "blank", blank(src))
    put(0x23, "accidental.sharp", accidental(src, "accidentals.sharp"))
    put(0x62, "accidental.flat", accidental(src, "accidentals.flat"))
    put(0x6E, "accidental.natural", accidental(src, "accidentals.natural"))
    put(0xC0, "accidental.doublesharp", accidental(src, "accidentals.doublesharp"))
    put(0xBA, "accidental.doubleflat", accidental(src, "accidentals.flatflat"))
    put(0x26, "clef.treble", clef(src, "clefs.G", -1))
    put(0x3F, "clef.bass", clef(src, "clefs.F", 1))
    put(0x77, "note.whole", head_glyph(src, "noteheads.s0"))
    put(0x68, "note.half.up", head_glyph(src, "noteheads.s1", "up"))
    put(0x48, "note.half.down", head_glyph(src, "noteheads.s1", "down"))
    put(0x71, "note.quarter.up", head_glyph(src, "noteheads.s2", "up"))
    put(0x51, "note.quarter.down", head_glyph(src, "noteheads.s2", "down"))
    put(0x65, "note.eighth.up", head_glyph(src, "noteheads.s2", "up", "flags.u3"))
    put(0x45, "note.eighth.down", head_glyph(src, "noteheads.s2", "down", "flags.d3"))
    put(0x78, "note.sixteenth.up", head_glyph(src, "noteheads.s2", "up", "flags.u4", 950))
    put(0x58, "note.sixteenth.down", head_glyph(src, "noteheads.s2", "down", "flags.d4", 950))
    put(0x72, "note.thirtysecond.up", head_glyph(src, "noteheads.s2", "up", "flags.u5", 1125))
    put(0x52, "note.thirtysecond.down", head_glyph(src, "noteheads.s2", "down", "flags.d5", 1125))
    put(0xF6, "note.head.black", head_glyph(src, "noteheads.s2"))
    put(0xAF, "dot", dot_glyph(src))
    put(0xB7, "dash.extension", extension_dash(src))
    put(0x81, "note.head.x", x_head(src))
    put(0x90, "timesig.bar", time_signature_bar(src))
    put(0x6C, "bar.thin", bar_glyph(src, ["thin"]))
    put(0xD3, "bar.final", bar_glyph(src, ["thin", "gap", "thick"]))
    put(0x5D, "bar.repeat.start", bar_glyph(src, ["thick", "gap", "thin", "gap", "dots"]))
    put(0x7D, "bar.repeat.end", bar_glyph(src, ["dots", "gap", "thin", "gap", "thick"]))
    put(0x7B, "bar.repeat.dots", repeat_dots(src))
    put(0x5B, "bar.thick", bar_glyph(src, ["thick"]))
    put(0x40, "bar.double", bar_glyph(src, ["thin", "gap", "thin"]))
    put(0xD9, "span.trill.start", trill_start(src))
    put(0x6D, "span.trill.segment", trill_segment(src))
    put(0x69, "grace.flat", grace_accidental(src, "accidentals.flat"))
    put(0x49, "grace.sharp", grace_accidental(src, "accidentals.sharp"))
    for step in range(7):
        put(0xA0 + step, "grace.digit%d" % (step + 1), grace_digit(src, str(step + 1)))
    # Palette glyphs of the first symbol pages (meanings are ours).
    put(0x4D, "orn.mordent", emm_symbol(src, "scripts.mordent"))
    put(0x54, "orn.trill", emm_symbol(src, "scripts.trill"))
    put(0x56, "orn.turn", emm_symbol(src, "scripts.turn"))
    put(0x55, "fermata", emm_symbol(src, "scripts.ufermata"))
    put(0xE0, "art.staccato", emm_symbol(src, "scripts.staccato", 1.4))
    put(0xD1, "art.staccatissimo", emm_symbol(src, "scripts.ustaccatissimo"))
    put(0xB0, "pedal.release", emm_symbol(src, "pedal.*"))
    put(0xB1, "pedal.down", emm_symbol(src, "pedal.Ped"))
    put(0x28, "paren.left", around_cell_centre(Shape(src).emm("accidentals.leftparen", sx=1.6)))
    put(0x29, "paren.right", around_cell_centre(Shape(src).emm("accidentals.rightparen", sx=1.6)))
    put(0x3E, "art.accent", emm_symbol(src, "scripts.sforzato"))
    put(0x76, "bow.up", emm_symbol(src, "scripts.upbow"))
    put(0x5E, "art.marcato", emm_symbol(src, "scripts.umarcato"))
    put(0xB8, "breath.comma", emm_symbol(src, "scripts.rcomma", 1.3))
    put(0xB9, "breath.caesura", emm_symbol(src, "scripts.caesura.straight"))
    put(0x70, "dyn.p", dynamic(src, "p"))
    put(0x50, "dyn.pp", dynamic(src, "pp"))
    put(0x66, "dyn.f", dynamic(src, "f"))
    put(0x80, "dyn.ff", dynamic(src, "ff"))
    put(0xC4, "dyn.mf", dynamic(src, "mf"))
    put(0xEC, "dyn.mp", dynamic(src, "mp"))
    put(0x83, "dyn.sfz", dynamic(src, "sfz"))
    put(0x53, "segno", emm_symbol(src, "scripts.segno"))
    put(0xB6, "coda", emm_symbol(src, "scripts.coda"))
    put(0x67, "bow.down", emm_symbol(src, "scripts.downbow"))
    return d


# Codes of ZelnorMus that the drawing code uses with a text meaning in the
# symbol character set too (key names, numbers, "1=", ",%d").
MUS_PUA_TEXT = "0123456789=,ABCDFG"


def sym_designs(src):
    d = {}

    def put(code, name, shape):
        d[code] = (name, shape)

    put(0x20, "blank", blank(src))
    put(0xD9, "span.trill.start", trill_start(src))
    put(0x6D, "span.trill.segment", trill_segment(src))
    # Page 3: dynamics
    put(0x23, "dyn.ppp", dynamic(src, "ppp"))
    put(0x2F, "dyn.pp", dynamic(src, "pp"))
    put(0x36, "dyn.p", dynamic(src, "p"))
    put(0x32, "dyn.mp", dynamic(src, "mp"))
    put(0x27, "dyn.mf", dynamic(src, "mf"))
    put(0x6B, "dyn.f", dynamic(src, "f"))
    put(0x26, "dyn.ff", dynamic(src, "ff"))
    put(0x29, "dyn.fff", dynamic(src, "fff"))
    put(0x38, "dyn.sf", dynamic(src, "sf"))
    put(0x24, "dyn.sfz", dynamic(src, "sfz"))
    put(0x71, "dyn.fz", dynamic(src, "fz"))
    put(0x4F, "dyn.fp", dynamic(src, "fp"))
    put(0x42, "dyn.sp", dynamic(src, "sp"))
    put(0x39, "dyn.rfz", dynamic(src, "rfz"))
    put(0x7C, "dyn.sfp", dynamic(src, "sfp"))
    put(0x28, "dyn.rf", dynamic(src, "rf"))
    put(0x22, "text.cresc", italic_word(src, "cresc."))
    put(0x3D, "text.dim", italic_word(src, "dim."))
    # Page 4: articulations and fermatas
    put(0x3E, "art.accent", emm_symbol(src, "scripts.sforzato"))
    put(0x72, "art.marcato.up", emm_symbol(src, "scripts.umarcato"))
    put(0x40, "art.marcato.down", emm_symbol(src, "scripts.dmarcato"))
    put(0x41, "art.staccato", emm_symbol(src, "scripts.staccato", 1.4))
    put(0x75, "art.staccatissimo.up", emm_symbol(src, "scripts.ustaccatissimo"))
    put(0x44, "art.staccatissimo.down", emm_symbol(src, "scripts.dstaccatissimo"))
    put(0x45, "art.tenuto", emm_symbol(src, "scripts.tenuto"))
    put(0x46, "art.portato.up", emm_symbol(src, "scripts.uportato"))
    put(0x6C, "art.portato.down", emm_symbol(src, "scripts.dportato"))
    put(0x66, "art.espressivo", emm_symbol(src, "scripts.espr"))
    put(0x49, "fermata.up", emm_symbol(src, "scripts.ufermata"))
    put(0x4A, "fermata.down", emm_symbol(src, "scripts.dfermata"))
    put(0x2A, "fermata.short", emm_symbol(src, "scripts.ushortfermata"))
    put(0x4C, "fermata.long", emm_symbol(src, "scripts.ulongfermata"))
    put(0x7D, "fermata.verylong", emm_symbol(src, "scripts.uverylongfermata"))
    put(0x48, "fingering.thumb", emm_symbol(src, "scripts.thumb"))
    # Page 5: ornaments
    put(0x2B, "orn.stopped", emm_symbol(src, "scripts.stopped"))
    put(0x53, "orn.open", emm_symbol(src, "scripts.open"))
    put(0x4D, "orn.trill", emm_symbol(src, "scripts.trill"))
    put(0x47, "orn.prall", emm_symbol(src, "scripts.prall"))
    put(0x4E, "orn.mordent", emm_symbol(src, "scripts.mordent"))
    put(0x55, "orn.turn", emm_symbol(src, "scripts.turn"))
    put(0x51, "orn.reverseturn", emm_symbol(src, "scripts.reverseturn"))
    put(0x3F, "orn.prallprall", emm_symbol(src, "scripts.prallprall"))
    put(0x52, "orn.prallmordent", emm_symbol(src, "scripts.prallmordent"))
    put(0x25, "orn.upprall", emm_symbol(src, "scripts.upprall"))
    put(0x3C, "orn.downprall", emm_symbol(src, "scripts.downprall"))
    put(0x2D, "orn.upmordent", emm_symbol(src, "scripts.upmordent"))
    put(0x56, "orn.downmordent", emm_symbol(src, "scripts.downmordent"))
    put(0x2E, "orn.lineprall", emm_symbol(src, "scripts.lineprall"))
    put(0x58, "orn.prallup", emm_symbol(src, "scripts.prallup"))
    put(0x30, "orn.pralldown", emm_symbol(src, "scripts.pralldown"))
    put(0x50, "orn.haydnturn", emm_symbol(src, "scripts.haydnturn"))
    put(0x64, "orn.slashturn", emm_symbol(src, "scripts.slashturn"))
    # Page 6: bowing, breath, arpeggio, jumps, pedal
    put(0x3B, "bow.up", emm_symbol(src, "scripts.upbow"))
    put(0x33, "bow.down", emm_symbol(src, "scripts.downbow"))
    put(0x5F, "art.flageolet", emm_symbol(src, "scripts.flageolet"))
    put(0x5B, "art.snappizzicato", emm_symbol(src, "scripts.snappizzicato"))
    put(0x4B, "breath.comma", emm_symbol(src, "scripts.rcomma", 1.3))
    put(0x5C, "breath.caesura", emm_symbol(src, "scripts.caesura.straight"))
    put(0x43, "breath.caesura.curved", emm_symbol(src, "scripts.caesura.curved"))
    put(0x54, "breath.tick", emm_symbol(src, "scripts.tickmark"))
    put(0x5E, "arpeggio", arpeggio(src, None))
    put(0x35, "arpeggio.up", arpeggio(src, "scripts.arpeggio.arrow.1"))
    put(0x60, "arpeggio.down", arpeggio(src, "scripts.arpeggio.arrow.M1"))
    put(0x61, "segno", emm_symbol(src, "scripts.segno"))
    put(0x62, "segno.var", emm_symbol(src, "scripts.varsegno", 0.6))
    put(0x63, "coda", emm_symbol(src, "scripts.coda"))
    put(0x68, "coda.var", emm_symbol(src, "scripts.varcoda"))
    put(0x69, "pedal.down", emm_symbol(src, "pedal.Ped"))
    put(0x6A, "pedal.release", emm_symbol(src, "pedal.*"))
    put(0x6E, "pedal.heel", emm_symbol(src, "scripts.upedalheel"))
    # Page 7: clefs, time, rests, other
    put(0x5D, "clef.alto", around_cell_centre(Shape(src).emm("clefs.C", sx=0.8)))
    put(0x6F, "clef.percussion", around_cell_centre(Shape(src).emm("clefs.percussion", sx=0.8)))
    put(0x79, "timesig.common", emm_symbol(src, "timesig.C44"))
    put(0x70, "timesig.cut", emm_symbol(src, "timesig.C22"))
    put(0x76, "repeat.measure", percent_repeat(src))
    # Whole and half rest with their short line: the bar alone does not tell
    # a whole rest (hanging from the line) from a half rest (sitting on it).
    put(0x3A, "rest.whole", emm_symbol(src, "rests.0o"))
    put(0x37, "rest.half", emm_symbol(src, "rests.1o"))
    put(0x5A, "rest.quarter", emm_symbol(src, "rests.2"))
    put(0x78, "rest.eighth", emm_symbol(src, "rests.3"))
    put(0x57, "rest.sixteenth", emm_symbol(src, "rests.4"))
    put(0x59, "note.head.diamond", emm_symbol(src, "noteheads.s0diamond"))
    return d


def arpeggio(src, arrow):
    """A vertical wavy line of three periods, with an optional arrow head."""
    s = Shape(src)
    period = 250
    for i in range(3):
        s.emm("scripts.arpeggio", dy=i * period)
    if arrow == "scripts.arpeggio.arrow.1":
        s.emm(arrow, dy=3 * period)
    elif arrow:
        s.emm(arrow, dy=0)
    return around_cell_centre(s)


# --------------------------------------------------------------------------
# Font assembly


def notdef(src):
    s = Shape(src)
    s.rect(50, 0, 450, 700)
    # inner hole, counter-clockwise
    p = s.rec
    p.moveTo((100, 50))
    p.lineTo((400, 50))
    p.lineTo((400, 650))
    p.lineTo((100, 650))
    p.closePath()
    s.advance = 500
    return s


def build_font(path, family, glyphs, cmap, src, codepage_bits):
    """glyphs: ordered list of (name, Shape); cmap: code point -> name."""
    order = [".notdef"] + [n for n, _ in glyphs]
    shapes = dict(glyphs)
    shapes[".notdef"] = notdef(src)
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    ttglyphs = {}
    metrics = {}
    for name in order:
        shape = shapes[name]
        g = shape.tt_glyph()
        ttglyphs[name] = g
    fb.setupGlyf(ttglyphs)
    glyf = fb.font["glyf"]
    for name in order:
        g = glyf[name]
        lsb = g.xMin if g.numberOfContours != 0 and hasattr(g, "xMin") else 0
        metrics[name] = (max(0, int(shapes[name].advance)), lsb)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    names = {
        "copyright": COPYRIGHT,
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": "Quintalark: %s Regular: 1.000" % family,
        "fullName": "%s Regular" % family,
        "version": VERSION,
        "psName": "%s-Regular" % family,
        "licenseDescription": LICENSE,
        "licenseInfoURL": LICENSE_URL,
        "typographicFamily": family,
        "typographicSubfamily": "Regular",
    }
    fb.setupNameTable(names, mac=False)
    fb.setupOS2(
        version=4,
        usWeightClass=400,
        usWidthClass=5,
        fsType=0,
        sTypoAscender=ASCENT,
        sTypoDescender=-DESCENT,
        sTypoLineGap=0,
        usWinAscent=ASCENT,
        usWinDescent=DESCENT,
        sxHeight=round(1120 * src.sans_scale),
        sCapHeight=DIGIT_HEIGHT,
        fsSelection=0x40 | 0x80,          # REGULAR | USE_TYPO_METRICS
        achVendID="QKLK",
        ulCodePageRange1=codepage_bits,
        ulCodePageRange2=0,
        ulUnicodeRange1=1 | 2,            # Basic Latin, Latin-1 Supplement
        ulUnicodeRange2=1 << (60 - 32),   # Private Use Area
        ulUnicodeRange3=0,
        ulUnicodeRange4=0,
        usDefaultChar=0,
        usBreakChar=0x20,
        usMaxContext=0,
    )
    fb.setupPost(keepGlyphNames=True)
    fb.setupHead(unitsPerEm=UPM, fontRevision=1.0)
    fb.font["head"].flags |= 1 << 3       # integer ppem scaling
    # Fixed dates, so that a build gives the same files every time.
    fb.font["head"].created = fb.font["head"].modified = timestampFromString("Mon Jan  1 00:00:00 2024")
    fb.font.recalcTimestamp = False
    tmp = path + ".tmp"
    fb.save(tmp)
    os.replace(tmp, path)


def unique_name(name, used):
    base, i = name, 1
    while name in used:
        i += 1
        name = "%s.%d" % (base, i)
    used.add(name)
    return name


def make_mus(src, path):
    designs = mus_designs(src)
    glyphs = []
    cmap = {}
    used = set()
    # Text glyphs: printable ASCII and Latin-1 letters.
    text_names = {}
    for code in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)):
        if code not in src.sans_cmap:
            continue
        name = unique_name("text." + src.sans_cmap[code], used)
        shape = text_glyph(src, chr(code))
        glyphs.append((name, shape))
        text_names[code] = name
    # Music glyphs.
    music_names = {}
    for code, (gname, shape) in sorted(designs.items()):
        name = unique_name(gname, used)
        glyphs.append((name, shape))
        music_names[code] = name
    # Symbol character set: U+F000 + b.
    for code in range(0x20, 0x100):
        if code in music_names:
            cmap[0xF000 + code] = music_names[code]
        elif code in text_names and code != 0x20:
            cmap[0xF000 + code] = text_names[code]
    for ch in MUS_PUA_TEXT:
        assert cmap[0xF000 + ord(ch)] == text_names[ord(ch)], ch
    # Plain codes: text in the printable ASCII range; music-only codes above.
    for code, name in text_names.items():
        cmap[code] = name
    for code, name in music_names.items():
        if code >= 0x80:
            cmap[code] = name
    # Latin-1 code page and symbol character set
    build_font(path, "ZelnorMus", glyphs, cmap, src, (1 << 0) | (1 << 31))


def make_sym(src, path):
    designs = sym_designs(src)
    glyphs = []
    cmap = {}
    used = set()
    for code, (gname, shape) in sorted(designs.items()):
        name = unique_name(gname, used)
        glyphs.append((name, shape))
        cmap[0xF000 + code] = name
        cmap[code] = name
    build_font(path, "ZelnorSym", glyphs, cmap, src, 1 << 31)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--emmentaler", required=True)
    ap.add_argument("--dejavu-sans", required=True)
    ap.add_argument("--dejavu-serif", required=True)
    ap.add_argument("--mus", required=True, help="output file of ZelnorMus")
    ap.add_argument("--sym", required=True, help="output file of ZelnorSym")
    args = ap.parse_args(argv)
    src = Sources(args.emmentaler, args.dejavu_sans, args.dejavu_serif)
    make_mus(src, args.mus)
    make_sym(src, args.sym)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
