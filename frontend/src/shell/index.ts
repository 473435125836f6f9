import { Channel } from "./channel";
import { emit, emitTo, listen, once } from "./events";
import { invoke } from "./ipc";

export { Channel } from "./channel";
export type { ListenTarget, ShellEvent, EventHandler } from "./event-registry";
export { emit, emitTo, listen, once, type UnlistenFn } from "./events";
export { invoke } from "./ipc";
export { currentWindowLabel } from "./window-label";
export {
  closeCurrentWindow,
  currentWindowTitle,
  focusCurrentWindow,
  isCurrentWindowFocused,
  setCurrentWindowTitle,
  showCurrentWindow,
} from "./current-window";

window.pelmorShell = Object.freeze({ invoke, Channel, listen, once, emit, emitTo });
