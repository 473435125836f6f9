#pragma once
// What a thread is for, as the pools that own threads declare it, so that work which must not run
// on a kind of thread can tell where it is.

namespace pelmor::support {

enum class ThreadRole {
  other,     // the main thread, and threads no pool owns
  commands,  // the command pool: repository work that reads and writes on this machine
  blocking,  // the blocking pool: waits on remote peers, on other processes and on the user
};

ThreadRole current_thread_role();
void set_current_thread_role(ThreadRole role);

// True on the thread that runs GLib's default main context (the GTK main thread) while it runs it.
bool on_main_loop_thread();

}  // namespace pelmor::support
