// @vitest-environment node
import { describe, expect, it } from "vitest";
import i18n from "../../../shared/i18n";
import type { CommitHistoryItem, CommitMarkers } from "../../../shared/backend/types";
import { commitDetailsText, relativeDate, rowRefs } from "./log-rows";

const t = i18n.getFixedT("en", "centre");
const row = (partial: Partial<CommitHistoryItem>): CommitHistoryItem => ({
  hash: "a".repeat(40),
  shortHash: "aaaaaaa",
  author: "Ada Lovelace",
  authorEmail: "ada@example.com",
  date: "2026-03-01T12:00:00Z",
  message: "Fix the parser",
  parentHashes: [],
  refDecorations: [],
  signatureStatus: "none",
  keyType: null,
  ...partial,
});
const noMarkers: CommitMarkers = { localHead: null, upstreamHead: null, upstreamRef: null, localHeadMessage: null };

describe("relative dates", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();
  it.each([
    [-30, "just now"],
    [59, "just now"],
    [90, "1 min ago"],
    [3599, "59 min ago"],
    [7200, "2 hr ago"],
    [26 * 3600, "1 day ago"],
    [3 * 86_400, "3 days ago"],
  ])("%i s ago reads %s", (seconds, text) => {
    expect(relativeDate(ago(seconds), now, t, "en")).toBe(text);
  });

  it("shows the locale date from a week on", () => {
    const date = ago(8 * 86_400);
    expect(relativeDate(date, now, t, "en")).toBe(new Date(date).toLocaleDateString("en"));
  });

  // What a repository may hold: a date past the last day a date object holds, a text no parser
  // reads, nothing at all. The row shows what it was given instead of failing to draw.
  it.each(["+3170843-06-13T07:46:39+00:00", "Sat Jan 1 99999999999999 +0000", "not a date", ""])(
    "shows %j as it came when it is no date",
    (text) => {
      expect(relativeDate(text, now, t, "en")).toBe(text);
    },
  );
});

describe("row refs", () => {
  it("shows four chips and the rest in one titled chip, in kind order", () => {
    const commit = row({
      refDecorations: [
        { name: "v2", kind: "tag" },
        { name: "v1", kind: "tag" },
        { name: "origin/main", kind: "remoteBranch" },
        { name: "topic", kind: "localBranch" },
        { name: "main", kind: "localBranch" },
        { name: "origin/topic", kind: "remoteBranch" },
      ],
    });
    const refs = rowRefs(commit, noMarkers, t);
    expect(refs.chips.map((entry) => entry.label)).toEqual(["main", "topic", "origin/main", "origin/topic"]);
    expect(refs.rest.map((entry) => entry.label)).toEqual(["v1", "v2"]);
    expect(refs.chips[0]).toMatchObject({ marker: "L", title: "Local branch main" });
  });

  it("puts HEAD and the upstream first and does not repeat the upstream's own decoration", () => {
    const hash = "b".repeat(40);
    const commit = row({
      hash,
      refDecorations: [
        { name: "origin/main", kind: "remoteBranch" },
        { name: "main", kind: "localBranch" },
      ],
    });
    const markers = { ...noMarkers, localHead: hash, upstreamHead: hash, upstreamRef: "origin/main" };
    const refs = rowRefs(commit, markers, t);
    expect(refs.chips.map((entry) => `${entry.marker}:${entry.label}`)).toEqual(["@:HEAD", "L:main", "U:origin/main"]);
    expect(refs.chips[2].title).toBe("Remote branch origin/main");
    expect(rowRefs(commit, { ...markers, upstreamRef: null }, t).chips.map((entry) => entry.label)).toEqual([
      "HEAD",
      "main",
      "UPSTREAM",
      "origin/main",
    ]);
    expect(rowRefs(row({}), noMarkers, t).chips).toEqual([]);
  });
});

it("copies the details of several commits as blocks apart by an empty line", () => {
  const text = commitDetailsText([
    row({ hash: "1".repeat(40), message: "First" }),
    row({ hash: "2".repeat(40), author: "Bob", authorEmail: "bob@example.com", message: "Second" }),
  ]);
  expect(text).toBe(
    [
      `commit ${"1".repeat(40)}`,
      "Author: Ada Lovelace <ada@example.com>",
      "Date: 2026-03-01T12:00:00Z",
      "",
      "First",
      "",
      `commit ${"2".repeat(40)}`,
      "Author: Bob <bob@example.com>",
      "Date: 2026-03-01T12:00:00Z",
      "",
      "Second",
    ].join("\n"),
  );
});
