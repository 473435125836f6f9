// The clone window as a user meets it: clones of bare repositories on disk by file:// URL, a clone
// that never gets an answer and is cancelled, local copies with their confirmations, options from
// the command line and from a second instance, and requests that must not make git run anything.

import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer, type Server, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { git, makeRepo, queueDialogAnswers, recordDialogs, text, xWindowsTitled } from "./main-window-fixture.ts";
import { captureXWindow, shoot } from "./screenshots.ts";
import { pressKeys } from "./user-input.ts";
import {
  inWindow,
  invoke,
  launchProgram,
  type Program,
  type Session,
  waitForMainWindow,
  waitUntil,
} from "./webdriver.ts";

const label = "clone-repository";
const escapeKey = "\uE00C";

function bareRepository(name: string): string {
  const work = makeRepo(`${name}-work`);
  const bare = join(mkdtempSync(join(tmpdir(), "pelmor-bare-")), `${name}.git`);
  execFileSync("git", ["clone", "-q", "--bare", work, bare]);
  return bare;
}

const visible = async (session: Session, window: string) =>
  (await invoke(session, "test_window_visible", { label: window })).value === true;

async function openCloneWindow(session: Session, options: unknown = { operationMode: "clone", options: {} }) {
  assert.deepEqual(await invoke(session, "open_clone_window", { options }), { ok: true, value: null });
  await session.waitFor("the clone window", () => visible(session, label));
}

const value = (session: Session, selector: string) =>
  session.execute<string | null>("return document.querySelector(arguments[0])?.value ?? null;", selector);
const exists = (session: Session, selector: string) =>
  session.execute<boolean>("return document.querySelector(arguments[0]) !== null;", selector);
const progressLines = (session: Session) =>
  session.execute<string[]>(
    "return [...document.querySelectorAll('.clone-window__progress-line')].map((line) => line.textContent);",
  );
