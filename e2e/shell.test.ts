// The shell as a user's program runs it: the real binary, its embedded pages, its IPC.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { launchProgram, type Program } from "./webdriver.ts";

// Calls a command from inside the page and answers {ok, value} or {ok: false, error}.
const invokeScript = `
  const [cmd, args, done] = arguments;
  window.pelmorShell.invoke(cmd, args).then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, error }));`;

describe("shell", () => {
  let program: Program;

  before(async () => {
    program = await launchProgram();
  });
  after(async () => {
    await program?.stop();
  });

  const invoke = (cmd: string, args: unknown = {}) =>
    program.session.executeAsync<{ ok: boolean; value?: unknown; error?: unknown }>(invokeScript, cmd, args);

  it("serves the main page from the embedded table with its content security policy", async () => {
    const { session } = program;
    assert.equal(await session.url(), "pelmor://localhost/index.html");
    assert.equal(await session.title(), "Pelmor");
    const policy = await session.executeAsync<string | null>(`
      const done = arguments[0];
      fetch(location.href).then((r) => done(r.headers.get("content-security-policy")), (e) => done(String(e)));`);
    assert.ok(policy?.startsWith("default-src 'self'; script-src 'self' 'sha256-"), `policy: ${policy}`);
    assert.match(policy ?? "", /style-src 'self' 'unsafe-inline' 'nonce-[A-Za-z0-9+/=]+'/);
    // The page's inline style ran under its nonce (the root keeps its background once the style sheet
    // has themed the body), and every response draws a nonce of its own.
    const page = await session.execute<{ nonce: string; background: string }>(`
      return { nonce: document.querySelector("style").nonce,
               background: getComputedStyle(document.documentElement).backgroundColor };`);
    assert.match(page.nonce, /^[A-Za-z0-9+/]{22}==$/);
    assert.ok(!policy?.includes(`'nonce-${page.nonce}'`), "a second response reused the nonce");
    assert.ok(["rgb(244, 246, 251)", "rgb(15, 17, 23)"].includes(page.background), page.background);
  });

  it("shows the main window once its page has rendered", async () => {
    const visible = await program.session.waitFor("the main window", async () => {
      const reply = await invoke("test_window_visible", { label: "main" });
      return reply.ok && reply.value === true;
    });
    assert.equal(visible, true);
  });

  it("refuses an unknown command with the shell's error text", async () => {
    assert.deepEqual(await invoke("no_such_command"), { ok: false, error: "Command no_such_command not found" });
    assert.deepEqual(await invoke("Show_Window", { label: "main" }), {
      ok: false,
      error: "Command Show_Window not found",
    });
  });

  it("reads a table command's arguments in either record form before its body exists", async () => {
    const missing =
      "invalid args `request` for command `get_repo_status`: command get_repo_status missing required key request";
    assert.deepEqual(await invoke("get_repo_status", { repoPath: "/r" }), { ok: false, error: missing });
    const objectForm = await invoke("get_repo_status", { request: { repoPath: "/r", extra: 1 } });
    assert.deepEqual(await invoke("get_repo_status", { request: ["/r"] }), objectForm);
    assert.deepEqual(await invoke("Get_repo_status", { request: ["/r"] }), {
      ok: false,
      error: "Command Get_repo_status not found",
    });
    assert.deepEqual(await invoke("get_repo_status ", {}), { ok: false, error: "Command get_repo_status  not found" });
    assert.deepEqual(await invoke("commit_changes", { request: ["/r", "m", false, false], onProgress: "oops" }), {
      ok: false,
      error: "invalid channel value `oops`, expected a string in the `__CHANNEL__:ID` format",
    });
  });

  // A message posted to the handler by hand, as no page of ours writes it: its promise still settles.
  it("refuses a message whose command name or arguments are not text on its error id", async () => {
    const settled = await program.session.executeAsync<[number, unknown][]>(`
      const done = arguments[0];
      const ipc = window.__PELMOR_IPC__;
      const seen = [];
      window.__PELMOR_IPC__ = { settle(id, value) { if (id >= 990000) seen.push([id, value]); else ipc.settle(id, value); },
                                event: ipc.event };
      const handler = window.webkit.messageHandlers.ipc;
      handler.postMessage({ cmd: 7, callback: 990001, error: 990002, payload: "{}" });
      handler.postMessage({ cmd: "test_echo", callback: 990003, error: 990004 });
      handler.postMessage({ cmd: "test_echo", callback: 990005, error: 990006, payload: { value: 1 } });
      const started = Date.now();
      const wait = () => {
        if (seen.length >= 3 || Date.now() - started > 20000) {
          window.__PELMOR_IPC__ = ipc;
          done(seen.sort((a, b) => a[0] - b[0]));
        } else setTimeout(wait, 50);
      };
      wait();`);
    assert.deepEqual(settled, [
      [990002, "invalid message: the command name is not text"],
      [990004, "invalid message for command `test_echo`: the arguments are not JSON text"],
      [990006, "invalid message for command `test_echo`: the arguments are not JSON text"],
    ]);
  });

  it("refuses a plug-in command that no window is granted", async () => {
    assert.deepEqual(await invoke("plugin:opener|reveal_item_in_dir", { path: "/" }), {
      ok: false,
      error: "Command plugin:opener|reveal_item_in_dir not allowed by ACL",
    });
  });

  it("answers asynchronous commands and argument refusals", async () => {
    assert.deepEqual(await invoke("test_echo", { value: { a: [1, "é"] } }), { ok: true, value: { a: [1, "é"] } });
    assert.deepEqual(await invoke("show_window", {}), {
      ok: false,
      error: "invalid args `label` for command `show_window`: command show_window missing required key label",
    });
    // A large argument of an asynchronous command (four texts, each the longest a page may send)
    // leaves the main thread free for a synchronous one.
    const [large, quick] = await program.session.executeAsync<[unknown, number]>(`
      const done = arguments[0];
      const started = performance.now();
      const texts = Array.from({ length: 4 }, () => "x".repeat(1 << 20));
      const large = window.pelmorShell.invoke("test_echo", { value: texts }).then((v) => v.join("").length);
      const quick = window.pelmorShell.invoke("show_window", { label: "main" }).then(() => performance.now() - started);
      Promise.all([large, quick]).then(done, (e) => done(["error", String(e)]));`);
    assert.equal(large, 4 << 20);
    assert.ok(typeof quick === "number", String(quick));
  });

  it("delivers a channel's messages in index order when they arrive out of order", async () => {
    const received = await program.session.executeAsync<number[]>(`
      const done = arguments[0];
      const got = [];
      const channel = new window.pelmorShell.Channel((message) => {
        got.push(message.n);
        if (got.length === 100) done(got);
      });
      window.pelmorShell.invoke("test_stream_channel", { onProgress: channel, count: 100, shuffle: true })
        .catch((error) => done(["error", String(error)]));`);
    assert.deepEqual(
      received,
      Array.from({ length: 100 }, (_, i) => i),
    );
  });

  it("delivers app-wide events from the back end and from the page", async () => {
    const events = await program.session.executeAsync<unknown[]>(`
      const done = arguments[0];
      const seen = [];
      Promise.resolve(window.pelmorShell.listen("e2e-ping", (event) => {
        seen.push([event.event, event.payload]);
        if (seen.length === 2) done(seen);
      })).then(() => window.pelmorShell.invoke("test_emit", { event: "e2e-ping", payload: { from: "back end" } }))
        .then(() => window.pelmorShell.emit("e2e-ping", { from: "page" }));`);
    assert.deepEqual(events, [
      ["e2e-ping", { from: "back end" }],
      ["e2e-ping", { from: "page" }],
    ]);
  });

  it("blocks an inline script that is not in the hash list", async () => {
    const outcome = await program.session.executeAsync<{ ran: boolean; violation: string | null }>(`
      const done = arguments[0];
      // A blocked script is reported by the event; one that ran has done so by then.
      document.addEventListener("securitypolicyviolation", (e) => {
        done({ ran: window.__e2eInlineRan === true, violation: e.violatedDirective });
      });
      const script = document.createElement("script");
      script.textContent = "window.__e2eInlineRan = true;";
      document.body.appendChild(script);`);
    assert.equal(outcome.ran, false);
    assert.match(outcome.violation ?? "", /^script-src/);
  });

  it("runs the hashed inline theme script of a secondary page", async () => {
    const { session } = program;
    await session.navigate("pelmor://localhost/settings.html");
    assert.equal(await session.title(), "Pelmor Settings");
    const theme = await session.execute<string | null>(`return document.documentElement.getAttribute("data-theme");`);
    assert.ok(theme === "light" || theme === "dark", String(theme));
  });
});
