import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  appendResultLog,
  backendLabel,
  clearResultLog,
  MAX_RESULT_LOG_ENTRIES,
  readResultLog,
  setResultLogRepoPath,
  type ResultLogEntry,
} from "./result-log";

const key = "pelmor.resultLogEntries";
const stored = () => JSON.parse(localStorage.getItem(key) ?? "null") as ResultLogEntry[];

beforeEach(() => {
  localStorage.clear();
  setResultLogRepoPath(null);
});
afterEach(() => vi.restoreAllMocks());

describe("appendResultLog", () => {
  it("keeps the newest 500, the new entry first and the oldest dropped", () => {
    const full = Array.from({ length: MAX_RESULT_LOG_ENTRIES }, (_, i) => ({
      id: `old-${i}`,
      ts: "2026-01-01T00:00:00.000Z",
      level: "info",
      message: `m${i}`,
      details: null,
      backend: "git-cli",
      repoPath: null,
    }));
    localStorage.setItem(key, JSON.stringify(full));

    appendResultLog("success", "Pushed", "gix");

    const entries = stored();
    expect(entries).toHaveLength(MAX_RESULT_LOG_ENTRIES);
    expect(entries[0]).toMatchObject({ level: "success", message: "Pushed", backend: "gix" });
    expect(entries[1].id).toBe("old-0");
    expect(entries.at(-1)?.id).toBe(`old-${MAX_RESULT_LOG_ENTRIES - 2}`);
  });

  it.each([
    ["an object", '{"entries":[]}'],
    ["text that is no JSON", "[{"],
  ])("replaces %s with a one-entry list", (_name, corrupt) => {
    localStorage.setItem(key, corrupt);
    expect(readResultLog()).toEqual([]);
    appendResultLog("error", "Fetch failed");
    expect(stored()).toEqual([expect.objectContaining({ message: "Fetch failed" })]);
  });

  it("builds the entry: id, UTC time, trimmed details, repository from the window default", () => {
    setResultLogRepoPath("/work/repo");
    appendResultLog("info", "Fetched", "git-cli", undefined, "  From origin\n");
    appendResultLog("info", "Other", "git-cli", "/elsewhere", "   ");

    const [other, fetched] = stored();
    expect(fetched).toEqual({
      id: expect.stringMatching(/^\d+-[0-9a-z]{6}$/),
      ts: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      level: "info",
      message: "Fetched",
      details: "From origin",
      backend: "git-cli",
      repoPath: "/work/repo",
    });
    expect(other).toMatchObject({ details: null, repoPath: "/elsewhere" });
  });

  it("does not throw when the storage refuses the write, so the logged action goes on", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota exceeded", "QuotaExceededError");
    });
    expect(() => appendResultLog("success", "Committed")).not.toThrow();
  });
});

describe("readResultLog", () => {
  it("drops entries without a text message and completes the others", () => {
    localStorage.setItem(
      key,
      JSON.stringify([
        { message: 5 },
        "text",
        null,
        { message: "odd", level: "warning", backend: "libgit2", details: "   ", repoPath: 7 },
        {
          id: "x",
          ts: "t",
          message: "kept",
          level: "error",
          backend: "gix+cli-fallback",
          details: " out ",
          repoPath: "/r",
        },
      ]),
    );
    const [odd, kept] = readResultLog();
    expect(readResultLog()).toHaveLength(2);
    expect(odd).toMatchObject({ level: "info", backend: "unknown", details: null, repoPath: null });
    expect(odd.id).toMatch(/^\d+-/);
    expect(odd.ts).not.toBe("");
    expect(kept).toEqual({
      id: "x",
      ts: "t",
      message: "kept",
      level: "error",
      backend: "gix+cli-fallback",
      details: " out ",
      repoPath: "/r",
    });
  });

  it("reads an empty log after clearing", () => {
    appendResultLog("info", "a");
    clearResultLog();
    expect(readResultLog()).toEqual([]);
    expect(localStorage.getItem(key)).toBe("[]");
  });
});

describe("the backend a reply names", () => {
  it.each([
    ["gix", "gix"],
    ["git-cli", "git-cli"],
    ["gix+cli-fallback", "gix+cli-fallback"],
    ["libgit2", "unknown"],
    ["toString", "unknown"],
    ["__proto__", "unknown"],
    ["", "unknown"],
    [null, "unknown"],
    [7, "unknown"],
  ])("%j is logged as %s", (value, label) => {
    expect(backendLabel(value)).toBe(label);
  });
});
