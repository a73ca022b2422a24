// Orvedal, the print-layout view: the one public header of the library. The
// program links the library and takes the print point from it: the frame
// point whose template is the program's main template (".qkn" files open in
// the print layout). The point belongs to the library; the caller never frees
// it.
#pragma once

#include "viewframe/core/moduleloader.h"

class CQkFrame;

#define ORVEDAL_API extern "C" __attribute__((visibility("default")))

// The print point (made on the first call).
ORVEDAL_API CQkFrame* GetQkPrintPoint();
// The print-layout view's command ids under its scope, for the program to
// register before it binds the point (as it does for a view module's).
ORVEDAL_API const qk::ModuleCommandTable* GetQkPrintPointCommandIds();
// Frees the print point's bars and the point (the program's end, while its
// main frame and the document manager still exist).
ORVEDAL_API void QkPrintPointShutdown();
// The program started as the server of its songs embedded in other documents
// ("<program> --embedding <fd>"): answers the container until it closes the
// descriptor; the exit status.
ORVEDAL_API int QkServeSongItems(int argc, char** argv);
