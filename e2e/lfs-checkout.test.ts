// A Git LFS checkout, its filter configured in the user's own configuration as `git lfs install`
// writes it: touched files that git cleans back to what is committed are no change in either
// backend, and an edited file is listed alone, with the diff git shows.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { centreFileCount, commandCount, countCommands, dismissDiffToolNotice } from "./main-window-fixture.ts";
import { invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

const files = ["a.bin", "b.bin", "c.bin"];

// Git as the user runs it, with the home the program gets.
function userGit(home: string, repo: string, ...args: string[]): string {
  return execFileSync("git", ["-C", repo, ...args], {
    encoding: "utf8",
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      GIT_CONFIG_NOSYSTEM: "1",
      GIT_AUTHOR_NAME: "Ada",
      GIT_AUTHOR_EMAIL: "ada@example.com",
      GIT_COMMITTER_NAME: "Ada",
      GIT_COMMITTER_EMAIL: "ada@example.com",
    },
  });
}

/** What git lists as changed in the work tree, without rewriting the index. */
const changedByGit = (home: string, repo: string) =>
  userGit(home, repo, "--no-optional-locks", "status", "--porcelain=v1")
    .split("\n")
    .filter((line) => line.length > 3 && line[1] !== " " && line[1] !== "?")
    .map((line) => line.slice(3));

const rowPaths = (session: Session) =>
  session.execute<string[]>("return [...document.querySelectorAll('.file-row__path')].map((e) => e.textContent);");

const emptyLists = (session: Session) =>
  session.execute<string[]>("return [...document.querySelectorAll('.staging__empty')].map((e) => e.textContent);");

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

describe("a Git LFS checkout", () => {
  it("shows what git status shows in both backends: nothing when touched, an edited file alone", async () => {
    // The user's home as git-lfs leaves it; the program gets a home of its own with the same file.
    const home = mkdtempSync(join(tmpdir(), "pelmor-lfs-home-"));
    const repo = join(home, "lfs-repo");
    mkdirSync(repo);
    userGit(home, repo, "init", "-q", "-b", "main");
    userGit(home, repo, "lfs", "install", "--skip-repo");
    assert.match(readFileSync(join(home, ".gitconfig"), "utf8"), /\[filter "lfs"\]/);
    writeFileSync(join(repo, ".gitattributes"), "*.bin filter=lfs diff=lfs merge=lfs -text\n");
    for (const file of files) writeFileSync(join(repo, file), `${file} content\n`);
    userGit(home, repo, "add", ".");
    userGit(home, repo, "commit", "-q", "-m", "objects");
    // New times, same content: only cleaning a file tells that it did not change.
    for (const file of files) {
      const { mtime } = statSync(join(repo, file));
      utimesSync(join(repo, file), mtime, new Date(mtime.getTime() + 5000));
    }
    assert.deepEqual(changedByGit(home, repo), []);

    const program = await launchProgram({
      args: ["open", repo],
      prepareHome: (folder) => copyFileSync(join(home, ".gitconfig"), join(folder, ".gitconfig")),
    });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the workspace", async () => (await centreFileCount(session)) !== null, 30_000);
    await dismissDiffToolNotice(session);
    await countCommands(session);

    // A new status in `mode`, once the page has drawn it.
    const statusIn = async (mode: "Default" | "GitCliOnly") => {
      const stored = await invoke(session, "set_backend_mode", { mode });
      assert.equal(stored.ok, true, JSON.stringify(stored.error));
      const before = await commandCount(session, "get_repo_status");
      await session.execute("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));");
      await session.waitFor(
        `a status in ${mode}`,
        async () => (await commandCount(session, "get_repo_status")) > before,
      );
    };

    for (const mode of ["Default", "GitCliOnly"] as const) {
      await statusIn(mode);
      await session.waitFor(`no changed file in ${mode}`, async () => (await centreFileCount(session)) === "0");
      assert.deepEqual(await rowPaths(session), []);
      assert.ok((await emptyLists(session)).includes("Working tree clean"));
    }

    writeFileSync(join(repo, "b.bin"), "b.bin content, edited\n");
    assert.deepEqual(changedByGit(home, repo), ["b.bin"]);
    // The lines git's diff takes out and puts in: those of the old and the new pointer.
    const diff = userGit(home, repo, "-c", "diff.autoRefreshIndex=false", "diff", "--", "b.bin").split("\n");
    const linesOf = (sign: string) =>
      diff.filter((line) => line.startsWith(sign) && !line.startsWith(sign.repeat(3))).map((line) => line.slice(1));
    const removed = linesOf("-");
    const added = linesOf("+");
    assert.equal(added.length, 2, diff.join("\n"));
    const shownLines = (kind: string) =>
      session.execute<string[]>(
        "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);",
        `.diff-line--${kind}`,
      );
    for (const mode of ["GitCliOnly", "Default"] as const) {
      await statusIn(mode);
      await session.waitFor(
        `the edited file alone in ${mode}`,
        async () => JSON.stringify(await rowPaths(session)) === JSON.stringify(["b.bin"]),
      );
      await session.click(".file-row__path");
      await session.waitFor(`the diff git shows in ${mode}`, async () => {
        const [deleted, inserted] = [await shownLines("delete"), await shownLines("insert")];
        const shows = (rows: string[], lines: string[]) =>
          lines.every((line) => rows.some((row) => row.includes(line)));
        return shows(deleted, removed) && shows(inserted, added);
      });
    }
    assert.deepEqual(changedByGit(home, repo), ["b.bin"]);
  });
});
