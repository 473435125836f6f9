import { useEffect, useRef, type RefObject } from "react";

/** What Tab may reach inside a dialog. */
const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  'input:not([disabled]):not([type="hidden"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(", ");

/** The controls Tab cycles through, in document order; hidden and inert parts left out. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => !element.closest("[hidden], [inert], [aria-hidden='true']"),
  );
}

export interface ModalOptions {
  /** Escape calls it; without it (or while it is undefined) Escape does nothing. */
  onEscape?: () => void;
  /** Where the focus goes when the dialog opens and nothing inside took it; else its first control. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** Where the focus goes when the dialog closes; else back where it was before it opened. */
  returnFocus?: RefObject<HTMLElement | null>;
}

// The open dialogs, the newest last: only the newest hears the keyboard.
const open: object[] = [];

/**
 * Makes the element a modal dialog for the keyboard: it takes the focus when it opens, Tab and
 * Shift+Tab cycle inside it, Escape calls `onEscape`, and the focus goes back when it closes.
 */
export function useModal(dialog: RefObject<HTMLElement | null>, options: ModalOptions = {}): void {
  const live = useRef(options);
  live.current = options;

  useEffect(() => {
    const self = {};
    open.push(self);
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = dialog.current;
    if (root && !root.contains(document.activeElement)) {
      const target = live.current.initialFocus?.current ?? focusableIn(root)[0] ?? root;
      if (target === root && !root.hasAttribute("tabindex")) root.tabIndex = -1;
      target.focus();
    }

    const onKey = (event: KeyboardEvent) => {
      const element = dialog.current;
      if (!element || open[open.length - 1] !== self) return;
      if (event.key === "Escape") {
        // The dialog hears it before the window's shortcuts, and nothing beneath it does.
        event.preventDefault();
        event.stopImmediatePropagation();
        live.current.onEscape?.();
        return;
      }
      if (event.key !== "Tab") return;
      event.preventDefault();
      const targets = focusableIn(element);
      if (targets.length === 0) {
        element.focus();
        return;
      }
      const at = targets.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey
        ? at <= 0
          ? targets.length - 1
          : at - 1
        : at < 0 || at === targets.length - 1
          ? 0
          : at + 1;
      targets[next].focus();
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      open.splice(open.indexOf(self), 1);
      const target = live.current.returnFocus?.current ?? before;
      if (target?.isConnected) target.focus();
    };
    // The dialog is one element for its lifetime; the options are read when they are needed.
  }, [dialog]);
}
