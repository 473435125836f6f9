// At the window's default size, which is also its smallest, every pane's header fits or wraps:
// no button of the sidebar, the changes list or the diff panel reaches past its pane.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { count, dismissDiffToolNotice, git, makeRepo } from "./main-window-fixture.ts";
import { launchProgram, type Program, waitForLaidOut } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

describe("pane headers at the default window size", () => {
  it("keep every button within its pane", async () => {
    const repo = makeRepo();
    for (const name of ["feature/one", "feature/two", "release/2026-spring"]) git(repo, "branch", name);
    git(repo, "remote", "add", "origin", "https://example.com/team/project.git");
    git(repo, "tag", "v1.0.0");
    writeFileSync(join(repo, "README.md"), "hello\nmore\n");
    writeFileSync(join(repo, "new-file-with-a-long-name.txt"), "new\n");
    git(repo, "add", "new-file-with-a-long-name.txt");
    writeFileSync(join(repo, "untracked.txt"), "x\n");
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the changes", async () => (await count(session, ".file-row")) >= 3, 30_000);
    await dismissDiffToolNotice(session);
    await session.waitFor("the sidebar", async () => (await count(session, ".sidebar__branch")) === 4);
    await session.execute<void>(
      "[...document.querySelectorAll('.file-row__path')].find((e) => e.textContent === 'README.md')?.click();",
    );
    await session.waitFor("the diff header", async () => (await count(session, ".diff-panel__toolbar button")) > 0);
    await waitForLaidOut(session);
    const size = await session.execute<[number, number]>("return [window.innerWidth, window.innerHeight];");
    const clipped = await session.execute<[number, string[]]>(`
      const out = [];
      let checked = 0;
      for (const pane of document.querySelectorAll(".app__pane")) {
        const box = pane.getBoundingClientRect();
        for (const button of pane.querySelectorAll(".staging__section-header button, .diff-panel__header button, .sidebar__tabs button, .sidebar__action")) {
          const b = button.getBoundingClientRect();
          if (b.width === 0) continue;
          checked += 1;
          const inside = b.left >= box.left - 0.5 && b.right <= box.right + 0.5 && b.top >= box.top - 0.5 && b.bottom <= box.bottom + 0.5;
          const fits = button.scrollWidth <= button.clientWidth + 1;
          if (!inside || !fits) out.push(button.textContent + " in " + pane.className);
        }
      }
      return [checked, out];`);
    const [checked, outside] = clipped;
    assert.ok(checked >= 10, `only ${checked} buttons measured`);
    assert.deepEqual(outside, [], `at ${size.join(" × ")}`);
  });
});
