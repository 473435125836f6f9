// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { OperationResult } from "../../../shared/backend/types";
import i18n from "../../../shared/i18n";
import { createPatchActions, type PatchCommands } from "./patch-actions";

const ok = (message: string): OperationResult => ({ message, output: null, repoPath: "/repo", backendUsed: "git-cli" });

function setup(
  options: { answers?: boolean[]; checked?: { path: string; staged: boolean }[]; save?: string | null } = {},
) {
  const fixed = i18n.getFixedT("en");
  const events: string[] = [];
  const toasts: [string, string][] = [];
  const answers = [...(options.answers ?? [true, true])];
  const commands = {
    checkPatchFile: vi.fn(async () => ok("checked")),
    importPatchFile: vi.fn(async () => ok("PELMOR_PATCH_IMPORT_APPLIED")),
    exportPatchFile: vi.fn(async () => ok("exported")),
    exportCommitPatchFile: vi.fn(async () => ok("exported")),
  } satisfies PatchCommands;
  const saveFile = vi.fn(async () => (options.save === undefined ? "/tmp/out/fix.patch" : options.save));
  const actions = createPatchActions({
    t: (key, values) => fixed(key, values),
    showToast: (message, type) => toasts.push([message, type]),
    log: (level, message) => events.push(`log ${level}: ${message}`),
    repoPath: () => "/repo",
    guardBlocks: () => false,
    checkedFiles: () => options.checked ?? [],
    confirm: async (message) => {
      events.push(`ask: ${message.split("\n")[0]}`);
      return answers.shift() ?? false;
    },
    openFile: async () => "/tmp/in/change.patch",
    saveFile,
    refreshAll: async () => undefined,
    showChanges: () => events.push("changes tab"),
    commands,
  });
  return { actions, commands, events, toasts, saveFile };
}

describe("patch import", () => {
  it("logs the failure before offering a 3-way apply, and declining sends nothing more", async () => {
    const { actions, commands, events } = setup({ answers: [true, false] });
    commands.checkPatchFile.mockRejectedValueOnce("error: patch failed: a.txt:1");
    await actions.importPatch();
    expect(events).toEqual([
      "ask: Apply patch file to the working tree?",
      "log error: Import patch failed: error: patch failed: a.txt:1",
      "ask: The patch does not apply cleanly:",
    ]);
    expect(commands.importPatchFile).not.toHaveBeenCalled();
  });

  it("tells conflicts of the 3-way apply apart from a clean apply", async () => {
    const { actions, commands, toasts, events } = setup();
    commands.checkPatchFile.mockRejectedValueOnce("does not apply");
    commands.importPatchFile.mockResolvedValueOnce(ok("PELMOR_PATCH_IMPORT_CONFLICTS"));
    await actions.importPatch();
    expect(commands.importPatchFile).toHaveBeenCalledWith({
      repoPath: "/repo",
      patchPath: "/tmp/in/change.patch",
      threeWay: true,
    });
    expect(toasts).toEqual([["Patch applied with conflicts - resolve them in the Changes tab", "info"]]);
    expect(events).toContain("changes tab");
  });

  it("shows the 3-way refusal in its own words", async () => {
    const { actions, commands, toasts } = setup();
    commands.checkPatchFile.mockRejectedValueOnce("does not apply");
    commands.importPatchFile.mockRejectedValueOnce("PELMOR_ERROR_PATCH_IMPORT_THREE_WAY_BLOCKED");
    await actions.importPatch();
    expect(toasts).toEqual([["Commit, stash, or discard local changes before trying 3-way patch apply.", "error"]]);
  });
});

describe("patch export", () => {
  it("says there is nothing to export for an empty selection without opening the save dialog", async () => {
    const { actions, saveFile, toasts } = setup();
    await actions.exportPatch("selected");
    await actions.exportCommits([]);
    expect(saveFile).not.toHaveBeenCalled();
    expect(toasts).toEqual([
      ["No changes available for patch export", "info"],
      ["No changes available for patch export", "info"],
    ]);
  });

  it("names the chosen file and sends the checked files", async () => {
    const checked = [
      { path: "a.txt", staged: true },
      { path: "b.txt", staged: false },
    ];
    const { actions, commands, toasts } = setup({ checked });
    await actions.exportPatch("selected");
    expect(commands.exportPatchFile).toHaveBeenCalledWith({
      repoPath: "/repo",
      patchPath: "/tmp/out/fix.patch",
      scope: "selected",
      files: checked,
    });
    expect(toasts).toEqual([["Exported fix.patch", "success"]]);
  });

  it("stops when no file is chosen", async () => {
    const { actions, commands } = setup({ save: null });
    await actions.exportPatch("all");
    expect(commands.exportPatchFile).not.toHaveBeenCalled();
  });

  it.each([
    ["PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_EMPTY", "Select a commit before exporting a patch.", "error"],
    ["PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID", "One selected commit could not be found.", "error"],
    [
      "bad: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID_CHARACTER",
      "One selected commit hash contains an invalid character.",
      "error",
    ],
    ["PELMOR_ERROR_PATCH_EXPORT_NO_COMMITS_SELECTED", "No changes available for patch export", "info"],
    ["PELMOR_ERROR_PATCH_EXPORT_NO_CHANGES", "No changes available for patch export", "info"],
    ["disk full", "disk full", "error"],
  ])("shows the failure %s as %s", async (failure, shown, type) => {
    const { actions, commands, toasts } = setup();
    commands.exportCommitPatchFile.mockRejectedValueOnce(failure);
    await actions.exportCommits(["abc"]);
    expect(toasts).toEqual([[shown, type]]);
  });
});
