// Every window in each of its states, in the light and the dark theme and at text scales 1.0 and
// 1.2: each visible control and each row's name, path or tag name has a size, lies inside what
// scrolls or clips it and inside its row, and is what a click at its centre reaches
// (reach-check.ts). The main window's states come from one repository made with git: stashes,
// thirty tags, a submodule and a merge stopped on conflicts.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { applyLook, captureWindow, pngOf } from "./look.ts";
import { clickButton, count, dismissDiffToolNotice, git, makeRepo, xWindowsTitled } from "./main-window-fixture.ts";
import { readReach, type ReachFailure } from "./reach-check.ts";
import {
  inWindow,
  invoke,
  launchProgram,
  subWindows,
  waitForLaidOut,
  waitForMainWindow,
  type Program,
  type Session,
} from "./webdriver.ts";

const looks = [
  { theme: "Light", scale: 1 },
  { theme: "Dark", scale: 1 },
  { theme: "Light", scale: 1.2 },
  { theme: "Dark", scale: 1.2 },
] as const;
type Look = (typeof looks)[number];
const lookName = (look: Look) => `${look.theme.toLowerCase()} ${look.scale.toFixed(1)}`;

// Where pictures of each state go when PELMOR_E2E_SHOTS names a folder: the X window whose title
// is the page's, as the X server shows it.
const shots = process.env.PELMOR_E2E_SHOTS;
const shoot = async (session: Session, name: string, title?: string) => {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  // Once the page has laid itself out, the X window shows what the page holds.
  await waitForLaidOut(session);
  // Of the X windows with the title, the one that is mapped can be read.
  for (const id of xWindowsTitled(title ?? (await session.execute<string>("return document.title;")))) {
    try {
      writeFileSync(join(shots, `${name.replaceAll(" ", "-")}.png`), pngOf(captureWindow(id)));
      return;
    } catch {
      // not mapped
    }
  }
  console.log(`no window for ${name}`);
};

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

/** A repository with a submodule, three stashes, thirty tags and a branch that conflicts with main on two files. */
function makeBusyRepo(): string {
  const remotes = mkdtempSync(join(tmpdir(), "pelmor-layout-"));
  const library = makeRepo("shared-library");
  const bare = join(remotes, "shared-library.git");
  execFileSync("git", ["clone", "-q", "--bare", library, bare]);
  const repo = makeRepo("layout-repo");
  git(repo, "config", "user.name", "Ada");
  git(repo, "config", "user.email", "ada@example.com");
  git(repo, "-c", "protocol.file.allow=always", "submodule", "add", "-q", bare, "vendor/shared-library");
  const deep = join(repo, "docs", "guides", "getting-started");
  mkdirSync(deep, { recursive: true });
  writeFileSync(join(deep, "installation-on-every-platform.md"), "base\n");
  git(repo, "add", ".");
  git(repo, "commit", "-qm", "add the library and the guide");
  for (let i = 1; i <= 30; i += 1) git(repo, "tag", `release-2026.${String(i).padStart(2, "0")}.0`);
  const messages = ["quick fix", "work in progress on the settings page layout before the review", "spike"];
  for (const message of messages) {
    writeFileSync(join(repo, "README.md"), `${message}\n`);
    git(repo, "stash", "push", "-q", "-m", message);
  }
  git(repo, "checkout", "-q", "-b", "topic");
  writeFileSync(join(repo, "README.md"), "theirs\n");
  writeFileSync(join(deep, "installation-on-every-platform.md"), "theirs\n");
  git(repo, "commit", "-qam", "topic change");
  git(repo, "checkout", "-q", "main");
  writeFileSync(join(repo, "README.md"), "ours\n");
  writeFileSync(join(deep, "installation-on-every-platform.md"), "ours\n");
  git(repo, "commit", "-qam", "main change");
  return repo;
}

// AI on and not configured: conflict rows carry their fifth button, "Configure AI", and the
// settings window its AI tab.
const prepareHome = (home: string) => {
  const config = join(home, ".config", "com.dovek.pelmor");
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, "config.toml"), "[extensions.ai]\nenabled = true\n");
};

/** What a window's states showed that a user cannot see whole or reach, state by state. */
class Findings {
  private readonly found: string[] = [];

  /** `title`: the X window's, where the page's own differs from it. */
  constructor(private readonly title?: string) {}

