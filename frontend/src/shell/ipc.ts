import { callbacks, postToBackend } from "./bridge";

/**
 * Calls a back-end command with its named arguments. Resolves with the reply; rejects with the
 * back end's error value (usually a string), or with a string when the command could not be sent.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const callback = callbacks.register((value) => {
      callbacks.unregister(error);
      resolve(value as T);
    }, true);
    const error = callbacks.register((value) => {
      callbacks.unregister(callback);
      reject(value);
    }, true);

    try {
      // The arguments travel as JSON text, so the back end parses them where the command runs
      // instead of on its main thread.
      postToBackend({ cmd, callback, error, payload: JSON.stringify(args) });
    } catch (failure) {
      callbacks.unregister(callback);
      callbacks.unregister(error);
      reject(failure instanceof Error ? failure.message : String(failure));
    }
  });
}
