import { useEffect, useRef } from "react";
import { currentPlatform } from "../../../shared/platform";
import { shortcutFor, type ShortcutAction } from "./shortcuts";

export type ShortcutHandlers = Partial<Record<Exclude<ShortcutAction, "swallow">, () => void>>;

/** The window's one keydown listener for the shortcuts; a matched key loses its default. */
export function useShortcuts(handlers: ShortcutHandlers): void {
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;
  useEffect(() => {
    const isMac = currentPlatform() === "macos";
    const onKeyDown = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target.tagName : undefined;
      const action = shortcutFor(
        { key: event.key, ctrlKey: event.ctrlKey, metaKey: event.metaKey, shiftKey: event.shiftKey, targetTag: target },
        isMac,
      );
      if (!action) return;
      event.preventDefault();
      if (action !== "swallow") handlersRef.current[action]?.();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
