import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../../shared/i18n";
import type { GitHookAttemptResult } from "../../../shared/backend/types";
import { installFakeBackend, type PostedCommand } from "../../../shell/fake-backend";
import { useWorkingCopyActions } from "../actions/use-working-copy-actions";
import { useWorkspace, type WorkspaceController } from "./use-workspace";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

const REPO = "/work/repo";

const rejected: GitHookAttemptResult<{ message: string }> = {
  status: "hookRejected",
  hookName: "pre-push",
  exitStatus: 1,
  output: "refused\n",
  outputTruncated: false,
  bypassSupported: true,
};

let controller!: WorkspaceController;
let actions!: ReturnType<typeof useWorkingCopyActions>;
let root: Root;
let backend: ReturnType<typeof installFakeBackend>;
/** How `stage_all` answers: a value, a failure, or left pending for the test to settle. */
let stageAllAnswer: "ok" | "fail" | "hold";
const held: PostedCommand[] = [];

function Probe() {
  controller = useWorkspace({ repoPath: REPO, lastFetchAttempt: undefined, showToast: () => {} });
  actions = useWorkingCopyActions({
    controller,
    hooks: controller.hookChannel,
    showToast: () => {},
    confirmRevert: true,
    setConfirmRevert: () => {},
  });
  return null;
}

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
};
const stageAllPosts = () => backend.posted.filter((command) => command.cmd === "stage_all").length;

beforeEach(async () => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  Object.assign(window, { __PELMOR_WINDOW__: { label: "main" } });
  stageAllAnswer = "ok";
  held.length = 0;
  backend = installFakeBackend();
  backend.postMessage.mockImplementation((message) => {
    const command = { ...message, payload: JSON.parse(message.payload) as Record<string, unknown> };
    backend.posted.push(command);
    if (command.cmd === "stage_all" && stageAllAnswer === "hold") {
      held.push(command);
      return;
    }
    queueMicrotask(() => {
      if (command.cmd === "stage_all" && stageAllAnswer === "ok")
        backend.reply(command, { message: "Staged", backendUsed: "git-cli" });
      else backend.fail(command, `Command ${command.cmd} is not available yet`);
    });
  });
  document.body.innerHTML = '<div id="root"></div>';
  root = createRoot(document.getElementById("root")!);
  await act(async () => root.render(<Probe />));
  await settle();
});

afterEach(async () => {
  await act(async () => root.unmount());
});

