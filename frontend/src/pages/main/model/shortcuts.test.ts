// @vitest-environment node
import { describe, expect, it } from "vitest";
import { shortcutFor, type KeyPress } from "./shortcuts";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

describe("keyboard shortcuts", () => {
  it.each<[string, KeyPress, boolean, string | null]>([
    ["Ctrl+Enter is swallowed", press("Enter", { ctrlKey: true }), false, "swallow"],
    ["Ctrl+Shift+A stages all (case ignored)", press("A", { ctrlKey: true, shiftKey: true }), false, "stageAll"],
    ["Ctrl+Shift+P pushes", press("P", { ctrlKey: true, shiftKey: true }), false, "push"],
    ["Ctrl+, opens the settings", press(",", { ctrlKey: true }), false, "settings"],
    [
      "Ctrl+F searches, even from a text field",
      press("f", { ctrlKey: true, targetTag: "INPUT" }),
      false,
      "searchCommits",
    ],
    ["Ctrl+Shift+F fetches", press("F", { ctrlKey: true, shiftKey: true }), false, "fetch"],
    ["Ctrl+Shift+L pulls", press("L", { ctrlKey: true, shiftKey: true }), false, "pull"],
    ["Cmd is the modifier on macOS", press("f", { metaKey: true }), true, "searchCommits"],
    ["Ctrl is not the modifier on macOS", press("f", { ctrlKey: true }), true, null],
    ["r outside a text field refreshes", press("r", { targetTag: "DIV" }), false, "refresh"],
    ["Ctrl+R refreshes instead of reloading", press("r", { ctrlKey: true, targetTag: "BODY" }), false, "refresh"],
    ["r typed into the commit message does nothing", press("r", { targetTag: "TEXTAREA" }), false, null],
    ["s stages the selected file", press("s"), false, "stageSelected"],
    ["u in a select does nothing", press("u", { targetTag: "SELECT" }), false, null],
    ["u unstages the selected file", press("u"), false, "unstageSelected"],
    ["another key does nothing", press("x", { ctrlKey: true }), false, null],
  ])("%s", (_name, key, isMac, expected) => {
    expect(shortcutFor(key, isMac)).toBe(expected);
  });
});
