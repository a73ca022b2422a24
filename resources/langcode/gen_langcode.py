#!/usr/bin/env python3
"""Makes the two GB2312/Big5 code conversion tables of the song's text converter.

    gb2big5.tab  GB2312 to Big5 ("LANGCODE" 108)
    big52gb.tab  Big5 to GB2312 ("LANGCODE" 109)

Each table has 65024 bytes: for a lead byte L (0x80-0xFE) and a trail byte T
(0x00-0xFF) the entry at ((L - 0x80) * 256 + T) * 2 holds the two bytes of the same
character in the other code page, "??" when the character has no counterpart there
and "  " when L T is not a character of the source code page.

The characters come from the system's iconv (glibc: GB2312 and BIG5 to and from
UTF-32). GB2312 holds simplified forms and Big5 traditional ones, so most Chinese
characters need the simplified/traditional pairs of OpenCC's character
dictionaries (Debian package "opencc", which brings libopencc-data and the
opencc_dict tool that reads them); Taiwan variants are preferred, as Big5 is
Taiwan's code page. When a traditional character has no GB2312 form it is taken
from GBK, the code page that Simplified Chinese systems use, when GBK has it.

The tables are made at development time and committed; the build only copies
them. Run again after changing this program:

    python3 resources/langcode/gen_langcode.py [--out DIR] [--check] [--stats]

--check compares with the tables in DIR instead of writing them (exit 1 when
they differ, 77 when OpenCC's data is not installed).
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile

TABLE_SIZE = 65024
OPENCC_DIR = "/usr/share/opencc"


class Iconv:
    """One conversion of glibc iconv, one character at a time."""

    _libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    _libc.iconv_open.restype = ctypes.c_void_p
    _libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    _libc.iconv.restype = ctypes.c_size_t
    _libc.iconv.argtypes = [ctypes.c_void_p,
                            ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                            ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]

    def __init__(self, to_code, from_code):
        self._cd = self._libc.iconv_open(to_code.encode(), from_code.encode())
        if self._cd in (None, ctypes.c_void_p(-1).value):
            raise RuntimeError(f"iconv cannot convert {from_code} to {to_code}")

    def __call__(self, data):
        """The converted bytes, or None when iconv refuses the input."""
        # Back to the initial state before each character.
        self._libc.iconv(self._cd, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        dst = ctypes.create_string_buffer(64)
        in_p = ctypes.c_char_p(ctypes.addressof(src))
        in_left = ctypes.c_size_t(len(data))
        out_p = ctypes.c_char_p(ctypes.addressof(dst))
        out_left = ctypes.c_size_t(64)
        r = self._libc.iconv(self._cd, ctypes.byref(in_p), ctypes.byref(in_left),
                             ctypes.byref(out_p), ctypes.byref(out_left))
        if r == ctypes.c_size_t(-1).value or in_left.value != 0:
            return None
        # Flush a shift state, if any.
        r = self._libc.iconv(self._cd, None, None, ctypes.byref(out_p), ctypes.byref(out_left))
        if r == ctypes.c_size_t(-1).value:
            return None
        return dst.raw[:64 - out_left.value]


class CodePage:
    """A double-byte code page seen through iconv."""

    def __init__(self, name):
        self.name = name
        self._decode = Iconv("UTF-32LE", name)
        self._encode = Iconv(name, "UTF-32LE")

    def char(self, lead, trail):
        """The character that the two bytes stand for, or None."""
        out = self._decode(bytes((lead, trail)))
        if out is None or len(out) != 4:
            return None
        ch = chr(int.from_bytes(out, "little"))
        if 0xE000 <= ord(ch) <= 0xF8FF:  # private use: not a character of the code page
            return None
        return ch

    def code(self, ch):
        """The two bytes of a character, or None when the code page lacks it."""
        out = self._encode(ch.encode("utf-32-le"))
        if out is None or len(out) != 2:
            return None
        return out


def opencc_pairs(name):
    """One OpenCC character dictionary as {character: [candidates, preferred first]}."""
    path = os.path.join(OPENCC_DIR, name + ".ocd2")
    if not os.path.exists(path) or shutil.which("opencc_dict") is None:
        print(f"{path} or opencc_dict is missing: install the Debian package 'opencc'",
              file=sys.stderr)
        sys.exit(77)
    with tempfile.TemporaryDirectory() as tmp:
        txt = os.path.join(tmp, name + ".txt")
        subprocess.run(["opencc_dict", "-i", path, "-o", txt, "-f", "ocd2", "-t", "text"],
                       check=True)
        pairs = {}
        with open(txt, encoding="utf-8") as f:
            for line in f:
                key, _, values = line.rstrip("\n").partition("\t")
                if len(key) == 1 and values:
                    pairs[key] = [v for v in values.split(" ") if len(v) == 1]
        return pairs


# Punctuation that the two code pages spell with different characters of the
# same use (dash, middle dot, ratio colon, double bar, overline).
PUNCTUATION = {
    "\u2015": "\u2014",        # horizontal bar -> em dash
    "\u30fb": "\u2027\u00b7",  # katakana middle dot -> hyphenation point, middle dot
    "\u2027": "\u30fb",
    "\u2022": "\u30fb",        # bullet -> katakana middle dot
    "\u00b7": "\u30fb",
    "\u2236": "\uff1a",        # ratio -> full-width colon
    "\u2016": "\u2225",        # double vertical line -> parallel to
    "\u203e": "\uffe3",        # overline -> full-width macron
}


def candidates(ch, first, then):
    """ch, mapped through the dictionary 'first' and then 'then' (variants),
    in order of preference, then ch itself, then its punctuation equivalents."""
    out = []
    for c in first.get(ch, []):
        out.extend(then.get(c, []))
        out.append(c)
    out.extend(then.get(ch, []))
    out.append(ch)
    out.extend(PUNCTUATION.get(ch, ""))
    seen = set()
    return [c for c in out if not (c in seen or seen.add(c))]


def make_table(source, targets, first, then):
    """The table from the code page 'source' to the first of 'targets' that has
    the character, each entry found as described at the top of this file."""
    table = bytearray(b" " * TABLE_SIZE)
    for lead in range(0x80, 0xFF):
        for trail in range(0x100):
            ch = source.char(lead, trail) if lead >= 0x81 else None
            if ch is None:
                continue
            found = b"??"
            for target in targets:
                code = next((c for c in map(target.code, candidates(ch, first, then)) if c), None)
                if code:
                    found = code
                    break
            at = ((lead - 0x80) * 256 + trail) * 2
            table[at:at + 2] = found
    return bytes(table)


def stats(name, table):
    chars = sum(1 for i in range(0, TABLE_SIZE, 2) if table[i:i + 2] != b"  ")
    missing = sum(1 for i in range(0, TABLE_SIZE, 2) if table[i:i + 2] == b"??")
    print(f"{name}: {chars} characters, {missing} without counterpart")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--stats", action="store_true")
    args = parser.parse_args()

    gb2312 = CodePage("GB2312")
    gbk = CodePage("GBK")
    big5 = CodePage("BIG5")
    s2t = opencc_pairs("STCharacters")
    t2s = opencc_pairs("TSCharacters")
    tw = opencc_pairs("TWVariants")
    tw_rev = opencc_pairs("TWVariantsRev")

    # A Taiwan variant is tried before the plain traditional form; going back,
    # the Taiwan variant is first made plain traditional, then simplified.
    gb_to_big5 = make_table(gb2312, [big5], s2t, tw)
    big5_to_gb = make_table(big5, [gb2312, gbk], tw_rev, t2s)
    tables = {"gb2big5.tab": gb_to_big5, "big52gb.tab": big5_to_gb}

    if args.stats:
        for name, table in tables.items():
            stats(name, table)

    status = 0
    for name, table in tables.items():
        path = os.path.join(args.out, name)
        if args.check:
            with open(path, "rb") as f:
                if f.read() != table:
                    print(f"{path} differs from what the generator makes", file=sys.stderr)
                    status = 1
        else:
            tmp = path + ".tmp"
            with open(tmp, "wb") as f:
                f.write(table)
            os.replace(tmp, path)
    return status


if __name__ == "__main__":
    sys.exit(main())
