// The Log list's own scrolling in the real program, over a history with octopus merges (rows two
// and three units tall): the arrow keys carry the selection to rows not drawn yet and scroll them
// into view, and "View next" brings the first new row to the top.

import assert from "node:assert/strict";
import { after, describe, it } from "node:test";

import { dismissDiffToolNotice, git, makeRepo, openLogTab } from "./main-window-fixture.ts";
import { pressKeys } from "./user-input.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

/** The selected row's subject, and whether the row lies inside the list's viewport. */
const selectedRow = (session: Session) =>
  session.execute<{ subject: string; inView: boolean } | null>(
    `const list = document.querySelector(".log-view__list").getBoundingClientRect();
     const row = document.querySelector("[role=option][aria-selected=true]");
     if (!row) return null;
     const box = row.getBoundingClientRect();
     return { subject: row.querySelector(".log-view__subject").textContent,
              inView: box.top >= list.top - 1 && box.bottom <= list.bottom + 1 };`,
  );

/** The subject of the row drawn at the top edge of the list. */
const topSubject = (session: Session) =>
  session.execute<string | null>(
    `const list = document.querySelector(".log-view__list").getBoundingClientRect();
     const hit = document.elementFromPoint(list.left + list.width / 2, list.top + 4);
     return hit?.closest("[role=option]")?.querySelector(".log-view__subject")?.textContent ?? null;`,
  );

describe("the Log list's keyboard and paging", () => {
  const repo = makeRepo("log-keys-repo");
  // Every fifth commit of the newest hundreds is an octopus merge of its three predecessors.
  for (let index = 2; index <= 260; index += 1) {
    if (index % 5 === 0) {
      const parents = ["HEAD", "HEAD~1", "HEAD~2"].flatMap((revision) => [
        "-p",
        git(repo, "rev-parse", revision).trim(),
      ]);
      const merge = git(repo, "commit-tree", "HEAD^{tree}", ...parents, "-m", `change ${index}`).trim();
      git(repo, "reset", "-q", "--hard", merge);
    } else {
      git(repo, "commit", "-q", "--allow-empty", "-m", `change ${index}`);
    }
  }
  const subjects = git(repo, "log", "--format=%s").trim().split("\n");
  let session: Session;

  it("moves the selection to rows not drawn yet with the arrows, and scrolls them into view", async () => {
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    session = program.session;
    await dismissDiffToolNotice(session);
    await openLogTab(session);
    await session.click('button[aria-label="Show commit graph"]');
    await session.waitFor("the taller merge rows", () =>
      session.execute<boolean>(
        "return [...document.querySelectorAll('.virtual-list__row')].some((row) => row.getBoundingClientRect().height > 100);",
      ),
    );
    await session.waitFor("the newest commit", async () => (await selectedRow(session))?.subject === subjects[0]);
    await session.click("[role=option]");
    for (let step = 0; step < 40; step += 1) await pressKeys(session, "\uE015");
    await session.waitFor(
      "the 41st commit selected",
      async () => (await selectedRow(session))?.subject === subjects[40],
    );
    assert.deepEqual(await selectedRow(session), { subject: subjects[40], inView: true });
    for (let step = 0; step < 25; step += 1) await pressKeys(session, "\uE013");
    await session.waitFor(
      "the 16th commit selected",
      async () => (await selectedRow(session))?.subject === subjects[15],
    );
    assert.deepEqual(await selectedRow(session), { subject: subjects[15], inView: true });

    // Scrolled far from the selection, the next arrow brings the list back to it.
    await session.execute<void>(
      "const list = document.querySelector('.log-view__list'); list.scrollTop = list.scrollHeight;",
    );
    await session.waitFor("the selection scrolled away", async () => (await selectedRow(session)) === null);
    await pressKeys(session, "\uE015");
    await session.waitFor(
      "the 17th commit selected",
      async () => (await selectedRow(session))?.subject === subjects[16],
    );
    assert.deepEqual(await selectedRow(session), { subject: subjects[16], inView: true });
  });

  it("brings the first row of the next page to the top", async () => {
    await session.waitFor("the load-more button at the list's end", () =>
      session.execute<boolean>(
        `const list = document.querySelector(".log-view__list");
         list.scrollTop = list.scrollHeight;
         const b = [...document.querySelectorAll(".log-view__load-more")].find((x) => !x.disabled);
         if (b) b.click();
         return !!b;`,
      ),
    );
    await session.waitFor("the first new row at the top", async () => (await topSubject(session)) === subjects[100]);
  });
});
