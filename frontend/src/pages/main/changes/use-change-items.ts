import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { getNumstat } from "../../../shared/backend";
import type { RepoStatus } from "../../../shared/backend/types";
import { changeItems, visibleCountKeys, type ChangeItem } from "./change-items";
import { createStore } from "../../../shared/store";
import { LineCounter } from "./line-counts";
import type { VisibleRange } from "../../../shared/VirtualList";

export type NumstatFetch = typeof getNumstat;

/**
 * The rows of the Changes list with the line counts fetched so far, and the view's count cache for
 * one repository. A status reply starts a round over the rows in view; rows that scroll into view
 * later are counted within that round.
 */
export function useChangeItems(
  repoPath: string | null,
  status: RepoStatus | null,
  overrides: ReadonlyMap<string, boolean>,
  range: VisibleRange,
  fetch: NumstatFetch = getNumstat,
): ChangeItem[] {
  const repoRef = useRef(repoPath);
  repoRef.current = repoPath;
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const [{ counter, shown }] = useState(() => {
    const counter = new LineCounter({
      fetch: (path, staged) => {
        const repo = repoRef.current;
        return repo ? fetchRef.current(repo, path, staged) : Promise.reject(new Error("no repository"));
      },
      now: Date.now,
      changed: () => shown.set(counter.counts()),
    });
    const shown = createStore(counter.counts());
    return { counter, shown };
  });
  const counts = useSyncExternalStore(shown.subscribe, shown.get);

  const items = useMemo(() => changeItems(status, (key) => counts.get(key), overrides), [status, overrides, counts]);
  // Which rows need counts does not depend on the counts themselves, so the rows just computed say it.
  const visibleKeys = visibleCountKeys(items, range.start, range.end);
  const keysRef = useRef(visibleKeys);
  keysRef.current = visibleKeys;

  useEffect(() => {
    counter.reset();
    shown.set(counter.counts());
  }, [counter, shown, repoPath]);

  useEffect(() => {
    if (status) counter.statusReplied(keysRef.current);
  }, [counter, status]);

  const signature = visibleKeys.join("\n");
  useEffect(() => {
    counter.want(keysRef.current);
  }, [counter, signature]);

  return items;
}
