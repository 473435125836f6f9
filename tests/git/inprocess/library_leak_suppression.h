#pragma once
// The repository library of Debian 12 (libgit2 1.5) keeps the match data of every configuration
// name that fails to match a pattern (its git_regexp_match returns without freeing it). Opening a
// repository of format version 1 and cloning cannot avoid those matches, so the leak checker is
// told to pass over allocations made by the regular-expression library in the test binaries that
// include this header. Nothing of this program uses that library itself. Weak, since several
// files of one test program include it; the leak checker's own default is weaker still (it is in
// a shared library, and the program is searched first).

extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libpcre2-8.so\n"; }
