#pragma once
// The kinds a command is described by, which say where it runs: the command table names them and
// the registry acts on them.

#include <cstdint>

namespace pelmor {

enum class CommandMode { synchronous, asynchronous };

// What a command's body does while it runs, which decides where it runs:
// - memory: works on this program's own state (a setting read or stored); a synchronous one runs at
//   once on the main thread, an asynchronous one on the command pool;
// - local: starts a process or waits on this machine's disk (git on a repository);
// - remote: waits on something that may never answer: a remote peer (a fetch, a sign-in, an AI run),
//   or the user (a merge tool, a hook).
// Nothing but memory work runs on the main thread, and remote work never takes a thread of the
// command pool, which the repository reads need.
enum class CommandWork { memory, local, remote };

// What a task on the blocking pool waits on. Each kind may have only so many tasks on the pool at
// once and queues the rest by itself, so that however many of one kind hang, a task of another
// still finds a thread: an update check or a settings change's announcement never waits behind AI
// runs or avatar look-ups. `none` is for commands that are not remote (and those no table entry
// describes).
enum class WaitKind : std::uint8_t {
  none,
  ai,            // a run against an AI provider, a sign-in to one
  avatar,        // an avatar look-up
  update,        // an update check or download
  announcement,  // telling the other instances of a settings change
  git,           // a git run that may wait on a remote or on a hook
  tool,          // a program the user works in (a merge or diff tool)
};

}  // namespace pelmor
