// What the main-window tests share: temporary repositories made with the real git, the page's
// command calls, scripted dialog answers and the X window of the main window.

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { invoke, launchProgram, type Program, type Session } from "./webdriver.ts";

export function git(repo: string, ...args: string[]): string {
  return execFileSync("git", ["-C", repo, ...args], {
    encoding: "utf8",
    env: {
      ...process.env,
      GIT_CONFIG_NOSYSTEM: "1",
      GIT_AUTHOR_NAME: "Ada",
      GIT_AUTHOR_EMAIL: "ada@example.com",
      GIT_COMMITTER_NAME: "Ada",
      GIT_COMMITTER_EMAIL: "ada@example.com",
    },
  });
}

// The folders made below, removed when the test file's process ends.
const madeFolders: string[] = [];
process.on("exit", () => {
  for (const folder of madeFolders) rmSync(folder, { recursive: true, force: true });
});
function madeFolder(): string {
  const folder = mkdtempSync(join(tmpdir(), "pelmor-main-"));
  madeFolders.push(folder);
  return folder;
}

/** A repository with one commit of README.md, in a folder whose name is `name`. */
export function makeRepo(name = "sample-repo"): string {
  const repo = join(madeFolder(), name);
  execFileSync("git", ["init", "-q", "-b", "main", repo]);
  writeFileSync(join(repo, "README.md"), "hello\n");
  git(repo, "add", "README.md");
  git(repo, "commit", "-q", "-m", "first");
  return repo;
}

export function makeFolder(name = "plain-folder"): string {
  const folder = join(madeFolder(), name);
  execFileSync("mkdir", ["-p", folder]);
  return folder;
}

/** The answers the next native dialogs give instead of showing themselves. */
export const queueDialogAnswers = (session: Session, ...answers: unknown[]) =>
  invoke(session, "test_queue_dialog_answers", { answers });

// Records the native dialogs the page asks for, by watching the messages it posts.
export const recordDialogs = (session: Session) =>
  session.execute<void>(`
    if (window.__dialogs) return;
    window.__dialogs = [];
    const namespace = window.webkit.messageHandlers;
    const handler = namespace.ipc;
    const recording = { postMessage(message) {
      if (message.cmd === "plugin:dialog|message") window.__dialogs.push(JSON.parse(message.payload));
      return handler.postMessage(message);
    } };
    Object.defineProperty(namespace, "ipc", { value: recording, configurable: true });
    window.__recordingNamespace = namespace;
  `);

/** The native dialogs recorded since `recordDialogs`, as the page asked for them. */
export const recordedDialogs = (session: Session) =>
  session.execute<{ message: string; title: string | null }[]>("return window.__dialogs || [];");

/** Closes the notice about a missing diff tool, which a repository without one shows once. */
export const dismissDiffToolNotice = (session: Session) =>
  session
    .waitFor(
      "the diff tool notice",
      () =>
        session.execute<boolean>(
          "const b = [...document.querySelectorAll('.no-diff-tool-dialog button')].find((x) => x.textContent === 'Got it'); if (b) b.click(); return !!b;",
        ),
      3000,
    )
    .catch(() => undefined);

/** Switches the centre to the Log tab. */
export const openLogTab = (session: Session) =>
  session.waitFor("the Log tab", () =>
    session.execute<boolean>(
      "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Log'); if (b) b.click(); return !!b;",
    ),
  );

/** Turns the Log's graph on, if it is off, and waits until its lines are drawn. */
export const showLogGraph = (session: Session) =>
  session.waitFor("the graph", () =>
    session.execute<boolean>(
      `if (document.querySelector(".log-view__graph-lines")) return true;
       document.querySelector(".log-toolbar__graph[aria-pressed='false']")?.click();
       return false;`,
    ),
  );

export const text = (session: Session, selector: string) =>
  session.execute<string | null>(
    "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
    selector,
  );

/** The number of changed files the workspace's centre pane shows, or null before the first status. */
export const centreFileCount = (session: Session) =>
  session.execute<string | null>("return document.querySelector('.app__pane--centre')?.dataset.fileCount ?? null;");

