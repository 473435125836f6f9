import type { ToastOptions, ToastType } from "../root/toast";

/** How an action reports: one toast and one result-log entry, with texts from the catalogue. */
export interface ActionFeedback {
  showToast(message: string, type: ToastType, options?: ToastOptions): void;
  log(level: "success" | "info" | "error", message: string, backend: string, details?: string | null): void;
  /** Texts of the catalogue, by keys that name their namespace ("projectView:toast.stagedAll"). */
  t(key: string, options?: Record<string, unknown>): string;
}

/** The last path component, which the toasts name a file by. */
export function fileName(path: string): string {
  const parts = path.split("/").filter((part) => part !== "");
  return parts[parts.length - 1] ?? path;
}
