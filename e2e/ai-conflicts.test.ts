// AI conflict resolution in the real program: a merge stopped on two files, an OpenAI-compatible
// profile in config.toml on a loopback fake provider without a key, and the native confirmations
// answered by the test build's scripted dialogs. Both files are generated at once and reviewed;
// one is refused while its regions are regenerated, then applied and marked resolved, then undone;
// a run still going when another repository is opened is cancelled.

import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { aiConfigToml, fakeEndpoint, startAiFake, type AiFake } from "./ai-provider-fakes.ts";
import { clickButton, dismissDiffToolNotice, git, makeRepo, queueDialogAnswers, text } from "./main-window-fixture.ts";
import { invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
const servers: AiFake[] = [];
after(async () => {
  for (const program of programs) await program.stop();
  for (const server of servers) await server.stop();
});

/** A provider that resolves every region its prompt names. */
async function startProvider(): Promise<AiFake> {
  const fake = await startAiFake();
  fake.answerFor = (request) => {
    const ids = [...JSON.stringify(request).matchAll(/Region ID: ([0-9a-f]+)/g)].map((match) => match[1]);
    return JSON.stringify({
      regions: [...new Set(ids)].map((id) => ({ id, replacement: "merged line\n", explanation: "Kept both ideas." })),
    });
  };
  servers.push(fake);
  return fake;
}

/** A repository stopped in a merge that conflicts on a.txt and b.txt. */
function conflictedRepo(): string {
  const repo = makeRepo("ai-conflicts");
  for (const file of ["a.txt", "b.txt"]) writeFileSync(join(repo, file), "top\nbase\nend\n");
  git(repo, "add", "a.txt", "b.txt");
  git(repo, "commit", "-qm", "base");
  git(repo, "checkout", "-q", "-b", "topic");
  for (const file of ["a.txt", "b.txt"]) writeFileSync(join(repo, file), "top\ntheirs\nend\n");
  git(repo, "commit", "-qam", "topic change");
  git(repo, "checkout", "-q", "main");
  for (const file of ["a.txt", "b.txt"]) writeFileSync(join(repo, file), "top\nours\nend\n");
  git(repo, "commit", "-qam", "main change");
  try {
    git(repo, "merge", "topic");
  } catch {
    // the merge stops on the conflicts
  }
  git(repo, "config", "user.name", "Ada");
  git(repo, "config", "user.email", "ada@example.com");
  return repo;
}

const unmerged = (repo: string) =>
  [
    ...new Set(
      git(repo, "ls-files", "-u")
        .trim()
        .split("\n")
        .filter(Boolean)
        .map((line) => line.split("\t")[1]),
    ),
  ].sort();

/** Records the questions the page asks from now on: title and buttons of each. */
const recordQuestions = (session: Session) =>
  session.execute<void>(`
    if (window.__questions) return;
    window.__questions = [];
    const namespace = window.webkit.messageHandlers;
    const handler = namespace.ipc;
    const recording = { postMessage(message) {
      if (message.cmd === "plugin:dialog|message") {
        const payload = JSON.parse(message.payload);
        window.__questions.push({ title: payload.title, buttons: payload.buttons, message: payload.message });
      }
      return handler.postMessage(message);
    } };
    Object.defineProperty(namespace, "ipc", { value: recording, configurable: true });
    window.__recordingNamespace = namespace;
  `);
const questions = (session: Session) =>
  session.execute<{ title: string; buttons: unknown; message: string }[]>("return window.__questions || [];");

/** The AI buttons of the conflict rows: path, label and whether enabled. */
const aiButtons = (session: Session) =>
  session.execute<[string, string, boolean][]>(`
    return [...document.querySelectorAll(".staging__conflict-row")].map((row) => {
      const button = row.querySelector(".staging__conflict-ai");
      return [row.querySelector(".staging__conflict-path").textContent, button ? button.textContent : "", !!button && !button.disabled];
    });
  `);

/** Whether the merge banner's "Abort Merge" can be pressed. */
const abortEnabled = (session: Session) =>
  session.execute<boolean>(
    "const b = [...document.querySelectorAll('.merge-banner button')].find((x) => x.textContent === 'Abort Merge'); return !!b && !b.disabled;",
  );

const footer = (session: Session) => text(session, ".ai-dialog--conflict .ai-dialog__status");

/** Keeps the proposals the page's resolutions answer from now on. */
const recordProposals = (session: Session) =>
  session.execute<void>(`
    window.__proposals = [];
    const resolutions = new Set();
    const namespace = window.webkit.messageHandlers;
    const handler = namespace.ipc;
    const recording = { postMessage(message) {
      if (message.cmd === "resolve_conflict_with_ai") resolutions.add(message.callback);
      return handler.postMessage(message);
    } };
    Object.defineProperty(namespace, "ipc", { value: recording, configurable: true });
    const ipc = window.__PELMOR_IPC__;
    window.__PELMOR_IPC__ = Object.freeze({
      settle(id, value) {
        if (resolutions.has(id)) window.__proposals.push(value);
        ipc.settle(id, value);
      },
      event: (delivery) => ipc.event(delivery),
    });
  `);
const proposalOf = async (session: Session, file: string) =>
  (
    await session.execute<{ proposalId: string; filePath: string; regions: { id: string }[] }[]>(
      "return window.__proposals;",
    )
  ).find((proposal) => proposal.filePath === file);

describe("AI conflict resolution", () => {
  it("generates both files, applies and undoes one, and cancels a run when another repository opens", async () => {
    const provider = await startProvider();
    const repo = conflictedRepo();
    const other = makeRepo("other-repo");
    const program = await launchProgram({
      args: ["open", repo],
      prepareHome: (home) => {
        const config = join(home, ".config", "com.dovek.pelmor");
        mkdirSync(config, { recursive: true });
        writeFileSync(join(config, "config.toml"), aiConfigToml(fakeEndpoint(provider)));
      },
    });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the workspace", () =>
      session.execute<boolean>("return !!document.querySelector('.app__pane--centre[data-file-count]');"),
    );
    await dismissDiffToolNotice(session);
    await recordQuestions(session);
    await recordProposals(session);

    // Both rows offer the AI once their eligibility has come.
    await session.waitFor("both files eligible", async () => {
      const buttons = await aiButtons(session);
      return buttons.length === 2 && buttons.every(([, label, enabled]) => label === "AI Resolve" && enabled);
    });

    assert.equal(await abortEnabled(session), true);
    // All files at once: the confirmation first (it carries the consent for the new destination).
    provider.hold = true;
    await queueDialogAnswers(session, "Generate");
    await clickButton(session, "AI Resolve All");
    await session.waitFor("the first request", async () => provider.requests.length === 1);
    const [asked] = await questions(session);
    assert.equal(asked.title, "Generate all AI conflict proposals");
    assert.deepEqual(asked.buttons, { OkCancelCustom: ["Generate", "Cancel"] });
    assert.match(asked.message, /Pelmor will send 2 separate prompts/);
    // The merge banner waits while the resolution runs.
    assert.equal(await abortEnabled(session), false);
    provider.release();

    await session.waitFor("the review of both files", async () =>
      ((await text(session, ".ai-dialog--conflict .ai-dialog__subtitle")) ?? "").includes("Reviewing 2 conflict files"),
    );
    assert.equal(provider.requests.length, 2);
    const files = await session.execute<string[]>(
      "return [...document.querySelectorAll('.ai-conflict-file__path')].map((e) => e.textContent);",
    );
    assert.deepEqual(files, ["a.txt", "b.txt"]);

    // Escape leaves the review open.
    await session.execute<void>(
      "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));",
    );
    assert.equal(await session.execute<number>("return document.querySelectorAll('.ai-dialog--conflict').length;"), 1);

    // While a regeneration of a.txt's regions waits on the provider (as another window of this
    // process could start one), Apply is refused at once with the reason shown, and nothing is
    // written; the regeneration then puts its texts in.
    const proposal = await proposalOf(session, "a.txt");
    assert.ok(proposal, "no proposal for a.txt");
    provider.hold = true;
    const sent = provider.requests.length;
    await session.execute<void>(
      `window.__regenerated = null;
       window.pelmorShell
         .invoke("regenerate_ai_conflict_regions", { request: { proposalId: arguments[0], regionIds: [arguments[1]], operationId: "" } })
         .then(() => (window.__regenerated = "done"), (error) => (window.__regenerated = JSON.stringify(error)));`,
      proposal.proposalId,
      proposal.regions[0].id,
    );
    await session.waitFor("the regeneration's request", async () => provider.requests.length === sent + 1);
    await clickButton(session, "Apply and mark resolved", ".ai-dialog--conflict button");
    await session.waitFor("the refusal", async () =>
      ((await text(session, ".toast--visible .toast__message")) ?? "").includes("still regenerating"),
    );
    assert.deepEqual(unmerged(repo), ["a.txt", "b.txt"]);
    assert.match(readFileSync(join(repo, "a.txt"), "utf8"), /<<<<<<< /);
    provider.release();
    await session.waitFor("the regeneration's end", async () =>
      session.execute<boolean>("return window.__regenerated !== null;"),
    );
    assert.equal(await session.execute<string>("return window.__regenerated;"), "done");

    // Applying every region of a.txt marks it resolved.
    await clickButton(session, "Apply and mark resolved", ".ai-dialog--conflict button");
    await session.waitFor("the file marked resolved", async () => (await footer(session)) === "File marked resolved");
    assert.deepEqual(unmerged(repo), ["b.txt"]);
    assert.equal(readFileSync(join(repo, "a.txt"), "utf8").includes("<<<<<<<"), false);

    // Undo brings the conflict markers and the conflict stages back.
    await clickButton(session, "Undo applied changes", ".ai-dialog--conflict button");
    await session.waitFor("a.txt conflicted again", async () => unmerged(repo).join(",") === "a.txt,b.txt");
    assert.match(readFileSync(join(repo, "a.txt"), "utf8"), /<<<<<<< /);
    await clickButton(session, "Discard", ".ai-dialog--conflict button");
    await session.waitFor("the review closed", async () =>
      session.execute<boolean>("return !document.querySelector('.ai-dialog--conflict');"),
    );

    // A run still going when another repository opens is cancelled: the provider sees it go.
    await session.waitFor("a.txt eligible again", async () =>
      (await aiButtons(session)).some(([path, , enabled]) => path === "a.txt" && enabled),
    );
    provider.hold = true;
    const before = provider.requests.length;
    await session.execute<void>(
      "[...document.querySelectorAll('.staging__conflict-row')].find((r) => r.querySelector('.staging__conflict-path').textContent === 'a.txt').querySelector('.staging__conflict-ai').click();",
    );
    await session.waitFor("the single request", async () => provider.requests.length === before + 1);
    assert.match((await text(session, ".ai-resolution-banner")) ?? "", /Generating AI conflict proposal/);
    await invoke(session, "test_emit", { event: "instance-open-repo", payload: other });
    await session.waitFor(
      "the other repository",
      async () => (await text(session, ".titlebar__repo-name"))?.trim() === "other-repo",
    );
    await session.waitFor("the request cancelled", async () => provider.closed === 1);
    provider.release();
  });
});
