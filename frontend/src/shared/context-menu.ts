import { Channel } from "../shell";
import { closeNativeResource, newNativeMenuPart, popupNativeMenu } from "./backend/desktop";

/** One entry of a context menu: a separator, or a label with its action. */
export type MenuEntry = { separator: true } | { label: string; action: () => void; enabled?: boolean };

export interface MenuRequest {
  /** Logical pixels in the window. */
  x: number;
  y: number;
  entries: readonly MenuEntry[];
}

const release = (rid: number) =>
  closeNativeResource(rid).catch((error: unknown) => console.error("Could not release a menu resource", error));

/**
 * Shows a native context menu and resolves when it has closed, after the chosen entry's action
 * ran. Every native item and the menu are released afterwards, also when showing it failed.
 */
export async function popupContextMenu(request: MenuRequest): Promise<void> {
  const created: number[] = [];
  try {
    const items: number[] = [];
    for (const [index, entry] of request.entries.entries()) {
      const rid =
        "separator" in entry
          ? await newNativeMenuPart({ kind: "PredefinedMenuItem", options: { item: "Separator" } })
          : await newNativeMenuPart({
              kind: "MenuItem",
              options: {
                id: String(index),
                text: entry.label,
                enabled: entry.enabled ?? true,
                handler: new Channel<string>(() => entry.action()),
              },
            });
      created.push(rid);
      items.push(rid);
    }
    const menu = await newNativeMenuPart({ kind: "Menu", options: { items } });
    created.push(menu);
    await popupNativeMenu(menu, { x: request.x, y: request.y });
  } finally {
    await Promise.all(created.map(release));
  }
}

/** The point a menu opened from the keyboard appears at: the lower left corner of its element. */
export function keyboardMenuPoint(element: Element): { x: number; y: number } {
  const box = element.getBoundingClientRect();
  return { x: box.left, y: box.bottom };
}

/** Whether a key press asks for the context menu: the ContextMenu key or Shift+F10. */
export function isContextMenuKey(event: { key: string; shiftKey: boolean }): boolean {
  return event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);
}

/**
 * One open menu at a time for a list: a second request while one is open is dropped, and the
 * close callback runs only while the owner is still there.
 */
export function createMenuOwner(show: (request: MenuRequest) => Promise<void> = popupContextMenu) {
  let open = false;
  let alive = true;
  return {
    async open(request: MenuRequest, onClose?: () => void): Promise<void> {
      if (open) return;
      open = true;
      try {
        await show(request);
      } catch (error) {
        console.error("Could not show the context menu", error);
      } finally {
        open = false;
        if (alive) onClose?.();
      }
    },
    dispose() {
      alive = false;
    },
  };
}
