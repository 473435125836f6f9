import { act } from "react";
import { createRoot } from "react-dom/client";
import { beforeEach, describe, expect, it, onTestFinished } from "vitest";
import "../../shared/i18n";
import { installFakeBackend, type PostedCommand } from "../../shell/fake-backend";
import { writeCommitDraft } from "../../shared/stored-preferences";
import { MainRoot } from "./MainRoot";
import { modifiedFile, repoStatus } from "./test-status";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

const status = repoStatus({
  changedFiles: [modifiedFile("a.txt")],
  unversionedFiles: ["b.txt"],
  unversionedItems: [{ path: "b.txt", kind: "file" }],
});

/** The back end of a start with `open /work/repo`: what exists answers, the rest is not built yet. */
function answer(command: PostedCommand, startup: unknown = { action: "openRepo", path: "/work/repo" }) {
  switch (command.cmd) {
    case "get_startup_action":
      return { ok: true, value: startup };
    case "validate_repo_path":
      return { ok: true, value: { message: "ok", backendUsed: "gix" } };
    case "get_repo_status":
      return { ok: true, value: status };
    case "get_repo_display_name":
      return { ok: true, value: null };
    case "sync_recent_repositories":
      return { ok: true, value: [] };
    default:
      return { ok: false, value: `Command ${command.cmd} is not available yet` };
  }
}

const settle = async () => {
  for (let i = 0; i < 10; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
};

describe("the main window's root on a back end that answers only some commands", () => {
  beforeEach(() => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    document.body.innerHTML = '<div id="root"></div>';
    Object.assign(window, { __PELMOR_WINDOW__: { label: "main" } });
    localStorage.clear();
    window.history.replaceState(null, "", "/");
  });

  const answering = (startup?: unknown) => {
    const backend = installFakeBackend();
    backend.postMessage.mockImplementation((message) => {
      const command = { ...message, payload: JSON.parse(message.payload) as Record<string, unknown> };
      backend.posted.push(command);
      const { ok, value } = answer(command, startup);
      queueMicrotask(() => (ok ? backend.reply(command, value) : backend.fail(command, value)));
    });
    return backend;
  };

  it("opens the start-up repository, shows its file count, and refreshes on r but not on r typed into a field", async () => {
    const backend = answering();

    const root = createRoot(document.getElementById("root")!);
    onTestFinished(() => act(() => root.unmount()));
    await act(async () => root.render(<MainRoot />));
    await settle();

    // The window is asked to show before any pane sends its first request.
    expect(backend.posted[0]?.cmd).toBe("show_window");
    expect(document.querySelector(".titlebar__repo-name")?.textContent).toBe("repo");
    expect(document.querySelector(".centre__tab-badge")?.textContent).toBe("2");
    expect([...document.querySelectorAll(".file-row__path")].map((cell) => cell.textContent)).toEqual([
      "a.txt",
      "b.txt",
    ]);
    expect(document.querySelector<HTMLElement>(".app__pane--centre")?.dataset.fileCount).toBe("2");
    expect(JSON.parse(localStorage.getItem("pelmor.recentRepos") ?? "[]")).toEqual(["/work/repo"]);
    // The entry names the backend that checked the repository, as its reply records it.
    expect(JSON.parse(localStorage.getItem("pelmor.resultLogEntries") ?? "[]")).toMatchObject([
      { level: "info", message: "Opened repository /work/repo from shell", backend: "gix", repoPath: "/work/repo" },
    ]);
    expect(backend.posted.find((command) => command.cmd === "plugin:window|set_title")?.payload).toMatchObject({
      value: "repo - /work/repo",
    });

    const statusReads = () => backend.posted.filter((command) => command.cmd === "get_repo_status").length;
    const before = statusReads();
    await act(async () => {
      document
        .querySelector(".staging__list")!
        .dispatchEvent(new KeyboardEvent("keydown", { key: "r", bubbles: true }));
    });
    await settle();
    expect(statusReads()).toBe(before + 1);
    await act(async () => {
      document
        .querySelector(".titlebar__search-input")!
        .dispatchEvent(new KeyboardEvent("keydown", { key: "r", bubbles: true }));
    });
    await settle();
    expect(statusReads()).toBe(before + 1);
  });

  it("goes back to the repository it showed, with its draft, when it loads again without a start-up action", async () => {
    const first = answering();
    const root = createRoot(document.getElementById("root")!);
    await act(async () => root.render(<MainRoot />));
    await settle();
    expect(first.posted.some((command) => command.cmd === "validate_repo_path")).toBe(true);
    writeCommitDraft("/work/repo", { subject: "Kept", body: "Through the reload", updatedAt: 1 });
    act(() => root.unmount());

    // The page loaded again: its start-up action was taken by the first load.
    document.body.innerHTML = '<div id="root"></div>';
    const again = answering(null);
    const reloaded = createRoot(document.getElementById("root")!);
    onTestFinished(() => act(() => reloaded.unmount()));
    await act(async () => reloaded.render(<MainRoot />));
    await settle();
    expect(again.posted.find((command) => command.cmd === "validate_repo_path")?.payload).toMatchObject({
      repoPath: "/work/repo",
    });
    expect(document.querySelector<HTMLInputElement>(".commit-box__subject")?.value).toBe("Kept");
    expect(document.querySelector<HTMLTextAreaElement>(".commit-box__body")?.value).toBe("Through the reload");
  });
});
