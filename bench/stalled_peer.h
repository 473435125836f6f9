#pragma once
// The benchmark of repository commands while avatar look-ups wait on a forge that never answers.

namespace pelmor::bench {

// Prints, over `rounds` (30 calls at least), the median and worst times of get_repo_status,
// get_commit_history, get_diff and get_branches of a small repository, idle, with 32 avatar
// look-ups hanging on its remote's host (a loopback port that takes connections and never answers)
// and with 16 fetches hanging on it (http:// and git://), side by side, through a registry with the
// program's two pools; then how long the look-ups and the fetches took and how many reached the host.
void report_stalled_peer(int rounds);

}  // namespace pelmor::bench
