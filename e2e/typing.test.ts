// Typing into the main window's fields keeps up: every key typed through WebDriver's key input is
// in the field's value when the next frame is drawn, and a key redraws the field's own part of the
// page, not the whole workspace (which is what made typing lag).

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { count, dismissDiffToolNotice, git, makeRepo } from "./main-window-fixture.ts";
import { clearField, typeSteadily, watchTyping } from "./typing-watch.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const typed = "Fix the parser: keep every key in order, 50 chars.";

describe("typing into the main window's fields", () => {
  let program: Program;
  let session: Session;
  before(async () => {
    const repo = makeRepo("typing-repo");
    for (let i = 0; i < 40; i += 1) {
      writeFileSync(join(repo, `file-${i}.txt`), `${i}\n`);
      git(repo, "add", ".");
      git(repo, "commit", "-q", "-m", `Commit number ${i}`);
    }
    for (let i = 0; i < 40; i += 1) writeFileSync(join(repo, `file-${i}.txt`), `${i} changed\n`);
    git(repo, "add", "file-0.txt");
    program = await launchProgram({ args: ["open", repo] });
    session = program.session;
    await session.waitFor("the changes", async () => (await count(session, ".file-row")) >= 10, 30_000);
    await dismissDiffToolNotice(session);
  });
  after(async () => {
    await program?.stop();
  });

  for (const [field, selector] of [
    ["the commit subject", ".commit-box__subject"],
    ["the commit body", ".commit-box__body"],
    ["the commit search", ".titlebar__search-input"],
  ] as const) {
    it(`draws each of 50 keys typed into ${field} by the next frame, redrawing little else`, async () => {
      assert.equal(typed.length, 50);
      await watchTyping(session, selector);
      await typeSteadily(session, typed, 40);
      const seen = await session.waitFor(
        "every key's frame",
        async () => {
          const read = await session.execute<{
            frames: { expected: string; drawn: string }[];
            rendered: number[];
            components: number;
            value: string;
          }>("return window.__typingWatch.read();");
          return read.frames.length === typed.length && read;
        },
        30_000,
      );
      assert.equal(seen.value, typed);
      const late = seen.frames.filter((frame) => frame.drawn !== frame.expected);
      assert.deepEqual(late, [], "keys missing from the frame after them");
      // The first key may turn the search on and bring the Log forward; after it, a key renders
      // the field's own components only. Work of the window's own (a status reply, the draft being
      // stored after a pause) may land in a key's frame now and then; a key that renders the
      // workspace itself does so at every key.
      const heavy = seen.rendered.slice(1).filter((rendered) => rendered > Math.max(5, seen.components / 10));
      assert.ok(heavy.length <= 3, `components rendered per key, of ${seen.components}: ${seen.rendered.join(" ")}`);
      await clearField(session, selector);
    });
  }
});
