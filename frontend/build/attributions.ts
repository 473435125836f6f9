import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Plugin } from "vite";

/** Where the attributions page's source asks for its generated content. */
export const ATTRIBUTIONS_PLACEHOLDER = "<!--attributions-->";

/** One direct dependency with its licence. */
export interface AttributedPackage {
  name: string;
  version: string;
  /** An SPDX licence expression. */
  licence: string;
  licenceText: string;
}

/** Packages that share one licence text. */
interface LicenceGroup {
  licence: string;
  licenceText: string;
  packages: AttributedPackage[];
}

const licenceFileName = /^(licen[cs]e|copying)(\.(md|txt))?$/i;

/** The front end's runtime dependencies, read from their installed package metadata. */
export function npmPackages(projectDir: string): AttributedPackage[] {
  const manifest = JSON.parse(readFileSync(join(projectDir, "package.json"), "utf8")) as {
    dependencies?: Record<string, string>;
  };
  return Object.keys(manifest.dependencies ?? {}).map((name) => {
    const dir = join(projectDir, "node_modules", name);
    const metadata = JSON.parse(readFileSync(join(dir, "package.json"), "utf8")) as {
      version: string;
      license?: string;
    };
    const file = readdirSync(dir).find((entry) => licenceFileName.test(entry));
    if (!file) throw new Error(`${name} ships no licence file`);
    if (!metadata.license) throw new Error(`${name} names no licence`);
    return {
      name,
      version: metadata.version,
      licence: metadata.license,
      licenceText: readFileSync(join(dir, file), "utf8"),
    };
  });
}

// Debian's short licence names as SPDX identifiers.
const spdxOfDebianName: Record<string, string> = {
  expat: "MIT",
  "lgpl-2+": "LGPL-2.0-or-later",
  "lgpl-2.1+": "LGPL-2.1-or-later",
  "gpl-2+": "GPL-2.0-or-later",
  "gpl-3+": "GPL-3.0-or-later",
  "bsd-2-clause": "BSD-2-Clause",
  "bsd-3-clause": "BSD-3-Clause",
  "apache-2.0": "Apache-2.0",
  "cc0-1.0": "CC0-1.0",
  "gpl-2 with linking exception": "GPL-2.0-only WITH GCC-exception-2.0",
  "expat with embedded exception": "MIT",
};

/** The licence of a machine-readable Debian copyright file: that of its "Files: *" paragraph. */
export function debianLicence(copyright: string): string {
  const paragraph = copyright.split(/\n\s*\n/).find((part) => /^Files:\s*\*\s*$/m.test(part));
  const name = paragraph && /^License:[ \t]*(.+)$/m.exec(paragraph)?.[1].trim();
  if (!name) throw new Error("the copyright file has no licence for its files");
  const terms = name.replace(/, origin admission$/i, "").split(/\s+(and|or)\s+/i);
  return terms
    .map((term, index) => (index % 2 === 1 ? term.toUpperCase() : (spdxOfDebianName[term.toLowerCase()] ?? term)))
    .join(" ");
}

export type RunProgram = (program: string, args: string[]) => string;

const runProgram: RunProgram = (program, args) => execFileSync(program, args, { encoding: "utf8" });

/** The installed Debian packages of the list, each with its copyright file as the licence text. */
export function debianPackages(
  listFile: string,
  run: RunProgram = runProgram,
  docRoot = "/usr/share/doc",
): AttributedPackage[] {
  const names = readFileSync(listFile, "utf8")
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "" && !line.startsWith("#"));
  return names.map((name) => {
    const version = run("dpkg-query", ["--show", "--showformat=${Version}", name]).trim();
    const copyrightFile = join(docRoot, name, "copyright");
    if (!existsSync(copyrightFile)) throw new Error(`${name} has no copyright file`);
    const licenceText = readFileSync(copyrightFile, "utf8");
    return { name, version, licence: debianLicence(licenceText), licenceText };
  });
}

function groupByLicenceText(packages: AttributedPackage[]): LicenceGroup[] {
  const groups: LicenceGroup[] = [];
  for (const item of packages) {
    const group = groups.find((candidate) => candidate.licenceText === item.licenceText);
    if (group) group.packages.push(item);
    else groups.push({ licence: item.licence, licenceText: item.licenceText, packages: [item] });
  }
  return groups;
}

const fullLicenceNames: Record<string, string> = {
  MIT: "MIT License",
  "Apache-2.0": "Apache License 2.0",
  "OFL-1.1": "SIL Open Font License 1.1",
  "BSD-2-Clause": "BSD 2-Clause License",
  "BSD-3-Clause": "BSD 3-Clause License",
  "LGPL-2.1-or-later": "GNU Lesser General Public License v2.1 or later",
  "LGPL-2.0-or-later": "GNU Library General Public License v2 or later",
};

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function renderGroup(group: LicenceGroup): string {
  const names = group.packages
    .map(
      (item) =>
        `<li><strong>${escapeHtml(item.name)}</strong> ${escapeHtml(item.version)} <code>${escapeHtml(item.licence)}</code></li>`,
    )
    .join("");
  const licenceName = fullLicenceNames[group.licence];
  const title = licenceName ? `${licenceName} (${group.licence})` : group.licence;
  return (
    `<section class="group"><ul class="group__packages">${names}</ul>` +
    `<details><summary>View ${escapeHtml(title)} license text</summary><pre>${escapeHtml(group.licenceText)}</pre></details></section>`
  );
}

/** The generated body of the attributions page: one section per side, one box per licence text. */
export function renderAttributions(backend: AttributedPackage[], frontend: AttributedPackage[]): string {
  const section = (title: string, packages: AttributedPackage[]) =>
    `<h2>${escapeHtml(title)}</h2>${groupByLicenceText(packages).map(renderGroup).join("\n")}`;
  return [section("Back end", backend), section("Front end", frontend)].join("\n");
}

/** Fills the attributions page with the dependencies of this build when the page is built. */
export function attributions(options: { page: string; projectDir: string; debianPackageList: string }): Plugin {
  return {
    name: "pelmor-attributions",
    transformIndexHtml: {
      order: "pre",
      handler(html, context) {
        if (!context.filename.endsWith(options.page)) return html;
        const body = renderAttributions(debianPackages(options.debianPackageList), npmPackages(options.projectDir));
        return html.replace(ATTRIBUTIONS_PLACEHOLDER, () => body);
      },
    },
  };
}
