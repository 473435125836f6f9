import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterAll, bench, describe } from "vitest";
import "../../shared/i18n";
import { holdCommand, installCloneBackend, type CloneBackend } from "./clone-test-backend";
import { ClonePage } from "./ClonePage";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

const LINES = 10_000;
// git's lines arrive in bursts, each in a task of its own; the longest such task is what a frame waits for.
const BURST = 250;
const tick = (ms = 0) => act(async () => new Promise((resolve) => setTimeout(resolve, ms)));
let longestTaskMs = 0;

describe("the clone window's progress lines", () => {
  bench(`${LINES} lines through the channel, in bursts of ${BURST}`, async () => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    Object.assign(window, { __PELMOR_WINDOW__: { label: "clone-repository" } });
    let backend: CloneBackend | null = null;
    const clone = holdCommand(() => backend!);
    backend = installCloneBackend({
      clone_repo: clone.handler,
      take_pending_clone_window_options: () => ({
        operationMode: "clone",
        options: { repoUrl: "file:///bench/project.git", startClone: true },
      }),
    });
    const container = document.createElement("div");
    document.body.replaceChildren(container);
    const root = createRoot(container);
    await act(async () => root.render(<ClonePage />));
    for (let i = 0; i < 10 && !clone.held.command; i += 1) await tick();

    for (let sent = 0; sent < LINES; sent += BURST) {
      const started = performance.now();
      await act(async () => {
        for (let i = sent; i < sent + BURST; i += 1) clone.deliver(`Receiving objects: ${i}`);
      });
      longestTaskMs = Math.max(longestTaskMs, performance.now() - started);
      await tick();
    }
    await tick(20);
    const shown = container.querySelectorAll(".clone-window__progress-line");
    if (shown.length !== 100 || shown[99].textContent !== `Receiving objects: ${LINES - 1}`) {
      throw new Error(`the window shows ${shown.length} lines`);
    }
    await act(async () => root.unmount());
  });
});

afterAll(() => console.log(`longest burst: ${longestTaskMs.toFixed(1)} ms`));
