import type { BackendUsed } from "./backend/types";
import { storageKeys } from "./stored-preferences";
import { readStorage, writeStorage } from "./storage";

export type ResultLevel = "success" | "error" | "info";
/** Which Git backend did the work, as the operation's result reports it. */
export type ResultBackend = BackendUsed | "unknown";

// Keyed by the reply type, so a backend added there must be added here before this builds.
const knownBackends: Record<BackendUsed, true> = { gix: true, "git-cli": true, "gix+cli-fallback": true };

/** The backend a reply names, or "unknown" for anything else. */
export const backendLabel = (value: unknown): ResultBackend =>
  typeof value === "string" && Object.hasOwn(knownBackends, value) ? (value as BackendUsed) : "unknown";

export interface ResultLogEntry {
  id: string;
  /** ISO 8601 in UTC, with milliseconds. */
  ts: string;
  level: ResultLevel;
  message: string;
  details: string | null;
  backend: ResultBackend;
  repoPath: string | null;
}

export const MAX_RESULT_LOG_ENTRIES = 500;

let defaultRepoPath: string | null = null;

function newEntryId(): string {
  return `${Date.now()}-${Math.random().toString(36).slice(2, 8).padEnd(6, "0")}`;
}

function normalise(value: unknown): ResultLogEntry | null {
  if (typeof value !== "object" || value === null) return null;
  const entry = value as Record<string, unknown>;
  if (typeof entry.message !== "string") return null;
  return {
    id: typeof entry.id === "string" ? entry.id : newEntryId(),
    ts: typeof entry.ts === "string" ? entry.ts : new Date().toISOString(),
    level: entry.level === "success" || entry.level === "error" ? entry.level : "info",
    message: entry.message,
    details: typeof entry.details === "string" && entry.details.trim() !== "" ? entry.details : null,
    backend: backendLabel(entry.backend),
    repoPath: typeof entry.repoPath === "string" ? entry.repoPath : null,
  };
}

/** The stored log, newest first; unreadable or malformed storage reads as an empty log. */
export function readResultLog(): ResultLogEntry[] {
  const text = readStorage(storageKeys.resultLogEntries);
  if (!text) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.map(normalise).filter((entry): entry is ResultLogEntry => entry !== null);
}

/**
 * Adds one entry in front and keeps the newest 500. A write the storage refuses (its quota
 * exhausted, storage switched off) is dropped: logging never stops the action that logs.
 */
export function appendResultLog(
  level: ResultLevel,
  message: string,
  backend: ResultBackend = "unknown",
  repoPath?: string | null,
  details?: string | null,
): void {
  const trimmed = details?.trim();
  const entry: ResultLogEntry = {
    id: newEntryId(),
    ts: new Date().toISOString(),
    level,
    message,
    details: trimmed ? trimmed : null,
    backend,
    repoPath: repoPath ?? defaultRepoPath ?? null,
  };
  const entries = [entry, ...readResultLog()].slice(0, MAX_RESULT_LOG_ENTRIES);
  writeStorage(storageKeys.resultLogEntries, JSON.stringify(entries));
}

export function clearResultLog(): void {
  writeStorage(storageKeys.resultLogEntries, "[]");
}

/** The repository of this window's entries whose writer names none. */
export function setResultLogRepoPath(path: string | null): void {
  defaultRepoPath = path;
}
