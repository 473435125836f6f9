// @vitest-environment node
import { describe, expect, it } from "vitest";
import i18n from "../../../shared/i18n";
import type { OperationResult, RepoStatus } from "../../../shared/backend/types";
import { createSidebarActions, type SidebarCommands, type SidebarDeps } from "./sidebar-actions";

const ok = (message: string, output: string | null = null): OperationResult => ({
  message,
  output,
  repoPath: "/repo",
  backendUsed: "git-cli",
});
const hooked = (message: string) => Promise.resolve({ status: "completed" as const, result: ok(message) });

function harness(
  options: {
    commands?: Partial<SidebarCommands>;
    changes?: boolean;
    status?: Partial<RepoStatus>;
    confirm?: boolean;
    remotes?: string[];
  } = {},
) {
  const fixed = i18n.getFixedT("en");
  const toasts: [string, string][] = [];
  const entries: { level: string; message: string }[] = [];
  const calls: string[] = [];
  const asked: string[] = [];
  const record =
    <A extends unknown[], R>(name: string, answer: (...args: A) => R) =>
    (...args: A) => {
      calls.push(`${name}(${args.filter((arg) => typeof arg !== "object" && arg !== "/repo").join(",")})`);
      return answer(...args);
    };
  const commands = {
    switchBranch: record("switch_branch", (_: string, name: string) => hooked(`Switched to ${name}`)),
    createBranch: record("create_branch", () => hooked("Created")),
    deleteBranch: record("delete_branch", () => Promise.resolve(ok("Deleted"))),
    renameRemote: record("rename_remote", () => Promise.resolve(ok("Renamed"))),
    setRemoteUrl: record("set_remote_url", () => Promise.resolve(ok("URL set"))),
    pushTag: record("push_tag", () => hooked("Pushed tag")),
    stash: record("stash", () =>
      Promise.resolve(ok("Saved", "Saved working directory and index state WIP on main: stash@{0}")),
    ),
    stashApply: record("stash_apply", () => Promise.resolve(ok("Applied"))),
    stashPop: record("stash_pop", () => Promise.resolve(ok("Popped"))),
    stashDrop: record("stash_drop", () => Promise.resolve(ok("Dropped"))),
    ...options.commands,
  } as SidebarCommands;
  let stashBusy = false;
  const deps: SidebarDeps = {
    t: (key, values) => fixed(key, values),
    showToast: (message, type) => toasts.push([message, type]),
    log: (level, message) => entries.push({ level, message }),
    repoPath: () => "/repo",
    status: () => ({ currentBranch: "main", ...options.status }) as RepoStatus,
    hasLocalChanges: () => options.changes ?? false,
    branches: () => [
      { name: "main", isCurrent: true, isRemote: false, upstream: null, upstreamStatus: "none", ahead: 0, behind: 0 },
      {
        name: "origin/feature/x",
        isCurrent: false,
        isRemote: true,
        upstream: null,
        upstreamStatus: "none",
        ahead: 0,
        behind: 0,
      },
    ],
    remotes: () => (options.remotes ?? ["origin"]).map((name) => ({ name, url: "u" })),
    guardBlocks: () => false,
    stashBusy: () => stashBusy,
    setStashBusy: (on) => (stashBusy = on),
    confirm: async (message) => {
      asked.push(message);
      return options.confirm ?? true;
    },
    runCheckout: async (start) => {
      const reply = await start();
      if (reply.status !== "completed") throw new Error("rejected");
      return reply.result;
    },
    runWithHooks: async (_operation, start) => {
      const reply = await start(false);
      return reply.status === "completed" ? reply.result : undefined;
    },
    refreshAll: async () => calls.push("refreshAll"),
    refreshStatus: async () => calls.push("refreshStatus"),
    refreshStashes: async () => calls.push("refreshStashes"),
    commands,
  };
  return { actions: createSidebarActions(deps), toasts, entries, calls, asked };
}

