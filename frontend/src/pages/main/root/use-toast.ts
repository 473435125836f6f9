import { useCallback, useEffect, useRef, useState } from "react";
import { toastDuration, type ToastOptions, type ToastSettings, type ToastState, type ToastType } from "./toast";

export type ShowToast = (message: string, type?: ToastType, options?: ToastOptions) => void;

/** The window's one toast: a new toast replaces the current one at once. */
export function useToast(settings: ToastSettings) {
  const [toast, setToast] = useState<ToastState>({ message: "", type: "success", visible: false, persistent: false });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;

  const clearTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const showToast = useCallback<ShowToast>((message, type = "success", options) => {
    clearTimer();
    const duration = toastDuration(type, settingsRef.current, options);
    setToast({ message, type, visible: true, persistent: duration === null });
    if (duration !== null) {
      timer.current = setTimeout(() => {
        timer.current = null;
        setToast((current) => ({ ...current, visible: false }));
      }, duration);
    }
  }, []);

  const dismissToast = useCallback(() => {
    clearTimer();
    setToast((current) => ({ ...current, visible: false }));
  }, []);

  useEffect(() => clearTimer, []);
  return { toast, showToast, dismissToast };
}
