// The main window as a user meets it on temporary repositories: start-up with a repository, the
// initialisation offer, the recent list, the empty state and the pane layout.

import assert from "node:assert/strict";
import { basename } from "node:path";
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import {
  centreFileCount,
  commandCount,
  count,
  countCommands,
  makeFolder,
  makeRepo,
  queueDialogAnswers,
  roundTrip,
  text,
  waitForStoredText,
  xWindowsTitled,
} from "./main-window-fixture.ts";
import {
  inWindow,
  invoke,
  launchProgram,
  type Program,
  subWindows,
  waitForLaidOut,
  waitForMainWindow,
} from "./webdriver.ts";

const programs: Program[] = [];
async function start(args: string[] = [], prepareHome?: (home: string) => void): Promise<Program> {
  const program = await launchProgram({ args, prepareHome });
  programs.push(program);
  return program;
}
after(async () => {
  for (const program of programs) await program.stop();
});

const toast = (program: Program) => text(program.session, ".toast.toast--visible .toast__message");

describe("starting with a repository", () => {
  it("shows the window after its first render with the repository open and titled by it", async () => {
    const repo = makeRepo("title-repo");
    const program = await start(["open", repo]);
    const { session } = program;
    await waitForMainWindow(session);
    await session.waitFor(
      "the repository name",
      async () => (await text(session, ".titlebar__repo-name"))?.trim() === "title-repo",
    );
    // The branch comes with the first status, which may follow the name.
    await session.waitFor(
      "the branch name",
      async () => (await text(session, ".titlebar__branch-name"))?.trim() === "main",
    );
    await session.waitFor("the window title", async () => xWindowsTitled(`title-repo - ${repo}`).length === 1);
    // Nothing to commit in a fresh clone of one commit.
    await session.waitFor("the file count", async () => (await centreFileCount(session)) === "0");
  });

  it("titles the window with the repository's description when it has one", async () => {
    const repo = makeRepo("described");
    writeFileSync(join(repo, ".git", "description"), "The Described Project\n");
    const program = await start(["open", repo]);
    await program.session.waitFor(
      "the described title",
      async () => xWindowsTitled(`The Described Project - ${repo}`).length === 1,
    );
  });
});

describe("a folder that is no repository", () => {
  it("offers initialisation: declining changes nothing, accepting initialises, opens and says so", async () => {
    const folder = makeFolder("not-yet");
    const program = await start();
    const { session } = program;
    await session.waitFor("the empty state", async () => (await count(session, ".app__empty-state")) === 1);

    await countCommands(session);
    await queueDialogAnswers(session, "Cancel");
    await invoke(session, "test_emit", { event: "instance-open-repo", payload: folder });
    // The offer was answered; what the answer leads to has happened after one more round trip.
    await session.waitFor("the offer", async () => (await commandCount(session, "plugin:dialog|message")) === 1);
    await roundTrip(session);
    assert.equal(await commandCount(session, "init_repo"), 0);
    assert.equal(await count(session, ".app__empty-state"), 1);
    assert.equal(await toast(program), null, "declining shows no error toast");
    assert.equal(existsSync(join(folder, ".git")), false);

    await queueDialogAnswers(session, "Initialise");
    await invoke(session, "test_emit", { event: "instance-open-repo", payload: folder });
    await session.waitFor("the initialised toast", async () => (await toast(program)) === "Repository initialised");
    assert.equal(existsSync(join(folder, ".git")), true);
    await session.waitFor(
      "the repository open",
      async () => (await text(session, ".titlebar__repo-name"))?.trim() === "not-yet",
    );
  });
});

describe("the recent list", () => {
  const stored = (program: Program) =>
    program.session.execute<string[]>("return JSON.parse(localStorage.getItem('pelmor.recentRepos') || '[]');");

  it("keeps the newest first, at most ten, without duplicates, and shows five in the empty state", async () => {
    const repos = Array.from({ length: 11 }, (_, i) => makeRepo(`recent-${i}`));
    const program = await start();
    const { session } = program;
    await session.waitFor("the empty state", async () => (await count(session, ".app__empty-state")) === 1);
    for (const repo of repos) {
      await invoke(session, "test_emit", { event: "repository-selected", payload: { repoPath: repo } });
      await session.waitFor(`${basename(repo)} open`, async () => (await stored(program))[0] === repo);
    }
    assert.deepEqual(await stored(program), repos.slice(1).reverse());

    await invoke(session, "test_emit", { event: "repository-selected", payload: { repoPath: repos[4] } });
    await session.waitFor("the reopened repository in front", async () => (await stored(program))[0] === repos[4]);
    const list = await stored(program);
    assert.equal(list.length, 10);
    assert.equal(new Set(list).size, 10);

    // Another window of the program changes the list; this window follows through the storage event.
    await invoke(session, "open_sub_window", { ...subWindows.about, showImmediately: true });
    await inWindow(session, "about", () =>
      session.execute("localStorage.setItem('pelmor.recentRepos', JSON.stringify(arguments[0]));", [
        repos[0],
        repos[4],
        repos[1],
      ]),
    );
    await session.click(".titlebar__repository-actions .titlebar__menu-anchor button");
    await session.waitFor("the other window's list in the open menu", async () => {
      const names = await session.execute<string[]>(
        "return [...document.querySelectorAll('.titlebar__recent-open')].map((b) => b.textContent);",
      );
      // The open repository (recent-4) is never listed.
      return names.join() === "recent-0,recent-1";
    });
  });

  it("shows the empty state's three buttons and at most five recent entries", async () => {
    const repos = Array.from({ length: 7 }, (_, i) => `/no/such/repo-${i}`);
    const program = await start();
    const { session } = program;
    await session.waitFor("the empty state", async () => (await count(session, ".app__empty-state")) === 1);
    await session.execute(
      "localStorage.setItem('pelmor.recentRepos', JSON.stringify(arguments[0])); location.reload();",
      repos,
    );
    await session.waitFor("the recent entries", async () => (await count(session, ".app__empty-recent-item")) > 0);
    assert.equal(await count(session, ".app__empty-recent-item"), 5);
    assert.equal(await count(session, ".app__empty-actions .app__button"), 3);
    assert.deepEqual(
      await session.execute<string[]>(
        "return [...document.querySelectorAll('.app__empty-actions .app__button')].map((b) => b.textContent);",
      ),
      ["Clone repository", "Initialise repository", "Open existing"],
    );
    assert.equal(await text(session, ".app__empty-recent-name"), "repo-0");
  });
});