describe("switching branches", () => {
  const stashWith = (output: string | null, fails = false) => ({
    stash: () => (fails ? Promise.reject("cannot stash") : Promise.resolve(ok("", output))),
  });
  const failingSwitch = { switchBranch: () => Promise.reject("checkout failed") };

  it.each([
    [
      "a reference",
      "Saved ... stash@{0}",
      "succeeds",
      {},
      ["Switched to topic (saved changes as stash@{0})", "success"],
    ],
    [
      "git's own words",
      "Saved working directory and index state WIP on main: 1234567 first",
      "succeeds",
      {},
      ["Switched to topic (saved changes as stash@{0})", "success"],
    ],
    ["no local changes", "No local changes to save", "succeeds", {}, ["Switched to topic", "success"]],
    ["no reference", "Saved without a name", "succeeds", {}, ["Switched to topic", "success"]],
    [
      "a reference",
      "stash@{3} saved",
      "fails",
      failingSwitch,
      ["Switch failed after stashing stash@{3}. Recover with git stash apply stash@{3}.", "error"],
    ],
    ["no local changes", "No local changes to save", "fails", failingSwitch, ["checkout failed", "error"]],
    [
      "no reference",
      "Saved",
      "fails",
      failingSwitch,
      ["Switch failed after stashing changes. Recover with git stash pop or inspect git stash list.", "error"],
    ],
  ])("stash output with %s (%s), the switch %s", async (_, output, _outcome, commands, toast) => {
    const h = harness({ changes: true, commands: { ...stashWith(output), ...commands } });
    await h.actions.switchTo("topic");
    expect(h.asked).toEqual(['You have uncommitted changes. Stash and switch to "topic"?']);
    expect(h.toasts).toEqual([toast]);
  });

  it("does not switch after a failed stash or a declined question", async () => {
    const failed = harness({ changes: true, commands: stashWith(null, true) });
    await failed.actions.switchTo("topic");
    expect(failed.calls).toEqual([]);
    expect(failed.toasts).toEqual([["Stash failed. Branch was not switched.", "error"]]);
    const declined = harness({ changes: true, confirm: false });
    await declined.actions.switchTo("topic");
    expect(declined.calls).toEqual([]);
  });

  it.each([
    [{ cherryPickInProgress: true }, "Cannot switch branch while a cherry-pick is in progress"],
    [{ rebaseInProgress: true }, "Cannot switch branch while a rebase is in progress"],
    [{ mergeInProgress: true }, "Cannot switch branch while a merge is in progress"],
  ])("refuses during a sequencer operation %j", async (status, toast) => {
    const h = harness({ status });
    await h.actions.switchTo("topic");
    await h.actions.checkoutRemoteBranch("origin/feature/x");
    expect(h.toasts).toEqual([
      [toast, "error"],
      [toast, "error"],
    ]);
    expect(h.calls).toEqual([]);
  });

  it("checks out a remote branch as a tracking branch named after the remote's part", async () => {
    const h = harness();
    await h.actions.checkoutRemoteBranch("origin/feature/x");
    await h.actions.checkoutRemoteBranch("origin/HEAD");
    expect(h.calls).toEqual(["create_branch()", "refreshAll"]);
    expect(h.toasts.at(-1)).toEqual(['Cannot checkout remote reference "origin/HEAD"', "error"]);
  });

  it("gives a failed remote checkout after a stash without a reference the switch's recovery text", async () => {
    const h = harness({
      changes: true,
      commands: { stash: () => Promise.resolve(ok("", "Saved")), createBranch: () => Promise.reject("boom") },
    });
    await h.actions.checkoutRemoteBranch("origin/feature/x");
    expect(h.toasts).toEqual([
      ["Switch failed after stashing changes. Recover with git stash pop or inspect git stash list.", "error"],
    ]);
    expect(h.entries.at(-1)?.message).toContain("Original error: boom");
  });
});

describe("branches, remotes and tags", () => {
  it("advises Force Delete for an unmerged branch", async () => {
    const h = harness({
      commands: { deleteBranch: () => Promise.reject("PELMOR_ERROR_UNMERGED_BRANCH_DELETE\nerror: not fully merged") },
    });
    await h.actions.deleteBranch("topic");
    expect(h.toasts[0]?.[0]).toMatch(/^Branch is not fully merged locally\..*Use Force Delete/);
    expect(h.entries[0]?.message).toMatch(
      /^Delete branch failed: Branch is not fully merged.*error: not fully merged$/,
    );
    const forced = harness();
    await forced.actions.forceDeleteBranch("topic");
    expect(forced.calls).toEqual(["delete_branch(topic,true)", "refreshAll"]);
  });

  it("keeps the rename when the URL update fails, under the new name", async () => {
    const h = harness({
      commands: { setRemoteUrl: (_r, name) => Promise.reject(`no such remote ${name}? https://u:p@h`) },
    });
    await h.actions.editRemote("origin", "https://old", "upstream", "https://new");
    expect(h.toasts).toEqual([
      ['Remote renamed to "upstream" but URL update failed: no such remote upstream? https://<redacted>@h', "error"],
    ]);
    expect(h.calls).toEqual(["rename_remote(origin,upstream)", "refreshAll"]);
  });

  it("pushes a tag to the first remote, and without one calls nothing", async () => {
    const none = harness({ remotes: [] });
    await none.actions.pushTag("v1");
    expect(none.toasts).toEqual([["No remotes configured", "error"]]);
    expect(none.calls).toEqual([]);
    const two = harness({ remotes: ["upstream", "origin"] });
    await two.actions.pushTag("v1");
    expect(two.calls).toEqual(["push_tag(upstream,v1,false)"]);
  });

  it("drops a stash only after asking, naming it with its message", async () => {
    const h = harness({ confirm: false });
    await h.actions.dropStash({ index: 2, message: "WIP on main", shortHash: "abc" });
    expect(h.asked).toEqual(["Drop stash 2 - WIP on main? This cannot be undone."]);
    expect(h.calls).toEqual([]);
    const yes = harness();
    await yes.actions.dropStash({ index: 0, message: " ", shortHash: "abc" });
    expect(yes.asked).toEqual(["Drop stash 0? This cannot be undone."]);
    expect(yes.calls).toEqual(["stash_drop(0)", "refreshStashes"]);
  });
});

describe("an action started again while it runs", () => {
  it("starts once, and again after the first has answered", async () => {
    let answer: (result: OperationResult) => void = () => {};
    const h = harness({
      commands: {
        pruneRemote: (_: string, name: string) => {
          h.calls.push(`prune_remote(${name})`);
          return new Promise<OperationResult>((resolve) => (answer = resolve));
        },
      },
    });
    const first = h.actions.pruneRemote("origin");
    await h.actions.pruneRemote("origin");
    expect(h.calls).toEqual(["prune_remote(origin)"]);

    answer(ok("Pruned"));
    await first;
    const again = h.actions.pruneRemote("origin");
    answer(ok("Pruned"));
    await again;
    expect(h.calls.filter((call) => call.startsWith("prune"))).toEqual([
      "prune_remote(origin)",
      "prune_remote(origin)",
    ]);
  });
});
