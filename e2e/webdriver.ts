// A small W3C WebDriver client over plain HTTP, and the launch of the real program through
// WebKitWebDriver.

import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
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

  setTimeouts(script: number): Promise<unknown> {
    return this.request("POST", "/timeouts", { script });
  }

  async waitFor<T>(what: string, probe: () => Promise<T | undefined | null | false>, timeoutMs = 15000): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await probe().catch(() => undefined);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(100);
    }
  }

  async close(): Promise<void> {
    await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" }).catch(() => undefined);
  }
}

export interface Program {
  session: Session;
  stop(): Promise<void>;
}

export interface LaunchOptions {
  // Arguments after the `--automation` the harness starts the program with.
  args?: string[];
  // The folder the program starts in.
  cwd?: string;
}

// Starts WebKitWebDriver and, through it, the program with an isolated home of its own.
export async function launchProgram(options: LaunchOptions = {}): Promise<Program> {
  const binary = process.env.PELMOR_BINARY;
  if (!binary) throw new Error("PELMOR_BINARY names the program under test");
  const home = mkdtempSync(join(tmpdir(), "pelmor-e2e-"));
  const port = await freePort();
  const driver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio: ["ignore", "inherit", "inherit"],
    cwd: options.cwd,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      GIT_CONFIG_NOSYSTEM: "1",
      ASAN_OPTIONS: "detect_leaks=0",
    },
  });
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 15000;
  while (!(await fetch(`${base}/status`).then((r) => r.ok).catch(() => false))) {
    if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start");
    await sleep(100);
  }
  const created = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...(options.args ?? [])] } } },
    }),
  });
  const reply = (await created.json()) as { value: { sessionId?: string } };
  if (!created.ok || !reply.value.sessionId) {
    driver.kill();
    throw new Error(`could not start a session: ${JSON.stringify(reply.value)}`);
  }
  const session = new Session(base, reply.value.sessionId);
  await session.setTimeouts(20000);
  return {
    session,
    async stop() {
      await session.close();
      driver.kill();
      rmSync(home, { recursive: true, force: true });
    },
  };
}
