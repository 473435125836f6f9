// What rows carry is drawn whole at the window's default size: a Log row's "+N" chip for the refs
// past the fourth stays in view however long the other names are, and the Changes view's file and
// folder rows draw their icons.

import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { count, dismissDiffToolNotice, git, makeRepo, openLogTab } from "./main-window-fixture.ts";
import { shoot } from "./screenshots.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

describe("row marks at the default window size", () => {
  let program: Program;
  let session: Session;
  before(async () => {
    const repo = makeRepo("marks-repo");
    for (const name of [
      "feature/a-rather-long-branch-name",
      "release/2026-spring-edition",
      "topic/three",
      "topic/four",
    ])
      git(repo, "branch", name);
    git(repo, "tag", "v1.0.0-with-a-long-tag-name");
    mkdirSync(join(repo, "src"));
    writeFileSync(join(repo, "src", "new.txt"), "new\n");
    writeFileSync(join(repo, "README.md"), "changed\n");
    git(repo, "add", "README.md");
    program = await launchProgram({ args: ["open", repo] });
    session = program.session;
    await session.waitFor("the changes", async () => (await count(session, ".file-row")) >= 1, 30_000);
    await dismissDiffToolNotice(session);
  });
  after(async () => {
    await program?.stop();
  });

  it("draws an icon in every file and folder row", async () => {
    await session.waitFor("a folder row", async () => (await count(session, ".staging__folder-row")) >= 1);
    const empty = await session.execute<string[]>(`
      return [...document.querySelectorAll(".file-row__icon, .staging__folder-icon")]
        .filter((icon) => { const box = icon.getBoundingClientRect(); return !icon.querySelector("svg") && icon.textContent.trim() === "" || box.width === 0; })
        .map((icon) => icon.closest(".file-row, .staging__folder-row")?.textContent.trim() ?? "");`);
    assert.deepEqual(empty, []);
    assert.ok((await count(session, ".file-row__icon--staged")) >= 1);
    await shoot(session, "row-icons");
  });

  it('keeps the "+N" chip of a row with more refs than it shows whole and in view', async () => {
    await openLogTab(session);
    await session.waitFor("the chip", async () => (await count(session, ".log-view__ref--more")) === 1);
    const read = await session.execute<{ chip: DOMRect; row: DOMRect; refs: DOMRect; whole: boolean; text: string }>(`
      const chip = document.querySelector(".log-view__ref--more");
      return { chip: chip.getBoundingClientRect(), row: chip.closest(".log-view__row").getBoundingClientRect(),
               refs: chip.closest(".log-view__refs").getBoundingClientRect(), whole: chip.scrollWidth <= chip.clientWidth + 1, text: chip.textContent };`);
    assert.match(read.text, /^\+\d+$/);
    assert.ok(read.whole, "the chip's text is cut");
    assert.ok(read.chip.width > 0 && read.chip.right <= read.refs.right + 0.5, JSON.stringify(read));
    assert.ok(read.chip.right <= read.row.right, JSON.stringify(read));
    await shoot(session, "log-more-refs");
  });
});
