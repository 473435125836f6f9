// Long git runs on a large repository leave the window answering: on a history of more than 50,000
// commits whose newest commits rewrite thousands of files, a reset --hard and a stash pop run while
// a settings read posted after them answers and the page draws a frame, in both backends. The order
// proves it: a run held on the window's own thread would answer before anything posted after it.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { dismissDiffToolNotice, git, makeRepo } from "./main-window-fixture.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const commits = 50_000;
const files = 6_000;

/** A long straight history whose last two commits each write every one of `files` files. */
function importLargeHistory(repo: string): { older: string; newer: string } {
  const parts: string[] = [];
  let clock = 1700000000;
  const header = (mark: number, message: string) => {
    clock += 60;
    parts.push(
      `commit refs/heads/main\nmark :${mark}\nauthor Ada <ada@example.com> ${clock} +0000\n` +
        `committer Ada <ada@example.com> ${clock} +0000\ndata ${message.length}\n${message}\n` +
        (mark > 1 ? `from :${mark - 1}\n` : ""),
    );
  };
  for (let mark = 1; mark <= commits - 2; mark += 1) {
    header(mark, `change ${mark}`);
    parts.push("\n");
  }
  for (const [offset, word] of [
    [1, "older"],
    [2, "newer"],
  ] as const) {
    header(commits - 2 + offset, `${word} tree`);
    for (let file = 0; file < files; file += 1) {
      const content = `${word} ${file}\n`;
      parts.push(`M 100644 inline tree/${file % 60}/file-${file}.txt\ndata ${content.length}\n${content}`);
    }
    parts.push("\n");
  }
  execFileSync("git", ["-C", repo, "fast-import", "--quiet", "--force"], {
    input: parts.join(""),
    maxBuffer: 1 << 28,
  });
  git(repo, "reset", "--quiet", "--hard", "main");
  return { older: git(repo, "rev-parse", "main~1").trim(), newer: git(repo, "rev-parse", "main").trim() };
}

/**
 * Posts `cmd`, then a settings read and a frame request, and answers the order in which the three
 * ended, once the command has: "settings" and "frame" before `cmd` when the command left the
 * window's thread free.
 */
const orderAround = (session: Session, cmd: string, args: unknown) =>
  session.executeAsync<string[]>(
    `const [cmd, args, done] = arguments;
     const order = [];
     const run = window.pelmorShell.invoke(cmd, args).then(
       () => order.push(cmd),
       (error) => order.push(cmd + " failed: " + JSON.stringify(error)));
     window.pelmorShell.invoke("get_settings", {}).then(() => order.push("settings"), () => order.push("settings failed"));
     requestAnimationFrame(() => order.push("frame"));
     run.then(() => done(order));`,
    cmd,
    args,
  );

describe("long git runs on a large repository", () => {
  it("leave the window answering and drawing while a reset --hard and a stash pop run", async () => {
    const repo = makeRepo();
    const { older, newer } = importLargeHistory(repo);
    assert.ok(Number(git(repo, "rev-list", "--count", "main").trim()) >= commits);
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.setTimeouts(120_000);
    await dismissDiffToolNotice(session);

    const targets = { Default: older, GitCliOnly: newer };
    for (const [mode, target] of Object.entries(targets)) {
      const chosen = await session.executeAsync<boolean>(
        `const [mode, done] = arguments;
         window.pelmorShell.invoke("set_backend_mode", { mode }).then(() => done(true), () => done(false));`,
        mode,
      );
      assert.ok(chosen, mode);

      const reset = await orderAround(session, "reset", { request: { repoPath: repo, target, mode: "hard" } });
      assert.equal(reset.at(-1), "reset", `${mode}: ${reset.join(", ")}`);
      assert.deepEqual(reset.slice(0, 2).sort(), ["frame", "settings"], `${mode}: ${reset.join(", ")}`);
      assert.equal(git(repo, "rev-parse", "HEAD").trim(), target);
      assert.equal(git(repo, "status", "--porcelain").trim(), "");

      for (let file = 0; file < files; file += 1) {
        writeFileSync(join(repo, "tree", String(file % 60), `file-${file}.txt`), `stashed ${file}\n`);
      }
      git(repo, "stash", "--quiet");
      const pop = await orderAround(session, "stash_pop", { request: { repoPath: repo, stashIndex: 0 } });
      assert.equal(pop.at(-1), "stash_pop", `${mode}: ${pop.join(", ")}`);
      assert.deepEqual(pop.slice(0, 2).sort(), ["frame", "settings"], `${mode}: ${pop.join(", ")}`);
      assert.equal(git(repo, "stash", "list").trim(), "");
      assert.equal(git(repo, "diff", "--name-only").trim().split("\n").length, files);
      git(repo, "reset", "--quiet", "--hard");
    }
  });
});
