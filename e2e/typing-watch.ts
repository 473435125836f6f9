// What typing into a field of the page costs and shows, read in the page itself: keys typed through
// WebDriver's key input at a steady pace; for each key the field's value when the key arrived and
// when the next frame ran, and how many of the page's React components rendered for it; and the
// time the page's script thread was busy while the keys came.

import { execFileSync } from "node:child_process";

import type { Session } from "./webdriver.ts";

/** Types `text` one key at a time, `pauseMs` between the keys, as trusted key events. */
export async function typeSteadily(session: Session, text: string, pauseMs: number): Promise<void> {
  const actions: unknown[] = [];
  for (const key of text) {
    actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key }, { type: "pause", duration: pauseMs });
  }
  const endpoint = `${(session as unknown as { base: string }).base}/session/${session.id}/actions`;
  const response = await fetch(endpoint, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ actions: [{ type: "key", id: "keyboard", actions }] }),
  });
  if (!response.ok) throw new Error(`key actions: ${await response.text()}`);
  await fetch(endpoint, { method: "DELETE" });
}

/**
 * Types `text` into the focused X window as a keyboard does, `pauseMs` between the keys: the keys
 * go on at that pace whatever the page is doing, and queue up while it is busy.
 */
export function typeThroughX(text: string, pauseMs: number): void {
  // xdotool waits half its delay after each key's press and half after its release.
  execFileSync("xdotool", ["type", "--delay", String(2 * pauseMs), "--", text]);
}

/** Empties the field the way the page hears a typed change, and takes the focus from it. */
export const clearField = (session: Session, selector: string) =>
  session.execute<void>(
    `const field = document.querySelector(arguments[0]);
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set;
     setter.call(field, "");
     field.dispatchEvent(new Event("input", { bubbles: true }));
     field.blur();`,
    selector,
  );

/**
 * Focuses the field and watches the keys typed into it from now on: `window.__typingWatch.read()`
 * answers, per key, the value the key made and the value when the following frame ran, the number
 * of components whose props or state changed for it, the number of components on the page and the
 * field's value. Components are found through the fibers React keeps on its root element.
 */
export const watchTyping = (session: Session, selector: string) =>
  session.execute<void>(
    `
    window.__typingWatch?.stop();
    const field = document.querySelector(arguments[0]);
    const container = document.getElementById("root");
    const rootKey = Object.keys(container).find((key) => key.startsWith("__reactContainer$"));
    const components = (visit) => {
      const stack = [container[rootKey].stateNode.current];
      while (stack.length > 0) {
        const fiber = stack.pop();
        if (typeof fiber.type === "function" || (fiber.type && typeof fiber.type === "object")) visit(fiber);
        if (fiber.sibling) stack.push(fiber.sibling);
        if (fiber.child) stack.push(fiber.child);
      }
    };
    const frames = [];
    const rendered = [];
    let total = 0;
    let before = null;
    const onKeyDown = (event) => {
      if (event.target !== field || before) return;
      before = new Map();
      components((fiber) => before.set(fiber, [fiber.memoizedProps, fiber.memoizedState]));
    };
    const onInput = (event) => {
      if (event.target !== field) return;
      const expected = field.value;
      const snapshot = before;
      before = null;
      requestAnimationFrame(() => {
        frames.push({ expected, drawn: field.value });
        let changed = 0;
        total = 0;
        components((fiber) => {
          total += 1;
          const was = snapshot && (snapshot.get(fiber) ?? snapshot.get(fiber.alternate));
          if (!was || was[0] !== fiber.memoizedProps || was[1] !== fiber.memoizedState) changed += 1;
        });
        rendered.push(changed);
      });
    };
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("input", onInput, true);
    window.__typingWatch = {
      read: () => ({ frames, rendered, components: total, value: field.value }),
      stop: () => {
        document.removeEventListener("keydown", onKeyDown, true);
        document.removeEventListener("input", onInput, true);
      },
    };
    field.focus();
    `,
    selector,
  );

/**
 * Starts counting the time the page's script thread is busy: a message loop that posts itself
 * again at once, whose gaps of 2 ms or more are time spent on other work (scripts, style, layout,
 * painting). `window.__busyWatch.stop()` ends the loop and answers the busy milliseconds.
 */
export const watchBusyTime = (session: Session) =>
  session.execute<void>(`
    const ticks = [];
    let running = true;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      ticks.push(performance.now());
      if (running) channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
    window.__busyWatch = {
      stop: () => {
        running = false;
        let busy = 0;
        for (let i = 1; i < ticks.length; i += 1) {
          const gap = ticks[i] - ticks[i - 1];
          if (gap >= 2) busy += gap;
        }
        return busy;
      },
    };
  `);

/**
 * Watches the keys typed into the field from now on for when each is drawn: the start of the
 * first frame after the key's input, measured from when the key was pressed. A key event carries
 * the time the key was pressed, on a clock of its own: the first key, which meets an idle page,
 * sets that clock against the page's. Keys that queue up behind a busy page show as a growing lag.
 * `window.__drawLag.stop()` answers the lags in milliseconds, one a key in the order typed, and the
 * pace the keys were pressed at (the median gap between them).
 */
export const watchDrawLag = (session: Session, selector: string) =>
  session.execute<void>(
    `
    const field = document.querySelector(arguments[0]);
    let offset = null;
    const pressed = [];
    const lags = [];
    const onKeyDown = (event) => {
      if (event.target !== field) return;
      if (offset === null) offset = performance.now() - event.timeStamp;
      pressed.push(event.timeStamp + offset);
    };
    const onInput = (event) => {
      if (event.target !== field || pressed.length === 0) return;
      const at = pressed[pressed.length - 1];
      requestAnimationFrame((frame) => lags.push(Math.max(0, frame - at)));
    };
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("input", onInput, true);
    window.__drawLag = {
      stop: () => {
        document.removeEventListener("keydown", onKeyDown, true);
        document.removeEventListener("input", onInput, true);
        const gaps = pressed.slice(1).map((at, index) => at - pressed[index]).sort((a, b) => a - b);
        return { lags, pace: gaps[Math.floor(gaps.length / 2)] ?? 0 };
      },
    };
    `,
    selector,
  );
