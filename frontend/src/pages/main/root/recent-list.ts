import { MAX_RECENT_REPOS, readRecentRepos, storageKeys } from "../../../shared/stored-preferences";
import { writeStorage } from "../../../shared/storage";

/** Strings only, each once (the first occurrence wins), at most ten. */
export function normaliseRecentList(items: readonly unknown[]): string[] {
  const paths: string[] = [];
  for (const item of items) {
    if (typeof item !== "string" || paths.includes(item)) continue;
    paths.push(item);
    if (paths.length === MAX_RECENT_REPOS) break;
  }
  return paths;
}

export function withRecentInFront(list: readonly string[], path: string): string[] {
  return normaliseRecentList([path, ...list]);
}

export function withoutPaths(list: readonly string[], paths: readonly string[]): string[] {
  return list.filter((entry) => !paths.includes(entry));
}

export const readRecentList = readRecentRepos;

export function writeRecentList(list: readonly string[]): void {
  writeStorage(storageKeys.recentRepos, JSON.stringify(normaliseRecentList(list)));
}

/** The last non-empty component of a path split at "/" or "\", else the path itself. */
export function repositoryName(path: string): string {
  const components = path.split(/[/\\]/).filter((component) => component !== "");
  return components.length > 0 ? components[components.length - 1] : path;
}
