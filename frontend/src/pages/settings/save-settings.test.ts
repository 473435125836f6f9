import { beforeEach, describe, expect, it } from "vitest";
import "../../shared/i18n";
import type { Platform } from "../../shared/platform";
import { loadSettingsPage } from "./load-settings";
import { saveSettingsPage } from "./save-settings";
import type { SettingsPageData } from "./settings-model";
import { installSettingsBackend, makeWorld, type SettingsWorld } from "./settings-test-backend";

let world: SettingsWorld;
let backend: ReturnType<typeof installSettingsBackend>;

beforeEach(() => {
  localStorage.clear();
  window.__PELMOR_WINDOW__ = Object.freeze({ label: "settings" });
  world = makeWorld();
  backend = installSettingsBackend(world);
});

async function loaded(platform: Platform = "linux"): Promise<SettingsPageData> {
  const page = await loadSettingsPage(platform);
  backend.calls.length = 0;
  return page;
}

const sent = (cmd: string) => backend.calls.filter((call) => call.cmd === cmd).map((call) => call.payload);

const linuxSequence = [
  "set_backend_mode",
  "set_show_result_log",
  "set_theme_mode",
  "set_ui_text_scale",
  "set_wrap_diff_lines",
  "set_row_striping",
  "set_enable_local_copy",
  "set_persistent_error_toasts",
  "set_error_toast_clear_delay_ms",
  "set_avatar_provider",
  "set_try_platform_first",
  "set_default_clone_dir",
  "set_git_executable_path",
  "set_commit_date_mode",
  "set_commit_message_recommended_length",
  "set_push_follow_tags",
  "set_auto_fetch_interval_minutes",
  "set_auto_check_for_updates_on_launch",
  "set_auto_install_updates",
  "set_gpg_keyserver_verification_enabled",
  "set_linux_graphics_mode",
  "set_linux_terminal_emulator",
  "set_linux_terminal_custom_command",
  "set_repo_open_behaviour",
  "get_settings",
  "get_global_diff_tool",
  "get_global_default_branch",
  "get_global_file_mode",
  "get_global_pull_rebase",
  "get_global_pull_ff",
  "get_global_pull_autostash",
  "get_global_fetch_prune",
  "get_global_submodule_recurse",
  "get_global_push_default",
  "get_global_push_auto_setup_remote",
  "get_global_core_editor",
  "get_global_core_autocrlf",
  "get_global_credential_helper",
  "get_global_gpg_program",
  "get_global_gpg_program_path",
  "get_active_git_executable_path",
  "get_active_git_version",
  "plugin:event|emit",
];
const linuxOnly = ["set_linux_graphics_mode", "set_linux_terminal_emulator", "set_linux_terminal_custom_command"];

// Every control of the application's own settings moved off the value read at load.
const everyValueChanged = (page: SettingsPageData): SettingsPageData => ({
  ...page,
  form: {
    ...page.form,
    backendMode: "GitCliOnly",
    showResultLog: true,
    themeMode: "Dark",
    uiTextScale: 1.2,
    wrapDiffLines: true,
    rowStriping: "Strong",
    enableLocalCopy: true,
    persistentErrorToasts: true,
    errorToastClearDelayMs: "5000",
    avatarProvider: "Off",
    defaultCloneDir: "/clones",
    commitDateMode: "CommitterDate",
    commitMessageRecommendedLength: "50",
    pushFollowTags: true,
    autoFetchIntervalMinutes: 5,
    autoCheckForUpdatesOnLaunch: false,
    linuxGraphicsMode: "Safe",
    linuxTerminalEmulator: "gnome-terminal",
    linuxTerminalCustomCommand: "xterm -e {path}",
    repoOpenBehaviour: "NewWindow",
  },
});
// Neither is moved above: the program path only when typed in, and the stored install choice,
// which has no control, never.
const notSent = ["set_git_executable_path", "set_auto_install_updates", "set_gpg_keyserver_verification_enabled"];

