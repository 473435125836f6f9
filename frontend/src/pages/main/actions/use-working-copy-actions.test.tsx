import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { RepoStatus } from "../../../shared/backend/types";
import { installFakeBackend, type PostedCommand } from "../../../shell/fake-backend";
import { renderForTest, settle } from "../changes/render-for-test";
import {
  OperationLock,
  runLocked,
  type BusyState,
  type OperationKind,
  type OperationRecord,
} from "../model/operation-lock";
import type { WorkspaceController } from "../model/use-workspace";
import { useWorkingCopyActions, type WorkingCopyActions } from "./use-working-copy-actions";

const idle: BusyState = {
  remoteOperation: null,
  branchRemoteOperation: null,
  hookProgress: false,
  rebaseAction: false,
  cherryPickAction: false,
  revertAction: false,
};

function controllerFor(status: Partial<RepoStatus>) {
  const lock = new OperationLock();
  return {
    repoPath: "/repo",
    status: {
      changedFiles: [],
      stagedFiles: [],
      unversionedFiles: [],
      submodules: [],
      conflictedFiles: [],
      markedFiles: [],
      ...status,
    } as RepoStatus,
    settings: { commitPrimaryAction: "commit" } as WorkspaceController["settings"],
    heldOperation: null,
    branchRemoteOperation: null,
    actionFlags: {
      hunkAction: false,
      stashAction: false,
      rebaseAction: false,
      cherryPickAction: false,
      revertAction: false,
    },
    setActionFlag: vi.fn(),
    withOperation: <T,>(kind: OperationKind, count: number, body: (record: OperationRecord) => Promise<T>) =>
      runLocked(lock, kind, count, idle, body),
    submoduleGuardBlocks: () => false,
    refreshStatus: vi.fn(() => Promise.resolve(null)),
    refreshAll: vi.fn(() => Promise.resolve()),
  };
}

let posted: PostedCommand[] = [];
function answering(reply: (command: PostedCommand) => unknown) {
  const backend = installFakeBackend();
  posted = backend.posted;
  backend.postMessage.mockImplementation((message) => {
    const command = { ...message, payload: JSON.parse(message.payload) as Record<string, unknown> };
    backend.posted.push(command);
    queueMicrotask(() => backend.reply(command, reply(command)));
  });
}

async function withActions(confirmRevert: boolean, status: Partial<RepoStatus> = {}) {
  const current: { actions: WorkingCopyActions | null } = { actions: null };
  const setConfirmRevert = vi.fn();
  const controller = controllerFor(status);
  function Harness() {
    current.actions = useWorkingCopyActions({
      controller,
      hooks: { setProgress: vi.fn(), setRejection: vi.fn(), awaitDecision: () => Promise.resolve(false) },
      showToast: vi.fn(),
      confirmRevert,
      setConfirmRevert,
    });
    return null;
  }
  await renderForTest(<Harness />);
  return { get: () => current.actions!, setConfirmRevert, controller };
}

beforeEach(() => {
  answering(() => ({ message: "", backendUsed: "git-cli" }));
  localStorage.clear();
});

describe("the working-copy handlers", () => {
  it("discards one file at once while confirmation is off", async () => {
    const { get } = await withActions(false);
    await act(async () => get().discardFiles(["a.txt"]));
    await settle();
    expect(posted.map((command) => [command.cmd, command.payload])).toEqual([
      ["discard_file", { request: { repoPath: "/repo", filePath: "a.txt" } }],
    ]);
    expect(get().pendingDiscard).toBeNull();
  });

  it("asks for two files, and a ticked box switches the confirmation off", async () => {
    const { get, setConfirmRevert } = await withActions(false);
    await act(async () => get().discardFiles(["a.txt", "b.txt"]));
    expect(get().pendingDiscard).toEqual({ paths: ["a.txt", "b.txt"] });
    expect(posted).toEqual([]);
    await act(async () => get().confirmDiscard(true));
    await settle();
    expect(setConfirmRevert).toHaveBeenCalledWith(false);
    expect(posted.map((command) => command.cmd)).toEqual(["set_confirm_revert", "discard_file", "discard_file"]);
  });

  it("Revert All asks even for one path and leaves submodules out", async () => {
    const { get } = await withActions(false, {
      changedFiles: [
        { path: "lib", status: "modified", kind: "submodule", additions: null, deletions: null },
        { path: "a.txt", status: "modified", kind: "file", additions: null, deletions: null },
      ],
      unversionedFiles: ["new.txt"],
      submodules: [{ path: "lib" }] as RepoStatus["submodules"],
    });
    await act(async () => get().discardAll());
    expect(get().pendingDiscard).toEqual({ paths: ["a.txt", "new.txt"] });
  });

  it("stages a hunk by index only after reading the diff again", async () => {
    answering((command) =>
      command.cmd === "get_diff"
        ? { filePath: "f.txt", hunks: [{ header: "@@ -1 +1 @@", lines: [] }], isBinary: false, lineEnding: "lf" }
        : { message: "", backendUsed: "git-cli" },
    );
    const { get } = await withActions(true);
    const before = get().diffRevision;
    await act(async () => get().hunkAction({ filePath: "f.txt", staged: false, hunkIndex: 0, header: "@@ -1 +1 @@" }));
    await settle();
    expect(posted.map((command) => command.cmd)).toEqual(["get_diff", "stage_hunk"]);
    expect(posted[1].payload).toEqual({ request: { repoPath: "/repo", filePath: "f.txt", hunkIndex: 0 } });
    expect(get().diffRevision).toBe(before + 1);
  });

  it("commits with the message, the amend flag and a progress channel", async () => {
    answering((command) =>
      command.cmd === "commit_changes"
        ? { status: "committed", result: { message: "", output: "", backendUsed: "git-cli" }, outputTruncated: false }
        : { message: "", backendUsed: "git-cli" },
    );
    const { get, controller } = await withActions(true);
    let made = false;
    await act(async () => void (made = await get().commit({ message: "Fix", amend: true, action: "commit" })));
    expect(made).toBe(true);
    const request = posted.find((command) => command.cmd === "commit_changes")!.payload;
    expect(request.request).toEqual({ repoPath: "/repo", message: "Fix", amend: true, skipHooks: false });
    expect(String(request.onProgress)).toMatch(/^__CHANNEL__:\d+$/);
    expect(controller.refreshAll).toHaveBeenCalled();
  });
});
