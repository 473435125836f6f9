import type { Channel } from "./channel";
import type { EventDelivery } from "./event-registry";
import type { emit, emitTo, listen, once } from "./events";
import type { IpcMessage } from "./bridge";
import type { invoke } from "./ipc";

declare global {
  interface Window {
    /** Injected by the back end at document start. */
    __PELMOR_WINDOW__?: Readonly<{ label: string }>;
    /** Called by the back end to answer commands, feed channels and deliver events. */
    __PELMOR_IPC__: Readonly<{
      settle(id: number, value: unknown): void;
      event(delivery: EventDelivery): void;
    }>;
    /** WebKit's script message handlers; `ipc` exists only inside the application's webviews. */
    webkit?: { messageHandlers?: { ipc?: { postMessage(message: IpcMessage): void } } };
    /** The shell interface, reachable from outside the bundle (end-to-end tests). */
    pelmorShell: Readonly<{
      invoke: typeof invoke;
      Channel: typeof Channel;
      listen: typeof listen;
      once: typeof once;
      emit: typeof emit;
      emitTo: typeof emitTo;
    }>;
  }
}
