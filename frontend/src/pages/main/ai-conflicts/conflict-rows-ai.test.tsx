import { act, useSyncExternalStore } from "react";
import { describe, expect, it, vi } from "vitest";
import type { RepoStatus } from "../../../shared/backend/types";
import i18n from "../../../shared/i18n";
import { listeners } from "../../../shell/bridge";
import { ChangesView } from "../changes/ChangesView";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import { createAiConflictController, type AiConflictController } from "./conflict-controller";
import { configuration, held, preview, proposal, scriptedInvoke, type Script } from "./test-backend";

const fixed = i18n.getFixedT("en");

const conflicted = (...paths: string[]) =>
  ({
    changedFiles: [],
    stagedFiles: [],
    unversionedFiles: [],
    submodules: [],
    mergeInProgress: true,
    conflictedFiles: paths.map((path) => ({ path, conflictType: "both_modified" })),
  }) as unknown as RepoStatus;

async function show(paths: string[], script: Script, view = configuration()) {
  const backend = scriptedInvoke({ get_ai_configuration: () => view, ...script }, ["Generate"]);
  const controller = createAiConflictController({
    repoPath: "/repo",
    t: (key, options) => fixed(key, options),
    showToast: vi.fn(),
    refreshStatus: async () => undefined,
    operationId: (prefix) => `${prefix}7`,
  });
  await controller.readConfiguration();
  const onConfigure = vi.fn();
  const rendered = await renderForTest(<Live controller={controller} paths={paths} onConfigure={onConfigure} />);
  await settle();
  return { ...rendered, backend, controller, onConfigure };
}

/** The view as the workspace shows it: following the controller's state. */
function Live({
  controller,
  paths,
  onConfigure,
}: {
  controller: AiConflictController;
  paths: string[];
  onConfigure(): void;
}) {
  const state = useSyncExternalStore(controller.subscribe, controller.get);
  return (
    <ChangesView
      repoPath="/repo"
      status={conflicted(...paths)}
      selectedFile={null}
      checkedStaged={new Set()}
      checkedUnstaged={new Set()}
      operation={null}
      submoduleBusy={false}
      aiResolving={state.resolvingPath}
      rowStriping="Off"
      hookProgressShown={false}
      onFileSelect={vi.fn()}
      onExternalDiff={vi.fn()}
      onStageFile={vi.fn()}
      onUnstageFile={vi.fn()}
      onStageFiles={vi.fn()}
      onUnstageFiles={vi.fn()}
      onDiscardFile={vi.fn()}
      onDiscardFiles={vi.fn()}
      onDiscardAll={vi.fn()}
      onStageAll={vi.fn()}
      onUnstageAll={vi.fn()}
      onSelectedStagedChange={vi.fn()}
      onSelectedUnstagedChange={vi.fn()}
      conflictHandlers={{ onOpenMergeTool: vi.fn(), onConflictAcceptOurs: vi.fn(), onConflictAcceptTheirs: vi.fn() }}
      conflictAi={{ state, controller, onConfigure }}
    />
  );
}

const aiButton = (container: HTMLElement, path: string) =>
  [...container.querySelectorAll(".staging__conflict-row")]
    .find((row) => row.querySelector(".staging__conflict-path")?.textContent === path)
    ?.querySelector<HTMLButtonElement>(".staging__conflict-ai");

describe("the AI button of a conflict row", () => {
  it("is enabled only for an eligible file and titled by its reason, never by a raw key", async () => {
    const { container } = await show(["ok.txt", ".env", "gone.txt", "plain.txt"], {
      get_ai_conflict_eligibility: ({ request }) => {
        const { filePath } = request as { filePath: string };
        if (filePath === "gone.txt") throw { code: "network" };
        if (filePath === ".env") return { eligible: false, reason: "sensitivePath" };
        if (filePath === "plain.txt") return { eligible: false, reason: "noUnmergedIndex" };
        return { eligible: true, reason: null };
      },
    });
    const rows = ["ok.txt", ".env", "gone.txt", "plain.txt"].map((path) => {
      const button = aiButton(container, path);
      return [path, button?.textContent, button?.disabled, button?.title];
    });
    expect(rows).toEqual([
      ["ok.txt", "AI Resolve", false, "Resolve this file's conflict markers with the configured AI provider"],
      [".env", "AI Resolve", true, "This path may contain credentials and was not sent."],
      ["gone.txt", "AI Resolve", true, "The AI request failed."],
      ["plain.txt", "AI Resolve", true, "The AI request failed."],
    ]);
  });

  it("is left out while AI is off, and leads to the settings while AI is not configured", async () => {
    const off = await show(["a.txt", "b.txt"], {}, configuration({ enabled: false }));
    expect(off.container.querySelector(".staging__conflict-ai")).toBeNull();
    expect(byText(off.container, "button", "Configure AI")).toBeUndefined();
    expect(byText(off.container, "button", "AI Resolve All")).toBeUndefined();

    const unconfigured = await show(["a.txt", "b.txt"], {}, configuration({ configured: false }));
    const configure = byText(unconfigured.container, "button", "Configure AI");
    expect(configure?.title).toBe("Open Settings to configure the AI extension");
    await click(configure);
    expect(unconfigured.onConfigure).toHaveBeenCalledTimes(1);
    expect(unconfigured.backend.names()).not.toContain("get_ai_conflict_eligibility");
    expect(byText(unconfigured.container, "button", "AI Resolve All")).toBeUndefined();
  });
});

