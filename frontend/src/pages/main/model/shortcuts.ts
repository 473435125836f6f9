/** The main window's keyboard shortcuts, as data: which key does what. */

export type ShortcutAction =
  | "swallow"
  | "stageAll"
  | "push"
  | "settings"
  | "searchCommits"
  | "fetch"
  | "pull"
  | "stageSelected"
  | "unstageSelected"
  | "refresh";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  /** The tag name of the event's target element, if any. */
  targetTag?: string;
}

const TEXT_TAGS = new Set(["INPUT", "TEXTAREA", "SELECT"]);

/** The action of a key press, or null; the first match of the table wins. */
export function shortcutFor(press: KeyPress, isMac: boolean): ShortcutAction | null {
  const mod = isMac ? press.metaKey : press.ctrlKey;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  if (mod) {
    if (key === "Enter") return "swallow";
    if (press.shiftKey && key === "a") return "stageAll";
    if (press.shiftKey && key === "p") return "push";
    if (key === ",") return "settings";
    if (!press.shiftKey && key === "f") return "searchCommits";
    if (press.shiftKey && key === "f") return "fetch";
    if (press.shiftKey && key === "l") return "pull";
  }
  if (press.targetTag !== undefined && TEXT_TAGS.has(press.targetTag.toUpperCase())) return null;
  // The single letters look at the key alone, so Ctrl+R refreshes instead of reloading the page.
  if (press.key === "s") return "stageSelected";
  if (press.key === "u") return "unstageSelected";
  if (press.key === "r") return "refresh";
  return null;
}
