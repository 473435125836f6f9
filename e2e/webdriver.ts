// A small W3C WebDriver client over plain HTTP, and the launch of the real program through
// WebKitWebDriver.

import "./private-display.ts";

import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {}

// Polls `probe` until it gives a value, failing after `timeoutMs`.
export async function waitUntil<T>(
  what: string,
  probe: () => T | undefined | null | false | Promise<T | undefined | null | false>,
  timeoutMs = 30000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// The shown X windows of a process, by the process id the toolkit records on each.
export function shownWindowsOf(pid: number | undefined): string[] {
  if (pid === undefined) return [];
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" })
      .split("\n")
      .filter((line) => line.trim() !== "");
  } catch {
    return [];
  }
}

export class Session {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  private async request(method: string, path: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = (await response.json()) as { value: unknown };
    if (!response.ok) throw new WebDriverError(JSON.stringify(reply.value));
    return reply.value;
  }

  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.request("POST", "/execute/sync", { script, args }) as Promise<T>;
  }

  // The script's last argument is the callback that finishes it.
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.request("POST", "/execute/async", { script, args }) as Promise<T>;
  }

  navigate(url: string): Promise<unknown> {
    return this.request("POST", "/url", { url });
  }

  async url(): Promise<string> {
    return (await this.request("GET", "/url")) as string;
  }

  async title(): Promise<string> {
    return (await this.request("GET", "/title")) as string;
  }

  async windowRect(): Promise<{ width: number; height: number }> {
    return (await this.request("GET", "/window/rect")) as { width: number; height: number };
  }

  // Clicks the first element that matches the CSS selector, as a user would. An element not there
  // yet, or not yet laid out in a window that has just opened, is waited for, as a user would.
  async click(selector: string): Promise<void> {
    const deadline = Date.now() + 30000;
    for (;;) {
      try {
        const element = (await this.request("POST", "/element", { using: "css selector", value: selector })) as Record<
          string,
          string
        >;
        await this.request("POST", `/element/${Object.values(element)[0]}/click`, {});
        return;
      } catch (error) {
        const notReady =
          error instanceof WebDriverError &&
          /"error":"(no such element|element not interactable|stale element reference)"/.test(error.message);
        if (!notReady || Date.now() > deadline) throw error;
        await sleep(100);
      }
    }
  }

  // The current web view as the engine draws it: a PNG, in base64.
  async screenshot(): Promise<string> {
    return (await this.request("GET", "/screenshot")) as string;
  }

  async windowHandles(): Promise<string[]> {
    return (await this.request("GET", "/window/handles")) as string[];
  }

  async windowHandle(): Promise<string> {
    return (await this.request("GET", "/window")) as string;
  }

  switchToWindow(handle: string): Promise<unknown> {
    return this.request("POST", "/window", { handle });
  }

  setTimeouts(script: number): Promise<unknown> {
    return this.request("POST", "/timeouts", { script });
  }

  waitFor<T>(what: string, probe: () => Promise<T | undefined | null | false>, timeoutMs = 30000): Promise<T> {
    return waitUntil(what, () => probe().catch(() => undefined), timeoutMs);
  }

  async close(): Promise<void> {
    await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" }).catch(() => undefined);
  }
}

export interface Program {
  session: Session;
  // The program's home folder; its XDG data folder is .local/share inside it.
  home: string;
  // What the program and its driver wrote to their output streams, with LaunchOptions.captureOutput.
  output(): string;
  stop(): Promise<void>;
}

export interface LaunchOptions {
  // Arguments after the `--automation` the harness starts the program with.
  args?: string[];
  // The folder the program starts in.
  cwd?: string;
  // Variables set for the program on top of the harness's.
  env?: Record<string, string>;
  // Runs on the program's fresh home folder before the program starts.
  prepareHome?: (home: string) => void;
  // Keeps the program's standard output and error for Program.output instead of passing them on.
  captureOutput?: boolean;
}

// The processes `pid` started, as the process table lists them.
function childProcesses(pid: number | undefined): number[] {
  if (pid === undefined) return [];
  try {
    return execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" })
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map(Number);
  } catch {
    return [];
  }
}

