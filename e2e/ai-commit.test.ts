// The main window's AI help in the real program, with an OpenAI-compatible profile in config.toml
// on a loopback fake without a key: what shows while AI is off or not configured, one-click
// generation with its questions and undo, a run stopped by typing, the composer with three
// candidates and repository defaults, and the writing tools opened from the More menu.

import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { aiConfigToml, fakeEndpoint, startAiFake, type AiFake } from "./ai-provider-fakes.ts";
import {
  clickButton,
  dismissDiffToolNotice,
  git,
  makeRepo,
  queueDialogAnswers,
  roundTrip,
  text,
} from "./main-window-fixture.ts";
import { inWindow, invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
const fakes: AiFake[] = [];
after(async () => {
  for (const program of programs) await program.stop();
  for (const fake of fakes) await fake.stop();
});

/** A repository with README.md changed and staged. */
function stagedRepo(): string {
  const repo = makeRepo();
  git(repo, "config", "user.name", "Ada");
  git(repo, "config", "user.email", "ada@example.com");
  writeFileSync(join(repo, "README.md"), "hello\nworld\n");
  git(repo, "add", "README.md");
  return repo;
}

async function launch(repo: string, toml: string | null): Promise<Session> {
  const program = await launchProgram({
    args: ["open", repo],
    prepareHome(home) {
      if (toml === null) return;
      const config = join(home, ".config", "com.dovek.pelmor");
      mkdirSync(config, { recursive: true });
      writeFileSync(join(config, "config.toml"), toml);
    },
  });
  programs.push(program);
  const { session } = program;
  await session.waitFor("the workspace", () =>
    session.execute<boolean>("return !!document.querySelector('.app__pane--centre[data-file-count]');"),
  );
  await dismissDiffToolNotice(session);
  // Every native question the page asks, and every status text the AI controls show.
  await session.execute<void>(`
    window.__asked = [];
    window.__statuses = [];
    const namespace = window.webkit.messageHandlers;
    const handler = namespace.ipc;
    const recording = { postMessage(message) {
      if (message.cmd === "plugin:dialog|message") window.__asked.push(JSON.parse(message.payload));
      return handler.postMessage(message);
    } };
    Object.defineProperty(namespace, "ipc", { value: recording, configurable: true });
    window.__recordingNamespace = namespace;
    const seen = () => {
      for (const node of document.querySelectorAll(".ai-commit-action__status, .ai-dialog__status")) {
        const text = node.textContent;
        if (text && window.__statuses[window.__statuses.length - 1] !== text) window.__statuses.push(text);
      }
    };
    new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
  `);
  return session;
}

const asked = (session: Session) =>
  session.execute<{ title: string; message: string; buttons: unknown }[]>("return window.__asked;");
const statuses = (session: Session) => session.execute<string[]>("return window.__statuses;");

/** Sets a field (by selector, or by the label text of an AI dialog's field) the way typing does. */
const setField = (session: Session, target: string, value: string) =>
  session.waitFor(`the field ${target}`, () =>
    session.execute<boolean>(
      `const [target, value] = arguments;
       const byLabel = [...document.querySelectorAll(".ai-dialog__field")]
         .find((label) => label.firstChild && label.firstChild.textContent === target);
       const field = byLabel ? byLabel.querySelector("input, select, textarea") : document.querySelector(target);
       if (!field) return false;
       const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set;
       setter.call(field, value);
       field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
       return true;`,
      target,
      value,
    ),
  );

const fieldValue = (session: Session, label: string) =>
  session.execute<string | null>(
    `const label = [...document.querySelectorAll(".ai-dialog__field")]
       .find((element) => element.firstChild && element.firstChild.textContent === arguments[0]);
     return label ? label.querySelector("input, select, textarea").value : null;`,
    label,
  );

const box = (session: Session) =>
  session.execute<[string, string]>(
    "return [document.querySelector('.commit-box__subject').value, document.querySelector('.commit-box__body').value];",
  );

const buttonState = (session: Session, label: string, selector = "button") =>
  session.execute<"enabled" | "disabled" | null>(
    "const b = [...document.querySelectorAll(arguments[0])].find((x) => x.textContent.trim() === arguments[1]); return b ? (b.disabled ? 'disabled' : 'enabled') : null;",
    selector,
    label,
  );

const openMoreMenu = (session: Session) => session.click('button[aria-label="More"]');

const settingsShown = async (session: Session) =>
  (await invoke(session, "test_window_visible", { label: "settings" })).value === true;

describe("the main window's AI help", () => {
  it("shows nothing while AI is off, and Configure AI opens the settings while it is not configured", async () => {
    const repo = stagedRepo();
    const off = await launch(repo, null);
    await off.waitFor("the commit box", () => off.execute<boolean>("return !!document.querySelector('.commit-box');"));
    assert.equal(await off.execute<number>("return document.querySelectorAll('.ai-commit-action').length;"), 0);
    await openMoreMenu(off);
    assert.equal(await buttonState(off, "Writing tools..."), null);
    assert.equal(await buttonState(off, "Configure AI..."), null);
    await programs.pop()?.stop();

    // A remote provider without a key is not usable yet.
    const unconfigured = await launch(repo, aiConfigToml("https://ai.example/v1"));
    await clickButton(unconfigured, "Configure AI", ".ai-commit-action__configure");
    await unconfigured.waitFor("the settings window", () => settingsShown(unconfigured));
    await inWindow(unconfigured, "settings", () => clickButton(unconfigured, "Close"));
    await unconfigured.waitFor("the settings window gone", async () => !(await settingsShown(unconfigured)));
    await openMoreMenu(unconfigured);
    await clickButton(unconfigured, "Configure AI...", ".titlebar__menu-item");
    await unconfigured.waitFor("the settings window again", () => settingsShown(unconfigured));
  });

  it("asks before replacing and for a new destination, fills and undoes, and stops when the message is typed into", async () => {
    const fake = await startAiFake();
    fakes.push(fake);
    const session = await launch(stagedRepo(), aiConfigToml(fakeEndpoint(fake)));

    await setField(session, ".commit-box__subject", "WIP");
    await queueDialogAnswers(session, "Cancel");
    await clickButton(session, "Generate", ".ai-commit-action__generate");
    await session.waitFor("the replace question", async () => (await asked(session)).length === 1);
    await roundTrip(session);
    const [replace] = await asked(session);
    assert.equal(replace?.title, "Replace commit message");
    assert.equal(replace?.message, "Replace the current commit message with an AI-generated message?");
    assert.deepEqual(replace?.buttons, { OkCancelCustom: ["Replace", "Cancel"] });
    assert.equal(fake.requests.length, 0);
    assert.deepEqual(await box(session), ["WIP", ""]);

    await queueDialogAnswers(session, "Replace", "Allow this destination");
    await clickButton(session, "Generate", ".ai-commit-action__generate");
    await session.waitFor("the generated message", async () => (await box(session))[0] === "Add the parser");
    assert.deepEqual(await box(session), ["Add the parser", "It reads the header."]);
    assert.ok(
      (await statuses(session)).includes("Collecting bounded context · 0 seconds"),
      String(await statuses(session)),
    );
    const consent = (await asked(session))[2];
    assert.equal(consent?.title, "Outbound context preview");
    assert.deepEqual(consent?.buttons, { OkCancelCustom: ["Allow this destination", "Cancel"] });
    const lines = consent?.message.split("\n") ?? [];
    const authority = `http://127.0.0.1:${fake.port}`;
    assert.equal(lines[0], `OpenAiCompatible via ${authority}`);
    assert.equal(lines[1], "1 file included");
    assert.match(lines[2] ?? "", /^\d+ KiB of the 24 KiB context limit$/);
    assert.equal(lines[3], "");
    assert.equal(
      lines[4],
      `Allow Pelmor to send this previewed context to ${authority}. Credentials and authentication headers are never included in the preview.`,
    );
    assert.equal(fake.requests.length, 1);

    await clickButton(session, "Undo AI message", ".ai-commit-action__undo");
    assert.deepEqual(await box(session), ["WIP", ""]);

    // The destination is allowed now: an empty box generates without any question.
    await setField(session, ".commit-box__subject", "");
    await clickButton(session, "Generate", ".ai-commit-action__generate");
    await session.waitFor("the second message", async () => (await box(session))[0] === "Add the parser");
    assert.equal((await asked(session)).length, 3);
    assert.equal(fake.requests.length, 2);

    await setField(session, ".commit-box__subject", "");
    await setField(session, ".commit-box__body", "");
    fake.hold = true;
    await clickButton(session, "Generate", ".ai-commit-action__generate");
    await session.waitFor("the held request", async () => fake.requests.length === 3);
    await setField(session, ".commit-box__subject", "typed meanwhile");
    await session.waitFor(
      "the stopped run",
      async () =>
        (await text(session, ".ai-commit-action__status--error")) ===
        "The commit message changed while Pelmor was generating. Generate again.",
    );
    await session.waitFor("the request's connection closed", async () => fake.closed === 1);
    assert.equal(await text(session, ".ai-commit-action__generate"), "Generate");
    assert.deepEqual(await box(session), ["typed meanwhile", ""]);
  });

  it("offers three candidates in the composer, saves the repository defaults, and writes previews from the More menu", async () => {
    const fake = await startAiFake();
    fakes.push(fake);
    const repo = stagedRepo();
    const session = await launch(repo, aiConfigToml(fakeEndpoint(fake)));
    const openComposer = async () => {
      await clickButton(session, "▾", ".ai-commit-action__caret");
      await clickButton(session, "Open composer...", ".ai-commit-action__menu button");
      await session.waitFor(
        "the composer",
        async () => (await text(session, ".ai-dialog__title")) === "Generate commit message",
      );
    };
    const dialogButton = (label: string) => clickButton(session, label, ".ai-dialog button");

    await openComposer();
    await dialogButton("Allow this destination");
    await session.waitFor(
      "Generate enabled",
      async () => (await buttonState(session, "Generate", ".ai-dialog__buttons button")) === "enabled",
    );
    await setField(session, "Candidates", "3");
    await setField(session, "Style", "ConventionalCommits");
    await setField(session, "Type", "feat");
    await setField(session, "Scope", "ui");
    await setField(session, "Language", "English");
    fake.replies = ["feat(ui): one", "feat(ui): two", "feat(ui): three"];
    await dialogButton("Generate");
    await session.waitFor(
      "three candidates",
      async () =>
        (await session.execute<number>("return document.querySelectorAll('.ai-candidate__label').length;")) === 3,
    );
    assert.deepEqual(
      await session.execute<string[]>(
        "return [...document.querySelectorAll('.ai-candidate__label')].map((x) => x.textContent);",
      ),
      ["Candidate 1", "Candidate 2", "Candidate 3"],
    );
    assert.equal(fake.requests.length, 3);

    await dialogButton("Save as repository defaults");
    await session.waitFor(
      "the defaults saved",
      async () => (await text(session, ".ai-dialog__status")) === "Repository commit defaults saved",
    );
    const policy = (await invoke(session, "get_ai_repository_policy", { repoPath: repo })).value as Record<
      string,
      unknown
    >;
    assert.equal(policy.commitMessageMode, "ConventionalCommits");
    assert.equal(policy.conventionalCommits, true);
    assert.equal(policy.defaultCommitType, "feat");
    assert.equal(policy.defaultCommitScope, "ui");
    assert.equal(policy.defaultLanguage, "English");

    await session.click(".ai-dialog__close");
    await openComposer();
    await session.waitFor("the defaults in the controls", async () => (await fieldValue(session, "Type")) === "feat");
    assert.deepEqual(
      [await fieldValue(session, "Style"), await fieldValue(session, "Scope"), await fieldValue(session, "Language")],
      ["ConventionalCommits", "ui", "English"],
    );
    await setField(session, "Candidates", "2");
    fake.replies = ["feat(ui): first", "feat(ui): second\n\nWith a body."];
    await dialogButton("Generate");
    await session.waitFor(
      "two candidates",
      async () =>
        (await session.execute<number>("return document.querySelectorAll('.ai-candidate__label').length;")) === 2,
    );
    await session.execute<void>("document.querySelectorAll('.ai-candidate')[1].click();");
    await dialogButton("Accept");
    await session.waitFor("the composer closed", async () => (await text(session, ".ai-dialog__title")) === null);
    assert.deepEqual(await box(session), ["feat(ui): second", "With a body."]);

    // Closing the composer while it generates stops the request.
    await setField(session, ".commit-box__subject", "");
    await setField(session, ".commit-box__body", "");
    await openComposer();
    fake.hold = true;
    const before = fake.requests.length;
    await session.waitFor(
      "Generate enabled",
      async () => (await buttonState(session, "Generate", ".ai-dialog__buttons button")) === "enabled",
    );
    await dialogButton("Generate");
    await session.waitFor("the held request", async () => fake.requests.length === before + 1);
    await session.click(".ai-dialog__close");
    await session.waitFor("the request's connection closed", async () => fake.closed === 1);
    fake.hold = false;

    await openMoreMenu(session);
    await clickButton(session, "Writing tools...", ".titlebar__menu-item");
    await session.waitFor(
      "the writing tools",
      async () => (await text(session, ".ai-dialog__title")) === "AI writing tools",
    );
    assert.equal(await buttonState(session, "Generate", ".ai-dialog__buttons button"), "disabled");
    await dialogButton("Preview context");
    await session.waitFor(
      "the preview",
      async () => (await text(session, ".ai-preview__files summary")) === "1 file included",
    );
    fake.replies = ["## Review\n<b>bold</b> and <script>x()</script>"];
    await dialogButton("Generate");
    await session.waitFor(
      "the result",
      async () =>
        (await text(session, ".ai-writing__result-text")) === "## Review\n<b>bold</b> and <script>x()</script>",
    );
    assert.equal(await text(session, ".ai-writing__result-title"), "Generated preview");
    assert.equal(
      await session.execute<number>(
        "return document.querySelectorAll('.ai-writing__result b, .ai-writing__result script').length;",
      ),
      0,
    );
    await setField(session, "Task", "BranchSummary");
    await session.waitFor("the result cleared", async () => (await text(session, ".ai-writing__result-text")) === null);
    assert.equal(await buttonState(session, "Generate", ".ai-dialog__buttons button"), "disabled");
    assert.equal(await text(session, ".ai-preview"), null);
  });
});
