import { act, useEffect } from "react";
import { createRoot } from "react-dom/client";
import { beforeEach, describe, expect, it, onTestFinished } from "vitest";
import "../../../shared/i18n";
import { installFakeBackend, type PostedCommand } from "../../../shell/fake-backend";
import { UpdateDialog } from "./UpdateDialog";
import type { UpdateOffer } from "./update-notice";
import { useUpdateNotice, type UpdateNotice } from "./use-update-notice";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

const offer: UpdateOffer = {
  currentVersion: "0.15.1",
  version: "1.0.0",
  date: 1704067200,
  body: "<b>Fixes</b>\n- one",
  source: "selfManaged",
};

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
};

let notice: UpdateNotice;

function Harness(props: { launch: boolean }) {
  const updates = useUpdateNotice();
  notice = updates;
  const { launchCheck } = updates;
  useEffect(() => {
    if (props.launch) void launchCheck();
  }, [props.launch, launchCheck]);
  return <UpdateDialog notice={updates} />;
}

type Answers = Record<string, (command: PostedCommand) => { ok: boolean; value: unknown } | undefined>;

/** A back end whose commands answer from `answers`; one answering undefined is left pending. */
function backendAnswering(answers: Answers) {
  const backend = installFakeBackend();
  backend.postMessage.mockImplementation((message) => {
    const command = { ...message, payload: JSON.parse(message.payload) as Record<string, unknown> };
    backend.posted.push(command);
    const answer = answers[command.cmd]?.(command) ?? (answers[command.cmd] ? undefined : { ok: false, value: "?" });
    if (answer)
      queueMicrotask(() => (answer.ok ? backend.reply(command, answer.value) : backend.fail(command, answer.value)));
  });
  return backend;
}

async function mount(launch: boolean) {
  const root = createRoot(document.getElementById("root")!);
  onTestFinished(() => act(() => root.unmount()));
  await act(async () => root.render(<Harness launch={launch} />));
  await settle();
}

const dialog = () => document.querySelector<HTMLElement>(".update-dialog");
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const buttons = () => [...document.querySelectorAll<HTMLButtonElement>(".update-dialog button")];
const button = (label: string) => buttons().find((b) => b.textContent === label)!;
const click = (element: Element) => act(() => element.dispatchEvent(new MouseEvent("click", { bubbles: true })));
const pressEscape = () =>
  act(() => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));

describe("the launch check", () => {
  beforeEach(() => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    document.body.innerHTML = '<div id="root"></div>';
    localStorage.clear();
  });

  it("opens the prompt with the release's date and its notes as plain preformatted text", async () => {
    backendAnswering({
      get_app_update_channel: () => ({ ok: true, value: "SelfManaged" }),
      check_for_app_update: () => ({ ok: true, value: { ...offer, source: undefined } }),
    });
    await mount(true);
    expect(text("#update-dialog-title")).toBe("Update 1.0.0 is available");
    expect(text(".update-dialog__body")).toBe("A newer Pelmor release is ready to download.");
    expect(text(".update-dialog__published")).toBe(`Published ${new Date(1704067200000).toLocaleString()}`);
    const notes = document.querySelector(".update-dialog__notes")!;
    expect(notes.tagName).toBe("PRE");
    expect(notes.textContent).toBe("<b>Fixes</b>\n- one");
    expect(notes.querySelector("b")).toBeNull();
    expect(buttons().map((b) => b.textContent)).toEqual(["Close", "Remind me later", "Update now"]);
    expect(text(".update-dialog__dont-show")).toBe("Don't show this update again");
  });

  it.each<[string, Answers, string[]]>([
    [
      "a system-managed installation asks nothing more",
      { get_app_update_channel: () => ({ ok: true, value: "SystemManaged" }) },
      ["get_app_update_channel"],
    ],
    [
      "no newer release",
      {
        get_app_update_channel: () => ({ ok: true, value: "SelfManaged" }),
        check_for_app_update: () => ({ ok: true, value: null }),
      },
      ["get_app_update_channel", "check_for_app_update"],
    ],
    [
      "a failing check",
      {
        get_app_update_channel: () => ({ ok: true, value: "SelfManaged" }),
        check_for_app_update: () => ({ ok: false, value: "feed unreachable" }),
      },
      ["get_app_update_channel", "check_for_app_update"],
    ],
    [
      "a failing channel query",
      { get_app_update_channel: () => ({ ok: false, value: "no" }) },
      ["get_app_update_channel"],
    ],
  ])("shows nothing for %s", async (_name, answers, calls) => {
    const backend = backendAnswering(answers);
    await mount(true);
    expect(backend.posted.map((command) => command.cmd)).toEqual(calls);
    expect(dialog()).toBeNull();
  });

  it.each(["self-managed:1.0.0", "1.0.0"])(
    "keeps quiet about a version stored as %s, which the About window's offer shows all the same",
    async (stored) => {
      localStorage.setItem("pelmor.dismissedUpdateVersion", stored);
      const backend = backendAnswering({
        get_app_update_channel: () => ({ ok: true, value: "SelfManaged" }),
        check_for_app_update: () => ({ ok: true, value: offer }),
      });
      await mount(true);
      expect(backend.posted.map((command) => command.cmd)).toContain("check_for_app_update");
      expect(dialog()).toBeNull();
      act(() => notice.show(offer));
      expect(text("#update-dialog-title")).toBe("Update 1.0.0 is available");
    },
  );
});

