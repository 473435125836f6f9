import type { ResultLevel, ResultLogEntry } from "../../shared/result-log";

export type LevelFilter = "all" | ResultLevel;
export const LEVEL_FILTERS: readonly LevelFilter[] = ["all", "success", "error", "info"];

export function filterEntries(entries: readonly ResultLogEntry[], filter: LevelFilter): ResultLogEntry[] {
  return filter === "all" ? [...entries] : entries.filter((entry) => entry.level === filter);
}

/** The last non-empty component of the path, split at "/" and "\"; the whole path when it has none. */
export function repositoryName(path: string): string {
  const parts = path.split(/[/\\]/).filter((part) => part !== "");
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

/** The backend as the card's pill shows it. */
export function backendPillText(backend: ResultLogEntry["backend"]): string {
  return backend === "git-cli" ? "git cli" : backend;
}

/** The class-name modifier of a backend label. */
export function backendModifier(backend: ResultLogEntry["backend"]): string {
  return backend.replace("+", "-");
}
