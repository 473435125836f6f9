/**
 * The repository this window shows, kept in the query of the page's address. The address is the
 * one thing of a page that the web view itself holds: it outlives the page's web process, so when
 * that process ends and the shell loads the page again, the page goes back to what it showed. The
 * page's storage is of no use here: session storage goes with the process, and local storage is
 * shared by every window and outlives the program.
 */
const parameter = "repository";

export function rememberShownRepository(path: string): void {
  const address = new URL(window.location.href);
  if (address.searchParams.get(parameter) === path) return;
  address.searchParams.set(parameter, path);
  try {
    window.history.replaceState(window.history.state, "", address);
  } catch {
    // Nothing to do: a reload then starts without a repository, as a new window does.
  }
}

export function shownRepositoryBeforeReload(): string | null {
  return new URLSearchParams(window.location.search).get(parameter);
}
