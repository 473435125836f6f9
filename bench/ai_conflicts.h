#pragma once
// The benchmarks of AI conflict resolution's in-memory work: parsing a conflicted file and copying
// a stored proposal out of the store.

namespace pelmor::bench {

// Prints the median and best time of parsing a 1 MiB file of conflict regions. Aim: under 20 ms.
void report_conflict_parse(int rounds);
// Prints the median and best time of reading a copy of a stored proposal of 1 MiB. Aim: 1 ms.
void report_conflict_store_copy(int rounds);

}  // namespace pelmor::bench
