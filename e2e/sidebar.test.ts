// The sidebar's operations in the real program: switching with local changes stashes them first
// and names the stash, which the Stashes tab then pops; an unmerged branch is deleted only by
// Force Delete, chosen from its native menu.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";

import { count, dismissDiffToolNotice, git, makeRepo, queueDialogAnswers } from "./main-window-fixture.ts";
import { invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

const programs: Program[] = [];
after(async () => {
  for (const program of programs) await program.stop();
});

const toastText = (session: Session) =>
  session.execute<string | null>(
    "return document.querySelector('.toast--visible .toast__message')?.textContent ?? null;",
  );

const waitToast = (session: Session, pattern: RegExp) =>
  session.waitFor(`a toast like ${pattern}`, async () => pattern.test((await toastText(session)) ?? ""), 60_000);

const clickButton = (session: Session, text: string, selector = "button") =>
  session.waitFor(`the button "${text}"`, () =>
    session.execute<boolean>(
      "const b = [...document.querySelectorAll(arguments[0])].find((x) => x.textContent.trim() === arguments[1] && !x.disabled); if (b) b.click(); return !!b;",
      selector,
      text,
    ),
  );

describe("the sidebar", () => {
  it("stashes before a switch, pops the stash, and force-deletes an unmerged branch from its menu", async () => {
    const repo = makeRepo();
    git(repo, "checkout", "-q", "-b", "topic");
    writeFileSync(join(repo, "topic.txt"), "topic\n");
    git(repo, "add", "topic.txt");
    git(repo, "commit", "-q", "-m", "topic work");
    git(repo, "checkout", "-q", "main");
    writeFileSync(join(repo, "README.md"), "local change\n");
    const program = await launchProgram({ args: ["open", repo] });
    programs.push(program);
    const { session } = program;
    await session.waitFor("the branches", async () => (await count(session, ".sidebar__branch")) === 2, 30_000);
    await dismissDiffToolNotice(session);

    await queueDialogAnswers(session, "Stash and Switch");
    await clickButton(session, "Switch");
    await session
      .waitFor(
        "a toast",
        async () => (await toastText(session)) !== null && !(await toastText(session))?.startsWith("Opened"),
        60_000,
      )
      .catch(() => undefined);
    await waitToast(session, /\(saved changes as stash@\{0\}\)$/);
    assert.equal(git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim(), "topic");
    assert.match(git(repo, "stash", "list"), /^stash@\{0\}/);

    // Nothing is left to stash now: the switch back asks nothing.
    await session.execute<void>("document.querySelector('[data-branch=\"main\"] .sidebar__switch').click();");
    await session.waitFor(
      "main checked out",
      async () => git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim() === "main",
    );
    await clickButton(session, "Stashes");
    await clickButton(session, "Pop");
    await session.waitFor("the popped stash", async () => git(repo, "stash", "list").trim() === "");
    assert.equal(git(repo, "diff", "--name-only").trim(), "README.md");

    await clickButton(session, "Branches");
    await invoke(session, "test_queue_menu_choices", { choices: ['Delete "topic"'] });
    await queueDialogAnswers(session, "Delete");
    await session.execute<void>(
      "document.querySelector('[data-branch=\"topic\"]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true }));",
    );
    await waitToast(session, /^Branch is not fully merged locally\./);
    await invoke(session, "test_queue_menu_choices", { choices: ['Force Delete "topic"'] });
    await queueDialogAnswers(session, "Force Delete");
    await session.execute<void>(
      "document.querySelector('[data-branch=\"topic\"]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true }));",
    );
    await session.waitFor("the deleted branch", async () => (await count(session, ".sidebar__branch")) === 1);
    assert.equal(git(repo, "branch", "--list", "topic").trim(), "");
  });
});
