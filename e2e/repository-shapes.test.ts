// Repository shapes that only some repositories have, in the real window and both backends: a
// file name that is not UTF-8 (staged, unstaged, reverted and shown), an am session stopped on a
// conflict, a merge with conflicts of several kinds, a diff that changes only line ends, and a
// repository opened at a folder inside it.

import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { clickButton, git, makeRepo, openForActions } from "./main-window-fixture.ts";
import { shoot } from "./screenshots.ts";
import type { Program, Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

// A name git stores as it is: "tracked", the Latin-1 byte of "é", "latin1.txt".
const latin1Name = Buffer.concat([Buffer.from("tracked"), Buffer.from([0xe9]), Buffer.from("latin1.txt")]);
const shownName = "tracked\uFFFDlatin1.txt";

/** git's own -z listing, decoded as the window decodes names. */
const listed = (repo: string, ...args: string[]) =>
  git(repo, ...args, "-z")
    .split("\0")
    .filter(Boolean);

const refresh = (session: Session) =>
  session.execute<void>("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'r', bubbles: true }));");

/** Clicks the file row titled `path` (its staged one when `staged`), or a button of it by its label. */
const clickRow = (session: Session, path: string, staged: boolean, button?: string) =>
  session.waitFor(`${button ?? "the row"} of ${path}`, () =>
    session.execute<boolean>(
      `const row = [...document.querySelectorAll(".file-row")].find((r) => r.title === arguments[0] &&
         !!r.querySelector(".file-row__icon--staged") === arguments[1]);
       const target = row && (arguments[2] ? row.querySelector("button[aria-label='" + arguments[2] + "']") : row);
       if (target) target.click();
       return !!target;`,
      path,
      staged,
      button ?? null,
    ),
  );

const codeLines = (session: Session) =>
  session.execute<string[]>(
    `return [...document.querySelectorAll(".diff-line--insert .diff-line__code, .diff-line--delete .diff-line__code")]
       .map((cell) => cell.textContent);`,
  );

const bannerButtons = (session: Session) =>
  session.execute<string[]>("return [...document.querySelectorAll('.merge-banner button')].map((b) => b.textContent);");

for (const backendMode of ["Default", "GitCliOnly"]) {
  describe(`repository shapes, backend ${backendMode}`, () => {
    it("stages, unstages, shows and reverts a file whose name is not UTF-8", async () => {
      const repo = makeRepo(`latin1-${backendMode}`);
      writeFileSync(Buffer.concat([Buffer.from(`${repo}/`), latin1Name]), "one\n");
      git(repo, "add", "-A");
      git(repo, "commit", "-q", "-m", "a Latin-1 name");
      writeFileSync(Buffer.concat([Buffer.from(`${repo}/`), latin1Name]), "one\nmore\n");
      const session = await openForActions(programs, repo, { backendMode });

      await clickRow(session, shownName, false);
      await session.waitFor("the file's own diff", async () => (await codeLines(session)).join("|") === "+more");

      await clickRow(session, shownName, false, "Stage file");
      await session.waitFor("the file staged", async () =>
        listed(repo, "diff", "--cached", "--name-only").includes(shownName),
      );
      await clickRow(session, shownName, true, "Unstage file");
      await session.waitFor(
        "the file unstaged",
        async () =>
          listed(repo, "diff", "--cached", "--name-only").length === 0 &&
          listed(repo, "diff", "--name-only").includes(shownName),
      );

      await clickRow(session, shownName, false, "Revert changes?");
      await clickButton(session, "Revert", ".confirm-revert-dialog button");
      await session.waitFor("the file as committed", async () => git(repo, "status", "--porcelain").trim() === "");
      assert.equal(readFileSync(Buffer.concat([Buffer.from(`${repo}/`), latin1Name]), "utf8"), "one\n");
    });

    it("opened at a folder inside the repository, works on the whole repository", async () => {
      const repo = makeRepo(`subfolder-${backendMode}`);
      mkdirSync(join(repo, "inner", "deeper"), { recursive: true });
      writeFileSync(join(repo, "inner", "deeper", "file.txt"), "one\n");
      writeFileSync(join(repo, "top.txt"), "top\n");
      git(repo, "add", ".");
      git(repo, "commit", "-q", "-m", "two folders");
      writeFileSync(join(repo, "inner", "deeper", "file.txt"), "one\nmore\n");
      writeFileSync(join(repo, "top.txt"), "top\nchanged\n");
      const session = await openForActions(programs, join(repo, "inner", "deeper"), { backendMode });

      // Paths are the top folder's, and each diff is read from there.
      await clickRow(session, "inner/deeper/file.txt", false);
      await session.waitFor("the nested file's diff", async () => (await codeLines(session)).join("|") === "+more");
      await clickRow(session, "top.txt", false);
      await session.waitFor("the top file's diff", async () => (await codeLines(session)).join("|") === "+changed");

      await clickRow(session, "inner/deeper/file.txt", false, "Stage file");
      await session.waitFor("the nested file staged", async () =>
        listed(repo, "diff", "--cached", "--name-only").includes("inner/deeper/file.txt"),
      );
      await clickRow(session, "inner/deeper/file.txt", true);
      await session.waitFor("the staged diff", async () => (await codeLines(session)).join("|") === "+more");

      await clickRow(session, "top.txt", false, "Revert changes?");
      await clickButton(session, "Revert", ".confirm-revert-dialog button");
      await session.waitFor("the top file as committed", async () => listed(repo, "diff", "--name-only").length === 0);
      assert.equal(readFileSync(join(repo, "top.txt"), "utf8"), "top\n");
      assert.deepEqual(listed(repo, "diff", "--cached", "--name-only"), ["inner/deeper/file.txt"]);
      if (backendMode === "Default") await shoot(session, "opened-at-inner-folder");
    });

    it("says an am session is in progress, offers no action git refuses, and says how to end it", async () => {
      const repo = makeRepo(`am-${backendMode}`);
      git(repo, "checkout", "-q", "-b", "topic");
      writeFileSync(join(repo, "README.md"), "topic\n");
      git(repo, "commit", "-qam", "topic change");
      const patch = join(repo, "..", "topic.patch");
      writeFileSync(patch, git(repo, "format-patch", "--stdout", "main..topic"));
      git(repo, "checkout", "-q", "main");
      writeFileSync(join(repo, "README.md"), "main\n");
      git(repo, "commit", "-qam", "main change");
      assert.throws(() => git(repo, "am", "-3", patch));
      const session = await openForActions(programs, repo, { backendMode });

      await session.waitFor("the am banner", async () =>
        (
          (await session.execute<string | null>(
            "return document.querySelector('.merge-banner__text')?.textContent ?? null;",
          )) ?? ""
        ).startsWith("git am is applying patches to 'main' - 1 conflict remaining"),
      );
      assert.deepEqual(await bannerButtons(session), []);
      assert.match(
        await session.execute<string>("return document.querySelector('.merge-banner').textContent;"),
        /git am --continue, --skip or --abort/,
      );
      if (backendMode === "Default") await shoot(session, "am-session-banner");
    });

    it("counts every kind of conflict and commits the merge only once none is left", async () => {
      const repo = makeRepo(`conflicts-${backendMode}`);
      for (const name of ["uu.txt", "du.txt", "ud.txt"]) writeFileSync(join(repo, name), "base\n");
      git(repo, "add", ".");
      git(repo, "commit", "-q", "-m", "base");
      git(repo, "checkout", "-q", "-b", "topic");
      writeFileSync(join(repo, "uu.txt"), "theirs\n");
      writeFileSync(join(repo, "du.txt"), "theirs\n");
      git(repo, "rm", "-q", "ud.txt");
      writeFileSync(join(repo, "aa.txt"), "theirs\n");
      git(repo, "add", ".");
      git(repo, "commit", "-q", "-m", "theirs");
      git(repo, "checkout", "-q", "main");
      writeFileSync(join(repo, "uu.txt"), "ours\n");
      writeFileSync(join(repo, "ud.txt"), "ours\n");
      git(repo, "rm", "-q", "du.txt");
      writeFileSync(join(repo, "aa.txt"), "ours\n");
      git(repo, "add", ".");
      git(repo, "commit", "-q", "-m", "ours");
      assert.throws(() => git(repo, "merge", "topic"));
      const unmerged = listed(repo, "diff", "--name-only", "--diff-filter=U");
      assert.equal(unmerged.length, 4);
      const session = await openForActions(programs, repo, { backendMode });

      const state = () =>
        session.execute<{ badge: string | null; rows: number; commitMerge: boolean[] }>(
          `return {
             badge: document.querySelector(".centre__tab-badge")?.textContent ?? null,
             rows: document.querySelectorAll(".staging__conflict-row").length,
             commitMerge: [...document.querySelectorAll("button")]
               .filter((b) => b.textContent.startsWith("Commit Merge")).map((b) => b.disabled),
           };`,
        );
      await session.waitFor("four conflicts", async () => (await state()).rows === 4);
      assert.deepEqual(await state(), { badge: "4", rows: 4, commitMerge: [true, true] });

      // Settled outside the window, as a terminal would.
      writeFileSync(join(repo, "uu.txt"), "settled\n");
      writeFileSync(join(repo, "aa.txt"), "settled\n");
      git(repo, "add", "uu.txt", "aa.txt", "ud.txt");
      git(repo, "rm", "-q", "du.txt");
      await refresh(session);
      await session.waitFor("no conflict left", async () => (await state()).rows === 0);
      assert.deepEqual((await state()).commitMerge, [false, false]);
    });

    it("shows a change of line ends only: the carriage return and the missing final newline", async () => {
      const repo = makeRepo(`line-ends-${backendMode}`);
      writeFileSync(join(repo, "eof.txt"), "a\nb\n");
      writeFileSync(join(repo, "crlf.txt"), "x\ny\n");
      git(repo, "add", ".");
      git(repo, "commit", "-q", "-m", "line ends");
      writeFileSync(join(repo, "eof.txt"), "a\nb");
      writeFileSync(join(repo, "crlf.txt"), "x\r\ny\r\n");
      const session = await openForActions(programs, repo, { backendMode });

      const marks = () =>
        session.execute<string[]>(
          `return [...document.querySelectorAll(".diff-line__end-mark")].map((mark) =>
             mark.closest(".diff-line__code").firstChild.textContent + mark.closest(".diff-line__code").childNodes[1].textContent +
             " " + (mark.getAttribute("title") ?? mark.textContent));`,
        );
      await clickRow(session, "eof.txt", false);
      await session.waitFor("the end-of-file mark", async () =>
        (await marks()).includes("+b No newline at end of file"),
      );
      assert.deepEqual(await codeLines(session), ["-b", "+bNo newline at end of file"]);
      if (backendMode === "Default") await shoot(session, "diff-no-newline-at-end");

      await clickRow(session, "crlf.txt", false);
      await session.waitFor(
        "the carriage return marks",
        async () =>
          JSON.stringify(await marks()) ===
          JSON.stringify(["+x Ends in a carriage return", "+y Ends in a carriage return"]),
      );
      if (backendMode === "Default") await shoot(session, "diff-carriage-returns");
    });
  });
}
