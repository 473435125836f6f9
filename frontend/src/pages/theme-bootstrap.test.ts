import { afterEach, describe, expect, it, vi } from "vitest";
import bootstrap from "./theme-bootstrap.js?raw";

function runBootstrap(options: { stored: string | null; systemDark: boolean | undefined; existing?: string }) {
  const root = document.documentElement;
  root.removeAttribute("data-theme");
  if (options.existing) root.setAttribute("data-theme", options.existing);
  localStorage.clear();
  if (options.stored !== null) localStorage.setItem("pelmor.themeMode", options.stored);
  const matchMedia =
    options.systemDark === undefined
      ? undefined
      : (query: string) => ({ matches: options.systemDark === true && query === "(prefers-color-scheme: dark)" });
  vi.stubGlobal("matchMedia", matchMedia);
  // A classic script runs in the global scope, as the page runs it.
  new Function(bootstrap)();
  return root.getAttribute("data-theme");
}

describe("theme bootstrap", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each<[string, Parameters<typeof runBootstrap>[0], string | null]>([
    ["Light on a dark desktop", { stored: "Light", systemDark: true }, "light"],
    ["Dark on a light desktop", { stored: "Dark", systemDark: false }, "dark"],
    ["Light replaces a theme already set", { stored: "Light", systemDark: true, existing: "dark" }, "light"],
    ["System follows a dark desktop", { stored: "System", systemDark: true }, "dark"],
    ["nothing stored follows a light desktop", { stored: null, systemDark: false }, "light"],
    ["an unknown mode follows the desktop", { stored: "dark", systemDark: true }, "dark"],
    ["System keeps a theme already set", { stored: "System", systemDark: true, existing: "light" }, "light"],
    ["no media queries means light", { stored: null, systemDark: undefined }, "light"],
  ])("%s", (_name, options, expected) => {
    expect(runBootstrap(options)).toBe(expected);
  });

  it("swallows unreadable storage", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(() => runBootstrap({ stored: null, systemDark: true })).not.toThrow();
  });
});
