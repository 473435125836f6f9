// Start-up as a user meets it: the command line of the real binary, its output streams and exit
// statuses, the graphics line, and the start-up action the main window's page takes.

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { launchProgram, shownWindowsOf, waitUntil, type Program } from "./webdriver.ts";

const binary = process.env.PELMOR_BINARY ?? "";

// The environment of a user's session under the harness's X server, without the variables the
// graphics mode may set.
function sessionEnv(home: string, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config") };
  for (const name of [
    "PELMOR_GRAPHICS_MODE",
    "FLATPAK_ID",
    "GDK_BACKEND",
    "LIBGL_ALWAYS_SOFTWARE",
    "WEBKIT_DISABLE_DMABUF_RENDERER",
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WAYLAND_DISPLAY",
    "XDG_SESSION_TYPE",
  ]) {
    delete env[name];
  }
  return { ...env, ASAN_OPTIONS: "detect_leaks=0", ...extra };
}

function runToEnd(args: string[], home: string, extra: Record<string, string> = {}) {
  return spawnSync(binary, args, { env: sessionEnv(home, extra), encoding: "utf8", timeout: 60_000 });
}

// Starts the program as a desktop would, waits until it has passed its environment step and shown
// its window, and gives back what it wrote on standard error.
async function stderrOfARunningProgram(home: string, extra: Record<string, string>): Promise<string> {
  // A process group of its own, so that the web engine's helper processes, which share the
  // standard error pipe, end with it.
  const child = spawn(binary, [], {
    env: sessionEnv(home, extra),
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
  });
  let stderr = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk: string) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  await waitUntil("the program's window", () => shownWindowsOf(child.pid).length > 0 || child.exitCode !== null, 30000);
  assert.equal(child.exitCode, null, `the program ended early: ${stderr}`);
  process.kill(-(child.pid ?? 0), "SIGTERM");
  await exited;
  child.stderr.destroy();
  return stderr;
}

const graphicsLines = (stderr: string) => stderr.split("\n").filter((line) => line.startsWith("pelmor: graphics"));

describe("start-up", () => {
  let home: string;
  before(() => {
    home = mkdtempSync(join(tmpdir(), "pelmor-startup-"));
  });
  after(() => rmSync(home, { recursive: true, force: true }));

  it("prints help, version and completion scripts on standard output only, without a graphics line", () => {
    for (const args of [["--help"], ["--version"], ["completions", "bash"], ["clone", "--help"]]) {
      const result = runToEnd(args, home, { PELMOR_GRAPHICS_MODE: "safe" });
      assert.equal(result.status, 0, `${args}: ${result.stderr}`);
      assert.equal(result.stderr, "", `${args}`);
      assert.ok(result.stdout.length > 0, `${args}`);
    }
    assert.equal(runToEnd(["--version"], home).stdout, "pelmor 0.1.0\n");
    const help = runToEnd(["--help"], home).stdout;
    assert.ok(!help.includes("automation"));
    // Every entry of the listing says what it is for: none is a bare name.
    for (const entry of ["PATH", "open", "clone", "init", "completions"]) {
      assert.match(help, new RegExp(`^  ${entry} +\\S`, "m"), `${entry} without a description in\n${help}`);
    }
  });

  it("refuses a bad command line on standard error with status 2 before touching the environment", () => {
    for (const args of [["open"], ["--new-window", "--reuse-window"], ["completions", "elvish"], ["--bogus"]]) {
      const result = runToEnd(args, home, { PELMOR_GRAPHICS_MODE: "safe" });
      assert.equal(result.status, 2, `${args}`);
      assert.equal(result.stdout, "", `${args}`);
      assert.ok(result.stderr.length > 0 && !result.stderr.includes("graphics"), `${args}: ${result.stderr}`);
    }
    const copyChecks: [string[], string][] = [
      [["copy", "--start"], "error: SOURCE is required when --start is used\n"],
      [["copy", "s", "--start"], "error: DESTINATION is required when --start is used\n"],
      [["copy", "s", "d", "--start"], "error: --mode is required when --start is used\n"],
      [["copy", "s", "d", "--delete-existing"], "error: --delete-existing requires --mode files-only\n"],
    ];
    for (const [args, text] of copyChecks) {
      const result = runToEnd(args, home);
      assert.equal(result.status, 2);
      assert.equal(result.stderr, text);
    }
    // Outside the test harness's first position the automation flag is an argument like any other.
    assert.equal(runToEnd(["open", "r", "--automation"], home).status, 2);
  });

  it("completes the visible subcommands in a real bash from its own script", () => {
    const folder = mkdtempSync(join(tmpdir(), "pelmor-bash-"));
    const script = join(folder, "pelmor.bash");
    writeFileSync(script, runToEnd(["completions", "bash"], home).stdout);
    mkdirSync(join(folder, "empty"));
    const completed = spawnSync(
      "bash",
      [
        "--norc",
        "--noprofile",
        "-c",
        `source ${script}; COMP_WORDS=(pelmor ""); COMP_CWORD=1; _pelmor; printf '%s\\n' "\${COMPREPLY[@]}"`,
      ],
      { cwd: join(folder, "empty"), encoding: "utf8" },
    );
    rmSync(folder, { recursive: true, force: true });
    assert.deepEqual(completed.stdout.trim().split("\n").sort(), ["clone", "completions", "init", "open"]);
  });

  it("writes exactly one graphics line, none in a sandbox, the short one for native", async () => {
    const auto = graphicsLines(await stderrOfARunningProgram(home, {}));
    assert.equal(auto.length, 1);
    assert.match(
      auto[0],
      /^pelmor: graphics mode=auto renderer=(hardware|software) gtk_backend=default wayland=false x11_display=true appimage=false kde=(true|false) amd_graphics=(true|false) disable_dmabuf=true disable_compositing=true$/,
    );
    assert.deepEqual(graphicsLines(await stderrOfARunningProgram(home, { FLATPAK_ID: "" })), []);
    assert.deepEqual(graphicsLines(await stderrOfARunningProgram(home, { PELMOR_GRAPHICS_MODE: "NATIVE" })), [
      "pelmor: graphics mode=native renderer=hardware gtk_backend=default wayland=false",
    ]);
  });

  it("takes the graphics mode from config.toml", async () => {
    const config = join(home, ".config", "com.dovek.pelmor");
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "config.toml"), 'linuxGraphicsMode = "Safe"\n');
    writeFileSync(join(config, "config.json"), '{"linuxGraphicsMode":"Native"}');
    const lines = graphicsLines(await stderrOfARunningProgram(home, {}));
    rmSync(config, { recursive: true, force: true });
    assert.equal(lines.length, 1);
    assert.ok(lines[0].startsWith("pelmor: graphics mode=safe renderer=software gtk_backend=x11 "), lines[0]);
  });
});

