import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installErrorCapture } from "./error-capture";

let uninstall = () => {};
beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  uninstall();
  vi.restoreAllMocks();
});

function rejection(reason: unknown): Event {
  const event = new Event("unhandledrejection") as Event & { reason: unknown };
  event.reason = reason;
  return event;
}

describe("installErrorCapture", () => {
  it("keeps the last error and rejection of the window under its key", () => {
    uninstall = installErrorCapture("result-log-window", "pelmor.resultLogWindowError");
    window.dispatchEvent(new ErrorEvent("error", { message: "boom", filename: "/assets/a.js", lineno: 3, colno: 9 }));
    expect(localStorage.getItem("pelmor.resultLogWindowError")).toBe(
      "[result-log-window:error] boom\n/assets/a.js:3:9",
    );

    window.dispatchEvent(rejection({ message: "refused" }));
    expect(localStorage.getItem("pelmor.resultLogWindowError")).toBe("[result-log-window:unhandledrejection] refused");
    expect(console.error).toHaveBeenCalledTimes(2);
  });

  it("writes only to the console without a key, and survives a storage that refuses", () => {
    uninstall = installErrorCapture("about-window", null);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    window.dispatchEvent(rejection("Command x not found"));
    expect(console.error).toHaveBeenCalledWith("[about-window:unhandledrejection] Command x not found");
    expect(localStorage.length).toBe(0);
  });
});
