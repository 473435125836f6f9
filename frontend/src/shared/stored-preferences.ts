import { readStorage, removeStorage, writeStorage } from "./storage";

/** The keys under which the pages keep their preferences; every one starts with "pelmor.". */
export const storageKeys = {
  themeMode: "pelmor.themeMode",
  backendMode: "pelmor.backendMode",
  showResultLog: "pelmor.showResultLog",
  recentRepos: "pelmor.recentRepos",
  linuxRecentRepositoriesMigrated: "pelmor.linuxRecentRepositoriesMigrated",
  leftPaneRatio: "pelmor.leftPaneRatio",
  rightPaneRatio: "pelmor.rightPaneRatio",
  leftPaneCollapsed: "pelmor.leftPaneCollapsed",
  commitBoxRatio: "pelmor.commitBoxRatio",
  showCommitGraph: "pelmor.showCommitGraph",
  identityScope: "pelmor.identityScope",
  hideNoDiffToolWarning: "pelmor.hideNoDiffToolWarning",
  dismissedUpdateVersion: "pelmor.dismissedUpdateVersion",
  resultLogEntries: "pelmor.resultLogEntries",
  cloneBaseDir: "pelmor.cloneBaseDir",
  settingsWindowError: "pelmor.settingsWindowError",
  cloneWindowError: "pelmor.cloneWindowError",
  resultLogWindowError: "pelmor.resultLogWindowError",
} as const;

export const THEME_MODES = ["System", "Light", "Dark"] as const;
export type ThemeMode = (typeof THEME_MODES)[number];
export const BACKEND_MODES = ["Default", "GitCliOnly"] as const;
export type BackendMode = (typeof BACKEND_MODES)[number];

export const MAX_RECENT_REPOS = 10;

export function commitDraftKey(repoPath: string): string {
  return `pelmor.commitMessageDraft.v1:${encodeURIComponent(repoPath)}`;
}

function oneOf<T extends string>(values: readonly T[], text: string | null): T | null {
  return values.find((value) => value === text) ?? null;
}

export function readThemeMode(): ThemeMode | null {
  return oneOf(THEME_MODES, readStorage(storageKeys.themeMode));
}

export function readBackendMode(): BackendMode | null {
  return oneOf(BACKEND_MODES, readStorage(storageKeys.backendMode));
}

/** "true" or "false"; anything else is null, so the caller falls back to its default. */
export function readStoredFlag(key: string): boolean | null {
  const text = readStorage(key);
  if (text === "true") return true;
  if (text === "false") return false;
  return null;
}

function parseJson(text: string | null): unknown {
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** The first ten distinct paths, most recent first; entries that are not strings are dropped. */
export function readRecentRepos(): string[] {
  const value = parseJson(readStorage(storageKeys.recentRepos));
  if (!Array.isArray(value)) return [];
  const paths: string[] = [];
  for (const entry of value) {
    if (typeof entry !== "string" || paths.includes(entry)) continue;
    paths.push(entry);
    if (paths.length === MAX_RECENT_REPOS) break;
  }
  return paths;
}

/** A stored layout fraction, valid only strictly between 0 and 1. */
export function readRatio(key: string): number | null {
  const text = readStorage(key);
  if (text === null || text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) && value > 0 && value < 1 ? value : null;
}

/** Six fraction digits, the form the layout fractions are stored in. */
export function formatRatio(value: number): string {
  return value.toFixed(6);
}

export interface CommitDraft {
  subject: string;
  body: string;
  updatedAt: number;
}

export function readCommitDraft(repoPath: string): CommitDraft | null {
  const value = parseJson(readStorage(commitDraftKey(repoPath)));
  if (typeof value !== "object" || value === null) return null;
  const { subject, body, updatedAt } = value as Record<string, unknown>;
  if (typeof subject !== "string" || typeof body !== "string" || typeof updatedAt !== "number") return null;
  return { subject, body, updatedAt };
}

export function readIdentityScope(): "global" | "local" {
  return readStorage(storageKeys.identityScope) === "global" ? "global" : "local";
}

/** Keeps a commit draft; a draft whose subject and body are both blank removes the key instead. */
export function writeCommitDraft(repoPath: string, draft: CommitDraft): void {
  const key = commitDraftKey(repoPath);
  if (draft.subject.trim() === "" && draft.body.trim() === "") {
    removeStorage(key);
    return;
  }
  writeStorage(key, JSON.stringify(draft));
}