  /** Reads the window the session is on, and checks that the state shows what it is about. */
  async read(session: Session, state: string, needs: Record<string, number> = {}, title = this.title): Promise<void> {
    await shoot(session, state, title);
    const report = await readReach(session);
    for (const [kind, least] of Object.entries(needs)) {
      const shown = report.shown[kind] ?? 0;
      if (shown < least) this.found.push(`${state}: ${shown} of ${kind} in view, ${report.read[kind] ?? 0} read`);
    }
    this.found.push(...report.failures.map((f: ReachFailure) => `${state}: ${f.element}: ${f.problem}`));
  }

  assertNone(): void {
    assert.ok(this.found.length === 0, `${this.found.length} found:\n${this.found.join("\n")}`);
  }
}

const showSidebarTab = (session: Session, label: string) => clickButton(session, label, ".sidebar__tab");
const present = (session: Session, selector: string) =>
  session.execute<boolean>("return !!document.querySelector(arguments[0]);", selector);
const absent = async (session: Session, selector: string) => !(await present(session, selector));

describe("every control reachable in the main window with a repository", () => {
  let session: Session;
  let repo: string;
  before(async () => {
    repo = makeBusyRepo();
    const program = await launchProgram({ args: ["open", repo], prepareHome });
    programs.push(program);
    session = program.session;
    await session.waitFor("the workspace", () => present(session, ".app__pane--centre[data-file-count]"), 30_000);
    await dismissDiffToolNotice(session);
    await session.waitFor("the submodule row", async () => (await count(session, ".submodule-row")) === 1);
  });

  for (const look of looks) {
    it(`shows the sidebar's tabs, the submodule row and the dialogs whole, ${lookName(look)}`, async () => {
      const name = lookName(look);
      await applyLook(session, look.theme, look.scale);
      const findings = new Findings(`layout-repo - ${repo}`);
      await findings.read(session, `branches ${name}`, { ".submodule-row__path": 1, ".sidebar__name": 2 });
      await session.click(".app__left-pane-toggle");
      await session.waitFor("the sidebar hidden", () => present(session, ".app__left-divider--collapsed"));
      await findings.read(session, `sidebar hidden ${name}`, { control: 10 });
      await session.click(".app__left-divider--collapsed");
      await session.waitFor("the sidebar shown", () => present(session, ".sidebar__tabs"));
      await showSidebarTab(session, "Tags");
      await session.waitFor("the tags", async () => (await count(session, ".sidebar__tag")) > 10);
      await findings.read(session, `tags ${name}`, { ".sidebar__name": 15 });
      await showSidebarTab(session, "Stashes");
      await session.waitFor("the stashes", async () => (await count(session, ".sidebar__stash")) === 3);
      await findings.read(session, `stashes ${name}`, { ".sidebar__name": 3 });
      await showSidebarTab(session, "Branches");

      await invoke(session, "test_queue_menu_choices", { choices: ['Merge "topic" into main'] });
      await session.execute<void>(
        "document.querySelector('[data-branch=\"topic\"]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 40, clientY: 40 }));",
      );
      await session.waitFor("the merge dialog", () => present(session, ".merge-dialog"));
      await findings.read(session, `merge dialog ${name}`, { control: 5 });
      await clickButton(session, "Cancel", ".merge-dialog button");
      await session.waitFor("the merge dialog closed", () => absent(session, ".merge-dialog"));

      await clickButton(session, "Create Branch", ".sidebar__action");
      await session.waitFor("the create-branch dialog", () => present(session, ".create-branch-dialog__choice"));
      await findings.read(session, `create-branch dialog ${name}`, { control: 6 });
      await clickButton(session, "Cancel", ".create-branch-dialog button");
      await session.waitFor("the create-branch dialog closed", () => absent(session, ".create-branch-dialog"));
      findings.assertNone();
    });
  }

  it("keeps the sidebar's tabs on one line, each label whole, at every text scale", async () => {
    for (const scale of [0.9, 1, 1.1, 1.2, 1.3]) {
      await applyLook(session, "Light", scale);
      const tabs = await session.execute<{ top: number; cut: boolean }[]>(
        `return [...document.querySelectorAll(".sidebar__tab")].map((tab) => ({
           top: Math.round(tab.getBoundingClientRect().top), cut: tab.scrollWidth > tab.clientWidth + 1 }));`,
      );
      assert.equal(tabs.length, 4);
      assert.equal(new Set(tabs.map((tab) => tab.top)).size, 1, `at ${scale}`);
      assert.deepEqual(
        tabs.map((tab) => tab.cut),
        [false, false, false, false],
        `at ${scale}`,
      );
    }
  });

  it("merges topic from the dialog and stops on two conflicted files", async () => {
    await invoke(session, "test_queue_menu_choices", { choices: ['Merge "topic" into main'] });
    await session.execute<void>(
      "document.querySelector('[data-branch=\"topic\"]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 40, clientY: 40 }));",
    );
    await clickButton(session, "Merge", ".merge-dialog .dialog__primary");
    await session.waitFor(
      "the conflict rows",
      async () => (await count(session, ".staging__conflict-row")) === 2,
      30_000,
    );
    assert.equal(git(repo, "diff", "--name-only", "--diff-filter=U").trim().split("\n").length, 2);
  });

  for (const look of looks) {
    it(`shows the conflict rows whole beside their five buttons, ${lookName(look)}`, async () => {
      await applyLook(session, look.theme, look.scale);
      await session.waitFor("the conflict rows", async () => (await count(session, ".staging__conflict-row")) === 2);
      const findings = new Findings(`layout-repo - ${repo}`);
      await findings.read(session, `conflicts ${lookName(look)}`, { ".staging__conflict-path": 2 });
      assert.equal(await count(session, ".staging__conflict-row button"), 10);
      findings.assertNone();
    });
  }
});

