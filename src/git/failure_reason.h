#pragma once
// What a failed git run says about why it failed, as the error that reports it carries it: git's
// standard error, or its standard output when it wrote its reason there alone (git stash pop
// reports "needs merge" that way), and a line that names the signal when git did not exit.

#include <string>
#include <string_view>

namespace pelmor::git {

// "Git was ended by signal 11 (SIGSEGV: Segmentation fault) before it finished."
std::string ended_by_signal_text(int signal);

// The reason of a run that ended with `signal` (0: it exited) after writing `errors` and `output`,
// trimmed: the signal's line first, then standard error, else the first lines of standard output.
std::string failure_reason(std::string_view errors, std::string_view output, int signal);

}  // namespace pelmor::git
