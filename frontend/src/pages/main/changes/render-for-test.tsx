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
