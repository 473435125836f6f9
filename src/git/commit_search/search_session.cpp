#include "search_session.h"

namespace pelmor::git::commit_search {

void SearchSession::cancel() {
  cancelled = true;
  // The thread may have ended already: nobody is left to wake then.
  control.send();
  std::lock_guard lock(child_mutex);
  if (child) child->kill();
}

}  // namespace pelmor::git::commit_search
