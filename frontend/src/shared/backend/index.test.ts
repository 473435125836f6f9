import { beforeEach, describe, expect, inject, it, vi } from "vitest";
import { Channel } from "../../shell";
import { installFakeBackend } from "../../shell/fake-backend";
import * as backend from "./index";

const camel = (command: string) => command.replace(/_([a-z])/g, (_match, letter: string) => letter.toUpperCase());
const wrappers = backend as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;
const exported = Object.keys(backend).filter((name) => typeof wrappers[name] === "function");

// The back end's own table of commands (build/command-table.ts), null without a test build.
declare module "vitest" {
  export interface ProvidedContext {
    commandTable: string | null;
  }
}
const tableText = inject("commandTable");
// Commands of the table that no page calls.
const offeredWithoutCaller = new Set([
  "generate_ai_commit_message",
  "is_updater_enabled",
  "pull_changes",
  "test_ai_connection",
]);
// Every source module of the pages, as text.
const pageSources = import.meta.glob<string>(["../../**/*.{ts,tsx}", "!../../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});
interface TableCommand {
  name: string;
  members: { key: string; optional: boolean }[];
}

describe("the command wrappers", () => {
  let fake: ReturnType<typeof installFakeBackend>;
  beforeEach(() => {
    fake = installFakeBackend();
  });

  it("each post the command they are named for", () => {
    for (const name of exported) {
      void wrappers[name]();
      expect(camel(fake.last().cmd), name).toBe(name);
    }
  });

  // The back end's own table of commands, as the test build's record-tables program prints it.
  it.skipIf(tableText === null)(
    "post only commands of the back end's table, each with the members the table reads",
    () => {
      const table = new Map(
        (JSON.parse(tableText ?? "[]") as TableCommand[]).map((command) => [command.name, command.members]),
      );
      const found: string[] = [];
      const posted = new Set<string>();
      for (const name of exported) {
        // Every argument given, so that every member the wrapper sends is there.
        void wrappers[name](...Array.from({ length: wrappers[name].length }, () => "x"));
        const { cmd } = fake.last();
        posted.add(cmd);
        const members = table.get(cmd);
        if (!members) {
          found.push(`${cmd}: not in the table`);
          continue;
        }
        // A wrapper that sends its one argument as the payload is given the table's members.
        if ("0" in fake.last().payload) void wrappers[name](Object.fromEntries(members.map(({ key }) => [key, "x"])));
        const { payload } = fake.last();
        const known = new Set(members.map(({ key }) => key));
        for (const key of Object.keys(payload)) if (!known.has(key)) found.push(`${cmd}: sends ${key}`);
        for (const { key, optional } of members) if (!optional && !(key in payload)) found.push(`${cmd}: lacks ${key}`);
      }
      expect(found).toEqual([]);
      // The rest of the table the pages call by name, outside this layer.
      const named = Object.values(pageSources).join("\n");
      const uncalled = [...table.keys()].filter(
        (cmd) => !posted.has(cmd) && !named.includes(`"${cmd}"`) && !offeredWithoutCaller.has(cmd),
      );
      expect(uncalled).toEqual([]);
      expect([...offeredWithoutCaller].filter((cmd) => !table.has(cmd))).toEqual([]);
    },
  );

  const progress = new Channel<backend.CommitProgressEvent>();
  const events = new Channel<backend.CommitSearchEvent>();
  const copyProgress = new Channel<backend.LocalCopyProgress>();
  const cloneProgress = new Channel<string>();
  const ref = (channel: { id: number }) => `__CHANNEL__:${channel.id}`;
  const push = { repoPath: "/r", setUpstream: true, forceWithLease: false, pushFollowTags: false };
  const search = { repoPath: "/r", query: "fix", sessionId: "s1", scope: "allRefs", topoOrder: true } as const;
  const copy = {
    source: "/a",
    destination: "/b",
    copyMode: "filesOnly",
    destinationMode: "dropOnTop",
  } as const;
  const preview = {
    repoPath: "/r",
    path: "sub",
    recursive: false,
    remote: "origin",
    branch: "main",
    currentCommit: null,
    indexCommit: "a1",
    parentHeadCommit: null,
    targetCommit: "b2",
    configurationToken: "t",
  };

  it.each<[string, () => Promise<unknown>, Record<string, unknown>]>([
    // Request records built from the parameters.
    ["a repository", () => backend.getRepoStatus("/r"), { request: { repoPath: "/r" } }],
    [
      "a file's diff",
      () => backend.getDiff("/r", "a b.txt", true),
      { request: { repoPath: "/r", filePath: "a b.txt", staged: true } },
    ],
    [
      "a hunk by index",
      () => backend.unstageHunk("/r", "f", 0),
      { request: { repoPath: "/r", filePath: "f", hunkIndex: 0 } },
    ],
    ["a stash by index", () => backend.stashPop("/r", 2), { request: { repoPath: "/r", stashIndex: 2 } }],
    [
      "a reset",
      () => backend.reset("/r", "HEAD~1", "hard"),
      { request: { repoPath: "/r", target: "HEAD~1", mode: "hard" } },
    ],
    ["an identity scope", () => backend.getIdentity("", "Global"), { request: { repoPath: "", scope: "Global" } }],
    [
      "a branch deleted without force",
      () => backend.deleteBranch("/r", "topic"),
      { request: { repoPath: "/r", branchName: "topic", force: false } },
    ],
    ["a fetch without a remote", () => backend.fetchRemote("/r"), { request: { repoPath: "/r" } }],
    ["the automatic fetch", () => backend.autoFetchRemote("/r"), { request: { repoPath: "/r" } }],
    [
      "a fetch from one remote",
      () => backend.fetchRemote("/r", "origin"),
      { request: { repoPath: "/r", remote: "origin" } },
    ],
    // Records passed through whole.
    [
      "a tag",
      () => backend.createTag({ repoPath: "/r", tagName: "v1", message: "m" }),
      { request: { repoPath: "/r", tagName: "v1", message: "m" } },
    ],
    ["a submodule preview handed back", () => backend.submoduleApplyUpdate(preview), { request: preview }],
    // Flat keys.
    ["a watch", () => backend.watchRepo("/r"), { repoPath: "/r" }],
    ["hashes to verify", () => backend.verifyCommits("/r", ["a", "b"]), { repoPath: "/r", hashes: ["a", "b"] }],
    ["a panel layout", () => backend.setPanelLayout(320, 480), { leftPaneWidth: 320, rightPaneWidth: 480 }],
    ["a backend mode", () => backend.setBackendMode("GitCliOnly"), { mode: "GitCliOnly" }],
    ["a new window", () => backend.openRepoInNewWindow("/r"), { path: "/r" }],
    ["a diff tool without a path", () => backend.setGlobalDiffTool("Meld"), { tool: "Meld", toolPath: null }],
    ["commands without arguments", () => backend.getSettings(), {}],
    // Channels beside the record, and skipHooks beside it unless it is a commit.
    [
      "a commit, skipHooks inside the record",
      () => backend.commitChanges("/r", "msg", false, true, progress),
      { request: { repoPath: "/r", message: "msg", amend: false, skipHooks: true }, onProgress: ref(progress) },
    ],
    [
      "a push, hooks run by default",
      () => backend.pushChanges(push, progress),
      { request: push, skipHooks: false, onProgress: ref(progress) },
    ],
    [
      "a tag push retried without hooks",
      () => backend.pushTag("/r", "origin", "v1", progress, true),
      { request: { repoPath: "/r", remote: "origin", tagName: "v1" }, skipHooks: true, onProgress: ref(progress) },
    ],
    [
      "a remote branch deletion",
      () => backend.deleteRemoteBranch("/r", "origin", "old", progress),
      { request: { repoPath: "/r", remote: "origin", branch: "old" }, skipHooks: false, onProgress: ref(progress) },
    ],
    [
      "a pull with a strategy",
      () => backend.pullWithStrategy("/r", "ff-only", progress),
      { request: { repoPath: "/r", strategy: "ff-only" }, skipHooks: false, onProgress: ref(progress) },
    ],
    [
      "a merge, its options spread after repoPath and branchName",
      () => backend.mergeBranch("/r", "topic", { noFf: true, message: "Merge" }, progress),
      {
        request: { repoPath: "/r", branchName: "topic", noFf: true, message: "Merge" },
        skipHooks: false,
        onProgress: ref(progress),
      },
    ],
    [
      "a branch switch",
      () => backend.switchBranch("/r", "main", progress),
      { request: { repoPath: "/r", branchName: "main" }, onProgress: ref(progress) },
    ],
    [
      "a rebase continued",
      () => backend.rebaseContinue("/r", progress),
      { request: { repoPath: "/r" }, onProgress: ref(progress) },
    ],
    ["a commit search", () => backend.startCommitSearch(search, events), { request: search, onEvent: ref(events) }],
    ["a local copy", () => backend.localCopyRepo(copy, copyProgress), { request: copy, onProgress: ref(copyProgress) }],
    [
      "a clone",
      () => backend.cloneRepo({ repoUrl: "file:///r.git", destination: "/d" }, cloneProgress),
      { request: { repoUrl: "file:///r.git", destination: "/d" }, onProgress: ref(cloneProgress) },
    ],
    ["a folder's emptiness", () => backend.pathIsNonemptyDir("/d"), { path: "/d" }],
    // Defaults the wrappers fill in.
    [
      "a commit context preview",
      () => backend.getAiCommitContextPreview("/r", 72),
      { repoPath: "/r", subjectLimit: 72, workflow: "Normal", existingMessage: "" },
    ],
    [
      "an AI conflict resolution",
      () => backend.resolveConflictWithAi("/r", "f"),
      { request: { repoPath: "/r", filePath: "f", operationId: "" } },
    ],
    [
      "regenerated conflict regions",
      () => backend.regenerateAiConflictRegions("p1", ["r1"]),
      { request: { proposalId: "p1", regionIds: ["r1"], operationId: "" } },
    ],
    ["the selected AI profile", () => backend.getAiConfiguration(), {}],
    ["one AI profile", () => backend.getAiConfiguration("p2"), { profileId: "p2" }],
    ["the selected profile's key", () => backend.clearAiApiKey(), {}],
    ["a new key for the selected profile", () => backend.setAiApiKey(" sk "), { apiKey: " sk " }],
    ["the usage history", () => backend.getAiUsageHistory(), {}],
    [
      "the clone window without options",
      () => backend.openCloneWindow(),
      { options: { operationMode: "clone", options: {} } },
    ],
    [
      "the copy window",
      () =>
        backend.openCloneWindow({
          operationMode: "copy",
          options: { source: "/a", destinationMode: "deleteExisting" },
        }),
      { options: { operationMode: "copy", options: { source: "/a", destinationMode: "deleteExisting" } } },
    ],
    [
      "a model's details for a draft profile",
      () =>
        backend.discoverAiModelDetailsDraft({ enabled: true } as backend.SaveAiConfigurationRequest, "vendor/model"),
      { request: { configuration: { enabled: true }, modelId: "vendor/model" } },
    ],
    [
      "the privacy settings",
      () => backend.setAiPrivacySettings(false, ["*.env"]),
      { request: { includeCommitHistory: false, globalExclusions: ["*.env"] } },
    ],
  ])("send %s as the command reads it", (_case, call, payload) => {
    void call();
    expect(fake.last().payload).toEqual(payload);
  });

  it("resolve with the reply and reject with the back end's error value unchanged", async () => {
    const status = backend.getRepoStatus("/r");
    fake.reply(fake.last(), { currentBranch: "main" });
    await expect(status).resolves.toEqual({ currentBranch: "main" });

    const copied = backend.localCopyRepo(copy, copyProgress);
    fake.fail(fake.last(), { code: "destinationExists", path: "/b" });
    await expect(copied).rejects.toEqual({ code: "destinationExists", path: "/b" });
  });

  it("make the update download's channel from the caller's handler and deliver its events in order", () => {
    const onEvent = vi.fn();
    void backend.downloadAndInstallAppUpdate(onEvent, "1.2.0");
    const { payload } = fake.last();
    expect(payload).toEqual({ expectedVersion: "1.2.0", onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/) });

    const id = Number(String(payload.onEvent).split(":")[1]);
    fake.send(id, { index: 1, message: { event: "Progress", data: { chunkLength: 10 } } });
    expect(onEvent).not.toHaveBeenCalled();
    fake.send(id, { index: 0, message: { event: "Started", data: { contentLength: 10 } } });
    expect(onEvent.mock.calls.map(([event]) => event.event)).toEqual(["Started", "Progress"]);

    void backend.downloadAndInstallAppUpdate(onEvent);
    expect(Object.keys(fake.last().payload)).toEqual(["onEvent"]);
  });
});
