import { useEffect, useMemo, useReducer, useRef } from "react";
import { getNumstat } from "../../../shared/backend";
import type { RepoStatus } from "../../../shared/backend/types";
import { LineCounter, type CountKey } from "./line-counts";

export type NumstatFetch = typeof getNumstat;

/**
 * The view's line-count cache for one repository. A status reply starts a round over the rows in
 * view; rows that scroll into view later are counted within that round.
 */
export function useLineCounts(repoPath: string | null, status: RepoStatus | null, visibleKeys: readonly CountKey[], fetch: NumstatFetch = getNumstat) {
  const [revision, bump] = useReducer((value: number) => value + 1, 0);
  const repoRef = useRef(repoPath);
  repoRef.current = repoPath;
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const counter = useMemo(
    () =>
      new LineCounter({
        fetch: (path, staged) => {
          const repo = repoRef.current;
          return repo ? fetchRef.current(repo, path, staged) : Promise.reject(new Error("no repository"));
        },
        now: Date.now,
        changed: bump,
      }),
    [],
  );
  const keysRef = useRef(visibleKeys);
  keysRef.current = visibleKeys;

  useEffect(() => {
    counter.reset();
    bump();
  }, [counter, repoPath]);

  useEffect(() => {
    if (status) counter.statusReplied(keysRef.current);
  }, [counter, status]);

  const signature = visibleKeys.join("\n");
  useEffect(() => {
    counter.want(keysRef.current);
  }, [counter, signature]);

  return { lookup: (key: CountKey) => counter.get(key), revision };
}
