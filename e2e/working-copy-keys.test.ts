// The single-letter shortcuts of the Changes tab: "s" stages the selected file when it has unstaged
// changes, "u" unstages it when it has none, and the file's row moves to the other section.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { count, dismissDiffToolNotice, git, makeRepo } from "./main-window-fixture.ts";
import { pressKeys } from "./user-input.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

/** The section titles and file names of the list, in the order shown. */
const listing = (session: Session) =>
  session.execute<string[]>(
    "return [...document.querySelectorAll('.staging__section-title, .file-row__path')].map((e) => e.textContent);",
  );

const sectionOf = (shown: string[], file: string) => {
  const index = shown.indexOf(file);
  return (
    shown
      .slice(0, index)
      .reverse()
      .find((entry) => /^(Staged|Unstaged)/.test(entry)) ?? ""
  );
};

describe("s and u", () => {
  it("stage and unstage the selected file", async () => {
    const repo = makeRepo();
    writeFileSync(join(repo, "README.md"), "changed\n");
    writeFileSync(join(repo, "other.txt"), "other\n");
    git(repo, "add", "other.txt");
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the changes", async () => (await count(session, ".file-row")) === 2, 30_000);
    await dismissDiffToolNotice(session);
    assert.match(sectionOf(await listing(session), "README.md"), /^Unstaged/);
    await session.execute<void>(
      "[...document.querySelectorAll('.file-row__path')].find((e) => e.textContent === 'README.md')?.click(); document.activeElement?.blur();",
    );
    await pressKeys(session, "s");
    await session.waitFor("README.md staged", async () =>
      /^Staged/.test(sectionOf(await listing(session), "README.md")),
    );
    assert.equal(git(repo, "diff", "--cached", "--name-only").trim(), "README.md\nother.txt");
    await pressKeys(session, "u");
    await session.waitFor("README.md unstaged", async () =>
      /^Unstaged/.test(sectionOf(await listing(session), "README.md")),
    );
    assert.equal(git(repo, "diff", "--cached", "--name-only").trim(), "other.txt");
  });
});
