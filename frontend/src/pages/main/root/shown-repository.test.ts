import { afterEach, describe, expect, it, vi } from "vitest";
import { rememberShownRepository, shownRepositoryBeforeReload } from "./shown-repository";

describe("the repository a reloaded page goes back to", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    window.sessionStorage.clear();
  });

  it("is none in a new window and the one shown last after that", () => {
    expect(shownRepositoryBeforeReload()).toBeNull();
    rememberShownRepository("/work/a");
    rememberShownRepository("/work/b");
    expect(shownRepositoryBeforeReload()).toBe("/work/b");
  });

  it("reads as none when the storage refuses", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(() => rememberShownRepository("/work/a")).not.toThrow();
    expect(shownRepositoryBeforeReload()).toBeNull();
  });
});
