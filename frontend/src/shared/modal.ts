import { useEffect, useRef, type RefObject } from "react";

/** What Tab may reach inside a dialog. */
const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  'input:not([disabled]):not([type="hidden"])',
  "select:not([disabled])",
  "textarea:not([disabled])",
  "summary",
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
      // The toolkit names Shift+Tab by a key of its own; its code is still the Tab key's.
      if (event.key !== "Tab" && event.code !== "Tab") return;
      // Inside, the browser's own order holds (a radio group is one stop); at either end it wraps.
      const targets = focusableIn(element);
      const first = targets[0];
      const last = targets[targets.length - 1];
      const active = document.activeElement;
      if (!first || !last) {
        event.preventDefault();
        element.focus();
      } else if (!element.contains(active) || (event.shiftKey ? active === first : active === last)) {
        event.preventDefault();
        (event.shiftKey ? last : first).focus();
      }
    };
    // Whatever else moves the focus out (a click on the backdrop, a control that goes away) brings
    // it back: to the dialog's last control from something before it, else to its first.
    const onFocusIn = (event: FocusEvent) => {
      const element = dialog.current;
      const target = event.target;
      if (!element || open[open.length - 1] !== self || !(target instanceof Node) || element.contains(target)) return;
      const targets = focusableIn(element);
      const before = element.compareDocumentPosition(target) & Node.DOCUMENT_POSITION_PRECEDING;
      const back = before ? targets[targets.length - 1] : targets[0];
      (back ?? element).focus();
    };
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocusIn);
      open.splice(open.indexOf(self), 1);
      const target = live.current.returnFocus?.current ?? before;
      if (target?.isConnected) target.focus();
    };
    // The dialog is one element for its lifetime; the options are read when they are needed.
  }, [dialog]);
}
