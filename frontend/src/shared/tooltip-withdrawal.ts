// The web view draws an element's `title` as a native tooltip under the pointer, over whatever the
// page has drawn there since. A control's tooltip is a hint for what the control does: once it has
// been pressed, or while the menu it opened is open, the hint would only cover what the press
// opened (a menu below the button, a dialog, the rows the button redrew). So the title is taken
// off the control then and given back once the pointer has left the control and its menu is shut.

/** What a press can land on that may open something: the hint of these is withdrawn on a press. */
const controls = 'button, a[href], summary, select, [role="button"], [role="menuitem"], [role="tab"]';

const popupOpen = (control: Element): boolean =>
  control.matches('[aria-haspopup]:not([aria-haspopup="false"])[aria-expanded="true"]');

interface Held {
  control: Element;
  // Pressed since the pointer last came onto the control.
  pressed: boolean;
  // The title taken off, given back when the hint may show again.
  title: string | null;
}

/**
 * Watches the document's presses and popups and takes the titles off the controls whose hint
 * would cover what they opened. Answers the function that stops watching and gives every title back.
 */
export function withdrawTooltipsOfPressedControls(target: Document = document): () => void {
  const held = new Map<Element, Held>();

  const settle = (element: Element, entry: Held) => {
    if (entry.pressed || popupOpen(entry.control)) {
      const title = element.getAttribute("title");
      if (title !== null) {
        entry.title = title;
        element.removeAttribute("title");
      }
      return;
    }
    held.delete(element);
    // A title the page has set again meanwhile is newer than the one taken off.
    if (entry.title !== null && !element.hasAttribute("title")) element.setAttribute("title", entry.title);
  };

  // The titled elements of a control that a target inside it belongs to: the control's own title and
  // those of the elements between the target and the control.
  const titledParts = (control: Element, from: Element): Element[] => {
    const parts: Element[] = [];
    for (let node: Element | null = from; node; node = node.parentElement) {
      if (node.hasAttribute("title")) parts.push(node);
      if (node === control) break;
    }
    return parts;
  };

  const hold = (control: Element, parts: Element[], pressed: boolean) => {
    for (const element of parts) {
      const entry = held.get(element) ?? { control, pressed: false, title: null };
      entry.pressed ||= pressed;
      held.set(element, entry);
      settle(element, entry);
    }
  };

  const onPress = (event: Event) => {
    const from = event.target instanceof Element ? event.target : null;
    const control = from?.closest(controls);
    if (from && control) hold(control, titledParts(control, from), true);
  };

  // The pointer has come onto `onto` (null: it has left the page): a control it is no longer over
  // has been left.
  const release = (onto: Node | null) => {
    for (const [element, entry] of held) {
      // A control gone from the page has nothing left to cover.
      if (!element.isConnected) {
        held.delete(element);
        continue;
      }
      if (!entry.pressed || (onto && entry.control.contains(onto))) continue;
      entry.pressed = false;
      settle(element, entry);
    }
  };
  const onOver = (event: Event) => release(event.target instanceof Node ? event.target : null);
  const onOut = (event: Event) => {
    if ((event as MouseEvent).relatedTarget === null) release(null);
  };

  const observer = new MutationObserver((records) => {
    for (const record of records) {
      const element = record.target;
      if (!(element instanceof Element)) continue;
      if (record.attributeName === "aria-expanded") {
        if (popupOpen(element)) {
          hold(element, [element, ...element.querySelectorAll("[title]")], false);
        } else {
          // A popup that has shut ends the press that opened it.
          for (const [part, entry] of held) {
            if (entry.control !== element) continue;
            entry.pressed = false;
            settle(part, entry);
          }
        }
      } else {
        const entry = held.get(element);
        // The page has given a withdrawn hint a new text: kept off too, and the newer text given back.
        if (entry && element.hasAttribute("title")) settle(element, entry);
      }
    }
  });
  observer.observe(target.documentElement, {
    subtree: true,
    attributes: true,
    attributeFilter: ["title", "aria-expanded"],
  });
  target.addEventListener("pointerdown", onPress, true);
  target.addEventListener("pointerover", onOver, true);
  target.addEventListener("pointerout", onOut, true);

  return () => {
    observer.disconnect();
    target.removeEventListener("pointerdown", onPress, true);
    target.removeEventListener("pointerover", onOver, true);
    target.removeEventListener("pointerout", onOut, true);
    for (const [element, entry] of held) {
      if (entry.title !== null && !element.hasAttribute("title")) element.setAttribute("title", entry.title);
    }
    held.clear();
  };
}
