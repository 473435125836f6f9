/**
 * Splits a remote-tracking name ("origin/feature/x") into its remote and branch. Remote names may
 * themselves contain "/", so the longest known remote that the name starts with wins; without one,
 * the text before the first "/" is the remote.
 */
export function splitRemoteRef(name: string, remotes: readonly string[]): { remote: string; branch: string } | null {
  let best: string | null = null;
  for (const remote of remotes) {
    if (remote !== "" && name.startsWith(`${remote}/`) && name.length > remote.length + 1) {
      if (best === null || remote.length > best.length) best = remote;
    }
  }
  if (best !== null) return { remote: best, branch: name.slice(best.length + 1) };
  const slash = name.indexOf("/");
  if (slash <= 0 || slash === name.length - 1) return null;
  return { remote: name.slice(0, slash), branch: name.slice(slash + 1) };
}
