import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  commitDraftKey,
  readCommitDraft,
  readRatio,
  readRecentRepos,
  readStoredFlag,
  readThemeMode,
  storageKeys,
  writeCommitDraft,
} from "./stored-preferences";
import { readStorage, writeStorage } from "./storage";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("readRecentRepos", () => {
  it.each<[string, string | null, string[]]>([
    ["absent", null, []],
    ["not JSON", "[", []],
    ["an object", '{"a":1}', []],
    [
      "twelve paths with duplicates and a number",
      JSON.stringify(["/a", "/b", "/a", 3, "/c", "/d", "/e", "/f", "/g", "/h", "/i", "/j", "/k", "/l"]),
      ["/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i", "/j"],
    ],
  ])("%s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(storageKeys.recentRepos, stored);
    expect(readRecentRepos()).toEqual(expected);
  });
});

describe("readRatio", () => {
  it.each<[string, number | null]>([
    ["0.250000", 0.25],
    ["1", null],
    ["0", null],
    ["-0.1", null],
    ["wide", null],
    ["", null],
    ["Infinity", null],
  ])("%j gives %s", (stored, expected) => {
    localStorage.setItem(storageKeys.leftPaneRatio, stored);
    expect(readRatio(storageKeys.leftPaneRatio)).toBe(expected);
  });
});

describe("enumerations and flags", () => {
  it.each<[string, string | null]>([
    ["Dark", "Dark"],
    ["dark", null],
    ["", null],
  ])("theme mode %j reads as %s", (stored, expected) => {
    localStorage.setItem(storageKeys.themeMode, stored);
    expect(readThemeMode()).toBe(expected);
  });

  it.each<[string, boolean | null]>([
    ["true", true],
    ["false", false],
    ["1", null],
  ])("flag %j reads as %s", (stored, expected) => {
    localStorage.setItem(storageKeys.showResultLog, stored);
    expect(readStoredFlag(storageKeys.showResultLog)).toBe(expected);
  });
});

describe("commit drafts", () => {
  const repo = "/home/u/my repo";

  it("are keyed by the URI-encoded path and read back", () => {
    writeCommitDraft(repo, { subject: "Fix", body: "", updatedAt: 5 });
    expect(localStorage.getItem("pelmor.commitMessageDraft.v1:%2Fhome%2Fu%2Fmy%20repo")).not.toBeNull();
    expect(readCommitDraft(repo)).toEqual({ subject: "Fix", body: "", updatedAt: 5 });
  });

  it("remove the key when subject and body are both blank", () => {
    writeCommitDraft(repo, { subject: "Fix", body: "", updatedAt: 5 });
    writeCommitDraft(repo, { subject: "  ", body: "\n", updatedAt: 6 });
    expect(localStorage.getItem(commitDraftKey(repo))).toBeNull();
  });

  it("ignore a stored value of the wrong shape", () => {
    localStorage.setItem(commitDraftKey(repo), JSON.stringify({ subject: 1, body: "", updatedAt: 1 }));
    expect(readCommitDraft(repo)).toBeNull();
  });
});

describe("storage that throws", () => {
  it("reads as empty and drops writes", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(readStorage(storageKeys.themeMode)).toBeNull();
    expect(readRecentRepos()).toEqual([]);
    expect(writeStorage(storageKeys.themeMode, "Dark")).toBe(false);
  });
});
