import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import "../../shared/i18n";
import { readResultLog } from "../../shared/result-log";
import { DEFAULT_SETTINGS } from "../../shared/settings-store";
import { type CloneBackend, type Handler, holdCommand, installCloneBackend } from "./clone-test-backend";
import { ClonePage } from "./ClonePage";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

let root: Root;
let container: HTMLDivElement;
let backend: CloneBackend;
const answering = (handlers: Record<string, Handler> = {}, settings: Record<string, unknown> = {}) => {
  backend = installCloneBackend(handlers, settings);
};
const heldCommand = () => holdCommand(() => backend);

// Replies, then a frame for the progress lines, which are drawn at most once a frame: a frame of
// this test's own, asked for after the page's, runs after it.
const settle = async () => {
  for (let i = 0; i < 10; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
  await act(async () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
};

async function mount() {
  await act(async () => root.render(<ClonePage />));
  await settle();
}

const field = (id: string) => container.querySelector<HTMLInputElement>(`#${id}`)!;
const button = (label: string) =>
  [...container.querySelectorAll("button")].find((node) => node.textContent === label) as HTMLButtonElement;
const primary = () => container.querySelector<HTMLButtonElement>(".clone-window__primary")!;
const status = () => container.querySelector(".clone-window__status")?.textContent;
const errors = () => [...container.querySelectorAll(".clone-window__error")].map((node) => node.textContent);
const progress = () => [...container.querySelectorAll(".clone-window__progress-line")].map((node) => node.textContent);
const calls = (cmd: string) => backend.posted.filter((command) => command.cmd === cmd);
const emitted = (event: string) =>
  calls("plugin:event|emit")
    .filter((command) => command.payload.event === event)
    .map((command) => command.payload.payload);

async function type(id: string, value: string) {
  const input = field(id);
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  await act(async () => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const click = (element: Element) =>
  act(async () => {
    element.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  });
const deliver = (event: string, payload: unknown = null) =>
  act(async () => window.__PELMOR_IPC__.event({ event, payload, target: null }));

beforeEach(() => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  localStorage.clear();
  Object.assign(window, { __PELMOR_WINDOW__: { label: "clone-repository" } });
  container = document.createElement("div");
  document.body.replaceChildren(container);
  root = createRoot(container);
});
afterEach(() => act(() => root.unmount()));

describe("the clone window's destination", () => {
  it.each([
    ["the remembered base folder", "/stored", "/settings", "/stored"],
    ["the settings' default folder", null, "/settings", "/settings"],
    ["the back end's default", null, "", "/home/u/PelmorProjects"],
  ])("starts at %s", async (_, stored, defaultCloneDir, expected) => {
    if (stored) localStorage.setItem("pelmor.cloneBaseDir", stored);
    answering({}, { defaultCloneDir });
    await mount();
    expect(field("clone-destination").value).toBe(expected);
    expect(status()).toBe("Ready.");
  });

  it("follows the URL until the user types a destination, and again once the field is cleared", async () => {
    answering();
    await mount();
    await type("clone-url", "git@host:team/project.git");
    expect(field("clone-destination").value).toBe("/home/u/PelmorProjects/project");

    await type("clone-destination", "/elsewhere/mine");
    await type("clone-url", "git@host:team/other.git");
    expect(field("clone-destination").value).toBe("/elsewhere/mine");

    await type("clone-destination", "");
    await type("clone-url", "git@host:team/third.git");
    expect(field("clone-destination").value).toBe("/home/u/PelmorProjects/third");
  });
});

describe("the clone window's checks", () => {
  it.each([
    ["clone-url", "-x", "Repository URL cannot start with '-'"],
    ["clone-url", "https://host/a\u0007b", "Repository URL contains invalid characters"],
    ["clone-branch", "HEAD", "Branch name cannot be HEAD"],
    ["clone-branch", "a..b", "Invalid branch name format"],
    ["clone-branch", "x.lock", "Invalid branch name format"],
    ["clone-branch", "a b", "Invalid branch name format"],
    ["clone-branch", "-b", "Invalid branch name format"],
    ["clone-branch", "a@{1}", "Invalid branch name format"],
    ["clone-branch", "a~1", "Invalid branch name format"],
  ])("%s %j reads %j and keeps Clone disabled", async (id, value, message) => {
    answering();
    await mount();
    await type("clone-url", "https://example.com/team/project.git");
    expect(primary().disabled).toBe(false);
    await type(id, value);
    expect(errors()).toEqual([message]);
    expect(primary().disabled).toBe(true);
  });

  it("asks for a URL when options start a clone without one", async () => {
    answering({ take_pending_clone_window_options: () => ({ operationMode: "clone", options: { startClone: true } }) });
    await mount();
    expect(status()).toBe("Please enter a repository URL.");
    expect(calls("clone_repo")).toHaveLength(0);
  });
});

describe("a clone", () => {
  it("shows the newest progress lines, logs, hands over the repository, closes and remembers the base", async () => {
    const clone = heldCommand();
    answering({ clone_repo: clone.handler });
    await mount();
    await type("clone-url", "file:///srv/project.git");
    await type("clone-branch", " main ");
    await click(primary());
    expect(clone.held.command!.request).toEqual({
      repoUrl: "file:///srv/project.git",
      destination: "/home/u/PelmorProjects/project",
      branch: "main",
    });
    expect(container.querySelector(".clone-window__progress")?.textContent).toBe("Connecting...");
    expect(primary().textContent).toBe("Cloning...");
    expect(button("Cancel")).toBeDefined();

    for (let index = 0; index < 150; index += 1) await clone.send(index === 149 ? "<b>last</b>" : `line ${index}`);
    await settle();
    expect(progress()).toHaveLength(100);
    expect(progress()[0]).toBe("line 50");
    expect(container.querySelector(".clone-window__progress b")).toBeNull();

    await act(async () =>
      clone.held.settle!({
        message: "Cloned repository to /home/u/PelmorProjects/project",
        output: null,
        repoPath: "/home/u/PelmorProjects/project",
        backendUsed: "git-cli",
      }),
    );
    await settle();
    expect(emitted("repository-selected")).toEqual([{ repoPath: "/home/u/PelmorProjects/project" }]);
    expect(readResultLog()).toMatchObject([
      {
        level: "success",
        message: "Cloned repository to /home/u/PelmorProjects/project",
        backend: "git-cli",
        repoPath: "/home/u/PelmorProjects/project",
      },
    ]);
    expect(calls("plugin:window|close")).toHaveLength(1);
    expect(localStorage.getItem("pelmor.cloneBaseDir")).toBe("/home/u/PelmorProjects");
  });

  it.each([
    ["Clone cancelled.", "Clone cancelled.", null],
    ["git: operation cancelled by the user", "Clone cancelled.", null],
    ["Clone failed: fatal: destination path exists", "Clone failed: fatal: destination path exists", "error"],
    ["Failed to launch git: No such file", "Clone failed: Failed to launch git: No such file", "error"],
  ])("a failure %j reads %j", async (failure, text, level) => {
    answering({
      clone_repo: () => {
        throw failure;
      },
    });
    await mount();
    await type("clone-url", "file:///srv/project.git");
    await click(primary());
    await settle();
    expect(status()).toBe(text);
    expect(readResultLog().map((entry) => [entry.level, entry.message, entry.repoPath])).toEqual(
      level ? [[level, text, "/home/u/PelmorProjects/project"]] : [],
    );
    expect(calls("plugin:window|close")).toHaveLength(0);
  });

  it("cancels through the back end, and Escape closes only while idle", async () => {
    const clone = heldCommand();
    answering({ clone_repo: clone.handler, cancel_clone: () => null });
    await mount();
    await type("clone-url", "file:///srv/project.git");
    await click(primary());
    const escape = () => act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    await escape();
    expect(calls("plugin:window|close")).toHaveLength(0);
    await click(button("Cancel"));
    expect(calls("cancel_clone")).toHaveLength(1);
    await act(async () => clone.held.fail!("Clone cancelled."));
    await settle();
    expect(button("Close")).toBeDefined();
    await escape();
    expect(calls("plugin:window|close")).toHaveLength(1);
  });

  it("fills the fields from options that arrive while open, and starts no second run", async () => {
    const clone = heldCommand();
    let pending: unknown = null;
    answering({
      clone_repo: clone.handler,
      take_pending_clone_window_options: () => {
        const taken = pending;
        pending = null;
        return taken;
      },
    });
    await mount();
    pending = { operationMode: "clone", options: { repoUrl: "file:///srv/a.git", branch: "dev", startClone: true } };
    await deliver("clone-window-options-updated");
    await settle();
    expect(field("clone-url").value).toBe("file:///srv/a.git");
    expect(clone.held.command!.request).toEqual({
      repoUrl: "file:///srv/a.git",
      destination: "/home/u/PelmorProjects/a",
      branch: "dev",
    });

    pending = {
      operationMode: "clone",
      options: { repoUrl: "file:///srv/b.git", destination: "/x/b", startClone: true },
    };
    await deliver("clone-window-options-updated");
    await settle();
    expect(field("clone-url").value).toBe("file:///srv/b.git");
    expect(field("clone-destination").value).toBe("/x/b");
    expect(calls("clone_repo")).toHaveLength(1);
  });
});

describe("Local Copy switched off", () => {
  it("shows no mode tabs and turns copy options into clone mode", async () => {
    answering({
      take_pending_clone_window_options: () => ({
        operationMode: "copy",
        options: { source: "/r", destinationMode: "dropOnTop", startCopy: true },
      }),
    });
    await mount();
    expect(container.querySelector("[role=tablist]")).toBeNull();
    expect(field("clone-url")).not.toBeNull();
    expect(status()).toBe("Local Copy is disabled. Enable it in Experimental settings to use this feature.");
    expect(calls("local_copy_repo")).toHaveLength(0);
  });

  it("leaves copy mode when Settings switch it off while idle", async () => {
    answering({}, { enableLocalCopy: true });
    await mount();
    await click(button("Local Copy"));
    expect(field("clone-source")).not.toBeNull();
    await deliver("settings-updated", { ...DEFAULT_SETTINGS, enableLocalCopy: false });
    expect(container.querySelector("[role=tablist]")).toBeNull();
    expect(field("clone-url")).not.toBeNull();
    expect(status()).toBe("Local Copy is disabled. Enable it in Experimental settings to use this feature.");
  });
});

describe("Local Copy switched on", () => {
  const copyResult = (extra: Record<string, unknown> = {}) => ({
    destinationPath: "/dest/r",
    backend: "gix",
    warning: null,
    ...extra,
  });
  const dialogAnswers = (answers: unknown[]) => () => answers.shift() ?? null;

  async function copyMode(handlers: Record<string, Handler>) {
    answering(handlers, { enableLocalCopy: true });
    await mount();
    await click(button("Local Copy"));
    await type("clone-source", "/src/r");
    await type("clone-destination", "/dest/r");
  }

  it.each([
    ["Drop on top", "Overlay Existing Directory", "Copy", true],
    ["Delete existing files", "Delete Existing Files", "Delete existing files", false],
  ])("%s asks %j first, and Cancel copies nothing", async (choice, title, okLabel, asksEmptiness) => {
    await copyMode({
      path_is_nonempty_dir: () => true,
      "plugin:dialog|message": dialogAnswers(["Cancel"]),
      local_copy_repo: () => copyResult(),
    });
    await click(button(choice));
    await click(primary());
    await settle();
    const [asked] = calls("plugin:dialog|message");
    expect(asked.payload).toMatchObject({ title, kind: "warning", buttons: { OkCancelCustom: [okLabel, "Cancel"] } });
    expect(String(asked.payload.message)).toContain('"/dest/r"');
    expect(calls("path_is_nonempty_dir")).toHaveLength(asksEmptiness ? 1 : 0);
    expect(calls("local_copy_repo")).toHaveLength(0);
  });

  it("copies into an existing folder once confirmed, with phase lines, and hands the copy over", async () => {
    const copy = heldCommand();
    await copyMode({
      path_is_nonempty_dir: () => true,
      "plugin:dialog|message": dialogAnswers(["Copy"]),
      local_copy_repo: copy.handler,
    });
    await click(primary());
    await settle();
    expect(copy.held.command!.request).toEqual({
      source: "/src/r",
      destination: "/dest/r",
      copyMode: "filesOnly",
      destinationMode: "dropOnTop",
    });
    await copy.send({ kind: "phase", phase: "scanning" });
    await copy.send({ kind: "externalOutput", line: "Receiving objects" });
    await settle();
    expect(progress()).toEqual(["Checking files, links, and submodules...", "Receiving objects"]);
    await act(async () => copy.held.settle!(copyResult()));
    await settle();
    expect(emitted("repository-selected")).toEqual([{ repoPath: "/dest/r" }]);
    expect(readResultLog()).toMatchObject([
      { level: "success", message: "Local Copy completed at /dest/r.", backend: "gix" },
    ]);
    expect(calls("plugin:window|close")).toHaveLength(1);
  });

  it("greys the destination modes for a complete copy and always lays it on top", async () => {
    await copyMode({ local_copy_repo: () => copyResult() });
    await click(button("Delete existing files"));
    await click(button("Complete repository"));
    const modeButtons = [button("Drop on top"), button("Delete existing files")];
    expect(modeButtons.map((node) => node.disabled)).toEqual([true, true]);
    expect(button("Drop on top").getAttribute("aria-pressed")).toBe("true");
    expect(container.querySelector(".clone-window__row--inactive")).not.toBeNull();
  });

  it("starts a copy from options with the mode the page shows, never an unconfirmed deletion", async () => {
    answering(
      {
        take_pending_clone_window_options: () => ({
          operationMode: "copy",
          options: {
            source: "/src/r",
            copyMode: "completeRepository",
            destinationMode: "deleteExisting",
            startCopy: true,
          },
        }),
        local_copy_repo: () => copyResult(),
      },
      { enableLocalCopy: true },
    );
    await mount();
    expect(calls("plugin:dialog|message")).toHaveLength(0);
    expect(calls("local_copy_repo")[0].payload.request).toEqual({
      source: "/src/r",
      destination: "/home/u/PelmorProjects/r",
      copyMode: "completeRepository",
      destinationMode: "dropOnTop",
    });
  });

  it("keeps the window open with a warning, and logs the reply's backend when the hand-over fails", async () => {
    await copyMode({
      path_is_nonempty_dir: () => false,
      local_copy_repo: () =>
        copyResult({ warning: { code: "backupCleanupFailed", path: "/dest/.backup", detail: "EBUSY" } }),
    });
    await click(primary());
    await settle();
    expect(status()).toBe(
      "Local Copy completed, but recovery data could not be removed from /dest/.backup. You may remove it after checking the destination.",
    );
    expect(readResultLog().map((entry) => [entry.level, entry.backend, entry.details])).toEqual([
      ["info", "gix", "EBUSY"],
      ["success", "gix", null],
    ]);
    expect(calls("plugin:window|close")).toHaveLength(0);

    localStorage.removeItem("pelmor.resultLogEntries");
    answering(
      {
        path_is_nonempty_dir: () => false,
        local_copy_repo: () => copyResult(),
        "plugin:event|emit": () => {
          throw "no main window";
        },
      },
      { enableLocalCopy: true },
    );
    await click(primary());
    await settle();
    expect(status()).toBe(
      "Local Copy completed at /dest/r but could not open the repository. See the result log for details.",
    );
    expect(readResultLog()).toMatchObject([{ level: "success", backend: "gix", repoPath: "/dest/r" }]);
    expect(calls("plugin:window|close")).toHaveLength(0);
  });

  it.each([
    [{ code: "busy" }, "Another copy or clone is already in progress."],
    [
      { code: "destinationExists", path: "/taken" },
      "The destination /taken already exists. Choose a new folder for a complete repository copy.",
    ],
    [{ code: "invalidDestination" }, "The destination /dest/r cannot be used."],
    [{ code: "somethingNew", path: "/p" }, "Local Copy failed. See the result log for details."],
    ["not an object", "Local Copy failed. See the result log for details."],
    [{ code: "cancelled" }, "Copy cancelled."],
  ])("a failure %j reads %j", async (failure, text) => {
    await copyMode({
      path_is_nonempty_dir: () => {
        throw "cannot look";
      },
      local_copy_repo: () => {
        throw failure;
      },
    });
    await click(primary());
    await settle();
    expect(status()).toBe(text);
    expect(readResultLog().map((entry) => entry.message)).toEqual(text === "Copy cancelled." ? [] : [text]);
    expect(button("Copy").disabled).toBe(false);
  });
});
