#pragma once
// The repository library of Debian 12 (libgit2 1.5) keeps the match data of every configuration
// name that fails to match a pattern (its git_regexp_match returns without freeing it). Opening a
// repository of format version 1 and cloning cannot avoid those matches, so the leak checker is
// told to pass over allocations made by the regular-expression library in the test binaries that
// include this header. Nothing of this program uses that library itself.

extern "C" const char* __lsan_default_suppressions() { return "leak:libpcre2-8.so\n"; }
