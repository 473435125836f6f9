// What the Changes tab says about a finished operation: the toast comes once the list of 1,500
// files shows the outcome (a discard, stage all, unstage all), and the hook-failure dialog takes
// the place of the commit's banner instead of showing over it.

import assert from "node:assert/strict";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { count, dismissDiffToolNotice, git, makeRepo } from "./main-window-fixture.ts";
import { keys, pressKeys } from "./user-input.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

async function open(repo: string): Promise<Session> {
  const program = await launchProgram({ args: ["open", repo] });
  programs.push(program);
  const { session } = program;
  await session.waitFor(
    "the changes list",
    async () => (await count(session, ".staging__section-header")) === 2,
    30_000,
  );
  // No diff tool is configured here, so the page says so once; that dialog is not under test.
  await dismissDiffToolNotice(session);
  return session;
}

const clickText = (session: Session, selector: string, label: string) =>
  session.execute<boolean>(
    "const e = [...document.querySelectorAll(arguments[0])].find((x) => x.textContent === arguments[1]); if (e) e.click(); return !!e;",
    selector,
    label,
  );

/** What the page showed at the moment a toast appeared. */
interface ToastMoment {
  message: string;
  sections: string[];
}

// Writes down, for each toast as it appears, the section titles of the list, read in the same turn
// as the toast's own change of the page.
const watchToasts = (session: Session) =>
  session.execute<void>(`
    window.__toastMoments = [];
    let shown = null;
    new MutationObserver(() => {
      const message = document.querySelector(".toast--visible .toast__message")?.textContent ?? null;
      if (message !== null && message !== shown) {
        window.__toastMoments.push({
          message,
          sections: [...document.querySelectorAll(".staging__section-title")].map((e) => e.textContent),
        });
      }
      shown = message;
    }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });`);

const toastFor = (session: Session, message: string) =>
  session.waitFor(
    `the toast "${message}"`,
    async () =>
      (await session.execute<ToastMoment[]>("return window.__toastMoments;")).find(
        (moment) => moment.message === message,
      ),
    120_000,
  );

describe("feedback after an operation", () => {
  it("shows the toast of a discard, stage all and unstage all among 1,500 files once the list shows the outcome", async () => {
    const repo = makeRepo("many-repo");
    const files = ["notes.txt"];
    for (let folder = 0; folder < 15; folder += 1) {
      mkdirSync(join(repo, `part-${folder}`));
      for (let i = 0; i < 100; i += 1) files.push(`part-${folder}/file-${i}.txt`);
    }
    files.pop();
    for (const file of files) writeFileSync(join(repo, file), "one\n");
    git(repo, "add", ".");
    git(repo, "commit", "-q", "-m", "many");
    for (const file of files) writeFileSync(join(repo, file), "two\n");
    const session = await open(repo);
    await watchToasts(session);

    // One file: discards run one after the other, and the status reads that each one's change
    // sets off can collide with the next one's index lock.
    await session.waitFor("the file's discard button", () =>
      session.execute<boolean>(
        `const row = [...document.querySelectorAll(".file-row")].find((r) => r.querySelector(".file-row__path")?.textContent === "notes.txt");
         const button = row?.querySelector("button[aria-label='Revert changes?']");
         if (button) button.click();
         return !!button;`,
      ),
    );
    await session.waitFor("the confirmation", () => clickText(session, ".confirm-revert-dialog button", "Revert"));
    assert.deepEqual(await toastFor(session, "Reverted notes.txt"), {
      message: "Reverted notes.txt",
      sections: ["Staged · 0 files", "Unstaged · 1499 files"],
    });

    await pressKeys(session, keys.control, keys.shift, "a");
    assert.deepEqual(await toastFor(session, "Staged all files"), {
      message: "Staged all files",
      sections: ["Staged · 1499 files", "Unstaged · 0 files"],
    });

    await session.waitFor("Unstage All", () =>
      clickText(session, ".staging__section-actions button:not(:disabled)", "Unstage All"),
    );
    assert.deepEqual(await toastFor(session, "Unstaged all files"), {
      message: "Unstaged all files",
      sections: ["Staged · 0 files", "Unstaged · 1499 files"],
    });
  });

  it("hides the commit's banner while the hook-failure dialog stands in for it", async () => {
    const repo = makeRepo("slow-hook-repo");
    git(repo, "config", "user.name", "Ada");
    git(repo, "config", "user.email", "ada@example.com");
    // Slow enough for the banner, which comes after half a second, to show first.
    writeFileSync(join(repo, ".git/hooks/pre-commit"), "#!/bin/sh\nsleep 2\necho 'lint failed'\nexit 1\n");
    chmodSync(join(repo, ".git/hooks/pre-commit"), 0o755);
    writeFileSync(join(repo, "README.md"), "changed\n");
    git(repo, "add", "README.md");
    const session = await open(repo);
    await session.execute<void>(
      `const field = document.querySelector(".commit-box__subject");
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "Held by the hook");
       field.dispatchEvent(new Event("input", { bubbles: true }));`,
    );
    await session.waitFor(
      "the commit button",
      async () => await session.execute<boolean>("return !document.querySelector('.commit-box__primary').disabled;"),
    );
    await session.click(".commit-box__primary");
    await session.waitFor("the commit banner", async () => (await count(session, ".staging__operation-inline")) === 1);
    const shown = await session.waitFor("the dialog", async () => {
      const seen = await session.execute<{ dialog: number; banner: number; hookTitle: string | null }>(
        `return { dialog: document.querySelectorAll(".commit-hook-dialog").length,
                  banner: document.querySelectorAll(".staging__operation-inline, .centre__operation-popup").length,
                  hookTitle: document.querySelector(".staging__commit-progress--banner .hook-banner__title")?.textContent ?? null };`,
      );
      return seen.dialog === 1 && seen;
    });
    assert.deepEqual(shown, { dialog: 1, banner: 0, hookTitle: "Commit hook failed" });

    await clickText(session, ".commit-hook-dialog button", "Commit without hooks");
    await session.waitFor(
      "the commit",
      async () => git(repo, "log", "-1", "--format=%s").trim() === "Held by the hook",
    );
  });
});
