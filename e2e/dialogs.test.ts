// The native dialogs and the window calls of the pages. WebDriver cannot press a native dialog's
// buttons, so the test build takes answers queued with test_queue_dialog_answers in their place;
// one test shows a real dialog and dismisses it with the keyboard.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";

import { inWindow, invokeScript, launchProgram, type Program, type Session } from "./webdriver.ts";

type Reply = { ok: boolean; value?: unknown; error?: unknown };

const invoke = (session: Session, cmd: string, args: unknown = {}) =>
  session.executeAsync<Reply>(invokeScript, cmd, args);

// The calls as frontend/src/shared/dialogs.ts makes them.
const confirmCall = { message: "Delete the branch?", title: "Delete", kind: "warning", buttons: "YesNo" };
const customConfirmCall = { ...confirmCall, buttons: { OkCancelCustom: ["Discard", "Keep"] } };
const messageCall = { message: "Done", title: null, kind: "info", buttons: "Ok" };

// Calls a command without waiting for its answer, which may never come.
const startScript = `
  const [cmd, args] = arguments;
  window.pelmorShell.invoke(cmd, args).catch(() => {});`;

// Calls a command and keeps its answer in window.__recorded once it comes.
const recordScript = `
  const [cmd, args] = arguments;
  window.pelmorShell.invoke(cmd, args).then(
    (value) => { window.__recorded = { ok: true, value }; },
    (error) => { window.__recorded = { ok: false, error }; });`;

// The ids of the program's top-level windows with that title, as the X server lists them.
function xWindowIdsTitled(title: string): string[] {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  return tree
    .split("\n")
    .filter((line) => line.includes(`"${title}": ("pelmor" "Pelmor")`))
    .map((line) => line.trim().split(" ")[0]);
}

const about = {
  label: "about",
  path: "about.html",
  title: "About Pelmor",
  width: 380,
  height: 420,
  resizable: false,
  showImmediately: true,
};

