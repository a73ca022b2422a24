#!/usr/bin/python3
# Lists a compound file through Debian's olefile module, a reader independent of
# ours: one line per entry, "S <path> <bytes>" for a stream and "D <path>" for a
# storage, with the path's names (UTF-8) and the bytes in hex, names joined by
# " " after hex coding. Exit status 2 when the file is not a compound file.
import sys

import olefile


def hexname(parts):
    return "/".join(p.encode("utf-8").hex() for p in parts)


def main():
    path = sys.argv[1]
    if not olefile.isOleFile(path):
        return 2
    with olefile.OleFileIO(path) as ole:
        for parts in ole.listdir(streams=True, storages=False):
            data = ole.openstream(parts).read()
            print("S", hexname(parts), data.hex() if data else "-")
        for parts in ole.listdir(streams=False, storages=True):
            print("D", hexname(parts))
    return 0


sys.exit(main())
