#pragma once
// The shell holds its GLib and GObject handles through the program's one set of owners.

#include "support/glib_handles.h"

namespace pelmor::webview {

using support::GCharPtr;
using support::GObjectPtr;

}  // namespace pelmor::webview
