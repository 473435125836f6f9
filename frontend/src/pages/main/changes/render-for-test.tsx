import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach } from "vitest";
import "../../../shared/i18n";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

// Every root still mounted when a test ends is unmounted, so no timer of a test outlives its file.
const mounted = new Set<Root>();
afterEach(async () => {
  for (const root of mounted) await act(async () => root.unmount());
  mounted.clear();
});

/** Renders into a fresh container; `rerender` replaces the element, `unmount` ends it. */
export async function renderForTest(element: ReactNode) {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  document.body.innerHTML = "";
  const container = document.createElement("div");
  document.body.append(container);
  let root: Root | null = null;
  await act(async () => {
    root = createRoot(container);
    mounted.add(root);
    root.render(element);
  });
  return {
    container,
    rerender: (next: ReactNode) => act(async () => root?.render(next)),
    unmount: () =>
      act(async () => {
        if (root) mounted.delete(root);
        root?.unmount();
      }),
  };
}

/** Lets pending promises and the renders they cause finish. */
export async function settle(rounds = 5) {
  for (let round = 0; round < rounds; round += 1)
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

export async function click(element: Element | null | undefined) {
  if (!element) throw new Error("nothing to click");
  await act(async () => (element as HTMLElement).click());
}

export function byText(container: ParentNode, selector: string, text: string): HTMLElement | undefined {
  return [...container.querySelectorAll<HTMLElement>(selector)].find((element) => element.textContent === text);
}

/** Types into a controlled field (or picks a select's option) the way a user does. */
export async function typeInto(element: Element | null | undefined, value: string) {
  const field = element as HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement | null | undefined;
  if (!field) throw new Error("no field to type into");
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")!.set!;
  await act(async () => {
    setter.call(field, value);
    field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}
