import { setThemeMode } from "../../shared/backend/settings";
import { settingsStore } from "../../shared/settings-store";
import { readThemeMode } from "../../shared/stored-preferences";
import { applyTextScale } from "../../shared/text-scale";
import { applyTheme } from "../../shared/theme";

/**
 * Hands the stored theme mode to the back end, then applies the back end's theme and text scale.
 * Without a back end the window stays readable: dark, at scale 1.
 */
export async function syncThemeWithBackend(): Promise<void> {
  try {
    const stored = readThemeMode();
    if (stored) await setThemeMode(stored);
    const settings = await settingsStore.start();
    await applyTheme(settings.themeMode);
    applyTextScale(settings.uiTextScale);
  } catch {
    document.documentElement.setAttribute("data-theme", "dark");
    applyTextScale(1);
  }
}
