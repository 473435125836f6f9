import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import i18n from "../i18n";
import { en } from "./en";

type Tree = { [key: string]: string | Tree };

function leaves(tree: Tree, prefix = ""): string[] {
  return Object.entries(tree).flatMap(([key, value]) =>
    typeof value === "string" ? [prefix + key] : leaves(value, `${prefix}${key}.`),
  );
}

function hasText(namespace: string, key: string): boolean {
  const all = leaves((en as Record<string, Tree>)[namespace] ?? {});
  return [key, `${key}_one`, `${key}_other`].some((candidate) => all.includes(candidate));
}

// Every source module of the pages, as text.
const sources = import.meta.glob<string>(["../../**/*.{ts,tsx}", "!../../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});

/**
 * Every literal key the pages look up: `t("key")` in a file that names its namespace with
 * `useTranslation("ns")`, and `t("key", { ns: "other" })`. Keys built at run time are checked by
 * the test below.
 */
function keysUsedInCode(): { file: string; namespace: string; key: string }[] {
  const used: { file: string; namespace: string; key: string }[] = [];
  for (const [file, text] of Object.entries(sources)) {
    const namespace = /useTranslation\(\s*"(\w+)"/.exec(text)?.[1] ?? "common";
    for (const match of text.matchAll(/\bt\(\s*"([^"]+)"(?:\s*,\s*\{[^}]*?\bns:\s*"(\w+)")?/g)) {
      used.push({ file, namespace: match[2] ?? namespace, key: match[1] });
    }
  }
  return used;
}

describe("the catalogue", () => {
  it("has the sixteen namespaces, and a text for every key the code looks up", () => {
    expect(Object.keys(en)).toEqual([
      "about", "ai", "app", "centre", "clone", "common", "diffPanel", "git",
      "gitAdvice", "identity", "projectView", "resultLog", "settings", "sidebar", "titlebar", "update",
    ]);
    const used = keysUsedInCode();
    expect(used.length).toBeGreaterThan(10);
    expect(used.filter(({ namespace, key }) => !hasText(namespace, key))).toEqual([]);
  });

  it("has a text for each key the result log's filters and the validators can produce", () => {
    for (const level of ["all", "success", "error", "info"]) expect(hasText("resultLog", `filters.${level}`)).toBe(true);
    for (const key of [
      "branchHead", "branchInvalid", "remoteInvalid", "remoteSpaces", "remoteStartsWithDash",
      "repoUrlInvalidCharacters", "repoUrlStartsWithDash", "tagInvalid", "tagSpaces", "tagStartsWithDash",
    ]) {
      expect(hasText("git", `validation.${key}`)).toBe(true);
    }
  });

  it("uses camel-case keys and only strings as leaves", () => {
    for (const [namespace, tree] of Object.entries(en)) {
      for (const key of leaves(tree as Tree)) {
        expect(`${namespace}:${key}`).toMatch(/^\w+:([a-z][A-Za-z0-9]*\.)*[a-z][A-Za-z0-9]*(_one|_other)?$/);
      }
    }
  });
});

describe("lookup", () => {
  const t = i18n.getFixedT("en", "common");

  it.each<[string, Record<string, unknown> | undefined, string]>([
    ["fileCount", { count: 1 }, "1 file"],
    ["fileCount", { count: 0 }, "0 files"],
    ["fileCount", { count: 7 }, "7 files"],
    ["actions.save", undefined, "Save"],
    ["no.such.key", undefined, "no.such.key"],
    ["validation.tagSpaces", { ns: "git" }, "A tag name cannot contain spaces."],
  ])("%s with %j", (key, values, expected) => {
    expect(t(key, values)).toBe(expected);
  });

  it("takes a plain leaf for the other counts when only the _one leaf exists", () => {
    i18n.addResourceBundle("en", "centre", { log: { searchComplete: "{{count}} matches", searchComplete_one: "One match" } }, true, true);
    const centre = i18n.getFixedT("en", "centre");
    expect([1, 0, 7].map((count) => centre("log.searchComplete", { count }))).toEqual([
      "One match",
      "0 matches",
      "7 matches",
    ]);
  });

  it("inserts values as they are, and they reach the screen as text", () => {
    const text = i18n.getFixedT("en", "about")("status.checkFailed", { message: "<b>x</b> & y" });
    expect(text).toBe("Could not check for updates: <b>x</b> & y");
    const markup = renderToStaticMarkup(createElement("p", null, text));
    expect(markup).toBe("<p>Could not check for updates: &lt;b&gt;x&lt;/b&gt; &amp; y</p>");
  });
});
