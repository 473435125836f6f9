#pragma once
// The benchmark of the AI conflict eligibility check as the changes view asks it: once for every
// conflicted file, all at once.

namespace pelmor::bench {

// Prints, over `rounds`, the median and worst time of one check asked alone (aim 50 ms), the
// time 200 checks asked at once take per file, and how long an asynchronous command asked right
// after them waits for its answer.
void report_conflict_eligibility(int rounds);

}  // namespace pelmor::bench
