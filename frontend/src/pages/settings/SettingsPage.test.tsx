import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "../../shared/i18n";
import type { Platform } from "../../shared/platform";
import { GIT_CONFIG_CHOICES } from "./settings-model";
import { gitChoices } from "./GitTab";
import { SettingsPage } from "./SettingsPage";
import { installSettingsBackend, makeWorld, type SettingsWorld } from "./settings-test-backend";

const platform = vi.hoisted(() => ({ name: "linux" as Platform }));
vi.mock("../../shared/platform", () => ({ currentPlatform: () => platform.name }));

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

let world: SettingsWorld;
let backend: ReturnType<typeof installSettingsBackend>;
let root: Root;
let container: HTMLDivElement;

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const status = () => container.querySelector(".settings-window__status")?.textContent;
const button = (label: string) =>
  [...container.querySelectorAll("button")].find((node) => node.textContent === label) as HTMLButtonElement;
const labelled = <T extends Element>(label: string) => container.querySelector(`[aria-label="${label}"]`) as T | null;
const select = (label: string) => labelled<HTMLSelectElement>(label);
const field = (label: string) => labelled<HTMLInputElement>(label);
const switchNamed = (label: string) =>
  [...container.querySelectorAll(".settings-window__switch")].find((node) => node.textContent === label)
    ?.firstElementChild as HTMLInputElement | undefined;
const sent = (cmd: string) => backend.calls.filter((call) => call.cmd === cmd).map((call) => call.payload);
const emitted = () => sent("plugin:event|emit").map((payload) => payload.event);

// React tracks a control's value itself; a test sets it the way typing does.
function type(input: HTMLInputElement | HTMLSelectElement, value: string) {
  const prototype = input instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, "value")?.set?.call(input, value);
  input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
}

// Text a number field cannot read as a number, as the web engine reports it: no value, a bad input.
function typeUnreadable(input: HTMLInputElement, text: string) {
  Object.defineProperty(input, "validity", { configurable: true, value: { badInput: true } });
  type(input, text);
  Reflect.deleteProperty(input, "validity");
}

async function open() {
  act(() => root.render(<SettingsPage />));
  for (let turn = 0; turn < 20 && status() === "Ready."; turn++) await settle();
  await settle();
}

async function showTab(label: string) {
  act(() => button(label).click());
  await settle();
}

async function save() {
  act(() => button("Save").click());
  for (let turn = 0; turn < 20 && button("Saving...") !== undefined; turn++) await settle();
}

beforeEach(() => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  window.__PELMOR_WINDOW__ = Object.freeze({ label: "settings" });
  localStorage.clear();
  platform.name = "linux";
  world = makeWorld();
  backend = installSettingsBackend(world);
  container = document.createElement("div");
  document.body.replaceChildren(container);
  root = createRoot(container);
});
afterEach(() => act(() => root.unmount()));

