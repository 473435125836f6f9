import { invoke } from "./ipc";
import { currentWindowLabel } from "./window-label";

const own = () => ({ label: currentWindowLabel() });

/** Closes this page's own window. */
export function closeCurrentWindow(): Promise<void> {
  return invoke("plugin:window|close", own());
}

export function setCurrentWindowTitle(title: string): Promise<void> {
  return invoke("plugin:window|set_title", { ...own(), value: title });
}

export function currentWindowTitle(): Promise<string> {
  return invoke("plugin:window|title", own());
}

/** Shows this page's window and gives it the focus. */
export function showCurrentWindow(): Promise<void> {
  return invoke("plugin:window|show", own());
}

export function focusCurrentWindow(): Promise<void> {
  return invoke("plugin:window|set_focus", own());
}

export function isCurrentWindowFocused(): Promise<boolean> {
  return invoke("plugin:window|is_focused", own());
}
