import { readFileSync } from "node:fs";
import { basename } from "node:path";
import type { Plugin } from "vite";

/** Where a page's source asks for the theme bootstrap script. */
export const THEME_BOOTSTRAP_PLACEHOLDER = "<!--theme-bootstrap-->";

const STYLE_NONCE = "__PELMOR_STYLE_NONCE__";

export function inlineThemeBootstrap(html: string, script: string): string {
  // A replacer function, so that "$" in the script is taken literally.
  return html.replace(THEME_BOOTSTRAP_PLACEHOLDER, () => `<script>${script}</script>`);
}

/**
 * What in a built page the shell's content security policy would block. The policy allows
 * inline script only by hash (the bootstrap's exact bytes, where `bootstrap` is given) and
 * inline style only through the nonce placeholder of the page's single style element.
 */
export function findPageProblems(html: string, bootstrap: string | null): string[] {
  const problems: string[] = [];

  let bootstrapAt = -1;
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    if (/\ssrc\s*=/i.test(match[1])) continue;
    if (bootstrap !== null && match[2] === bootstrap && bootstrapAt < 0) bootstrapAt = match.index;
    else problems.push(`inline script ${JSON.stringify(match[2].slice(0, 40))}`);
  }
  if (html.includes(THEME_BOOTSTRAP_PLACEHOLDER)) problems.push("theme bootstrap placeholder left in");
  if (bootstrap !== null) {
    if (bootstrapAt < 0) problems.push("theme bootstrap script missing or altered");
    const firstLoad = html.search(/<link\b[^>]*\brel="(stylesheet|modulepreload)"|<script\b[^>]*\bsrc\s*=/i);
    if (bootstrapAt >= 0 && firstLoad >= 0 && firstLoad < bootstrapAt) {
      problems.push("theme bootstrap runs after a style sheet or module");
    }
  }

  if (/<[a-z][^>]*\sstyle\s*=/i.test(html)) problems.push("style attribute");
  const styles = [...html.matchAll(/<style\b([^>]*)>/gi)];
  if (styles.length !== 1) problems.push(`${styles.length} style elements instead of one`);
  else if (!styles[0][1].includes(`nonce="${STYLE_NONCE}"`))
    problems.push("style element without the nonce placeholder");

  return problems;
}

/**
 * Inlines the theme bootstrap into the pages that carry it, after Vite's own HTML processing so
 * its bytes reach the output unchanged, and fails the build when a written page breaks the policy.
 */
export function pagePolicy(options: { bootstrapFile: string; bootstrapPages: string[] }): Plugin {
  const bootstrap = () => readFileSync(options.bootstrapFile, "utf8");
  return {
    name: "pelmor-page-policy",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        if (!options.bootstrapPages.includes(basename(context.filename))) return html;
        return inlineThemeBootstrap(html, bootstrap());
      },
    },
    writeBundle(_output, bundle) {
      const failures: string[] = [];
      for (const file of Object.values(bundle)) {
        if (file.type !== "asset" || !file.fileName.endsWith(".html")) continue;
        const expected = options.bootstrapPages.includes(file.fileName) ? bootstrap() : null;
        const problems = findPageProblems(String(file.source), expected);
        if (problems.length > 0) failures.push(`${file.fileName}: ${problems.join("; ")}`);
      }
      if (failures.length > 0) this.error(`pages break the content security policy:\n${failures.join("\n")}`);
    },
  };
}
