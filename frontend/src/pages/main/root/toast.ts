export type ToastType = "success" | "error" | "info";

export interface ToastState {
  message: string;
  type: ToastType;
  visible: boolean;
  persistent: boolean;
}

export const SHORT_TOAST_MS = 2400;
export const DEFAULT_ERROR_TOAST_MS = 8000;
export const MIN_ERROR_TOAST_MS = 1000;

export interface ToastSettings {
  persistentErrors: boolean;
  errorDelayMs: number;
}

/** How a toast is shown: `untilDismissed` for a notice told only once, which must not go unread. */
export interface ToastOptions {
  untilDismissed?: boolean;
}

/** How long a toast stays, or null for a toast that stays until dismissed. */
export function toastDuration(type: ToastType, settings: ToastSettings, options: ToastOptions = {}): number | null {
  if (options.untilDismissed) return null;
  if (type !== "error") return SHORT_TOAST_MS;
  if (settings.persistentErrors) return null;
  if (!Number.isFinite(settings.errorDelayMs)) return DEFAULT_ERROR_TOAST_MS;
  return Math.max(MIN_ERROR_TOAST_MS, Math.trunc(settings.errorDelayMs));
}