// Every process whose environment names `home` as its home: the program and all it started, the web
// engine's helpers among them, however they were parented.
export function processesOfHome(home: string): number[] {
  const mark = Buffer.from(`\0HOME=${home}\0`);
  const found: number[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      const environment = Buffer.concat([Buffer.from("\0"), readFileSync(`/proc/${name}/environ`)]);
      if (environment.includes(mark)) found.push(Number(name));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// Side by side, two drivers can now and then give their programs the same inspector port: the later
// launch fails with "Address already in use", or its driver waits for a program that never answers
// it. A launch that fails so, or gives no session within the ceiling, is made again.
const launchAttempts = 3;
const sessionCeilingMs = 120_000;

async function startSession(
  binary: string,
  home: string,
  options: LaunchOptions,
  output: string[],
): Promise<{ driver: ChildProcess; base: string; sessionId: string }> {
  let failure = "";
  for (let attempt = 0; attempt < launchAttempts; attempt++) {
    const port = await freePort();
    const driver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
      stdio: options.captureOutput ? ["ignore", "pipe", "pipe"] : ["ignore", "inherit", "inherit"],
      cwd: options.cwd,
      env: {
        ...process.env,
        HOME: home,
        XDG_CONFIG_HOME: join(home, ".config"),
        XDG_DATA_HOME: join(home, ".local/share"),
        XDG_CACHE_HOME: join(home, ".cache"),
        GIT_CONFIG_NOSYSTEM: "1",
        ASAN_OPTIONS: "detect_leaks=0",
        ...options.env,
      },
    });
    driver.stdout?.on("data", (chunk: Buffer) => output.push(chunk.toString()));
    driver.stderr?.on("data", (chunk: Buffer) => output.push(chunk.toString()));
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 30000;
    const isUp = () =>
      fetch(`${base}/status`).then(
        (r) => r.ok,
        () => false,
      );
    let up = await isUp();
    while (!up && Date.now() <= deadline) {
      await sleep(100);
      up = await isUp();
    }
    let again = !up;
    if (up) {
      try {
        const created = await fetch(`${base}/session`, {
          method: "POST",
          headers: { "content-type": "application/json" },
          body: JSON.stringify({
            capabilities: {
              alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...(options.args ?? [])] } },
            },
          }),
          signal: AbortSignal.timeout(sessionCeilingMs),
        });
        const reply = (await created.json()) as { value: { sessionId?: string } };
        if (created.ok && reply.value.sessionId) return { driver, base, sessionId: reply.value.sessionId };
        failure = `could not start a session: ${JSON.stringify(reply.value)}`;
        again = failure.includes("Address already in use");
      } catch (error) {
        failure = `no session (a ceiling of ${sessionCeilingMs / 1000} s): ${String(error)}`;
        again = true;
      }
    } else {
      failure = "WebKitWebDriver did not start";
    }
    childProcesses(driver.pid).forEach(killProcess);
    driver.kill();
    if (!again) break;
  }
  throw new Error(failure);
}

function killProcess(pid: number): void {
  try {
    process.kill(pid, "SIGKILL");
  } catch {
    // already gone
  }
}

