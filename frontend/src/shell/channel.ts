import { callbacks } from "./bridge";
import { createMessageOrder, type ChannelPayload } from "./message-order";

/**
 * A stream of messages from the back end, passed to a command as an argument. Messages reach
 * `onmessage` in the order they were sent; after the last one the channel frees its callback.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.onmessage = onmessage ?? (() => {});
    const accept = createMessageOrder<T>(
      (message) => this.onmessage(message),
      () => callbacks.unregister(this.id),
    );
    this.id = callbacks.register((payload) => accept(payload as ChannelPayload<T>), false);
  }

  /** How the channel travels inside a command's arguments. */
  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}