const status = (session: Session) => text(session, ".clone-window__status");
const fill = (session: Session, selector: string, text: string) =>
  session.execute<void>(
    `const field = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, arguments[1]);
     field.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    text,
  );
const clickButton = (session: Session, label: string) =>
  session.execute<void>(
    `const found = [...document.querySelectorAll("button")].find((b) => b.textContent === arguments[0]);
     if (!found) throw new Error("no button " + arguments[0]);
     found.click();`,
    label,
  );
const clickPrimary = (session: Session) =>
  session.execute<void>("document.querySelector('.clone-window__primary').click();");
const stored = (session: Session, key: string) =>
  session.execute<string | null>("return localStorage.getItem(arguments[0]);", key);
const logEntries = async (session: Session) =>
  JSON.parse((await stored(session, "pelmor.resultLogEntries")) ?? "[]") as Record<string, unknown>[];
const firstLogEntry = async (session: Session) => (await logEntries(session))[0];
// The main window logs the opening of the repository it was handed after the clone window's entry.
const entryOf = async (session: Session, message: string) =>
  (await logEntries(session)).find((entry) => entry.message === message);
// Presses Escape in the idle clone window and waits for the window to close. The page counts the
// presses it sees: now and then the driver delivers a key's release without its press, and a press
// the page never saw is made again. One it saw must close the window. The window closes while the
// key action is still being answered, so that action's failure says nothing.
async function escapeToClose(session: Session, what: string) {
  await inWindow(session, label, async () => {
    await session.execute(
      `window.__escapes = 0;
       window.addEventListener("keydown", (event) => { if (event.key === "Escape") window.__escapes += 1; }, true);`,
    );
    await waitUntil(what, async () => {
      const seen = await session.execute<number>("return window.__escapes;").catch(() => null);
      if (seen === null) return true;
      if (seen === 0) await pressKeys(session, escapeKey).catch(() => undefined);
      return false;
    });
  });
  await session.waitFor(what, async () => !(await visible(session, label)));
}

const dialogTitles = (session: Session) =>
  session.execute<string[]>("return (window.__dialogs || []).map((dialog) => dialog.title);");

async function setLocalCopy(session: Session, enabled: boolean) {
  const reply = await invoke(session, "set_enable_local_copy", { enableLocalCopy: enabled });
  assert.equal(reply.ok, true);
  // What the settings window announces after its Save.
  assert.equal(
    (await invoke(session, "plugin:event|emit", { event: "settings-updated", payload: reply.value })).ok,
    true,
  );
}

describe("the clone window", () => {
  let program: Program;
  let configHome: string;
  let workFolder: string;
  let bare: string;
  let server: Server;
  const sockets: Socket[] = [];

  before(async () => {
    configHome = mkdtempSync(join(tmpdir(), "pelmor-clone-config-"));
    workFolder = mkdtempSync(join(tmpdir(), "pelmor-clone-cwd-"));
    bare = bareRepository("project");
    program = await launchProgram({ cwd: workFolder, env: { XDG_CONFIG_HOME: configHome } });
    await waitForMainWindow(program.session);
    // An HTTP peer that accepts and never answers: a clone of it runs until it is cancelled.
    server = createServer((socket) => sockets.push(socket));
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  });
  after(async () => {
    sockets.forEach((socket) => socket.destroy());
    server?.close();
    await program?.stop();
    rmSync(configHome, { recursive: true, force: true });
  });

  it("starts at the default folder, derives the destination, clones and hands the repository over", async () => {
    const { session } = program;
    await openCloneWindow(session);
    const base = join(program.home, "PelmorProjects");
    await inWindow(session, label, async () => {
      await session.waitFor("the base folder", async () => (await value(session, "#clone-destination")) === base);
      assert.equal(await exists(session, "[role=tablist]"), false);
      await fill(session, "#clone-url", "git@host:team/project.git");
      assert.equal(await value(session, "#clone-destination"), join(base, "project"));
      await fill(session, "#clone-url", "-x");
      assert.equal(await text(session, ".clone-window__error"), "Repository URL cannot start with '-'");
      assert.equal(await session.execute("return document.querySelector('.clone-window__primary').disabled;"), true);
      await fill(session, "#clone-url", `file://${bare}`);
      await clickPrimary(session);
    });
    await session.waitFor("the clone window to close", async () => !(await visible(session, label)), 30000);
    await session.waitFor(
      "the new repository",
      async () => (await text(session, ".titlebar__repo-name"))?.trim() === "project",
    );
    assert.ok(existsSync(join(base, "project", "README.md")));
    assert.equal(await stored(session, "pelmor.cloneBaseDir"), base);
    assert.deepEqual(
      { ...(await entryOf(session, `Cloned repository to ${join(base, "project")}`)), id: undefined, ts: undefined },
      {
        id: undefined,
        ts: undefined,
        level: "success",
        message: `Cloned repository to ${join(base, "project")}`,
        details: null,
        backend: "git-cli",
        repoPath: join(base, "project"),
      },
    );
  });

  it("fails with an entry where the derived folder exists, and cancels a clone without one", async () => {
    const { session } = program;
    const parent = mkdtempSync(join(tmpdir(), "pelmor-clone-taken-"));
    mkdirSync(join(parent, "project"));
    await openCloneWindow(session, {
      operationMode: "clone",
      options: { repoUrl: `file://${bare}`, destination: parent },
    });
    await inWindow(session, label, async () => {
      await session.waitFor("the options", async () => (await value(session, "#clone-destination")) === parent);
      await clickPrimary(session);
      await session.waitFor("the failure", async () => (await status(session))?.startsWith("Clone failed: "));
      const failure = (await status(session)) ?? "";
      assert.match(failure, /already exists/);
      assert.equal(failure.split("Clone failed:").length, 2, `"Clone failed:" more than once in ${failure}`);
      const entry = await firstLogEntry(session);
      assert.deepEqual([entry.level, entry.message], ["error", failure]);

      const { port } = server.address() as { port: number };
      await fill(session, "#clone-url", `http://127.0.0.1:${port}/stalled.git`);
      await fill(session, "#clone-destination", join(parent, "stalled"));
      await clickPrimary(session);
      await session.waitFor("git's first line", async () =>
        (await progressLines(session)).some((line) => line.startsWith("Cloning into")),
      );
      await pressKeys(session, escapeKey);
      assert.equal(await visible(session, label), true, "Escape closed the window during a clone");
      await clickButton(session, "Cancel");
      await session.waitFor("the cancel", async () => (await status(session)) === "Clone cancelled.");
      assert.match(String((await firstLogEntry(session)).message), /^Clone failed: /);
      assert.equal(existsSync(join(parent, "stalled")), false);
    });
    await escapeToClose(session, "Escape to close the idle window");
  });

  it("tells a clone that fails after its progress by git's error lines, the rest kept in the log", async () => {
    const { session } = program;
    // A remote missing one of its objects: git counts and compresses before it finds out.
    const work = makeRepo("broken-source");
    for (let index = 0; index < 30; index += 1) writeFileSync(join(work, `f${index}.txt`), `${index}\n`);
    git(work, "add", ".");
    git(work, "commit", "-q", "-m", "thirty files");
    const broken = join(mkdtempSync(join(tmpdir(), "pelmor-bare-")), "broken.git");
    // A local clone links the loose objects, so one can be taken away from the copy alone.
    execFileSync("git", ["clone", "-q", "--bare", work, broken]);
    const blob = execFileSync("git", ["-C", broken, "rev-parse", "main:f7.txt"], { encoding: "utf8" }).trim();
    rmSync(join(broken, "objects", blob.slice(0, 2), blob.slice(2)));
    const parent = mkdtempSync(join(tmpdir(), "pelmor-clone-broken-"));
    await openCloneWindow(session, {
      operationMode: "clone",
      options: { repoUrl: `file://${broken}`, destination: join(parent, "broken") },
    });
    await inWindow(session, label, async () => {
      await session.waitFor(
        "the options",
        async () => (await value(session, "#clone-destination")) === join(parent, "broken"),
      );
      await clickPrimary(session);
      await session.waitFor("the failure", async () => (await status(session))?.startsWith("Clone failed: "), 30000);
      const failure = (await status(session)) ?? "";
      const lines = failure.slice("Clone failed: ".length).split("\n");
      assert.ok(lines.length > 0 && lines.every((line) => /^(remote: )?(fatal|error):/.test(line)), failure);
      assert.ok(lines.includes("fatal: early EOF"), failure);
      const entry = await firstLogEntry(session);
      assert.equal(entry.message, failure);
      // All that git wrote, progress and all, is in the entry's details.
      assert.match(String(entry.details), /Counting objects: +\d+%/);
      assert.match(String(entry.details), /fatal: early EOF/);
    });
    // The clone window follows the look the main window sets; the picture is of its X window.
    const [cloneWindow] = xWindowsTitled("Clone Repository");
    await shoot(session, "clone-failed-after-progress", (file) => captureXWindow(cloneWindow, file));
    await escapeToClose(session, "the idle window closed");
  });

  it("runs nothing that a URL or destination names", async () => {
    const { session } = program;
    const marker = join(workFolder, "x");
    await openCloneWindow(session);
    const replies = await inWindow(session, label, () =>
      session.executeAsync<unknown[]>(
        `const [requests, done] = arguments;
         const shell = window.pelmorShell;
         const run = (request) => shell.invoke("clone_repo", { request, onProgress: new shell.Channel() })
           .then(() => "ok", (error) => String(error));
         requests.reduce((chain, request) => chain.then((all) => run(request).then((reply) => [...all, reply])),
           Promise.resolve([])).then(done);`,
        [
          { repoUrl: `file://${bare}`, destination: "--upload-pack=touch x" },
          { repoUrl: "ext::sh -c touch% x", destination: join(workFolder, "ext") },
          { repoUrl: "--upload-pack=touch x", destination: join(workFolder, "dash") },
        ],
      ),
    );
    assert.equal(replies[0], "ok");
    assert.ok(existsSync(join(workFolder, "--upload-pack=touch x", "README.md")));
    assert.notEqual(replies[1], "ok");
    assert.notEqual(replies[2], "ok");
    assert.equal(existsSync(marker), false);
    assert.deepEqual(readdirSync(workFolder), ["--upload-pack=touch x"]);
    await escapeToClose(session, "the window to close");
  });

  it("makes local copies only while Local Copy is on, asking before it overlays or deletes", async () => {
    const { session } = program;
    const source = makeRepo("copied");
    writeFileSync(join(source, ".gitignore"), "*.log\n");
    git(source, "add", ".gitignore");
    git(source, "commit", "-q", "-m", "ignore logs");
    writeFileSync(join(source, "notes.txt"), "untracked\n");
    writeFileSync(join(source, "debug.log"), "ignored\n");
    const occupied = mkdtempSync(join(tmpdir(), "pelmor-copy-into-"));
    writeFileSync(join(occupied, "keep.txt"), "mine\n");
    const fresh = join(mkdtempSync(join(tmpdir(), "pelmor-copy-fresh-")), "copied");

    await openCloneWindow(session);
    await setLocalCopy(session, true);
    await inWindow(session, label, async () => {
      await session.waitFor("the mode tabs", () => exists(session, "[role=tablist]"));
      await recordDialogs(session);
      await clickButton(session, "Local Copy");
      await fill(session, "#clone-source", source);
      await fill(session, "#clone-destination", occupied);
      await queueDialogAnswers(session, "Cancel", "Cancel");
      await clickPrimary(session);
      await session.waitFor("the overlay question", async () => (await dialogTitles(session)).length === 1);
      await clickButton(session, "Delete existing files");
      await clickPrimary(session);
      await session.waitFor("the deletion question", async () => (await dialogTitles(session)).length === 2);
      assert.deepEqual(await dialogTitles(session), ["Overlay Existing Directory", "Delete Existing Files"]);
      assert.deepEqual(readdirSync(occupied), ["keep.txt"]);

      // The question names what was typed: a link there is refused, and the folder it points to stays.
      const link = join(mkdtempSync(join(tmpdir(), "pelmor-copy-link-")), "link");
      symlinkSync(occupied, link);
      await fill(session, "#clone-destination", link);
      await queueDialogAnswers(session, "Delete existing files");
      await clickPrimary(session);
      await session.waitFor("the refusal of the link", async () => (await status(session))?.includes("cannot be used"));
      assert.equal(await status(session), `The destination ${link} cannot be used.`);
      const refusal = await firstLogEntry(session);
      assert.equal(refusal?.level, "error");
      assert.equal(refusal?.details, `The destination is a symbolic link to ${occupied}; choose the folder itself`);
      assert.deepEqual(readdirSync(occupied), ["keep.txt"]);
      await fill(session, "#clone-destination", occupied);

      await clickButton(session, "Complete repository");
      assert.deepEqual(
        await session.execute(
          "return [...document.querySelectorAll('.clone-window__row--inactive button')].map((b) => [b.textContent, b.disabled, b.getAttribute('aria-pressed')]);",
        ),
        [
          ["Drop on top", true, "true"],
          ["Delete existing files", true, "false"],
        ],
      );
      // A complete copy refuses a folder that is already there, and the window stays with the reason.
      await clickPrimary(session);
      await session.waitFor("the refusal", async () => (await status(session))?.includes("already exists"));
      assert.equal(
        await status(session),
        `The destination ${occupied} already exists. Choose a new folder for a complete repository copy.`,
      );

      await clickButton(session, "Files only");
      await clickButton(session, "Drop on top");
      await fill(session, "#clone-destination", fresh);
      await clickPrimary(session);
    });
    await session.waitFor("the copy to close the window", async () => !(await visible(session, label)), 30000);
    assert.deepEqual(readdirSync(fresh).sort(), [".git", ".gitignore", "README.md", "debug.log", "notes.txt"]);
    await session.waitFor("the copy", async () => (await text(session, ".titlebar__repo-name"))?.trim() === "copied");
    assert.equal((await entryOf(session, `Local Copy completed at ${fresh}.`))?.level, "success");

    await openCloneWindow(session);
    await inWindow(session, label, async () => {
      await session.waitFor("the mode tabs", () => exists(session, "[role=tablist]"));
      await clickButton(session, "Local Copy");
      await setLocalCopy(session, false);
      await session.waitFor("clone mode", () => exists(session, "#clone-url"));
      assert.equal(await exists(session, "[role=tablist]"), false);
      assert.equal(
        await status(session),
        "Local Copy is disabled. Enable it in Experimental settings to use this feature.",
      );
    });
  });

  it("takes options from the command line and from a second instance into the open window", async () => {
    const { session } = program;
    await openCloneWindow(session);
    const started = spawnSync(
      process.env.PELMOR_BINARY ?? "",
      ["--reuse-window", "clone", "file:///srv/from-cli.git"],
      {
        env: {
          ...process.env,
          HOME: mkdtempSync(join(tmpdir(), "pelmor-terminal-")),
          XDG_CONFIG_HOME: configHome,
          ASAN_OPTIONS: "detect_leaks=0",
        },
        timeout: 60_000,
      },
    );
    assert.equal(started.status, 0, String(started.stderr));
    await inWindow(session, label, () =>
      session.waitFor(
        "the command line's URL",
        async () => (await value(session, "#clone-url")) === "file:///srv/from-cli.git",
      ),
    );

    const other = await launchProgram({ env: { XDG_CONFIG_HOME: configHome } });
    try {
      await waitForMainWindow(other.session);
      // The title bar's Clone sends empty options: they put the typed destination back as the base
      // the URL derives from.
      await inWindow(session, label, () => fill(session, "#clone-destination", "/typed/base"));
      await other.session.execute<void>("document.querySelector('button[title=\"Clone a repository\"]').click();");
      await inWindow(session, label, () =>
        session.waitFor("the other instance's options", async () => {
          await fill(session, "#clone-url", "git@host:team/derived.git");
          return (await value(session, "#clone-destination")) === "/typed/base/derived";
        }),
      );
      assert.equal(xWindowsTitled("Clone Repository").length, 1);
      assert.equal(await visible(other.session, label), false);
    } finally {
      await other.stop();
    }
  });
});
