// The Log tab's history while the window is in the background: a commit from outside is only
// noted, and regaining the focus reads the history once.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import {
  commandCount,
  countCommands,
  dismissDiffToolNotice,
  git,
  makeRepo,
  openLogTab,
  roundTrip,
  xdotool,
  xWindowsTitled,
} from "./main-window-fixture.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

describe("the Log tab in the background", () => {
  let program: Program;
  let session: Session;
  let repo: string;
  let windowId: string;
  const focused = () => session.execute<boolean>("return document.hasFocus();");
  const historyReads = () => commandCount(session, "get_commit_history");
  const newestSubject = () =>
    session.execute<string | null>("return document.querySelector('.log-view__subject')?.textContent ?? null;");

  before(async () => {
    repo = makeRepo("log-focus-repo");
    program = await launchProgram({ args: ["open", repo] });
    session = program.session;
    await dismissDiffToolNotice(session);
    windowId = await session.waitFor("the main window", async () => xWindowsTitled(`log-focus-repo - ${repo}`)[0]);
    xdotool("windowactivate", "--sync", windowId);
    await session.waitFor("the window focused", focused);
    await openLogTab(session);
    await session.waitFor("the first commit", async () => (await newestSubject()) === "first");
    await countCommands(session);
    await session.execute(`
      window.__fsChanges = 0;
      window.pelmorShell.listen("git-fs-changed", () => { window.__fsChanges += 1; });`);
  });
  after(async () => {
    await program?.stop();
  });

  it("notes an outside commit while unfocused and reads the history once when the focus returns", async () => {
    xdotool("windowminimize", "--sync", windowId);
    await session.waitFor("the window unfocused", async () => !(await focused()));
    await roundTrip(session);
    const before = await historyReads();
    git(repo, "commit", "-q", "--allow-empty", "-m", "made outside");
    await session.waitFor("the watcher's event", () => session.execute<boolean>("return window.__fsChanges > 0;"));
    await roundTrip(session);
    assert.equal(await historyReads(), before, "no history read in the background");
    assert.equal(await newestSubject(), "first");

    xdotool("windowactivate", "--sync", windowId);
    await session.waitFor("the outside commit shown", async () => (await newestSubject()) === "made outside");
    // A later outside commit, seen while focused, is read once: a second read for the focus, were
    // there one, was asked for before it and is counted by the time it shows.
    git(repo, "commit", "-q", "--allow-empty", "-m", "made later");
    await session.waitFor("the later commit shown", async () => (await newestSubject()) === "made later");
    await roundTrip(session);
    assert.equal(await historyReads(), before + 2);
  });
});