// Starts WebKitWebDriver and, through it, the program with an isolated home of its own.
export async function launchProgram(options: LaunchOptions = {}): Promise<Program> {
  const binary = process.env.PELMOR_BINARY;
  if (!binary) throw new Error("PELMOR_BINARY names the program under test");
  const home = mkdtempSync(join(tmpdir(), "pelmor-e2e-"));
  options.prepareHome?.(home);
  const output: string[] = [];
  const { driver, base, sessionId } = await startSession(binary, home, options, output);
  const session = new Session(base, sessionId);
  // Only a ceiling for a script that never answers: a loaded machine's slowest command is well within it.
  await session.setTimeouts(60_000);
  // Tests call commands through the page's shell, which exists once the page's own script has run.
  await session.waitFor("the page's shell", () =>
    session.execute<boolean>("return typeof window.pelmorShell === 'object';"),
  );
  return {
    session,
    home,
    output: () => output.join(""),
    async stop() {
      // The program the driver started shares this process's output streams; one left running
      // would keep the test runner waiting for them to close.
      const programs = childProcesses(driver.pid);
      await session.close().catch(() => undefined);
      programs.forEach(killProcess);
      driver.kill();
      // The web engine's helpers outlive the program and may go on writing their caches into the
      // home, so everything that runs with this home ends with it.
      processesOfHome(home).forEach(killProcess);
      rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}

// A script for Session.executeAsync that calls a command from inside the page, with the command's
// name and arguments as its two arguments, and answers {ok: true, value} or {ok: false, error}.
export const invokeScript = `
  const [cmd, args, done] = arguments;
  // A page just navigated to may not have run its shell module yet.
  const call = (tries) => {
    if (!window.pelmorShell && tries > 0) return setTimeout(() => call(tries - 1), 20);
    window.pelmorShell.invoke(cmd, args).then(
      (value) => done({ ok: true, value }),
      (error) => done({ ok: false, error }));
  };
  call(250);`;

// What invokeScript answers.
export type Reply = { ok: boolean; value?: unknown; error?: unknown };

// Calls a command from inside the page the session is on.
export const invoke = (session: Session, cmd: string, args: unknown = {}) =>
  session.executeAsync<Reply>(invokeScript, cmd, args);

// Whether the page of the window the session is on has laid itself out: loaded, its fonts in,
// a size of its own, and that size and the document's unchanged over two drawn frames (reading
// the sizes flushes any layout still pending). A window is measured only once it says so.
const laidOutScript = `
  const done = arguments[arguments.length - 1];
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const shape = () => {
    const root = document.documentElement;
    return [innerWidth, innerHeight, root.scrollWidth, root.scrollHeight, root.getBoundingClientRect().height].join(" ");
  };
  (async () => {
    if (document.readyState !== "complete") return done(false);
    await document.fonts.ready;
    const before = shape();
    await frame();
    await frame();
    done(innerWidth > 0 && innerHeight > 0 && document.fonts.status === "loaded" && shape() === before);
  })().catch(() => done(false));`;

/** Waits, with a generous ceiling, until the window the session is on has laid itself out. */
export const waitForLaidOut = (session: Session): Promise<true> =>
  session.waitFor(
    "the window laid out",
    async () => (await session.executeAsync<boolean>(laidOutScript)) || undefined,
    60000,
  );

// Waits until the main window is shown (the test builds' test_window_visible says so).
export async function waitForMainWindow(session: Session): Promise<void> {
  await session.waitFor(
    "the main window",
    async () => (await invoke(session, "test_window_visible", { label: "main" })).value === true,
  );
}

// The secondary windows as the pages open them, by label.
export const subWindows = {
  settings: {
    label: "settings",
    path: "settings.html",
    title: "Settings",
    width: 650,
    height: 640,
    resizable: false,
    showImmediately: false,
  },
  about: {
    label: "about",
    path: "about.html",
    title: "About Pelmor",
    width: 380,
    height: 420,
    resizable: false,
    showImmediately: false,
  },
  attributions: {
    label: "attributions",
    path: "ATTRIBUTIONS.html",
    title: "Third-Party Attributions",
    width: 900,
    height: 700,
    resizable: true,
    showImmediately: true,
  },
  resultLog: {
    label: "result-log",
    path: "result-log.html",
    title: "Result Log",
    width: 760,
    height: 460,
    resizable: true,
    showImmediately: false,
  },
  cloneRepository: {
    label: "clone-repository",
    path: "clone.html",
    title: "Clone Repository",
    width: 520,
    height: 640,
    resizable: false,
    showImmediately: false,
  },
};

// Runs `body` in the page of the window that has the label, then returns to the window it came from.
export async function inWindow<T>(session: Session, label: string, body: () => Promise<T>): Promise<T> {
  const start = await session.windowHandle();
  const handle = await session.waitFor(`the web view of ${label}`, async () => {
    for (const candidate of await session.windowHandles()) {
      await session.switchToWindow(candidate);
      const found = await session.execute<string | null>(
        "return document.readyState === 'complete' && window.__PELMOR_WINDOW__ ? window.__PELMOR_WINDOW__.label : null;",
      );
      if (found === label) return candidate;
    }
    return undefined;
  });
  try {
    await session.switchToWindow(handle);
    return await body();
  } finally {
    await session.switchToWindow(start);
  }
}

// Starts the program with installRecordingBrowser in its home; `opened` is the file the browser
// writes to.
export async function launchWithRecordingBrowser(): Promise<{ program: Program; opened: string }> {
  let opened = "";
  const program = await launchProgram({
    prepareHome(home) {
      opened = installRecordingBrowser(home);
    },
  });
  return { program, opened };
}

// Makes the desktop's default web browser of the home (or, given other types, the default handler
// of those) a script that writes each address it is asked to open as one line of the file it
// returns. For LaunchOptions.prepareHome.
export function installRecordingBrowser(
  home: string,
  mimeTypes: string[] = ["x-scheme-handler/http", "x-scheme-handler/https"],
): string {
  const opened = join(home, "opened.txt");
  const browser = join(home, "browser.sh");
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(browser, 0o755);
  const applications = join(home, ".local", "share", "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${browser} %u\n` +
      `MimeType=${mimeTypes.map((type) => `${type};`).join("")}\n`,
  );
  mkdirSync(join(home, ".config"), { recursive: true });
  writeFileSync(
    join(home, ".config", "mimeapps.list"),
    `[Default Applications]\n${mimeTypes.map((type) => `${type}=e2e-browser.desktop\n`).join("")}`,
  );
  return opened;
}
