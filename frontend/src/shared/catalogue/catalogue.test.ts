import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import i18n from "../i18n";
import { en } from "./en";
import expectedKeys from "./expected-keys.json";
import type { CatalogueTree } from "./tree";

function leaves(tree: CatalogueTree, prefix = ""): [string, string][] {
  return Object.entries(tree).flatMap(([key, value]): [string, string][] =>
    typeof value === "string" ? [[prefix + key, value]] : leaves(value, `${prefix}${key}.`),
  );
}

const catalogue = en as Record<string, CatalogueTree>;
const keysOf = (namespace: string) => leaves(catalogue[namespace] ?? {}).map(([key]) => key);
const allTexts = Object.entries(catalogue).flatMap(([namespace, tree]) =>
  leaves(tree).map(([key, text]) => ({ namespace, key, text })),
);

function hasText(namespace: string, key: string): boolean {
  const all = keysOf(namespace);
  return [key, `${key}_one`, `${key}_other`].some((candidate) => all.includes(candidate));
}

const namespaceSizes: Record<string, number> = {
  about: 10,
  ai: 247,
  app: 22,
  centre: 327,
  clone: 86,
  common: 28,
  diffPanel: 58,
  git: 29,
  gitAdvice: 17,
  identity: 86,
  projectView: 352,
  resultLog: 9,
  settings: 439,
  sidebar: 149,
  titlebar: 40,
  update: 36,
};

describe("the key set", () => {
  it("has the sixteen namespaces in order, with the expected number of texts each", () => {
    expect(Object.keys(en)).toEqual(Object.keys(namespaceSizes));
    expect(Object.keys(expectedKeys)).toEqual(Object.keys(namespaceSizes));
    for (const [namespace, size] of Object.entries(namespaceSizes)) {
      expect(expectedKeys[namespace as keyof typeof expectedKeys], namespace).toHaveLength(size);
      expect(keysOf(namespace), namespace).toHaveLength(size);
    }
    expect(allTexts).toHaveLength(1935);
  });

  it.each(Object.entries(expectedKeys))("%s holds exactly the expected keys", (namespace, keys) => {
    const actual = new Set(keysOf(namespace));
    const expected = new Set(keys);
    expect(
      [...expected].filter((key) => !actual.has(key)),
      "missing",
    ).toEqual([]);
    expect(
      [...actual].filter((key) => !expected.has(key)),
      "unexpected",
    ).toEqual([]);
  });

  it("has no empty text", () => {
    expect(allTexts.filter(({ text }) => text.trim() === "")).toEqual([]);
  });
});

describe("plural forms", () => {
  const plural = allTexts.filter(({ key }) => /_(one|other)$/.test(key));
  const bases = [...new Set(plural.map(({ namespace, key }) => `${namespace}:${key.replace(/_(one|other)$/, "")}`))];

  it("come in pairs, except the search summary whose plain text serves every other count", () => {
    expect(bases).toHaveLength(35);
    const unpaired = bases.filter((base) => {
      const [namespace, key] = base.split(":");
      const keys = keysOf(namespace);
      return !(keys.includes(`${key}_one`) && keys.includes(`${key}_other`));
    });
    expect(unpaired).toEqual(["centre:log.searchComplete"]);
    expect(keysOf("centre")).toContain("log.searchComplete");
    // A plural key also present as a plain text would shadow one of its forms.
    const shadowed = bases.filter((base) => base !== "centre:log.searchComplete" && hasPlain(base));
    expect(shadowed).toEqual([]);
  });

  it("name the number {{count}} in every form for counts other than one", () => {
    for (const { namespace, key, text } of plural) {
      const names = [...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]);
      if (key.endsWith("_other")) expect(names, `${namespace}:${key}`).toContain("count");
    }
  });

  function hasPlain(base: string): boolean {
    const [namespace, key] = base.split(":");
    return keysOf(namespace).includes(key);
  }
});