describe("AI Resolve All", () => {
  it("is not offered for one file, and waits for every answer with two", async () => {
    const single = await show(["a.txt"], { get_ai_conflict_eligibility: () => ({ eligible: true, reason: null }) });
    expect(byText(single.container, "button", "AI Resolve All")).toBeUndefined();

    const probe = held();
    const { container } = await show(["a.txt", "b.txt"], { get_ai_conflict_eligibility: probe.handler });
    const all = () => byText(container, "button", "AI Resolve All") as HTMLButtonElement;
    expect(probe.count()).toBe(2);
    expect(all().disabled).toBe(true);
    await act(async () => probe.resolve(0, { eligible: true, reason: null }));
    await settle();
    expect(all().disabled).toBe(true);
    await act(async () => probe.resolve(1, { eligible: false, reason: "unsupportedFile" }));
    await settle();
    expect(all().disabled).toBe(false);
  });

  it("runs with the banner, locks every conflict button, and follows only its own progress", async () => {
    const resolving = held();
    const { container, backend } = await show(["a.txt", "b.txt"], {
      get_ai_conflict_eligibility: () => ({ eligible: true, reason: null }),
      get_ai_conflict_context_preview: ({ request }) => preview((request as { filePath: string }).filePath),
      resolve_conflict_with_ai: resolving.handler,
    });
    await click(byText(container, "button", "AI Resolve All"));
    await settle();
    expect(backend.questions()[0]).toMatchObject({ title: "Generate all AI conflict proposals" });
    const banner = () => container.querySelector(".ai-resolution-banner");
    expect(banner()?.textContent).toContain("Generating AI conflict proposals (1 of 2)");
    expect(banner()?.textContent).toContain("Collecting bounded context · 0 seconds");
    const conflictButtons = [...container.querySelectorAll<HTMLButtonElement>(".staging__conflict-row button")];
    expect(conflictButtons.length).toBeGreaterThan(0);
    expect(conflictButtons.every((button) => button.disabled)).toBe(true);
    expect((byText(container, "button", "AI Resolve All") as HTMLButtonElement).disabled).toBe(true);

    await act(async () => {
      listeners.dispatch({
        event: "ai-operation-progress",
        payload: { operationId: "other", task: "conflict", stage: "complete" },
        target: null,
      });
      listeners.dispatch({
        event: "ai-operation-progress",
        payload: { operationId: "conflict-batch-7-1", task: "conflict", stage: "contactingProvider" },
        target: null,
      });
    });
    expect(banner()?.textContent).toContain("Waiting for AI provider");

    await click(byText(container, "button", "Cancel AI Resolve All"));
    expect(backend.of("cancel_ai_operation").map((call) => call.payload)).toEqual([
      { operationId: "conflict-batch-7-1" },
    ]);
    await act(async () => resolving.reject(0, { code: "operationCancelled" }));
    await settle();
    expect(banner()).toBeNull();
  });

  it("offers skip and stop after a file failed", async () => {
    let failing = true;
    const { container, controller } = await show(["a.txt", "b.txt"], {
      get_ai_conflict_eligibility: () => ({ eligible: true, reason: null }),
      get_ai_conflict_context_preview: ({ request }) => {
        if (failing && (request as { filePath: string }).filePath === "a.txt") throw { code: "fileUnavailable" };
        return preview((request as { filePath: string }).filePath);
      },
      resolve_conflict_with_ai: ({ request }) => proposal((request as { filePath: string }).filePath),
    });
    await click(byText(container, "button", "AI Resolve All"));
    await settle();
    const banner = container.querySelector(".ai-resolution-banner");
    expect(banner?.textContent).toContain("AI proposal generation failed");
    expect(banner?.textContent).toContain("a.txt failed: The conflicted file could not be read.");
    failing = false;
    await click(byText(container, "button", "Stop"));
    await settle();
    expect(container.querySelector(".ai-resolution-banner")).toBeNull();
    expect(controller.get().reviewItems).toEqual([]);
  });
});