describe("the dialog", () => {
  beforeEach(() => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    document.body.innerHTML = '<div id="root"></div>';
    localStorage.clear();
  });

  const shown = async (update: UpdateOffer = offer) => {
    await mount(false);
    act(() => notice.show(update));
  };

  it("stores the dismissal on Close with the box ticked, and nothing on Remind me later", async () => {
    backendAnswering({});
    await shown();
    await click(document.querySelector(".update-dialog__dont-show input")!);
    await click(button("Remind me later"));
    expect(dialog()).toBeNull();
    expect(localStorage.getItem("pelmor.dismissedUpdateVersion")).toBeNull();

    // The box starts unticked again, and a plain Close stores nothing either.
    act(() => notice.show(offer));
    expect(document.querySelector<HTMLInputElement>(".update-dialog__dont-show input")!.checked).toBe(false);
    await click(button("Close"));
    expect(localStorage.getItem("pelmor.dismissedUpdateVersion")).toBeNull();

    act(() => notice.show(offer));
    await click(document.querySelector(".update-dialog__dont-show input")!);
    await click(button("Close"));
    expect(localStorage.getItem("pelmor.dismissedUpdateVersion")).toBe("self-managed:1.0.0");
  });

  it("acts as Close on Escape and on the backdrop, but not on a click inside", async () => {
    backendAnswering({});
    // The dialogs beneath listen on the document; none of them hears this dialog's Escape.
    const beneath: string[] = [];
    const listener = (event: KeyboardEvent) => beneath.push(event.key);
    document.addEventListener("keydown", listener);
    onTestFinished(() => document.removeEventListener("keydown", listener));
    await shown({ ...offer, date: null, body: null });
    expect(document.querySelector(".update-dialog__release")).toBeNull();
    await click(document.querySelector(".update-dialog__dont-show input")!);
    await click(dialog()!);
    expect(dialog()).not.toBeNull();
    await pressEscape();
    expect(dialog()).toBeNull();
    expect(beneath).toEqual([]);
    expect(localStorage.getItem("pelmor.dismissedUpdateVersion")).toBe("self-managed:1.0.0");
    await pressEscape();
    expect(beneath).toEqual(["Escape"]);
    act(() => notice.show({ ...offer, version: "1.0.1" }));
    await click(document.querySelector(".update-dialog-backdrop")!);
    expect(dialog()).toBeNull();
  });

  /** Clicks "Update now" and answers with a pending download whose channel the test drives. */
  async function startDownload() {
    let download: PostedCommand | undefined;
    const backend = backendAnswering({
      download_and_install_app_update: (command) => {
        download = command;
        return undefined;
      },
    });
    await shown();
    await click(button("Update now"));
    expect(download?.payload.expectedVersion).toBe("1.0.0");
    const channel = Number(String(download!.payload.onEvent).replace("__CHANNEL__:", ""));
    let index = 0;
    return {
      send: (message: unknown) => act(() => backend.send(channel, { index: index++, message })),
      succeed: () => act(async () => backend.reply(download!, null)),
      fail: (error: unknown) => act(async () => backend.fail(download!, error)),
      calls: () => backend.posted.filter((command) => command.cmd === "download_and_install_app_update").length,
    };
  }

  const bar = () => document.querySelector<HTMLElement>(".update-dialog__bar");
  const fill = () => document.querySelector<HTMLElement>(".update-dialog__fill")!.style.width;

  it("fills the bar to the rounded share of a known length, installs, and ends with one Close", async () => {
    const run = await startDownload();
    expect(text("#update-dialog-title")).toBe("Downloading update 1.0.0");
    expect(buttons()).toEqual([]);
    run.send({ event: "Started", data: { contentLength: 3 * 1024 * 1024 } });
    run.send({ event: "Progress", data: { chunkLength: 1024 * 1024 } });
    expect(text(".update-dialog__body")).toBe("1.0 MB of 3.0 MB downloaded");
    expect(fill()).toBe("33%");
    expect(text(".update-dialog__progress-label")).toBe("33%");
    expect(bar()!.classList.contains("update-dialog__bar--moving")).toBe(false);

    // Neither Escape nor the backdrop ends a download.
    await pressEscape();
    await click(document.querySelector(".update-dialog-backdrop")!);
    expect(dialog()).not.toBeNull();

    run.send({ event: "Finished" });
    expect(text("#update-dialog-title")).toBe("Installing update 1.0.0");
    expect(text(".update-dialog__body")).toBe("Download complete. Pelmor is applying the update now.");
    expect(text(".update-dialog__progress-label")).toBe("Installing...");
    expect(fill()).toBe("100%");
    await pressEscape();
    expect(dialog()).not.toBeNull();

    await run.succeed();
    expect(text("#update-dialog-title")).toBe("Update 1.0.0 installed");
    expect(text(".update-dialog__body")).toBe("Restart Pelmor to finish applying the update.");
    expect(bar()).toBeNull();
    expect(buttons().map((b) => b.textContent)).toEqual(["Close"]);
    await click(button("Close"));
    expect(dialog()).toBeNull();
  });

  it("moves the bar back and forth and counts bytes when no length is known", async () => {
    const run = await startDownload();
    run.send({ event: "Started", data: { contentLength: null } });
    run.send({ event: "Progress", data: { chunkLength: 1536 } });
    expect(text(".update-dialog__body")).toBe("1.5 KB downloaded");
    expect(text(".update-dialog__progress-label")).toBe("Downloading...");
    expect(bar()!.classList.contains("update-dialog__bar--moving")).toBe(true);
    expect(fill()).toBe("");
    run.send({ event: "Finished" });
    expect(text(".update-dialog__progress-label")).toBe("Installing...");
    expect(text(".update-dialog__body")).toBe("Download complete. Pelmor is applying the update now.");
  });

  it("returns to the prompt in red on a failure, as text, and lets Update now run again", async () => {
    const run = await startDownload();
    run.send({ event: "Started", data: { contentLength: 10 } });
    run.send({ event: "Progress", data: { chunkLength: 10 } });
    run.send({ event: "Finished" });
    await run.fail("The signature does not match the <i>file</i>.");
    expect(text("#update-dialog-title")).toBe("Update 1.0.0 is available");
    const error = document.querySelector(".update-dialog__error")!;
    expect(error.textContent).toBe("Update failed: The signature does not match the <i>file</i>.");
    expect(error.querySelector("i")).toBeNull();
    expect(bar()).toBeNull();
    await click(button("Update now"));
    expect(run.calls()).toBe(2);
    expect(document.querySelector(".update-dialog__error")).toBeNull();
    expect(text("#update-dialog-title")).toBe("Downloading update 1.0.0");
  });

  it("names an unknown error when the failure has no text", async () => {
    const run = await startDownload();
    await run.fail("");
    expect(text(".update-dialog__error")).toBe("Update failed: Unknown error");
  });
});
