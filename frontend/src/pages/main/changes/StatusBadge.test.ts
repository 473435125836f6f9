import { describe, expect, it } from "vitest";
import { badgeStyle } from "./StatusBadge";

// Every code git's short status prints for a path, with the letter of the staged row and of the
// unstaged row ("" where that side lists no row).
const porcelainCodes: [string, string, string][] = [
  [" M", "", "M"],
  [" T", "", "T"],
  [" A", "", "A"],
  [" D", "", "D"],
  [" R", "", "R"],
  [" C", "", "C"],
  ["M ", "M", ""],
  ["MM", "M", "M"],
  ["MT", "M", "T"],
  ["MD", "M", "D"],
  ["T ", "T", ""],
  ["TM", "T", "M"],
  ["TT", "T", "T"],
  ["TD", "T", "D"],
  ["A ", "A", ""],
  ["AM", "A", "M"],
  ["AT", "A", "T"],
  ["AD", "A", "D"],
  ["D ", "D", ""],
  ["R ", "R", ""],
  ["RM", "R", "M"],
  ["RT", "R", "T"],
  ["RD", "R", "D"],
  ["C ", "C", ""],
  ["CM", "C", "M"],
  ["CT", "C", "T"],
  ["CD", "C", "D"],
  ["DD", "D", "D"],
  ["AU", "A", "U"],
  ["UD", "U", "D"],
  ["UA", "U", "A"],
  ["DU", "D", "U"],
  ["AA", "A", "A"],
  ["UU", "U", "U"],
  ["??", "", "A"],
];

describe("badgeStyle", () => {
  it.each(porcelainCodes)("code %j reads %j staged and %j unstaged", (code, staged, unstaged) => {
    if (staged) expect(badgeStyle(code, false, "staged").letter).toBe(staged);
    if (unstaged) expect(badgeStyle(code, false, "unstaged").letter).toBe(unstaged);
  });

  it.each([
    ["modified", "M"],
    ["Added", "A"],
    ["new", "A"],
    ["deleted", "D"],
    ["renamed", "R"],
    ["typechange", "T"],
    ["A", "A"],
    ["D", "D"],
    ["M", "M"],
    ["", "M"],
    ["constructor", "M"],
    ["XYZ", "M"],
  ])("status %j reads %j on either side", (status, letter) => {
    expect(badgeStyle(status, false, "staged").letter).toBe(letter);
    expect(badgeStyle(status, false, "unstaged").letter).toBe(letter);
  });

  it("shows a submodule as S in the colours of its status", () => {
    expect(badgeStyle("D", true)).toEqual({ ...badgeStyle("D", false), letter: "S" });
    expect(badgeStyle("A ", true, "staged")).toEqual({ ...badgeStyle("added", false), letter: "S" });
  });

  it("colours each family apart", () => {
    const colour = (status: string, side: "staged" | "unstaged" = "unstaged") => badgeStyle(status, false, side).color;
    expect(colour("A ", "staged")).toBe(colour("added"));
    expect(colour(" D")).toBe(colour("deleted"));
    expect(colour("R ", "staged")).toBe(colour("renamed"));
    expect(colour("??")).toBe(colour("new"));
    expect(new Set([colour("modified"), colour("added"), colour("deleted"), colour("renamed")]).size).toBe(4);
  });
});