const resultLogEntries = [
  { level: "success", message: 'Pushed "feature/a-branch-with-a-rather-long-name"', backend: "git-cli" },
  {
    level: "error",
    message: "Push failed: the remote end hung up unexpectedly",
    backend: "git-cli",
    details: "fatal: the remote end hung up unexpectedly\n".repeat(3),
  },
  { level: "info", message: "Already up to date", backend: "unknown" },
].map((entry, index) => ({
  id: `entry-${index}`,
  ts: "2026-12-18T05:00:00.000Z",
  details: null,
  repoPath: "/home/ada/projects/layout-repo",
  ...entry,
}));

describe("every control reachable in the windows without a repository", () => {
  let session: Session;
  before(async () => {
    const program = await launchProgram({ prepareHome });
    programs.push(program);
    session = program.session;
    await waitForMainWindow(session);
    await session.execute<void>(
      "localStorage.setItem('pelmor.resultLogEntries', arguments[0]);",
      JSON.stringify(resultLogEntries),
    );
  });

  const windows = [
    subWindows.settings,
    subWindows.cloneRepository,
    subWindows.about,
    subWindows.attributions,
    subWindows.resultLog,
  ];

  for (const look of looks) {
    it(`shows every window whole, ${lookName(look)}`, async () => {
      const name = lookName(look);
      const theme = look.theme.toLowerCase();
      await applyLook(session, look.theme, look.scale);
      const findings = new Findings();
      await session.waitFor("the empty state", () => present(session, ".app__empty-card"));
      await findings.read(session, `no repository ${name}`, { control: 3 });
      for (const window of windows) {
        assert.deepEqual(await invoke(session, "open_sub_window", window), { ok: true, value: null });
        await inWindow(session, window.label, async () => {
          // The pages take the theme and the text scale when they open.
          await session.waitFor(`${window.label} in the ${theme} theme`, () =>
            session.execute<boolean>(
              `const root = document.documentElement;
               if (document.readyState !== "complete") return false;
               // The attributions are a page of their own, without the page scripts.
               if (arguments[1] === "attributions") return true;
               return root.dataset.theme === arguments[0] && root.style.getPropertyValue("--text-scale") === arguments[2] &&
                 !!document.getElementById("root")?.firstElementChild;`,
              theme,
              window.label,
              String(look.scale),
            ),
          );
          if (window === subWindows.settings) {
            await session.waitFor("the settings loaded", () =>
              present(session, ".settings-window:not(.settings-window--loading)"),
            );
            const tabs = await count(session, ".settings-window__tab");
            assert.equal(tabs, 3);
            for (let index = 0; index < tabs; index += 1) {
              await session.execute<void>(
                "document.querySelectorAll('.settings-window__tab')[arguments[0]].click();",
                index,
              );
              await findings.read(session, `settings tab ${index + 1} ${name}`, { control: 3 }, window.title);
            }
          } else if (window === subWindows.resultLog) {
            await session.waitFor("the entries", async () => (await count(session, ".result-log__message")) >= 3);
            await findings.read(session, `result log ${name}`, { ".result-log__message": 3 });
          } else {
            await findings.read(session, `${window.label} ${name}`);
          }
        });
        await invoke(session, "plugin:window|close", { label: window.label });
        await session.waitFor(
          `${window.label} closed`,
          async () => (await invoke(session, "test_window_visible", { label: window.label })).value !== true,
        );
      }
      findings.assertNone();
    });
  }
});
