import { describe, expect, it } from "vitest";
import { joinDestination, parentFolder, repoName } from "./clone-paths";
import { appendProgressLines, createLineBuffer, MAX_PROGRESS_LINES } from "./progress-lines";

describe("the clone window's names and folders", () => {
  it.each([
    ["git@host:team/project.git", "project"],
    ["https://example.com/team/project.git", "project"],
    ["  https://example.com/a/b/  ", "b"],
    // Only the first colon separates host and path.
    ["git@host:team:odd", "team:odd"],
    ["project.git", "project"],
    ["file:///srv/repos/tool.git", "tool"],
    ["", ""],
    ["/", ""],
  ])("repoName(%j) is %j", (url, name) => {
    expect(repoName(url)).toBe(name);
  });

  it.each([
    ["/home/u/Projects/x", "/home/u/Projects"],
    ["C:\\Users\\u\\x", "C:\\Users\\u"],
    ["/x", "/x"],
    ["x", "x"],
    ["", ""],
  ])("parentFolder(%j) is %j", (path, parent) => {
    expect(parentFolder(path)).toBe(parent);
  });

  it.each([
    ["/home/u/Projects", "git@host:team/project.git", "/home/u/Projects/project"],
    ["C:\\Users\\u", "https://example.com/team/project.git", "C:\\Users\\u\\project"],
    ["", "git@host:team/project.git", "project"],
    ["/home/u/Projects", "", "/home/u/Projects"],
    ["", "", ""],
  ])("joinDestination(%j, %j) is %j", (base, url, joined) => {
    expect(joinDestination(base, url)).toBe(joined);
  });
});

describe("the progress lines", () => {
  it("keeps the newest lines only", () => {
    const many = Array.from({ length: 250 }, (_, index) => `line ${index}`);
    const kept = appendProgressLines(["old"], many);
    expect(kept).toHaveLength(MAX_PROGRESS_LINES);
    expect(kept[0]).toBe("line 150");
    expect(kept[99]).toBe("line 249");
  });

  it("hands the lines of a burst on once, at the next flush", () => {
    const shown: string[][] = [];
    const buffer = createLineBuffer((lines) => shown.push(lines));
    for (let index = 0; index < 10_000; index += 1) buffer.add(`line ${index}`);
    buffer.flush();
    expect(shown).toHaveLength(1);
    expect(shown[0]).toHaveLength(MAX_PROGRESS_LINES);
    expect(shown[0][99]).toBe("line 9999");
    buffer.flush();
    expect(shown).toHaveLength(1);
    buffer.dispose();
  });
});
