// @vitest-environment node
import { describe, expect, it } from "vitest";
import { nextSelectedCommit, upkeepChecked, upkeepSelectedFile, upkeepSelectedSubmodule } from "./selection";

const paths = (staged: string[], unstaged: string[]) => ({ staged: new Set(staged), unstaged: new Set(unstaged) });

describe("selection upkeep on a new status", () => {
  it.each([
    ["gone from both sides: unselected", { path: "a", staged: true }, paths([], []), null],
    [
      "no longer staged but changed: moves to the unstaged side",
      { path: "a", staged: true },
      paths([], ["a"]),
      { path: "a", staged: false },
    ],
    [
      "unstaged and now only staged: moves to the staged side",
      { path: "a", staged: false },
      paths(["a"], []),
      { path: "a", staged: true },
    ],
    [
      "on both sides: stays where it is",
      { path: "a", staged: false },
      paths(["a"], ["a"]),
      { path: "a", staged: false },
    ],
  ])("a selected file %s", (_name, selected, status, expected) => {
    expect(upkeepSelectedFile(selected, status)).toEqual(expected);
  });

  it("unchecks vanished paths and keeps the same set when nothing vanished", () => {
    const checked = new Set(["a", "b"]);
    expect(upkeepChecked(checked, new Set(["a", "b", "c"]))).toBe(checked);
    expect([...upkeepChecked(checked, new Set(["b"]))]).toEqual(["b"]);
  });

  it("drops a submodule selection that is no longer listed", () => {
    expect(upkeepSelectedSubmodule("lib", ["lib"])).toBe("lib");
    expect(upkeepSelectedSubmodule("lib", [])).toBeNull();
  });
});

describe("the selected commit", () => {
  it.each([
    ["an empty list selects nothing", [], "a", null, false, null],
    ["kept while still listed", ["x", "a"], "a", null, false, "a"],
    ["the first when the selection left the list", ["x", "y"], "a", null, false, "x"],
    ["restored after a search when listed", ["x", "s"], "x", "s", true, "s"],
    ["the kept one when the saved one is gone after a search", ["x", "y"], "y", "s", true, "y"],
  ])("%s", (_name, shown, selected, saved, ended, expected) => {
    expect(nextSelectedCommit(shown, selected, saved, ended)).toBe(expected);
  });
});
