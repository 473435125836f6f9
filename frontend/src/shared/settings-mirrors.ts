import type { Settings } from "./backend/app-types";
import { readBackendMode, readStoredFlag, readThemeMode, storageKeys } from "./stored-preferences";
import { writeStorage } from "./storage";
import { setBackendMode, setShowResultLog, setThemeMode } from "./backend";

/**
 * The settings this page mirrors in local storage go to the back end first at start, so a value
 * chosen in an earlier run wins over a configuration file that lost it. Each goes on its own: a
 * file that cannot be written refuses all three, though each still takes effect for this run. The
 * first failure is the answer, once all three were sent.
 */
export async function pushStoredMirrors(): Promise<void> {
  const failures: unknown[] = [];
  const push = async (send: () => Promise<unknown>) => {
    await send().catch((failure: unknown) => failures.push(failure));
  };
  const backendMode = readBackendMode();
  if (backendMode) await push(() => setBackendMode(backendMode));
  const showResultLog = readStoredFlag(storageKeys.showResultLog);
  if (showResultLog !== null) await push(() => setShowResultLog(showResultLog));
  const themeMode = readThemeMode();
  if (themeMode) await push(() => setThemeMode(themeMode));
  if (failures.length > 0) throw failures[0];
}

export function storeMirrors(settings: Settings): void {
  writeStorage(storageKeys.backendMode, settings.backendMode);
  writeStorage(storageKeys.showResultLog, settings.showResultLog ? "true" : "false");
  writeStorage(storageKeys.themeMode, settings.themeMode);
}
