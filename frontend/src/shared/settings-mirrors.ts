import type { Settings } from "./backend/app-types";
import { readBackendMode, readStoredFlag, readThemeMode, storageKeys } from "./stored-preferences";
import { writeStorage } from "./storage";
import { setBackendMode, setShowResultLog, setThemeMode } from "./backend";

/**
 * The settings this page mirrors in local storage go to the back end first at start, so a value
 * chosen in an earlier run wins over a configuration file that lost it.
 */
export async function pushStoredMirrors(): Promise<void> {
  const backendMode = readBackendMode();
  if (backendMode) await setBackendMode(backendMode);
  const showResultLog = readStoredFlag(storageKeys.showResultLog);
  if (showResultLog !== null) await setShowResultLog(showResultLog);
  const themeMode = readThemeMode();
  if (themeMode) await setThemeMode(themeMode);
}

export function storeMirrors(settings: Settings): void {
  writeStorage(storageKeys.backendMode, settings.backendMode);
  writeStorage(storageKeys.showResultLog, settings.showResultLog ? "true" : "false");
  writeStorage(storageKeys.themeMode, settings.themeMode);
}