describe("loading", () => {
  it("shows placeholder rows of the active tab until everything is read", async () => {
    act(() => root.render(<SettingsPage />));
    expect(container.querySelectorAll(".settings-window__skeleton").length).toBeGreaterThan(10);
    expect(container.querySelector("select")).toBeNull();
    expect(container.textContent).toContain("Open repositories");
    expect(button("Save").disabled).toBe(true);
    await open();
    expect(status()).toBe("Loaded settings (including global Git config).");
    expect(container.querySelector(".settings-window__skeleton")).toBeNull();
    expect(button("Save").disabled).toBe(false);
  });

  it("stores the theme kept in local storage before reading, and shows it", async () => {
    world.settings.themeMode = "Light";
    localStorage.setItem("pelmor.themeMode", "Dark");
    localStorage.setItem("pelmor.backendMode", "nonsense");
    await open();
    expect(backend.names().slice(0, 2)).toEqual(["set_theme_mode", "get_app_update_channel"]);
    expect(select("Theme")?.value).toBe("Dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });

  it("shows the error panel when a read fails, and Retry loads again", async () => {
    world.failing.get_global_pull_ff = "git config failed";
    await open();
    expect(container.querySelector('[role="alert"]')?.textContent).toBe(
      "Settings could not be loaded" + "Failed to load settings: git config failed" + "Retry",
    );
    expect(status()).toBe("Failed to load settings: git config failed");
    expect(button("Save").disabled).toBe(true);
    expect(backend.names()).not.toContain("get_settings");
    delete world.failing.get_global_pull_ff;
    act(() => button("Retry").click());
    for (let turn = 0; turn < 20 && status() !== "Loaded settings (including global Git config)."; turn++)
      await settle();
    expect(select("Theme")).not.toBeNull();
  });
});

describe("rows by platform and update channel", () => {
  it.each<[Platform, string, boolean, boolean, boolean]>([
    ["linux", "SelfManaged", true, true, true],
    ["linux", "SystemManaged", true, true, false],
    ["windows", "SelfManaged", false, false, true],
    ["windows", "MicrosoftStore", false, false, false],
    ["macos", "SelfManaged", false, false, true],
    ["macos", "SystemManaged", false, false, false],
  ])("%s, %s: terminal %s, graphics mode %s, feed URL %s", async (name, channel, terminal, graphics, feed) => {
    platform.name = name;
    world.updateChannel = channel;
    await open();
    expect(select("Terminal") !== null).toBe(terminal);
    expect(select("Graphics mode") !== null).toBe(graphics);
    expect(field("Update feed URL") !== null).toBe(feed);
    expect(switchNamed("Automatically check for updates on launch") !== undefined).toBe(channel !== "SystemManaged");
    expect(container.textContent?.includes("Updates are managed by this platform package channel.")).toBe(
      channel === "SystemManaged",
    );
    await showTab("Git");
    const tools = [...(select("External diff and merge tool")?.options ?? [])].map((option) => option.value);
    expect(tools).toEqual(
      ["Other", "Meld", "VsCode", "VsCodium"].concat(
        name === "linux" ? ["Kompare"] : name === "windows" ? ["WinMerge"] : [],
      ),
    );
  });

  it("offers in every global Git select only the values the load accepts", async () => {
    await open();
    await showTab("Git");
    const shown = gitChoices(i18n.getFixedT(null, "settings"));
    for (const [key, allowed] of Object.entries(GIT_CONFIG_CHOICES)) {
      const values = shown[key as keyof typeof shown].map((choice) => choice.value);
      expect([...values].sort(), key).toEqual([...allowed].sort());
    }
    const pushTargets = [...(select("Default push target")?.options ?? [])].map((option) => option.textContent);
    expect(pushTargets).toEqual([
      "Git default",
      "Simple (`simple`)",
      "Current branch (`current`)",
      "Upstream (`upstream`)",
      "Nothing (`nothing`)",
      "Matching branches (`matching`)",
    ]);
  });

  it("shows no executable row for Kompare, and warns for Other naming the other tools", async () => {
    await open();
    await showTab("Git");
    expect(container.querySelector(".settings-window__warning")?.textContent).toBe(
      "No known diff or merge tool is configured. Compare and merge-tool actions may not work unless you have configured one manually in your git config. You can set one here (e.g. Meld, VS Code, VS Codium, Kompare).",
    );
    act(() => type(select("External diff and merge tool") as HTMLSelectElement, "Kompare"));
    await settle();
    expect(field("Diff tool executable")).toBeNull();
    expect(container.querySelector(".settings-window__warning")).toBeNull();
    expect(backend.names()).not.toContain("get_global_diff_tool_path");
  });

  it("on Windows fills the WinMerge executable from the back end and warns while it is empty", async () => {
    platform.name = "windows";
    world.diffToolPaths.WinMerge = "C:\\Tools\\WinMergeU.exe";
    await open();
    await showTab("Git");
    act(() => type(select("External diff and merge tool") as HTMLSelectElement, "WinMerge"));
    await settle();
    expect(field("Diff tool executable")?.value).toBe("C:\\Tools\\WinMergeU.exe");
    act(() => type(select("External diff and merge tool") as HTMLSelectElement, "Meld"));
    await settle();
    expect(field("Diff tool executable")?.value).toBe("");
    expect(container.textContent).toContain("Meld could not be found automatically. Saving will fail");
  });

  it("disables the platform-avatar switch for Off, and the delay field while errors stay open", async () => {
    await open();
    const platformSwitch = () => switchNamed(i18n.t("settings:switches.platformAvatars"));
    expect(platformSwitch()?.disabled).toBe(false);
    act(() => type(select("Avatars") as HTMLSelectElement, "Off"));
    expect(platformSwitch()?.disabled).toBe(true);

    const delay = () => field("Error message auto-close delay (ms)") as HTMLInputElement;
    expect([delay().type, delay().min, delay().step]).toEqual(["number", "1000", "500"]);
    act(() => typeUnreadable(delay(), "25a"));
    expect(delay().value).toBe("8000");
    act(() => type(delay(), "500"));
    act(() => delay().dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(delay().value).toBe("1000");
    act(() => switchNamed("Keep error messages open until dismissed")?.click());
    expect(delay().disabled).toBe(true);
  });
});

describe("saving", () => {
  it("writes a changed pull strategy, then reports no change and leaves the file alone", async () => {
    world.git["push.default"] = "simple";
    await open();
    await showTab("Git");
    act(() => type(select("Pull strategy") as HTMLSelectElement, "true"));
    await save();
    expect(status()).toBe("Saved settings. Set git global pull.rebase=true");
    expect(world.git).toEqual({ "pull.rebase": "true", "push.default": "simple" });
    expect(emitted()).toEqual(["settings-updated"]);
    await save();
    expect(status()).toBe("Saved settings. No global Git config changes.");
    expect(sent("set_global_pull_rebase")).toHaveLength(1);
  });

  it("joins two messages with a semicolon", async () => {
    await open();
    await showTab("Git");
    act(() => type(select("Pull strategy") as HTMLSelectElement, "merges"));
    act(() => type(select("Pull fast-forward") as HTMLSelectElement, "only"));
    await save();
    expect(status()).toBe("Saved settings. Set git global pull.rebase=merges; Set git global pull.ff=only");
  });

  const panelLines = () =>
    [...container.querySelectorAll(".settings-window__save-errors li")].map((li) => li.textContent);

  it("reports a refused update feed in the panel, keeps the edits and stores the values before and after it", async () => {
    world.failing.set_update_endpoint = "Update feed URL must use http or https, got ftp.";
    await open();
    act(() => type(field("Update feed URL") as HTMLInputElement, "ftp://x"));
    act(() => type(select("Theme") as HTMLSelectElement, "Dark"));
    act(() => type(select("Open repositories") as HTMLSelectElement, "NewWindow"));
    await save();
    expect(status()).toBe("Save failed: Update feed URL: Update feed URL must use http or https, got ftp.");
    expect(panelLines()).toEqual(["Update feed URL: Update feed URL must use http or https, got ftp."]);
    expect(world.settings.themeMode).toBe("Dark");
    expect(world.settings.repoOpenBehaviour).toBe("NewWindow");
    expect(field("Update feed URL")?.value).toBe("ftp://x");
    expect(button("Save").disabled).toBe(false);
    expect(emitted()).toEqual(["settings-updated"]);

    // Mended, the next Save stores it and the panel goes.
    delete world.failing.set_update_endpoint;
    act(() => type(field("Update feed URL") as HTMLInputElement, "https://mirror.example/latest.json"));
    await save();
    expect(panelLines()).toEqual([]);
    expect(world.settings.updateEndpoint).toBe("https://mirror.example/latest.json");
  });

  it("loads and names each setting an unwritable file refused once, under the one reason", async () => {
    world.unwritable = "Failed to write config.toml: Permission denied";
    // The page's own copies go back first at load, and are refused like every other value.
    localStorage.setItem("pelmor.themeMode", "Light");
    await open();
    expect(status()).toBe("Loaded settings (including global Git config).");
    expect(world.settings.themeMode).toBe("Light");
    act(() => type(select("Theme") as HTMLSelectElement, "Dark"));
    act(() => type(labelled<HTMLInputElement>("Text size") as HTMLInputElement, "3"));
    await save();
    // Only what was changed is sent, and so refused.
    const lines = panelLines();
    expect(lines).toHaveLength(1);
    expect(lines[0]).toMatch(/^Theme, [^,:]+: Failed to write config\.toml: Permission denied$/);
    expect(world.settings.themeMode).toBe("Dark");
    expect(emitted()).toEqual(["settings-updated"]);
  });

  it.each([
    ["configurationWriteFailed", "The AI configuration could not be saved."],
    ["noSuchCode", "The AI request failed."],
  ])("names an error object with the code %s by its catalogue text", async (code, text) => {
    world.failing.set_theme_mode = { code, message: "disk full" };
    await open();
    act(() => type(select("Theme") as HTMLSelectElement, "Dark"));
    await save();
    expect(status()).toBe(`Save failed: Theme: ${text}`);
  });

  it("applies a saved text size and writes the mirrors", async () => {
    await open();
    const slider = labelled<HTMLInputElement>("Text size") as HTMLInputElement;
    act(() => type(slider, "3"));
    expect(document.documentElement.style.getPropertyValue("--text-scale")).toBe("1.2");
    expect(container.textContent).toContain("Larger");
    await save();
    expect(sent("set_ui_text_scale")).toEqual([{ uiTextScale: 1.2 }]);
    expect(localStorage.getItem("pelmor.themeMode")).toBe("System");
    expect(localStorage.getItem("pelmor.showResultLog")).toBe("false");
  });
});

describe("immediate actions", () => {
  it("resets the panel layout at once", async () => {
    localStorage.setItem("pelmor.leftPaneRatio", "0.3");
    localStorage.setItem("pelmor.rightPaneRatio", "0.4");
    await open();
    act(() => button("Reset panel layout").click());
    await settle();
    expect(sent("set_panel_layout")).toEqual([{ leftPaneWidth: 300, rightPaneWidth: 480 }]);
    expect(localStorage.getItem("pelmor.leftPaneRatio")).toBeNull();
    expect(localStorage.getItem("pelmor.rightPaneRatio")).toBeNull();
    expect(sent("plugin:event|emit")).toEqual([{ event: "settings-updated", payload: world.settings }]);
    expect(status()).toBe("Reset panel layout to defaults.");
  });

  it("clears a pinned Git executable and shows the one found", async () => {
    world.settings.gitExecutablePath = "/opt/git/bin/git";
    await open();
    await showTab("Git");
    expect(field("Git executable")?.value).toBe("/opt/git/bin/git");
    act(() => button("Reset Git executable override").click());
    for (let turn = 0; turn < 10; turn++) await settle();
    expect(sent("set_git_executable_path")).toEqual([{ gitExecutablePath: "" }]);
    expect(field("Git executable")?.value).toBe("/usr/bin/git");
    expect(container.textContent).toContain("Git version: git version 2.39.5");
    expect(emitted()).toEqual(["settings-updated", "signature-settings-updated"]);
    expect(status()).toBe("Cleared Git executable override and returned to automatic lookup.");
  });

  it.each<[string, string, string]>([
    ["Open config folder", "plugin:opener|open_path", "Opened config folder."],
    ["Open result log window", "open_sub_window", "Opened result log window."],
  ])("%s", async (label, cmd, text) => {
    await open();
    const target = button(label) ?? labelled<HTMLButtonElement>(label);
    act(() => target.click());
    await settle();
    expect(backend.names()).toContain(cmd);
    expect(status()).toBe(text);
  });

  it("reports a failing folder picker", async () => {
    world.failing["plugin:dialog|open"] = "no portal";
    await open();
    act(() => button("Browse...").click());
    await settle();
    expect(status()).toBe("Browse failed: no portal");
  });

  it("takes a picked GPG program as an edit that Save writes and announces", async () => {
    world.git["gpg.program"] = "gpg";
    world.picked = "/usr/bin/gpg2";
    await open();
    await showTab("Git");
    const browse = [...container.querySelectorAll("button")].filter((node) => node.textContent === "Browse...");
    act(() => browse[1].click());
    await settle();
    expect(sent("plugin:dialog|open")).toEqual([
      { options: { title: "Select GPG executable", defaultPath: "gpg", filters: undefined } },
    ]);
    expect(field("GPG executable")?.value).toBe("/usr/bin/gpg2");
    await save();
    expect(status()).toBe("Saved settings. Set git global gpg.program=/usr/bin/gpg2");
    expect(emitted()).toEqual(["settings-updated", "signature-settings-updated"]);
  });

  it("closes with Escape and with Close, asking nothing", async () => {
    await open();
    act(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    act(() => button("Close").click());
    expect(sent("plugin:window|close")).toEqual([{ label: "settings" }, { label: "settings" }]);
    expect(backend.names()).not.toContain("plugin:dialog|message");
  });
});