describe("placeholders", () => {
  it("are only ever a name between double braces", () => {
    // Single braces are literal text (the terminal command's {path}).
    const malformed = allTexts.filter(({ text }) =>
      /\{\{|\}\}/.test(text.replace(/\{\{[a-zA-Z][a-zA-Z0-9]*\}\}/g, "")),
    );
    expect(malformed).toEqual([]);
  });

  it("never use the library's nesting or formatting syntax", () => {
    expect(allTexts.filter(({ text }) => text.includes("$t(") || /\{\{[^}]*,/.test(text))).toEqual([]);
  });
});

// Every source module of the pages, as text.
const sources = import.meta.glob<string>(["../../**/*.{ts,tsx}", "!../../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});

interface KeyUse {
  file: string;
  namespace: string;
  key: string;
}

const namespaceName = Object.keys(namespaceSizes).join("|");
const bindingForms = [
  // const { t } = useTranslation("ns"), const { t: tApp } = useTranslation(["ns", ...])
  String.raw`const\s*\{\s*t(?:\s*:\s*(?<name>[\w$]+))?\s*(?:,[^}]*)?\}\s*=\s*useTranslation\(\s*(?:\[?\s*["'](?<ns>${namespaceName})["'])?`,
  // const tx = i18n.getFixedT(lng, "ns")
  String.raw`(?:const|let)\s+(?<name>[\w$]+)\s*=\s*(?:[\w$]+\.)?getFixedT\([^,)]*,\s*\[?\s*["'](?<ns>${namespaceName})["']`,
  // a parameter or member typed TFunction<"ns">
  String.raw`\b(?<name>[\w$]+)\??\s*:\s*TFunction<\s*\[?\s*["'](?<ns>${namespaceName})["']`,
].map((form) => new RegExp(form, "g"));
const calls = /(?<![\w$])([A-Za-z_$][\w$]*)\(\s*(["'])([^"'`\n]+)\2\s*(,\s*\{[^}]*\})?/g;

/**
 * Every literal key the pages look up. A call of a translation function reads from the namespace
 * of the nearest binding of that name before it in the same file (`useTranslation("ns")`, with or
 * without renaming `t`, `getFixedT(lng, "ns")`, a parameter typed `TFunction<"ns">`), an unbound
 * `t` from "common"; an `ns: "other"` option or a key written "ns:key" overrides that. Keys built
 * at run time are left to the tests of their page.
 */
function keysUsedIn(file: string, text: string): KeyUse[] {
  const bindings = bindingForms.flatMap((form) =>
    [...text.matchAll(form)].map((match) => ({
      at: match.index,
      name: match.groups?.name ?? "t",
      namespace: match.groups?.ns ?? "common",
    })),
  );
  const names = new Set(["t", ...bindings.map(({ name }) => name)]);
  const used: KeyUse[] = [];
  for (const match of text.matchAll(calls)) {
    const [, name, , key, options] = match;
    if (!names.has(name)) continue;
    const bound = bindings.filter((binding) => binding.name === name && binding.at < match.index);
    const scope = bound.sort((a, b) => a.at - b.at).at(-1)?.namespace ?? "common";
    const option = /\bns:\s*["'](\w+)["']/.exec(options ?? "")?.[1];
    const qualified = new RegExp(String.raw`^(${namespaceName}):(.+)$`).exec(key);
    used.push({ file, namespace: qualified?.[1] ?? option ?? scope, key: qualified?.[2] ?? key });
  }
  return used;
}

describe("keys used in the code", () => {
  it("finds lookups in the forms the pages write", () => {
    const sample = [
      'const { t } = useTranslation("about");',
      't("actions.checking"); t("validation.tagSpaces", { ns: "git" }); t("common:actions.save");',
      'const { t: tApp, i18n } = useTranslation(["app", "common"]); tApp("toast.opened");',
      "const fixed = i18n.getFixedT(null, \"update\"); fixed('status.latest', { count: 2 });",
      'function Row({ t }: { t: TFunction<"sidebar"> }) { return t("sections.tags"); }',
      'label(t); set("not.a.lookup");',
    ].join("\n");
    expect(keysUsedIn("sample.tsx", sample).map(({ namespace, key }) => `${namespace}:${key}`)).toEqual([
      "about:actions.checking",
      "git:validation.tagSpaces",
      "common:actions.save",
      "app:toast.opened",
      "update:status.latest",
      "sidebar:sections.tags",
    ]);
  });

  it("all have a text in the catalogue", () => {
    const used = Object.entries(sources).flatMap(([file, text]) => keysUsedIn(file, text));
    expect(used.length).toBeGreaterThan(10);
    expect(used.filter(({ namespace, key }) => !hasText(namespace, key))).toEqual([]);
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
    ["validation.tagSpaces", { ns: "git" }, "Tag name cannot contain spaces"],
  ])("%s with %j", (key, values, expected) => {
    expect(t(key, values)).toBe(expected);
  });

  it("takes the search summary's _one text for one match and its plain text for every other count", () => {
    const centre = i18n.getFixedT("en", "centre");
    expect([1, 0, 7].map((count) => centre("log.searchComplete", { count, scanned: 40 }))).toEqual([
      "Search complete: 1 match from 40 commits.",
      "Search complete: 0 matches from 40 commits.",
      "Search complete: 7 matches from 40 commits.",
    ]);
  });

  it.each<[string, string, Record<string, unknown>, string]>([
    ["gitAdvice", "actions.fix-auth-ssh", {}, "check SSH access"],
    ["gitAdvice", "summaries.unmerged-branch-delete", {}, en.gitAdvice.summaries["unmerged-branch-delete"]],
    ["projectView", "branchRemote.up-to-date", { branch: "main" }, '"main" is already up to date'],
    [
      "projectView",
      "branchRemote.errors.PELMOR_BRANCH_DIVERGENT",
      { branch: "x" },
      '"x" has diverged from its upstream. Switch to that branch to merge or rebase.',
    ],
    ["settings", "options.textScale.1_1", {}, "Large"],
    ["settings", "notes.aiModelPricePerMillion", { price: "0.50" }, "$0.50 / 1M tokens"],
    ["settings", "placeholders.linuxTerminalCustomCommand", {}, "my-terminal --working-directory {path}"],
    ["projectView", "toast.mergeConflicts", { count: 1 }, "Merge conflict in 1 file - resolve in the Changes tab"],
    ["projectView", "toast.mergeConflicts", { count: 0 }, "Merge conflicts in 0 files - resolve in the Changes tab"],
  ])("reads %s:%s with %j", (namespace, key, values, expected) => {
    expect(i18n.getFixedT("en", namespace)(key, values)).toBe(expected);
  });

  it("inserts values as they are, and they reach the screen as text", () => {
    const text = i18n.getFixedT("en", "about")("status.checkFailed", { message: "<b>x</b> & y" });
    expect(text).toBe("Could not check for updates: <b>x</b> & y");
    const markup = renderToStaticMarkup(createElement("p", null, text));
    expect(markup).toBe("<p>Could not check for updates: &lt;b&gt;x&lt;/b&gt; &amp; y</p>");
  });
});
