/** What the back end sends to a channel: a message, or the end marker after the last one. */
export type ChannelPayload<T> = { index: number; message: T } | { index: number; end: true };

/** Re-raises outside the current call stack, so one failing handler cannot stop the others. */
export function reraiseAsync(error: unknown): void {
  setTimeout(() => {
    throw error;
  }, 0);
}

/**
 * Puts a channel's payloads back into index order: an early message waits for its predecessors,
 * and the end marker takes effect only once every message before its index has been delivered.
 * Returns the function that accepts one payload as it arrives.
 */
export function createMessageOrder<T>(
  deliver: (message: T) => void,
  close: () => void,
  reraise: (error: unknown) => void = reraiseAsync,
): (payload: ChannelPayload<T>) => void {
  const held = new Map<number, T>();
  let next = 0;
  let endIndex: number | undefined;
  let closed = false;

  return (payload) => {
    if (closed || payload.index < next) return;
    if ("end" in payload) endIndex = payload.index;
    else held.set(payload.index, payload.message);

    while (held.has(next)) {
      const message = held.get(next) as T;
      held.delete(next);
      next += 1;
      try {
        deliver(message);
      } catch (error) {
        reraise(error);
      }
    }

    if (endIndex !== undefined && next >= endIndex) {
      closed = true;
      held.clear();
      close();
    }
  };
}
