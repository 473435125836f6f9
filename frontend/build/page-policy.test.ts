// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { findPageProblems, inlineThemeBootstrap, THEME_BOOTSTRAP_PLACEHOLDER } from "./page-policy.ts";

const bootstrap = readFileSync(new URL("../src/pages/theme-bootstrap.js", import.meta.url), "utf8");
const source = (page: string) => readFileSync(new URL(`../${page}`, import.meta.url), "utf8");

const style = '<style nonce="__PELMOR_STYLE_NONCE__">html{}</style>';
const page = (head: string, body = "") =>
  `<!doctype html><html lang="en"><head>${head}</head><body><div id="root"></div>${body}</body></html>`;
const module = '<script type="module" crossorigin src="/assets/about-x.js"></script>';

describe("the pages as written", () => {
  it.each([
    ["index.html", false],
    ["settings.html", true],
    ["clone.html", true],
    ["about.html", true],
    ["result-log.html", true],
    ["ATTRIBUTIONS.html", false],
  ])("%s meets the policy once its bootstrap is inlined: %s", (name, carriesBootstrap) => {
    const html = carriesBootstrap ? inlineThemeBootstrap(source(name), bootstrap) : source(name);
    expect(findPageProblems(html, carriesBootstrap ? bootstrap : null)).toEqual([]);
  });
});

describe("findPageProblems", () => {
  it.each<[string, string, string | null, string[]]>([
    ["a module and a style", page(style + module), null, []],
    ["the bootstrap before the modules", page(`<script>${bootstrap}</script>${style}${module}`), bootstrap, []],
    ["an inline script", page(style, "<script>go()</script>"), null, ['inline script "go()"']],
    [
      "an altered bootstrap",
      page(`<script>${bootstrap.trim()}</script>${style}`),
      bootstrap,
      [expect.stringMatching(/^inline script/), "theme bootstrap script missing or altered"],
    ],
    [
      "the bootstrap after a module",
      page(`${style}${module}<script>${bootstrap}</script>`),
      bootstrap,
      ["theme bootstrap runs after a style sheet or module"],
    ],
    ["a placeholder left in", page(THEME_BOOTSTRAP_PLACEHOLDER + style), null, ["theme bootstrap placeholder left in"]],
    ["a style attribute", page(style, '<p style="color:red"></p>'), null, ["style attribute"]],
    ["a second style element", page(style + style), null, ["2 style elements instead of one"]],
    ["a style without the nonce", page("<style>html{}</style>"), null, ["style element without the nonce placeholder"]],
  ])("%s", (_name, html, expectedBootstrap, problems) => {
    expect(findPageProblems(html, expectedBootstrap)).toEqual(problems);
  });
});

it("inlines the bootstrap text literally", () => {
  expect(inlineThemeBootstrap(`<head>${THEME_BOOTSTRAP_PLACEHOLDER}</head>`, "a('$&$1')")).toBe(
    "<head><script>a('$&$1')</script></head>",
  );
});
