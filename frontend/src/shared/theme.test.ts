import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend } from "../shell/fake-backend";
import type { ThemeDefinition } from "./backend/app-types";
import { applyTheme, applyThemeBundle } from "./theme";

function definition(font: Partial<ThemeDefinition["font"]> = {}): ThemeDefinition {
  const c = "#123456";
  return {
    name: "Test",
    mode: "dark",
    font: {
      uiFamily: "default",
      monoFamily: " default ",
      regularWeight: "default",
      mediumWeight: "450",
      semiboldWeight: "default",
      boldWeight: "default",
      ...font,
    },
    background: {
      base: "#010101",
      surface: c,
      elevated: c,
      hover: c,
      subtle: c,
      rowAlternate: c,
      rowAlternateStrong: c,
    },
    border: { default: c, subtle: c },
    text: { primary: "#fefefe", secondaryStrong: c, secondary: c, muted: c, onAccent: c },
    accent: { default: c, hover: c, dim: c, selectionBg: c, selectionBorder: c, focusRing: c },
    semantic: { green: c, greenDim: c, red: c, redDim: c, yellow: c },
    diff: { addBg: c, addText: c, addBorder: c, delBg: c, delText: c, delBorder: c },
    shadow: { popover: c, dialog: c },
  };
}

const root = document.documentElement;
const property = (name: string) => root.style.getPropertyValue(name);

function preferDark(dark: boolean) {
  window.matchMedia = vi.fn().mockReturnValue({ matches: dark }) as unknown as typeof window.matchMedia;
}

beforeEach(() => {
  root.removeAttribute("style");
  root.removeAttribute("data-theme");
  preferDark(false);
});
afterEach(() => vi.restoreAllMocks());

describe("applyThemeBundle", () => {
  it("maps the word default to the embedded fonts and sets every token given", () => {
    applyThemeBundle(definition({ uiFamily: "Cantarell" }));
    expect(property("--font-ui")).toBe("Cantarell");
    applyThemeBundle(definition());
    expect([
      property("--font-ui"),
      property("--font-mono"),
      property("--font-weight-regular"),
      property("--font-weight-medium"),
      property("--font-weight-bold"),
      property("--bg"),
      property("--text-primary"),
    ]).toEqual(["'Inter', sans-serif", "'JetBrains Mono', monospace", "400", "450", "700", "#010101", "#fefefe"]);
  });
});

describe("applyTheme", () => {
  let backend: ReturnType<typeof installFakeBackend>;
  beforeEach(() => {
    backend = installFakeBackend();
  });

  // Answers every command the theme asks for as the scenario says, then returns the result.
  async function run(mode: string, answers: Record<string, ["reply" | "fail", unknown]>) {
    const pending = applyTheme(mode);
    for (let handled = 0; ;) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      const open = backend.posted.slice(handled);
      if (open.length === 0) break;
      for (const command of open) {
        const [how, value] = answers[command.cmd] ?? ["fail", "unexpected"];
        backend[how](command, value);
      }
      handled += open.length;
    }
    return { theme: await pending, asked: backend.posted.map((command) => command.cmd) };
  }

  it.each<[string, string, boolean, Record<string, ["reply" | "fail", unknown]>, string, string[]]>([
    ["Light", "Light", true, {}, "light", ["get_theme_bundle"]],
    ["Dark", "Dark", false, {}, "dark", ["get_theme_bundle"]],
    ["System on a dark desktop", "System", true, {}, "dark", ["get_theme_bundle"]],
    [
      "System, hint dark",
      "System",
      false,
      { get_system_theme_hint: ["reply", "dark"] },
      "dark",
      ["get_system_theme_hint", "get_theme_bundle"],
    ],
    [
      "System, hint light",
      "System",
      false,
      { get_system_theme_hint: ["reply", "light"] },
      "light",
      ["get_system_theme_hint", "get_theme_bundle"],
    ],
    ["System, hint failed", "System", false, {}, "dark", ["get_system_theme_hint", "get_theme_bundle"]],
  ])("%s", async (_name, mode, dark, answers, expected, asked) => {
    preferDark(dark);
    const result = await run(mode, answers);
    expect(result).toEqual({ theme: expected, asked });
    expect(root.getAttribute("data-theme")).toBe(expected);
  });

  it("applies the bundle's definition of the resolved theme, and keeps the built-in colours without one", async () => {
    const light = definition();
    light.background.base = "#fafafa";
    await run("Light", { get_theme_bundle: ["reply", { light, dark: definition() }] });
    expect(property("--bg")).toBe("#fafafa");

    root.removeAttribute("style");
    await run("Dark", { get_theme_bundle: ["fail", "no theme files"] });
    expect(property("--bg")).toBe("");
    expect(root.getAttribute("data-theme")).toBe("dark");
  });
});
