/** The operating system the pages run on, the one place a page asks. */
export type Platform = "linux" | "macos" | "windows";

export function currentPlatform(): Platform {
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  if (/Mac OS X|Macintosh/.test(agent)) return "macos";
  if (/Windows/.test(agent)) return "windows";
  return "linux";
}
