// @vitest-environment node
import { describe, expect, it } from "vitest";
import { toastDuration } from "./toast";

describe("how long a toast stays", () => {
  it.each([
    ["success", false, 8000, 2400],
    ["info", true, 8000, 2400],
    ["error", false, 8000, 8000],
    ["error", false, 200, 1000],
    ["error", false, 1500.9, 1500],
    ["error", false, Number.NaN, 8000],
    ["error", true, 8000, null],
  ] as const)("%s with persistent errors %s and delay %s: %s", (type, persistentErrors, errorDelayMs, expected) => {
    expect(toastDuration(type, { persistentErrors, errorDelayMs })).toBe(expected);
  });

  it.each(["success", "info", "error"] as const)("%s told only once: until dismissed", (type) => {
    expect(toastDuration(type, { persistentErrors: false, errorDelayMs: 8000 }, { untilDismissed: true })).toBeNull();
  });
});
