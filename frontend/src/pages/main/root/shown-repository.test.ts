import { afterEach, describe, expect, it } from "vitest";
import { rememberShownRepository, shownRepositoryBeforeReload } from "./shown-repository";

describe("the repository a reloaded page goes back to", () => {
  afterEach(() => window.history.replaceState(null, "", "/index.html"));

  it("is none in a new window and the one shown last after that, whatever its characters", () => {
    window.history.replaceState(null, "", "/index.html");
    expect(shownRepositoryBeforeReload()).toBeNull();
    rememberShownRepository("/work/a");
    const odd = "/work/a b&c=d?#é";
    rememberShownRepository(odd);
    expect(shownRepositoryBeforeReload()).toBe(odd);
    expect(window.location.pathname).toBe("/index.html");
  });
});
