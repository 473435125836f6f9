import { useSyncExternalStore } from "react";
import { listen } from "../shell";
import type { Settings } from "./backend/app-types";
import { getSettings } from "./backend/settings";
import { createStore } from "./store";

/** The settings of a new installation: what a window shows before its first read and after a failed one. */
export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  themeMode: "System",
  uiTextScale: 1,
  backendMode: "Default",
  showResultLog: false,
  leftPaneWidth: 300,
  rightPaneWidth: 420,
  confirmRevert: true,
  persistentErrorToasts: false,
  errorToastClearDelayMs: 8000,
  autoCheckForUpdatesOnLaunch: true,
  autoInstallUpdates: false,
  updateEndpoint: "", // the build's feed address is the back end's to know
  repoOpenBehaviour: "Ask",
  enableLocalCopy: false,
  commitPrimaryAction: "commit",
  commitMessageRecommendedLength: 72,
  pushFollowTags: false,
  wrapDiffLines: false,
  rowStriping: "Off",
  commitDateMode: "AuthorDate",
  gitExecutablePath: "",
  autoFetchIntervalMinutes: 0,
  gpgKeyserverVerificationEnabled: false,
  avatarProvider: "Libravatar",
  tryPlatformFirst: true,
  defaultCloneDir: "",
  linuxGraphicsMode: "Auto",
  linuxTerminalEmulator: "auto",
  linuxTerminalCustomCommand: "",
  extensions: { ai: { globalExclusions: [], usageHistory: [] } },
});

/** How the current record arrived: the first read, a record another window announced, or a re-read. */
export type SettingsSource = "read" | "announced" | "reread";

export interface SettingsSnapshot {
  settings: Readonly<Settings>;
  /** Raised by every record taken in after the first read; views that reload on a change watch it. */
  revision: number;
  /** Null while the window still shows the defaults. */
  source: SettingsSource | null;
}

export interface SettingsStoreDeps {
  read(): Promise<Settings>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

interface Pending<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function pending<T>(): Pending<T> {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((settle, fail) => {
    resolve = settle;
    reject = fail;
  });
  // Nobody may be waiting when the first read fails.
  promise.catch(() => {});
  return { promise, resolve, reject };
}

/**
 * One window's settings. The first read fills it; after that it follows the "settings-updated"
 * events, which carry the whole record, and reads again only on "instance-settings-updated", which
 * says that another instance changed the file without saying how.
 */
export function createSettingsStore(deps: SettingsStoreDeps) {
  const initial: SettingsSnapshot = { settings: DEFAULT_SETTINGS, revision: 0, source: null };
  const current = createStore(initial);
  let firstRead: Promise<Readonly<Settings>> | null = null;
  let firstRecord = pending<Readonly<Settings>>();
  let stopListening = () => {};
  const watchers = new Set<(snapshot: SettingsSnapshot) => void>();

  const take = (received: Settings, source: SettingsSource) => {
    const revision = source === "read" ? current.get().revision : current.get().revision + 1;
    current.set({ settings: { ...DEFAULT_SETTINGS, ...received }, revision, source });
    const snapshot = current.get();
    firstRecord.resolve(snapshot.settings);
    watchers.forEach((watcher) => watcher(snapshot));
  };

  return {
    /** For useSyncExternalStore: called on every change. */
    subscribe: current.subscribe,
    snapshot: (): SettingsSnapshot => current.get(),

    /** Called with every record taken in (not with this window's own values of `keepLocal`). */
    watch(watcher: (snapshot: SettingsSnapshot) => void): () => void {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },

    /**
     * Reads the settings once and follows their changes from then on; later calls answer the same
     * read. A failed read leaves the defaults and rejects, for this call and every later one.
     */
    start(): Promise<Readonly<Settings>> {
      if (firstRead) return firstRead;
      const stops = [
        deps.listen("settings-updated", (payload) => {
          if (payload && typeof payload === "object") take(payload as Settings, "announced");
        }),
        deps.listen("instance-settings-updated", () => {
          deps.read().then(
            (settings) => take(settings, "reread"),
            () => {},
          );
        }),
      ];
      stopListening = () => stops.forEach((stop) => stop());
      firstRead = deps.read().then(
        (settings) => {
          take(settings, "read");
          return current.get().settings;
        },
        (failure: unknown) => {
          if (current.get().source === null) firstRecord.reject(failure);
          throw failure;
        },
      );
      return firstRead;
    },

    /** The settings once a record has arrived, waiting for the first read if need be. */
    ready(): Promise<Readonly<Settings>> {
      const { source, settings } = current.get();
      return source === null ? firstRecord.promise : Promise.resolve(settings);
    },

    /** Values this window has just stored itself: shown at once, without counting as a change. */
    keepLocal(change: Partial<Settings>): void {
      const snapshot = current.get();
      current.set({ ...snapshot, settings: { ...snapshot.settings, ...change } });
    },

    /** Back to the state before `start`: the window's root has gone. */
    stop(): void {
      stopListening();
      stopListening = () => {};
      firstRead = null;
      firstRecord = pending();
      current.set(initial);
    },
  };
}

export type SettingsStore = ReturnType<typeof createSettingsStore>;

/** This window's store. */
export const settingsStore = createSettingsStore({
  read: getSettings,
  listen: (event, handler) => listen(event, (received) => handler(received.payload)),
});

/** The window's settings, their revision and where they came from, re-rendered on every change. */
export function useSettings(store: SettingsStore = settingsStore): SettingsSnapshot {
  return useSyncExternalStore(store.subscribe, store.snapshot);
}
