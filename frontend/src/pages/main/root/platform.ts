import { detectDesktopEnvironment } from "../../../shared/backend";
import { currentPlatform, type Platform } from "../../../shared/platform";

export type DesktopEnvironment = "gnome" | "kde" | "macos" | "windows";

/** The desktop the title bar is styled for; GNOME when nothing else can be told. */
export async function detectDesktop(platform: Platform = currentPlatform()): Promise<DesktopEnvironment> {
  if (platform === "macos" || platform === "windows") return platform;
  try {
    const name = (await detectDesktopEnvironment()).toLowerCase();
    return name.includes("kde") || name.includes("plasma") ? "kde" : "gnome";
  } catch {
    return "gnome";
  }
}
