import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../shared/i18n";
import { installFakeBackend, type PostedCommand } from "../../shell/fake-backend";
import { AboutPage } from "./AboutPage";

// The build writes its configured addresses into the embedded pages; here they are a build's.
vi.mock("./project-links", () => ({
  projectLinks: { sourceRepository: "https://code.example/pelmor", website: "https://pelmor.example" },
}));

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

let backend: ReturnType<typeof installFakeBackend>;
let root: Root;
let container: HTMLDivElement;

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const pending = (cmd: string) => backend.posted.find((command) => command.cmd === cmd) as PostedCommand;
const button = (label: string) =>
  [...container.querySelectorAll("button")].find((node) => node.textContent === label) as HTMLButtonElement | undefined;

async function open(channel: string) {
  act(() => root.render(<AboutPage />));
  backend.reply(pending("get_build_version"), "0.15.1");
  backend.reply(pending("get_commit_hash"), "abc1234");
  backend.reply(pending("get_app_update_channel"), channel);
  await settle();
}

beforeEach(() => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  window.__PELMOR_WINDOW__ = Object.freeze({ label: "about" });
  backend = installFakeBackend();
  container = document.createElement("div");
  document.body.replaceChildren(container);
  root = createRoot(container);
});
afterEach(() => act(() => root.unmount()));

describe("the About window", () => {
  it("with a system-managed installation shows the note instead of the check", async () => {
    await open("SystemManaged");
    expect(container.querySelector(".about__version")?.textContent).toBe("Version 0.15.1");
    expect(container.querySelector(".about__hash")?.textContent).toBe("abc1234");
    expect(button("Check for updates")).toBeUndefined();
    expect(container.querySelector(".about__status")?.textContent).toMatch(/package manager/);
    expect(button("Third-party attributions")).toBeDefined();
  });

  it("hides version and update controls when a start query fails", async () => {
    act(() => root.render(<AboutPage />));
    backend.reply(pending("get_build_version"), "0.15.1");
    backend.fail(pending("get_commit_hash"), "no hash");
    backend.reply(pending("get_app_update_channel"), "SelfManaged");
    await settle();
    expect(container.querySelector(".about__version")).toBeNull();
    expect(button("Check for updates")).toBeUndefined();
  });

  it.each<[string, string, "reply" | "fail", unknown, string]>([
    ["self-managed, up to date", "SelfManaged", "reply", null, "You are running the latest version."],
    ["from the store, up to date", "MicrosoftStore", "reply", null, "The Microsoft Store has no newer version."],
    ["a failed check", "SelfManaged", "fail", "offline", "Could not check for updates: offline"],
  ])("%s: stays open with its status", async (_name, channel, how, value, status) => {
    await open(channel);
    act(() => button("Check for updates")?.click());
    expect(button("Checking…")?.disabled).toBe(true);
    const asked = channel === "MicrosoftStore" ? "check_microsoft_store_update" : "check_for_app_update";
    backend[how](pending(asked), value);
    await settle();
    expect([...container.querySelectorAll(".about__status")].map((node) => node.textContent)).toEqual([status]);
    expect(button("Check for updates")?.disabled).toBe(false);
    expect(backend.posted.map((command) => command.cmd)).not.toContain("plugin:window|close");
  });

  it("hands a found update to the main window and closes", async () => {
    await open("SelfManaged");
    act(() => button("Check for updates")?.click());
    backend.reply(pending("check_for_app_update"), { currentVersion: "0.15.1", version: "0.16.0" });
    await settle();
    const emitted = pending("plugin:event|emit");
    expect(emitted.payload).toEqual({
      event: "update-available",
      payload: { currentVersion: "0.15.1", version: "0.16.0", source: "selfManaged" },
    });
    backend.reply(emitted, null);
    await settle();
    expect(pending("plugin:window|close").payload).toEqual({ label: "about" });
  });

  it("opens the project's pages through the shell's open, with no program named", async () => {
    await open("SystemManaged");
    act(() => (container.querySelector('button[title="Website"]') as HTMLButtonElement).click());
    expect(pending("plugin:shell|open").payload).toEqual({ path: expect.stringMatching(/^https:\/\/\w/), with: null });
  });
});
