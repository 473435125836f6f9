/*
 * Keeps a role for each thread in a thread-local variable and asks GLib who owns its default main
 * context.
 */
#include "thread_role.h"

#include <glib.h>

namespace pelmor::support {
namespace {

thread_local ThreadRole role = ThreadRole::other;

}  // namespace

ThreadRole current_thread_role() { return role; }

void set_current_thread_role(ThreadRole new_role) { role = new_role; }

bool on_main_loop_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace pelmor::support
