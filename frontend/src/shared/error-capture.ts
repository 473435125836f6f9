import { errorText } from "./error-text";
import { writeStorage } from "./storage";

/**
 * Records every uncaught error and unhandled rejection of the window on the console and, when a
 * key is given, as the last error in local storage (where a failure to store is ignored).
 */
export function installErrorCapture(windowName: string, storageKey: string | null): () => void {
  const record = (text: string) => {
    console.error(text);
    if (storageKey) writeStorage(storageKey, text);
  };
  const onError = (event: ErrorEvent) => {
    record(`[${windowName}:error] ${event.message}\n${[event.filename, event.lineno, event.colno].join(":")}`);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    record(`[${windowName}:unhandledrejection] ${errorText(event.reason)}`);
  };
  window.addEventListener("error", onError);
  window.addEventListener("unhandledrejection", onRejection);
  return () => {
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
  };
}
