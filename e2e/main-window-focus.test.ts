// When the main window reads the repository again: changes from outside while the window has the
// focus and while it has not, the keyboard shortcuts, and the operation lock after a failure.

import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import {
  centreFileCount,
  commandCount,
  countCommands,
  git,
  makeRepo,
  roundTrip,
  text,
  xdotool,
  xWindowsTitled,
} from "./main-window-fixture.ts";
import { launchProgram, type Program, type Session } from "./webdriver.ts";

describe("refreshing the main window", () => {
  let program: Program;
  let session: Session;
  let repo: string;
  let windowId: string;

  const fileCount = () => centreFileCount(session);
  const statusCalls = () => commandCount(session, "get_repo_status");
  const focused = () => session.execute<boolean>("return document.hasFocus();");
  const press = (key: string, options: Record<string, unknown> = {}, selector = "body") =>
    session.execute(
      "document.querySelector(arguments[0]).dispatchEvent(new KeyboardEvent('keydown', { key: arguments[1], bubbles: true, cancelable: true, ...arguments[2] }));",
      selector,
      key,
      options,
    );

  before(async () => {
    repo = makeRepo("refresh-repo");
    program = await launchProgram({ args: ["open", repo] });
    session = program.session;
    await session.waitFor("the repository open", async () => (await fileCount()) === "0");
    windowId = await session.waitFor("the main window", async () => xWindowsTitled(`refresh-repo - ${repo}`)[0]);
    xdotool("windowactivate", "--sync", windowId);
    await session.waitFor("the window focused", focused);
    await countCommands(session);
    // The test's own record of the watcher's events, kept beside the page's listener.
    await session.execute(`
      window.__fsChanges = 0;
      window.pelmorShell.listen("git-fs-changed", () => { window.__fsChanges += 1; });`);
  });
  const fsChanges = () => session.execute<number>("return window.__fsChanges;");
  after(async () => {
    await program?.stop();
  });

  // The watch follows the Git directory: changes reach the page through git's own commands.
  it("follows a commit from outside through the watcher while focused", async () => {
    writeFileSync(join(repo, "README.md"), "changed\n");
    git(repo, "add", "README.md");
    await session.waitFor("the staged change", async () => (await fileCount()) === "1");
    const changes = await fsChanges();
    git(repo, "commit", "-q", "-m", "second");
    await session.waitFor("the watcher's event", async () => (await fsChanges()) > changes);
    await session.waitFor("the commit", async () => (await fileCount()) === "0");
  });

  it("reads nothing while unfocused and exactly once when the focus returns", async () => {
    xdotool("windowminimize", "--sync", windowId);
    await session.waitFor("the window unfocused", async () => !(await focused()));
    // Whatever losing the focus set going has ended before counting starts.
    await roundTrip(session);
    const before = await statusCalls();
    const changes = await fsChanges();
    writeFileSync(join(repo, "new-file.txt"), "x\n");
    writeFileSync(join(repo, "another.txt"), "y\n");
    git(repo, "add", "new-file.txt", "another.txt");
    // The page has the event that would have made it read; a read would have been asked at once.
    await session.waitFor("the watcher's event", async () => (await fsChanges()) > changes);
    await roundTrip(session);
    assert.equal(await statusCalls(), before, "no status read in the background");
    assert.equal(await fileCount(), "0");

    xdotool("windowactivate", "--sync", windowId);
    await session.waitFor("the background change shown", async () => (await fileCount()) === "2");
    await roundTrip(session);
    assert.equal(await statusCalls(), before + 1);
  });

  it("refreshes on r outside a text field, also with Ctrl, but not on r typed into one", async () => {
    await roundTrip(session);
    const before = await statusCalls();
    await press("r", {}, ".app__pane--centre");
    await session.waitFor("a refresh", async () => (await statusCalls()) === before + 1);
    await press("r", { ctrlKey: true }, ".app__pane--centre");
    await session.waitFor("a second refresh", async () => (await statusCalls()) === before + 2);
    // The page was not reloaded: the counter installed in it is still there.
    assert.equal(await session.execute<boolean>("return window.__commandCounts !== undefined;"), true);
    await press("r", {}, ".titlebar__search-input");
    // A key handler asks for the status at once.
    await roundTrip(session);
    assert.equal(await statusCalls(), before + 2);
  });

  it("stages all with Ctrl+Shift+A, and a failed staging leaves the lock free for the next one", async () => {
    writeFileSync(join(repo, "unstaged.txt"), "z\n");
    const lockFile = join(repo, ".git", "index.lock");
    writeFileSync(lockFile, "");
    const reads = await statusCalls();
    await press("A", { ctrlKey: true, shiftKey: true });
    await session.waitFor("the failure toast", async () =>
      (await text(session, ".toast--visible .toast__message"))?.includes("index.lock"),
    );
    // The action ends with its status read; only then is the lock free again.
    await session.waitFor("the status read after the failure", async () => (await statusCalls()) > reads);
    await session.waitFor("the lock let go", async () =>
      session.execute<boolean>(
        "return [...document.querySelectorAll('.staging__section-actions button')].some((b) => b.textContent === 'Stage All' && !b.disabled);",
      ),
    );
    rmSync(lockFile);
    await press("A", { ctrlKey: true, shiftKey: true });
    await session.waitFor("everything staged", async () =>
      git(repo, "diff", "--cached", "--name-only").includes("unstaged.txt"),
    );
    await session.waitFor(
      "the success toast",
      async () => (await text(session, ".toast--visible .toast__message")) === "Staged all files",
    );
  });
});
