#pragma once
// The end of every child started to run beside the program (spawn_detached, process_runner.h):
// one thread waits for them all, each through a descriptor of its own process (a pidfd), and
// reaps each as it ends, so that none is left a zombie. It waits for no other child: each run that
// waits for its child reaps that child itself, and a wait for any child (waitpid(-1), as a SIGCHLD
// handler does) could take the exit status such a run waits for. The thread starts with the first
// child handed over and is joined when the program ends; children still running then are left to
// run on.

#include <sys/types.h>

#include <expected>
#include <string>

namespace pelmor::support {

// Makes sure the thread runs, before a child to hand over is started: the system's text when no
// thread can be started.
std::expected<void, std::string> prepare_child_reaper();

// Hands the started child `pid` over to be reaped once it ends. `label` names it in the one line
// written to standard error should waiting for it fail.
void reap_when_ended(pid_t pid, std::string label);

}  // namespace pelmor::support