describe("every early exit of an action leaves the workspace free for the next one", () => {
  const exits: [string, () => Promise<void>][] = [
    [
      "a refusal while another operation holds the lock",
      async () => {
        let record: ReturnType<WorkspaceController["startOperation"]> = null;
        act(() => {
          record = controller.startOperation("commit");
        });
        expect(record).not.toBeNull();
        await act(async () => actions.stageAll());
        expect(stageAllPosts()).toBe(0);
        act(() => controller.finishOperation(record!));
      },
    ],
    [
      "a command that fails",
      async () => {
        stageAllAnswer = "fail";
        await act(async () => actions.stageAll());
        expect(stageAllPosts()).toBe(1);
        stageAllAnswer = "ok";
      },
    ],
    [
      "a body that throws under the lock",
      async () => {
        await act(async () => {
          await controller
            .withOperation("submodule", 0, async () => Promise.reject(new Error("submodule failed")))
            .catch(() => {});
        });
      },
    ],
    [
      "a body with no result",
      async () => {
        await act(async () => {
          expect(await controller.withOperation("commit", 0, async () => undefined)).toBeUndefined();
        });
      },
    ],
    [
      "a hook rejection whose dialog is closed",
      async () => {
        let outcome: Promise<unknown> = Promise.resolve();
        await act(async () => {
          outcome = controller.runWithHooks("push", async () => rejected);
        });
        await settle();
        expect(controller.hookRejection?.hookName).toBe("pre-push");
        // The rejection waits for the user: meanwhile nothing else may start.
        act(() => expect(controller.startOperation("stage")).toBeNull());
        act(() => controller.decideHook(false));
        await act(async () => {
          expect(await outcome).toBeUndefined();
        });
      },
    ],
    [
      "a hooked command that throws, also after a bypass",
      async () => {
        let runs = 0;
        let outcome: Promise<unknown> = Promise.resolve();
        await act(async () => {
          outcome = controller
            .runWithHooks("pull", async () => {
              runs += 1;
              if (runs === 1) return rejected;
              throw new Error("pull failed");
            })
            .catch(() => "thrown");
        });
        await settle();
        act(() => controller.decideHook(true));
        await act(async () => {
          expect(await outcome).toBe("thrown");
        });
        expect(runs).toBe(2);
      },
    ],
  ];

  it.each(exits)("after %s, stage all starts", async (_name, exit) => {
    await exit();
    await settle();
    expect(controller.heldOperation).toBeNull();
    expect(controller.hookProgress).toBeNull();
    expect(controller.hookRejection).toBeNull();
    const before = stageAllPosts();
    await act(async () => actions.stageAll());
    expect(stageAllPosts()).toBe(before + 1);
    expect(controller.heldOperation).toBeNull();
  });

  it("refuses a second stage all while the first one runs, and takes the next once it ends", async () => {
    stageAllAnswer = "hold";
    let first: Promise<void> = Promise.resolve();
    await act(async () => {
      first = actions.stageAll();
    });
    expect(controller.heldOperation?.kind).toBe("stageAll");
    await act(async () => actions.stageAll());
    expect(stageAllPosts()).toBe(1);

    stageAllAnswer = "ok";
    await act(async () => {
      backend.reply(held[0], { message: "Staged", backendUsed: "git-cli" });
      await first;
    });
    await settle();
    expect(controller.heldOperation).toBeNull();
    await act(async () => actions.stageAll());
    expect(stageAllPosts()).toBe(2);
  });

  it("resolves a pending hook decision as closed when the workspace goes away", async () => {
    let outcome: Promise<unknown> = Promise.resolve();
    await act(async () => {
      outcome = controller.runWithHooks("merge", async () => rejected);
    });
    await settle();
    await act(async () => root.unmount());
    await expect(outcome).resolves.toBeUndefined();
    // afterEach unmounts again: give it a fresh root.
    root = createRoot(document.getElementById("root")!);
  });
});

describe("what keeps an operation from starting, raised in the same event handler", () => {
  it.each<[string, () => () => void]>([
    ["a remote operation", () => (controller.setRemoteOperation("fetch"), () => controller.setRemoteOperation(null))],
    [
      "a branch's remote operation",
      () => (
        controller.setBranchRemoteOperation({ repoPath: "/repo", branchName: "main", kind: "push", startedAt: 0 }),
        () => controller.setBranchRemoteOperation(null)
      ),
    ],
    [
      "the hook panel",
      () => (
        controller.hookChannel.setProgress(() => ({
          operation: "commit",
          startedAt: 0,
          phase: "running",
          hookName: "pre-commit",
          output: "",
          outputTruncated: false,
          expanded: true,
        })),
        () => controller.hookChannel.setProgress(() => null)
      ),
    ],
    [
      "a rebase action",
      () => (controller.setActionFlag("rebaseAction", true), () => controller.setActionFlag("rebaseAction", false)),
    ],
  ])("refuses at once during %s and starts once it has ended", (_name, raise) => {
    act(() => {
      const lower = raise();
      // No render lies between raising the flag and the next click.
      expect(controller.startOperation("stage")).toBeNull();
      lower();
      const record = controller.startOperation("stage");
      expect(record).not.toBeNull();
      controller.finishOperation(record!);
    });
  });
});

describe("the search query and the Log tab", () => {
  afterEach(() => vi.useRealTimers());

  it("brings the Log forward once the typing pauses, and not for a query emptied before then", async () => {
    vi.useFakeTimers();
    const type = (query: string, pause: number) =>
      act(async () => {
        controller.setSearchQuery(query);
        await vi.advanceTimersByTimeAsync(pause);
      });
    for (const query of ["f", "fi", "fix"]) await type(query, 200);
    expect(controller.searchQuery.get()).toBe("fix");
    expect(controller.activeTab).toBe("changes");
    // 300 ms after the last key.
    await act(async () => vi.advanceTimersByTimeAsync(100));
    expect(controller.activeTab).toBe("log");

    await act(async () => controller.setActiveTab("changes"));
    await type("bug", 200);
    await type("", 1000);
    expect(controller.activeTab).toBe("changes");
  });
});