describe("the pane layout", () => {
  const widths = async (program: Program) =>
    (await waitForLaidOut(program.session)) &&
    program.session.execute<{ body: number; left: number; right: number }>(`
      const px = (selector) => document.querySelector(selector).getBoundingClientRect().width;
      return { body: px('.app__body'), left: px('.app__pane--left'), right: px('.app__pane--right') };`);

  it("gives the default widths at 1180 px and keeps a dragged splitter within its clamp across a restart", async () => {
    const repo = makeRepo("layout-repo");
    const first = await start(["open", repo]);
    const measured = async (program: Program) =>
      program.session.waitFor("the measured layout", async () => {
        if ((await count(program.session, ".app__pane--left")) !== 1) return undefined;
        const value = await widths(program);
        return value.body > 0 && value.left > 0 ? value : undefined;
      });
    let initial = await measured(first);
    // Until the settings arrive the panes keep the widths they start with; then the defaults follow
    // the window's width.
    if (Math.round(initial.body) === 1180) {
      initial = await first.session.waitFor("the default layout", async () => {
        const value = await widths(first);
        return value.left === 260 && value.right === 488 ? value : undefined;
      });
    } else {
      // The settings' widths are laid out once they have been read.
      await first.session.waitFor("the settings read", async () => (await invoke(first.session, "get_settings")).ok);
      await roundTrip(first.session);
      initial = await widths(first);
    }

    // The left splitter dragged far to the right: the centre keeps its 420 px.
    await first.session.execute(`
      const splitter = document.querySelector('.app__left-divider .app__splitter');
      const box = splitter.getBoundingClientRect();
      splitter.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: box.left, clientY: box.top + 5 }));
      window.dispatchEvent(new MouseEvent('mousemove', { clientX: 5000, clientY: box.top + 5 }));
      window.dispatchEvent(new MouseEvent('mouseup', { clientX: 5000, clientY: box.top + 5 }));`);
    const dragged = await widths(first);
    assert.ok(dragged.body - dragged.left - dragged.right - 12 >= 419, JSON.stringify(dragged));
    assert.ok(dragged.left > initial.left);
    await first.session.waitFor("the layout sent to the back end", async () => {
      const reply = await invoke(first.session, "get_settings");
      return reply.ok && (reply.value as { leftPaneWidth?: number }).leftPaneWidth === Math.round(dragged.left);
    });

    // The same user starts the program again, once the layout has reached the configuration file.
    await first.session.waitFor("the layout in the configuration file", async () =>
      readdirSync(join(first.home, ".config"), { recursive: true, encoding: "utf8" }).some((file) => {
        if (!file.endsWith("config.toml")) return false;
        return new RegExp(`leftPaneWidth\\s*=\\s*${Math.round(dragged.left)}\\b`).test(
          readFileSync(join(first.home, ".config", file), "utf8"),
        );
      }),
    );
    const storedRatio = await first.session.execute<string>("return localStorage.getItem('pelmor.leftPaneRatio');");
    await waitForStoredText(first.session, first.home, storedRatio);
    const saved = mkdtempSync(join(tmpdir(), "pelmor-home-"));
    cpSync(first.home, saved, { recursive: true });
    await first.stop();
    const second = await start(["open", repo], (home) => cpSync(saved, home, { recursive: true }));
    await measured(second);
    // The layout settles once the settings have been read.
    const expected = [Math.round(dragged.left), Math.round(dragged.right)];
    await second.session.waitFor("the restored layout", async () => {
      const again = await widths(second);
      return Math.round(again.left) === expected[0] && Math.round(again.right) === expected[1];
    });
    rmSync(saved, { recursive: true, force: true });
  });
});