describe("dialogs and window calls", () => {
  let program: Program;
  let session: Session;

  before(async () => {
    program = await launchProgram();
    session = program.session;
  });
  after(async () => {
    await program?.stop();
  });

  const queue = (...answers: unknown[]) => invoke(session, "test_queue_dialog_answers", { answers });

  it("answers a confirmation with the button pressed, and a dismissal with its refusing button", async () => {
    assert.deepEqual(await queue("Yes", null, null, "Keep", null), { ok: true, value: null });
    assert.deepEqual(await invoke(session, "plugin:dialog|message", confirmCall), { ok: true, value: "Yes" });
    // Escape or the close button: confirm() sees "No", never "Yes".
    assert.deepEqual(await invoke(session, "plugin:dialog|message", confirmCall), { ok: true, value: "No" });
    assert.deepEqual(await invoke(session, "plugin:dialog|message", customConfirmCall), { ok: true, value: "Keep" });
    assert.deepEqual(await invoke(session, "plugin:dialog|message", customConfirmCall), { ok: true, value: "Keep" });
    assert.deepEqual(await invoke(session, "plugin:dialog|message", messageCall), { ok: true, value: null });
  });

  it("refuses a scripted answer that is no button of the dialog, and malformed buttons", async () => {
    await queue("Ok");
    const wrong = await invoke(session, "plugin:dialog|message", confirmCall);
    assert.equal(wrong.ok, false);
    assert.match(String(wrong.error), /not a button of this dialog/);
    const malformed = await invoke(session, "plugin:dialog|message", { ...confirmCall, buttons: "Maybe" });
    assert.equal(malformed.ok, false);
    assert.match(String(malformed.error), /invalid args `buttons` for command `plugin:dialog\|message`/);
  });

  it("answers open and save dialogs with the chosen paths, or null when cancelled", async () => {
    await queue(["/srv/a", "/srv/b"], null, "/srv/one", "/home/u/out.patch", null);
    const open = (options: unknown) => invoke(session, "plugin:dialog|open", { options });
    assert.deepEqual(await open({ multiple: true, title: "Pick" }), { ok: true, value: ["/srv/a", "/srv/b"] });
    assert.deepEqual(await open({ directory: true, multiple: false }), { ok: true, value: null });
    assert.deepEqual(await open({ directory: true, multiple: false }), { ok: true, value: "/srv/one" });
    const save = (options: unknown) => invoke(session, "plugin:dialog|save", { options });
    assert.deepEqual(await save({ defaultPath: "out.patch" }), { ok: true, value: "/home/u/out.patch" });
    assert.deepEqual(await save({}), { ok: true, value: null });
  });

  it("sets, reads and closes the calling window", async () => {
    assert.deepEqual(await invoke(session, "open_sub_window", about), { ok: true, value: null });
    await session.waitFor(
      "the about window",
      async () => (await invoke(session, "test_window_visible", { label: "about" })).value === true,
    );

    await inWindow(session, "about", async () => {
      assert.deepEqual(await invoke(session, "plugin:window|set_title", { label: "about", value: "Renamed About" }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await invoke(session, "plugin:window|title", { label: "about" }), {
        ok: true,
        value: "Renamed About",
      });
      const focused = await invoke(session, "plugin:window|is_focused", { label: "about" });
      assert.equal(typeof focused.value, "boolean");
    });
    assert.equal(xWindowIdsTitled("Renamed About").length, 1);
    assert.deepEqual(await invoke(session, "plugin:window|title", { label: "nowhere" }), {
      ok: false,
      error: "window not found: nowhere",
    });

    const handles = (await session.windowHandles()).length;
    await inWindow(session, "about", async () => {
      await session.execute(startScript, "plugin:window|close", { label: "about" });
    });
    await session.waitFor(
      "the about window to close",
      async () => (await session.windowHandles()).length === handles - 1,
    );
    assert.deepEqual(await invoke(session, "test_window_visible", { label: "about" }), { ok: true, value: false });
    assert.equal(xWindowIdsTitled("Renamed About").length, 0);
  });

  it("shows a real dialog without holding up other calls, and takes Escape for a refusal", async () => {
    await queue();
    await session.execute(recordScript, "plugin:dialog|message", { ...confirmCall, title: "A real dialog" });
    const dialog = await session.waitFor("the dialog", async () => xWindowIdsTitled("A real dialog")[0]);
    // The dialog waits for the user; the page's other calls go on meanwhile.
    assert.deepEqual(await invoke(session, "test_echo", { value: 7 }), { ok: true, value: 7 });
    assert.equal(await session.execute("return window.__recorded === undefined;"), true);

    execFileSync("xdotool", ["windowfocus", "--sync", dialog, "key", "Escape"]);
    const recorded = await session.waitFor("the dialog's answer", () =>
      session.execute<Reply | null>("return window.__recorded ?? null;"),
    );
    assert.deepEqual(recorded, { ok: true, value: "No" });
    await session.waitFor("the dialog to go", async () => xWindowIdsTitled("A real dialog").length === 0);
  });

  it("opens a warning on its refusing button, so Enter alone never consents", async () => {
    await queue();
    for (const [call, refusal] of [
      [confirmCall, "No"],
      [customConfirmCall, "Keep"],
    ] as const) {
      await session.execute("window.__recorded = undefined;");
      await session.execute(recordScript, "plugin:dialog|message", { ...call, title: "A warning" });
      const dialog = await session.waitFor("the warning", async () => xWindowIdsTitled("A warning")[0]);
      execFileSync("xdotool", ["windowfocus", "--sync", dialog, "key", "Return"]);
      const recorded = await session.waitFor("the warning's answer", () =>
        session.execute<Reply | null>("return window.__recorded ?? null;"),
      );
      assert.deepEqual(recorded, { ok: true, value: refusal });
      await session.waitFor("the warning to go", async () => xWindowIdsTitled("A warning").length === 0);
    }
  });
});
