import { detectDesktopEnvironment } from "./backend";

export type Platform = "linux" | "macos" | "windows";
export type DesktopEnvironment = "gnome" | "kde" | "macos" | "windows";

export function currentPlatform(): Platform {
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  if (/Mac OS X|Macintosh/.test(agent)) return "macos";
  if (/Windows/.test(agent)) return "windows";
  return "linux";
}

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
