import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderForTest } from "../../pages/main/changes/render-for-test";
import { installAnsweringBackend } from "../../shell/fake-backend";
import { progressText } from "./progress";
import { useAiRun, type AiRun } from "./use-ai-run";

let run: AiRun;
function Probe() {
  run = useAiRun();
  return <p>{run.running ? progressText(run.stage, run.seconds) : "idle"}</p>;
}

const progress = (operationId: string, stage: string) =>
  act(async () =>
    window.__PELMOR_IPC__.event({
      event: "ai-operation-progress",
      payload: { operationId, task: "commitMessage", stage },
      target: null,
    }),
  );

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  vi.useRealTimers();
  delete (window as { webkit?: unknown }).webkit;
});

describe("an AI run", () => {
  it("follows the stages of its own operation only, and counts whole seconds", async () => {
    installAnsweringBackend(() => null);
    const { container } = await renderForTest(<Probe />);
    let id = "";
    await act(async () => {
      id = run.begin("commit-").id;
    });
    expect(id).toMatch(/^commit-\d+-[0-9a-f]+$/);
    expect(container.textContent).toBe("Collecting bounded context · 0 seconds");
    await progress("commit-other-1", "contactingProvider");
    expect(container.textContent).toBe("Collecting bounded context · 0 seconds");
    await progress(id, "contactingProvider");
    await act(async () => vi.advanceTimersByTime(1000));
    expect(container.textContent).toBe("Waiting for AI provider · 1 second");
    await act(async () => vi.advanceTimersByTime(1000));
    expect(container.textContent).toBe("Waiting for AI provider · 2 seconds");
    // A new run starts at the first stage again.
    await act(async () => {
      run.end();
      run.begin("commit-");
    });
    expect(container.textContent).toBe("Collecting bounded context · 0 seconds");
  });

  it("outdates its number on cancel and asks the back end to stop the held id", async () => {
    const backend = installAnsweringBackend(() => {
      throw { code: "operationNotFound" };
    });
    await renderForTest(<Probe />);
    let started = { id: "", run: 0 };
    await act(async () => {
      started = run.begin("writing-");
    });
    expect(run.isCurrent(started.run)).toBe(true);
    await act(async () => run.cancel());
    expect(run.isCurrent(started.run)).toBe(false);
    expect(run.operationId()).toBeNull();
    expect(backend.calls).toEqual([{ cmd: "cancel_ai_operation", payload: { operationId: started.id } }]);
    // Nothing is held any more: a second cancel sends nothing.
    await act(async () => run.cancel());
    expect(backend.calls).toHaveLength(1);
  });

  it("cancels the held operation when it goes away, and only then", async () => {
    const backend = installAnsweringBackend(() => null);
    const first = await renderForTest(<Probe />);
    await act(async () => {
      run.begin("commit-");
      run.end();
    });
    await first.unmount();
    expect(backend.calls).toEqual([]);
    const second = await renderForTest(<Probe />);
    let id = "";
    await act(async () => {
      id = run.begin("commit-").id;
    });
    await second.unmount();
    expect(backend.calls).toEqual([{ cmd: "cancel_ai_operation", payload: { operationId: id } }]);
  });
});