export const count = (session: Session, selector: string) =>
  session.execute<number>("return document.querySelectorAll(arguments[0]).length;", selector);

/**
 * Counts the page's calls of each command from now on, by watching the messages it posts. The
 * engine makes a new namespace object whenever the old one was collected, which would drop the
 * counting handler, so the page keeps a reference to the one that carries it.
 */
export const countCommands = (session: Session) =>
  session.execute<void>(`
    if (window.__commandCounts) return;
    window.__commandCounts = {};
    const namespace = window.webkit.messageHandlers;
    const handler = namespace.ipc;
    const counting = { postMessage(message) {
      window.__commandCounts[message.cmd] = (window.__commandCounts[message.cmd] || 0) + 1;
      return handler.postMessage(message);
    } };
    Object.defineProperty(namespace, "ipc", { value: counting, configurable: true });
    window.__countingNamespace = namespace;
  `);

export const commandCount = (session: Session, cmd: string) =>
  session.execute<number>("return (window.__commandCounts || {})[arguments[0]] || 0;", cmd);

/** The X windows whose title is exactly `title`. */
export function xWindowsTitled(title: string): string[] {
  try {
    return execFileSync("xdotool", ["search", "--name", `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`], {
      encoding: "utf8",
    })
      .split("\n")
      .filter((line) => line.trim() !== "");
  } catch {
    return [];
  }
}

export const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" });

/**
 * Waits until the web engine has written `text` to the local storage files in the program's home:
 * it keeps local storage in memory first and writes it out a moment later.
 */
export async function waitForStoredText(session: Session, home: string, text: string): Promise<void> {
  const needles = [Buffer.from(text, "utf16le"), Buffer.from(text, "utf8")];
  const data = join(home, ".local", "share");
  await session.waitFor(`"${text}" in the local storage files`, async () =>
    readdirSync(data, { recursive: true, encoding: "utf8" }).some((file) => {
      try {
        const content = readFileSync(join(data, file));
        return needles.some((needle) => content.includes(needle));
      } catch {
        return false; // a folder, or gone meanwhile
      }
    }),
  );
}

/**
 * A round trip through the page and the back end: whatever the page had already set going (a
 * command posted, a reply's follow-up) has reached the back end or the page by the time it ends.
 */
export const roundTrip = async (session: Session): Promise<void> => {
  const reply = await invoke(session, "test_echo", { value: "after" });
  if (!reply.ok) throw new Error(`test_echo failed: ${JSON.stringify(reply.error)}`);
};

/** Clicks the first enabled button under `selector` whose text is `label`, once there is one. */
export const clickButton = (session: Session, label: string, selector = "button") =>
  session.waitFor(`the button "${label}"`, () =>
    session.execute<boolean>(
      "const b = [...document.querySelectorAll(arguments[0])].find((x) => x.textContent.trim() === arguments[1] && !x.disabled); if (b) b.click(); return !!b;",
      selector,
      label,
    ),
  );

/**
 * Starts the program on `repo` (recorded in `programs` to be stopped), with a committer identity
 * in the repository, which the program's own Git needs without the test's variables; resolves
 * once the workspace shows its status.
 */
export async function openForActions(
  programs: Program[],
  repo: string,
  options: { backendMode?: string } = {},
): Promise<Session> {
  git(repo, "config", "user.name", "Ada");
  git(repo, "config", "user.email", "ada@example.com");
  const { backendMode } = options;
  const program = await launchProgram({
    args: ["open", repo],
    prepareHome: backendMode
      ? (home) => {
          const config = join(home, ".config", "com.dovek.pelmor");
          mkdirSync(config, { recursive: true });
          writeFileSync(join(config, "config.toml"), `backendMode = "${backendMode}"\n`);
        }
      : undefined,
  });
  programs.push(program);
  const { session } = program;
  await session.waitFor("the workspace", () =>
    session.execute<boolean>("return !!document.querySelector('.app__pane--centre[data-file-count]');"),
  );
  await dismissDiffToolNotice(session);
  return session;
}
