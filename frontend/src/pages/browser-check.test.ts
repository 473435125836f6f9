import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import script from "../../public/browser-check.js?raw";
const modernAgent =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";

function run(supports: ((property: string, value: string) => boolean) | null, agent = modernAgent) {
  vi.stubGlobal("CSS", supports ? { supports } : undefined);
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
  new Function(script)();
  const overlay = document.body.lastElementChild;
  return overlay?.querySelector("p") ? overlay : null;
}

const allBut =
  (...missing: string[]) =>
  (property: string, value: string) =>
    !missing.includes(value) && property !== "";

beforeEach(() => document.body.replaceChildren());
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the browser check", () => {
  it.each<[string, Parameters<typeof run>[0], string | undefined, string | null]>([
    ["a supported engine", allBut(), undefined, null],
    ["no feature queries", null, undefined, "Your browser engine is too old to run this application."],
    ["no CSS Grid", allBut("grid"), undefined, "Missing required CSS features: CSS Grid."],
    [
      "no custom properties and no sticky",
      allBut("var(--pelmor-check)", "sticky", "-webkit-sticky"),
      undefined,
      "Missing required CSS features: CSS Custom Properties, position: sticky.",
    ],
    ["only the prefixed sticky", allBut("sticky"), undefined, null],
    [
      "Chromium 60",
      allBut(),
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/60.0.3112.113 Safari/537.36",
      "Pelmor requires Chromium 61+.Your current version is Chromium 60.0.3112.113.",
    ],
    [
      "Chromium 61",
      allBut(),
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/61.0.3163.79 Safari/537.36",
      null,
    ],
  ])("%s", (_name, supports, agent, expected) => {
    const overlay = run(supports, agent);
    expect(overlay?.querySelector("p")?.textContent ?? null).toBe(expected);
    if (overlay) {
      expect(overlay.querySelector("h1")?.textContent).toBe("Unsupported Browser Engine");
      expect((overlay as HTMLElement).style.zIndex).toBe("99999");
    }
  });
});
