// fontconfig keeps its configuration and font sets for the life of the
// process; the leak checker of sanitizer builds reports them at exit. Include
// this header in exactly one source file of a program that draws text.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
