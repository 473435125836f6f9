/**
 * Keeps the desktop's recently-used list in step with the page's own list. Calls run one after the
 * other: each starts once the previous one settled, whatever its outcome.
 */

export interface RecentSyncRequest {
  paths: string[];
  categoryLabel: string;
  accessedPath: string | null;
  linuxSeedPaths: string[];
}

export interface RecentSyncDeps {
  /** The back end's synchronisation; replies with the paths the page should drop. */
  send(request: RecentSyncRequest): Promise<string[]>;
  readList(): string[];
  /** Called with the shortened list when the back end asked for paths to be dropped. */
  writeList(list: string[]): void;
  categoryLabel: string;
}

/** Runs one synchronisation after those already queued; resolves true when it succeeded. */
export type RecentSync = (accessedPath: string | null, seedPaths?: string[]) => Promise<boolean>;

export function createRecentSync(deps: RecentSyncDeps): RecentSync {
  let tail: Promise<unknown> = Promise.resolve();
  return (accessedPath, seedPaths = []) => {
    const run = tail.then(async () => {
      // The list is read when the call starts, so it includes what earlier calls changed.
      const paths = deps.readList();
      let dropped: string[];
      try {
        dropped = await deps.send({
          paths,
          categoryLabel: deps.categoryLabel,
          accessedPath,
          linuxSeedPaths: seedPaths,
        });
      } catch {
        return false;
      }
      if (Array.isArray(dropped) && dropped.length > 0) {
        const current = deps.readList();
        deps.writeList(current.filter((path) => !dropped.includes(path)));
      }
      return true;
    });
    tail = run;
    return run;
  };
}