// Calls a command from inside the page and answers {ok, value} or {ok: false, error}.
const invokeScript = `
  const [cmd, args, done] = arguments;
  window.pelmorShell.invoke(cmd, args).then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, error }));`;

describe("the start-up action", () => {
  let program: Program;
  let folder: string;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pelmor-init-"));
    program = await launchProgram({ args: ["init"], cwd: folder });
  });
  after(async () => {
    await program?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  const invoke = (cmd: string, args: unknown = {}) =>
    program.session.executeAsync<{ ok: boolean; value?: unknown; error?: unknown }>(invokeScript, cmd, args);

  // The main page takes the action as it starts, so the test sees what the page made of it.
  it("is handed to the main window's page once, which initialises the folder", async () => {
    await program.session.waitFor("the repository", async () => existsSync(join(folder, ".git", "HEAD")));
    assert.deepEqual(await invoke("get_startup_action"), { ok: true, value: null });
    assert.deepEqual(await invoke("take_pending_clone_window_options"), { ok: true, value: null });
  });

  it("shows the main window at its size once the page asked", async () => {
    await program.session.waitFor("the main window", async () => {
      const reply = await invoke("test_window_visible", { label: "main" });
      return reply.value === true;
    });
    const rect = await program.session.windowRect();
    assert.deepEqual([rect.width, rect.height], [1180, 700]);
  });

  it("tells the page its desktop", async () => {
    const reply = await invoke("detect_desktop_environment");
    assert.equal(reply.ok, true);
    assert.equal(typeof reply.value, "string");
  });
});

describe("a relative path on the command line", () => {
  let program: Program;
  let folder: string;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pelmor-open-"));
    program = await launchProgram({ args: ["--reuse-window", "init", "./a/../r"], cwd: folder });
  });
  after(async () => {
    await program?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  // Initialising the path as given makes "a" on the way to "r"; a resolved path would not.
  it("is made absolute without resolving . or ..", async () => {
    await program.session.waitFor("the repository", async () => existsSync(join(folder, "r", ".git", "HEAD")));
    assert.ok(statSync(join(folder, "a")).isDirectory(), "the path was resolved before it was used");
  });
});
