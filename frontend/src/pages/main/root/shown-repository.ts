/**
 * The repository this window shows, kept in the page's session storage: that outlives a reload of
 * the page (as when its web process ended and the shell loaded it again) but not the window, so a
 * page that loads again without a start-up action goes back to what it showed.
 */
const key = "pelmor.shownRepository";

function session(): Storage | null {
  try {
    return window.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function rememberShownRepository(path: string): void {
  try {
    session()?.setItem(key, path);
  } catch {
    // Nothing to do: a reload then starts without a repository, as a new window does.
  }
}

export function shownRepositoryBeforeReload(): string | null {
  try {
    return session()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