describe("Save", () => {
  it.each<[Platform, string[]]>([
    ["linux", linuxSequence],
    ["macos", linuxSequence.filter((cmd) => !linuxOnly.includes(cmd))],
    ["windows", linuxSequence.filter((cmd) => !linuxOnly.includes(cmd))],
  ])("on %s sends the changed values in their fixed order and reads the result back", async (platform, sequence) => {
    const page = await loaded(platform);
    const outcome = await saveSettingsPage(everyValueChanged(page));
    // Nothing of the Git tab was edited, so no global value is even read before the re-read.
    const names = backend.names().filter((cmd) => !cmd.startsWith("get_theme") && cmd !== "get_system_theme_hint");
    expect(names).toEqual(sequence.filter((cmd) => !notSent.includes(cmd)));
    expect(outcome.gitMessages).toEqual([]);
    expect(outcome.refusals).toEqual([]);
    expect(sent("plugin:event|emit")).toEqual([{ event: "settings-updated", payload: world.settings }]);
    // The form shows what was stored; the Linux controls, not on the page elsewhere, were not sent.
    const shown: Partial<SettingsPageData["form"]> = { ...everyValueChanged(page).form, tryPlatformFirst: false };
    if (platform !== "linux") {
      const { linuxGraphicsMode, linuxTerminalEmulator, linuxTerminalCustomCommand } = page.form;
      Object.assign(shown, { linuxGraphicsMode, linuxTerminalEmulator, linuxTerminalCustomCommand });
    }
    expect(outcome.page.form).toMatchObject(shown);
  });

  // Two windows of one user: what the other changed after this one read the settings is neither
  // sent back by this one's Save nor hidden from it afterwards.
  it("sends no value left as it was read, so another window's change to it stays, and shows that change", async () => {
    const page = await loaded();
    world.settings = { ...world.settings, wrapDiffLines: true, leftPaneWidth: 512, commitMessageRecommendedLength: 50 };
    const outcome = await saveSettingsPage({ ...page, form: { ...page.form, rowStriping: "Subtle" } });
    expect(backend.names().filter((cmd) => cmd.startsWith("set_"))).toEqual(["set_row_striping"]);
    expect(world.settings).toMatchObject({
      wrapDiffLines: true,
      leftPaneWidth: 512,
      commitMessageRecommendedLength: 50,
      rowStriping: "Subtle",
    });
    expect(outcome.page.form).toMatchObject({
      wrapDiffLines: true,
      commitMessageRecommendedLength: "50",
      rowStriping: "Subtle",
    });
    expect(outcome.page.loaded.settings).toEqual(world.settings);

    // A second Save from the same page sends nothing: it compares with what the first read back.
    backend.calls.length = 0;
    await saveSettingsPage(outcome.page);
    expect(backend.names().filter((cmd) => cmd.startsWith("set_"))).toEqual([]);
  });

  // (value read at load, value in the global file at Save, field) → whether Save writes the key.
  it.each<[string, string | undefined, string, boolean]>([
    ["untouched, though the file changed meanwhile", "merges", "", false],
    ["changed to what the file already holds", "true", "true", false],
    ["changed, file still as loaded", undefined, "true", true],
    ["changed, file changed to something else", "merges", "true", true],
    ["changed back to unset", "true", "", false],
  ])("pull.rebase %s", async (_name, inFile, field, written) => {
    const page = await loaded();
    if (inFile === undefined) delete world.git["pull.rebase"];
    else world.git["pull.rebase"] = inFile;
    const outcome = await saveSettingsPage({ ...page, form: { ...page.form, pullRebase: field } });
    expect(sent("set_global_pull_rebase")).toEqual(written ? [{ pullRebase: field }] : []);
    expect(outcome.gitMessages).toEqual(written ? [`Set git global pull.rebase=${field}`] : []);
  });

  it("writes two changed keys in their order, trimmed, and a value Git reads unknown stays untouched", async () => {
    world.git["pull.rebase"] = "preserve";
    const page = await loaded();
    expect(page.form.pullRebase).toBe("");
    const outcome = await saveSettingsPage({
      ...page,
      form: { ...page.form, coreEditor: "  nano  ", pushDefault: "current", defaultBranch: " trunk " },
    });
    expect(outcome.gitMessages).toEqual([
      "Set git global init.defaultBranch=trunk",
      "Set git global push.default=current",
      "Set git global core.editor=nano",
    ]);
    expect(world.git).toEqual({
      "pull.rebase": "preserve",
      "init.defaultBranch": "trunk",
      "push.default": "current",
      "core.editor": "nano",
    });
    expect(outcome.page.loaded.coreEditor).toBe("nano");
    expect(outcome.page.form.pullRebase).toBe("");
  });

  // A field coerced to the value already stored (8000 and 72) is not sent.
  it.each<[string, string, number[], string, number[]]>([
    ["below the minimum and a negative length", "500", [1000], "-3", [0]],
    ["empty fields", "", [], "", []],
    ["letters", "abc", [], "x1", []],
    ["plain values", "2500", [2500], "0", [0]],
  ])("coerces %s", async (_name, delay, sentDelay, length, sentLength) => {
    const page = await loaded();
    await saveSettingsPage({
      ...page,
      form: { ...page.form, errorToastClearDelayMs: delay, commitMessageRecommendedLength: length },
    });
    expect(sent("set_error_toast_clear_delay_ms")).toEqual(
      sentDelay.map((value) => ({ errorToastClearDelayMs: value })),
    );
    expect(sent("set_commit_message_recommended_length")).toEqual(
      sentLength.map((value) => ({ commitMessageRecommendedLength: value })),
    );
  });

  // Stored: Libravatar, tryPlatformFirst on.
  it.each<[string, boolean, boolean[]]>([
    ["Off", true, [false]],
    ["Libravatar", true, []],
    ["Libravatar", false, [false]],
  ])("with avatars %s and the switch %s sends tryPlatformFirst %j", async (provider, on, expected) => {
    const page = await loaded();
    await saveSettingsPage({
      ...page,
      form: { ...page.form, avatarProvider: provider as "Off" | "Libravatar", tryPlatformFirst: on },
    });
    expect(sent("set_try_platform_first")).toEqual(expected.map((tryPlatformFirst) => ({ tryPlatformFirst })));
  });

  // A refused value is noted under its setting; every later value is still sent, and what was
  // applied is read back and announced.
  it.each<[string, string, Partial<SettingsPageData["form"]>]>([
    ["set_theme_mode", "labels.theme", { themeMode: "Dark" }],
    ["set_global_pull_rebase", "labels.pullRebase", { pullRebase: "true" }],
    ["set_update_endpoint", "labels.updateFeedUrl", { updateEndpoint: "ftp://x" }],
  ])("goes on past a refused %s", async (failing, label, edits) => {
    const page = await loaded();
    world.failing[failing] = `${failing} refused`;
    const outcome = await saveSettingsPage({
      ...page,
      form: { ...page.form, ...edits, rowStriping: "Strong", repoOpenBehaviour: "NewWindow" },
    });
    expect(outcome.refusals).toEqual([{ label, failure: `${failing} refused` }]);
    expect(world.settings.rowStriping).toBe("Strong");
    expect(world.settings.repoOpenBehaviour).toBe("NewWindow");
    expect(backend.names()).toContain("set_repo_open_behaviour");
    expect(sent("plugin:event|emit")).toEqual([{ event: "settings-updated", payload: world.settings }]);
  });

  it("fails as a whole only when the stored settings cannot be read back", async () => {
    const page = await loaded();
    world.failing.get_settings = "get_settings refused";
    await expect(saveSettingsPage(page)).rejects.toBe("get_settings refused");
    expect(backend.names()).not.toContain("plugin:event|emit");
  });

  // A configuration file that cannot be written: each setter keeps its value in memory and answers
  // with the write's failure.
  it("applies every value in memory when the file cannot be written, and reports each", async () => {
    const page = await loaded();
    world.unwritable = "Failed to write config.toml: Permission denied";
    const outcome = await saveSettingsPage({
      ...page,
      form: { ...page.form, themeMode: "Dark", rowStriping: "Subtle", repoOpenBehaviour: "NewWindow" },
    });
    expect(world.settings).toMatchObject({ themeMode: "Dark", rowStriping: "Subtle", repoOpenBehaviour: "NewWindow" });
    const labels = outcome.refusals.map((refusal) => refusal.label);
    expect(labels).toContain("labels.theme");
    expect(labels).toContain("labels.openRepositories");
    expect(new Set(outcome.refusals.map((refusal) => refusal.failure))).toEqual(new Set([world.unwritable]));
    expect(sent("plugin:event|emit")).toEqual([{ event: "settings-updated", payload: world.settings }]);
  });

  // (channel, feed read at load, field) → what set_update_endpoint receives: an untouched feed,
  // the blank one of a hand-edited file among them, is not sent back.
  it.each<[string, string, string, { updateEndpoint: string }[]]>([
    ["SystemManaged", "", "https://other.example/", []],
    ["MicrosoftStore", "https://feed.example/latest.json", "https://feed.example/latest.json", []],
    ["SelfManaged", "", "", []],
    ["SelfManaged", "https://feed.example/latest.json", "https://feed.example/latest.json", []],
    [
      "SelfManaged",
      "",
      "https://mirror.example/latest.json",
      [{ updateEndpoint: "https://mirror.example/latest.json" }],
    ],
  ])("on a %s build with the feed %j and the field %j", async (channel, stored, field, expected) => {
    world.updateChannel = channel;
    world.settings.updateEndpoint = stored;
    world.failing.set_update_endpoint = "Update feed URL cannot be empty.";
    if (expected.length > 0) delete world.failing.set_update_endpoint;
    const page = await loaded();
    const outcome = await saveSettingsPage({ ...page, form: { ...page.form, updateEndpoint: field } });
    expect(sent("set_update_endpoint")).toEqual(expected);
    expect(outcome.refusals).toEqual([]);
  });

  it.each<[string, (page: SettingsPageData) => SettingsPageData, boolean]>([
    ["an unchanged GPG program", (p) => ({ ...p, edited: { ...p.edited, gpgProgram: true } }), false],
    [
      "a changed GPG program",
      (p) => ({ ...p, form: { ...p.form, gpgProgram: " /usr/bin/gpg2 " }, edited: { ...p.edited, gpgProgram: true } }),
      true,
    ],
    ["the keyserver switch", (p) => ({ ...p, form: { ...p.form, gpgKeyserverVerificationEnabled: true } }), true],
    [
      "a pinned Git executable",
      (p) => ({
        ...p,
        form: { ...p.form, gitExecutablePath: "/opt/git/bin/git" },
        edited: { ...p.edited, gitExecutable: true },
      }),
      true,
    ],
  ])("%s: signature settings updated %s", async (_name, edit, announced) => {
    world.git["gpg.program"] = "gpg";
    const page = await loaded();
    await saveSettingsPage(edit(page));
    const events = sent("plugin:event|emit").map((payload) => payload.event);
    expect(events).toEqual(announced ? ["settings-updated", "signature-settings-updated"] : ["settings-updated"]);
  });

  it("sends a changed GPG program trimmed, and one not typed in is never written", async () => {
    world.git["gpg.program"] = "gpg";
    const page = await loaded();
    await saveSettingsPage({ ...page, form: { ...page.form, gpgProgram: "gpg2" } });
    expect(sent("set_global_gpg_program")).toEqual([]);
    await saveSettingsPage({
      ...page,
      form: { ...page.form, gpgProgram: " gpg2 " },
      edited: { ...page.edited, gpgProgram: true },
    });
    expect(sent("set_global_gpg_program")).toEqual([{ gpgProgram: "gpg2" }]);
  });

  it.each<[Platform, string, string | null, string, boolean, string | null]>([
    ["linux", "Kompare", null, "", true, null],
    ["windows", "WinMerge", "C:\\WinMerge\\WinMergeU.exe", "C:\\WinMerge\\WinMergeU.exe", false, null],
    ["windows", "WinMerge", "C:\\old.exe", " C:\\new.exe ", true, "C:\\new.exe"],
  ])("diff tool on %s: %s with path %s", async (platform, tool, inFile, field, written, toolPath) => {
    const page = await loaded(platform);
    world.diffTool = platform === "windows" ? tool : "Other";
    if (inFile) world.diffToolPaths[tool] = inFile;
    await saveSettingsPage({
      ...page,
      form: { ...page.form, diffTool: tool as "Kompare", diffToolPath: field },
      edited: { ...page.edited, diffToolPath: platform === "windows" },
    });
    expect(sent("set_global_diff_tool")).toEqual(written ? [{ tool, toolPath }] : []);
  });
});
