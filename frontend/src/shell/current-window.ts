import { invoke } from "./ipc";
import { currentWindowLabel } from "./window-label";

/** Closes this page's own window. */
export function closeCurrentWindow(): Promise<void> {
  return invoke("plugin:window|close", { label: currentWindowLabel() });
}

export function setCurrentWindowTitle(title: string): Promise<void> {
  return invoke("plugin:window|set_title", { label: currentWindowLabel(), value: title });
}
