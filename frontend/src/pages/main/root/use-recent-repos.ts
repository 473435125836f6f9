import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { storageKeys } from "../../../shared/stored-preferences";
import { getRepoDisplayName, syncRecentRepositories } from "../../../shared/backend";
import { readRecentList, withoutPaths, withRecentInFront, writeRecentList } from "./recent-list";
import { createRecentSync } from "./recent-sync";

/** How many recent repositories any list shows, and so how many display names are fetched. */
export const SHOWN_RECENT = 5;

/** The recent list of this window, shared with the other windows through local storage. */
export function useRecentRepos(categoryLabel: string) {
  const [recent, setRecent] = useState<string[]>(() => readRecentList());
  const [names, setNames] = useState<Record<string, string>>({});

  const sync = useMemo(
    () =>
      createRecentSync({
        categoryLabel,
        send: syncRecentRepositories,
        readList: readRecentList,
        writeList: (list) => {
          writeRecentList(list);
          setRecent(readRecentList());
        },
      }),
    [categoryLabel],
  );

  const reload = useCallback(() => setRecent(readRecentList()), []);

  // Another window changed the list (or cleared the storage).
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === storageKeys.recentRepos) reload();
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [reload]);

  const firstShown = recent.slice(0, SHOWN_RECENT).join("\n");
  const shownRef = useRef(firstShown);
  shownRef.current = firstShown;
  useEffect(() => {
    const paths = firstShown === "" ? [] : firstShown.split("\n");
    for (const path of paths) {
      getRepoDisplayName(path).then(
        (name) => {
          if (!shownRef.current.split("\n").includes(path)) return;
          setNames((current) => {
            const next = { ...current };
            if (name) next[path] = name;
            else delete next[path];
            return next;
          });
        },
        () => {},
      );
    }
  }, [firstShown]);

  /** Moves the path to the front, stores the list and tells the desktop it was opened. */
  const recordOpened = useCallback(
    (path: string) => {
      writeRecentList(withRecentInFront(readRecentList(), path));
      reload();
      void sync(path);
    },
    [reload, sync],
  );

  const removeRecent = useCallback(
    (path: string) => {
      writeRecentList(withoutPaths(readRecentList(), [path]));
      reload();
      void sync(null);
    },
    [reload, sync],
  );

  return { recent, names, sync, reload, recordOpened, removeRecent };
}
